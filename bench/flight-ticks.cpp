// Runs the show's real window code on a manual clock for two whole cycles, with the
// screen reporting WIDTH x HEIGHT pixels, and prints the ticks of each flight:
//   flight-ticks WIDTH HEIGHT   ->   "TimerN first later", one line per flight
#include "platform/forms_clock.h"
#include "platform/screen.h"
#include "show/frmSaver.h"
#include "tests/support/cycle_probe.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const auto pixels = [](const char* text) {
        char* end = nullptr;
        const long v = std::strtol(text, &end, 10);
        return (end && *end == '\0' && v > 0 && v <= 100000) ? static_cast<int>(v) : 0;
    };
    const int width = argc == 3 ? pixels(argv[1]) : 0;
    const int height = argc == 3 ? pixels(argv[2]) : 0;
    if (!width || !height) {
        std::fprintf(stderr, "usage: flight-ticks WIDTH HEIGHT   (pixels, whole numbers from 1 to 100000)\n");
        return 2;
    }
    // No display needed; no settings file, no sound either.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string scratch = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/flight-ticks-none";
    ::setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
    QApplication app(argc, argv);
    platform::screen::setSizeForTest(static_cast<float>(width * 15), static_cast<float>(height * 15));
    platform::forms::clock::useManual();

    frmSaver saver;
    saver.Load();
    testing_support::CycleProbe probe(saver);
    probe.runCycles(2);
    saver.Unload();
    for (int i = 0; i < 9; ++i)
        std::printf("Timer%d %d %d\n", i + 3, probe.cycles[0][static_cast<std::size_t>(i)],
                    probe.cycles[1][static_cast<std::size_t>(i)]);
    return 0;
}
