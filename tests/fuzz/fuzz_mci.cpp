// Feeds arbitrary command strings, one per line, to the media service running a real
// synthesizer without audio output, in a folder holding a good song and a bad one.
#include "platform/mci.h"
#include "tests/support/testsong.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

namespace mci = platform::mci;

bool known(unsigned r)
{
    switch (r) {
    case mci::Ok:
    case mci::UnrecognisedCommand:
    case mci::UnknownDevice:
    case mci::ReplyTooSmall:
    case mci::AliasInUse:
    case mci::FileNotFound:
    case mci::CannotLoad:
    case mci::NoOutputDevice:
        return true;
    default:
        return false;
    }
}

char g_songs[] = "/tmp/zv-fuzz-mci-XXXXXX";
char g_home[4096];

void setUp()
{
    if (!::getcwd(g_home, sizeof g_home) || !::mkdtemp(g_songs) || ::chdir(g_songs) != 0)
        std::abort();
    testsong::write("a.mid", testsong::note(500));
    testsong::write("b.mid", testsong::dense(2));
    testsong::write("bad.mid", "MThd\0\0\0\6\0\1\0\1");
    // The small soundfont keeps start-up quick; the service is the same with either.
    const char* small = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    mci::testing::restart(::access(small, R_OK) == 0 ? small : "", "none");
    if (!mci::testing::waitUntilReady(60000))
        std::abort();
    if (::chdir(g_home) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (setUp(), true);
    (void)ready;
    // Bare names are looked up in the current folder; libFuzzer needs its own back.
    if (::chdir(g_songs) != 0)
        std::abort();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    int count = 0;
    while (!input.empty() && count++ < 16) {
        const std::size_t end = input.find('\n');
        const std::string command(input.substr(0, end)); // may hold NUL bytes: the service sees up to the first
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);

        char reply[12];
        std::memset(reply, 'x', sizeof reply);
        const std::size_t length = command.size() % 3 == 0 ? 0 : command.size() % 3 == 1 ? 8 : sizeof reply;
        const unsigned r = mci::mciSendString(command.c_str(), length ? reply : nullptr, length, nullptr);
        if (!known(r))
            std::abort();
        if (length && std::memchr(reply, '\0', length) == nullptr)
            std::abort();
        if (length && r == mci::Ok && reply[0] && std::strcmp(reply, "playing") != 0 && std::strcmp(reply, "stopped") != 0)
            std::abort();
    }
    mci::testing::closeAll();
    if (::chdir(g_home) != 0)
        std::abort();
    return 0;
}
