// Runs the show on the display in DISPLAY with the real 64 Hz clock, from the first
// flight tick to the first tick of Timer11 (three song changes on the way), and prints
// the spread of the intervals between flight ticks in milliseconds.
// The settings code comes from the settings file as usual (code 2 plays the songs).
//
// Output on stdout, one "key=value" line each: flight_ticks_count, interval_median_ms,
// interval_p99_ms, interval_max_ms, interval_min_ms, and song_change_intervals_ms, the
// interval across each song change in order, separated by commas. A summary goes to stderr.
#include "platform/forms_clock.h"
#include "platform/gui.h"
#include "platform/process.h"
#include "show/frmSaver.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    platform::process::setArguments(argc, argv);
    platform::gui::application();
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> ticks;
    std::vector<std::size_t> songChanges; // index of the first tick after a song point
    frmSaver saver;
    const platform::forms::Timer* previous = nullptr;
    platform::forms::clock::setFireObserver([&](const platform::forms::Timer& t) {
        const auto now = Clock::now();
        const bool flight = &t != &saver.Timer1 && &t != &saver.Timer2 && &t != &saver.Timer12;
        if (!flight)
            return;
        if (previous && previous != &t && (previous == &saver.Timer6 || previous == &saver.Timer8 || previous == &saver.Timer10))
            songChanges.push_back(ticks.size());
        previous = &t;
        ticks.push_back(now);
        if (&t == &saver.Timer11)
            saver.Unload();
    });
    saver.ShowModal();
    platform::forms::clock::setFireObserver(nullptr);

    std::vector<double> gaps;
    for (std::size_t i = 1; i < ticks.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::milli>(ticks[i] - ticks[i - 1]).count());
    if (gaps.empty()) {
        std::fprintf(stderr, "tick-regularity: no flight ticks seen\n");
        return 1;
    }
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) { return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))]; };
    std::printf("flight_ticks_count=%zu\ninterval_median_ms=%.3f\ninterval_p99_ms=%.3f\ninterval_max_ms=%.3f\n"
                "interval_min_ms=%.3f\n",
                ticks.size(), at(0.5), at(0.99), sorted.back(), sorted.front());
    std::fprintf(stderr, "flight ticks %zu, intervals (ms): median %.3f, p99 %.3f, max %.3f, min %.3f\n", ticks.size(),
                 at(0.5), at(0.99), sorted.back(), sorted.front());
    std::string changes;
    for (std::size_t i : songChanges)
        if (i > 0 && i < ticks.size()) {
            char text[32];
            std::snprintf(text, sizeof text, "%s%.3f", changes.empty() ? "" : ",", gaps[i - 1]);
            changes += text;
            std::fprintf(stderr, "interval across a song change: %.3f ms\n", gaps[i - 1]);
        }
    std::printf("song_change_intervals_ms=%s\n", changes.c_str());
    return 0;
}
