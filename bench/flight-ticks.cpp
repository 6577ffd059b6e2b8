// Runs the show's real window code on a manual clock for two whole cycles, with the
// screen reporting WIDTH x HEIGHT pixels, and prints the ticks of each flight:
//   flight-ticks WIDTH HEIGHT   ->   per flight "timerN_first_ticks=T" and "timerN_later_ticks=T"
// (its first cycle and the next), then "cycle_first_ticks" and "cycle_later_ticks": the
// whole cycle with title, intro and pause (320 ticks each)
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
    int first = 3 * 320, later = 3 * 320;
    for (int i = 0; i < 9; ++i) {
        const int a = probe.cycles[0][static_cast<std::size_t>(i)], b = probe.cycles[1][static_cast<std::size_t>(i)];
        std::printf("timer%d_first_ticks=%d\ntimer%d_later_ticks=%d\n", i + 3, a, i + 3, b);
        first += a;
        later += b;
    }
    std::printf("cycle_first_ticks=%d\ncycle_later_ticks=%d\n", first, later);
    return 0;
}
