// Feeds arbitrary settings files to the reader, and arbitrary codes through a
// write and a read back.
#include "common/Settings.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::filesystem::path& iniFile()
{
    // Built once per process: a fresh temp folder becomes XDG_CONFIG_HOME, so the settings code
    // looks for its file inside it, and later inputs reuse the same path.
    static const std::filesystem::path file = [] {
        char dir[] = "/tmp/zv-fuzz-settings-XXXXXX";
        if (!::mkdtemp(dir))
            std::abort();
        ::setenv("XDG_CONFIG_HOME", dir, 1);
        std::filesystem::create_directories(std::filesystem::path(dir) / "zentrova");
        return std::filesystem::path(dir) / "zentrova" / "Zentrova.ini";
    }();
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& file = iniFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The cached value is cleared so ReadIni parses the bytes just written instead of returning
    // the previous input's result.
    ResetIniReadValueForTest();
    if (ReadIni() == 0)
        std::abort(); // a stored 0 must read as 1

    if (size >= 2) {
        // The first two bytes form a little-endian code, e.g. 0x34 0x12 gives 0x1234; a written 0
        // must read back as 1, and any other code unchanged.
        const auto code = static_cast<IniCode>(data[0] | (data[1] << 8));
        WriteIni(code);
        ResetIniReadValueForTest();
        const IniCode back = ReadIni();
        if (back != (code == 0 ? 1 : code))
            std::abort();
    }
    return 0;
}
