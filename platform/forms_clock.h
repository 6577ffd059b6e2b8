#pragma once
// The platform clock that drives every Timer: 64 ticks a second (15.625 ms), paced
// from a monotonic clock on a fixed grid, so ticks never drift; a tick that comes
// late is delivered once, never as a burst. Tests switch to a manual clock and
// advance it tick by tick.

#include <chrono>
#include <cstdint>
#include <functional>

namespace platform::forms {
class Timer;
}

namespace platform::forms::clock {

inline constexpr std::chrono::nanoseconds kTick{15'625'000};

// Whole ticks of an Interval in milliseconds, rounded up: 1 ms is one tick, 5000 ms
// 320 ticks. 0 for an Interval of 0 (such a timer never fires).
std::int64_t ticksFor(int intervalMs);

// Manual: ticks come only from advance(). Real: from the monotonic clock (the default).
void useManual();
void useReal();

// Manual clock: delivers this many ticks, one after another.
void advance(std::int64_t ticks = 1);

// The number of the latest tick.
std::int64_t now();

// True while a tick is being delivered. What its handlers change on a form is drawn
// in one go once every due timer of the tick has run.
bool delivering();

// Sees every Timer event just before its handler runs.
void setFireObserver(std::function<void(const Timer&)> observer);

// Real clock, for tests: take the time from this source (time since any fixed
// start) instead of the monotonic clock, and deliver what is due at its present time
// as a wake-up of the clock would. An empty source goes back to the monotonic clock.
void setTimeSourceForTest(std::function<std::chrono::nanoseconds()> source);
void wakeForTest();

} // namespace platform::forms::clock

namespace platform::forms::clock {
// Used by Timer: start a full Interval from the present; stop.
void startTimer(Timer& timer);
void stopTimer(Timer& timer);
} // namespace platform::forms::clock
