// Feeds arbitrary command lines to the mode choice.
#include "app/Main.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const StartMode mode = ChooseMode(text);
    // Three bytes can never be fewer than one character, nor one byte more than one.
    if (size == 0 && mode != StartMode::Setup)
        std::abort();
    if (size > 2 * 4 && mode != StartMode::None)
        std::abort();
    return 0;
}
