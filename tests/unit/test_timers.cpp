// Timers on the 64 Hz platform clock, manual and paced.
#include "platform/forms.h"
#include "platform/forms_clock.h"
#include "tests/support/show_fixture.h"

#include <chrono>

namespace {

namespace clock = platform::forms::clock;
using platform::forms::Form;
using platform::forms::FormStyle;
using platform::forms::Timer;

// Each test starts on the manual clock, where only advance() moves time; TearDown goes back to
// manual and removes any fake time source, so paced tests cannot leak into others.
class Timers : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::ensureApplication();
        clock::useManual();
    }
    void TearDown() override { clock::useManual(); clock::setTimeSourceForTest(nullptr); }
};

// Tick counts are the interval times 64/1000, rounded up: 15 ms gives 0.96 and so 1 tick, 16 ms
// gives 1.024 and so 2 ticks, and 65535 ms gives 4194.24 and so 4195 ticks.
TEST(TimerInterval, RoundsUpToWholeTicks)
{
    const struct {
        int ms;
        std::int64_t ticks;
    } cases[] = {{0, 0}, {1, 1}, {15, 1}, {16, 2}, {31, 2}, {32, 3}, {1000, 64}, {5000, 320}, {65535, 4195}};
    for (const auto& c : cases)
        EXPECT_EQ(clock::ticksFor(c.ms), c.ticks) << c.ms;
}

TEST_F(Timers, EnablingADisabledTimerStartsAFullInterval)
{
    Form form{FormStyle{}};
    // A 5000 ms interval is 320 ticks; the timer starts disabled.
    Timer slow(form, "slow", 5000, false);
    std::vector<std::int64_t> at;
    slow.onTimer = [&] { at.push_back(clock::now()); };
    form.Load();
    const std::int64_t t0 = clock::now();
    clock::advance(10);
    slow.setEnabled(true);
    // Enabled at t0+10 and disabled 100 ticks later, at t0+110, so this first run never reaches
    // its 320 ticks.
    clock::advance(100);
    slow.setEnabled(false);
    clock::advance(100);
    slow.setEnabled(true); // a full 320 ticks from here, not what was left
    clock::advance(320);
    slow.setEnabled(true); // already enabled: keeps counting
    clock::advance(320);
    // Re-enabled at t0+210, it fires 320 ticks later at t0+530, then again at t0+850 because the
    // second enable did not restart it.
    EXPECT_EQ(at, (std::vector<std::int64_t>{t0 + 530, t0 + 850}));
    form.Unload();
}

TEST_F(Timers, AHandOverInsideAHandlerStartsTheNextTimerAtTheNextTick)
{
    Form form{FormStyle{}};
    // The zero timer has interval 0 and is enabled, yet the log shows it never fires.
    Timer a(form, "a", 1, true), b(form, "b", 1, false), zero(form, "zero", 0, true);
    std::vector<std::string> log;
    a.onTimer = [&] { log.push_back("a"); a.setEnabled(false); b.setEnabled(true); };
    b.onTimer = [&] { log.push_back("b"); };
    zero.onTimer = [&] { log.push_back("zero"); };
    form.Load();
    clock::advance(1);
    // b was enabled during a's handler in tick 1 but does not fire in that same tick.
    EXPECT_EQ(log, std::vector<std::string>{"a"});
    clock::advance(2);
    // In the next two ticks b fires once each, and the disabled a stays silent.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "b"}));
    // A negative interval is rejected with an exception.
    EXPECT_THROW(a.setInterval(-1), std::invalid_argument);
    form.Unload();
}

TEST_F(Timers, AnUnloadInsideATimerStopsEveryTimerOfTheForm)
{
    Form form{FormStyle{}};
    Timer first(form, "first", 1, true), second(form, "second", 1, true);
    int secondFired = 0;
    first.onTimer = [&] { form.Unload(); };
    second.onTimer = [&] { ++secondFired; };
    form.Load();
    clock::advance(5);
    // Both timers are due at tick 1, but first unloads the form, so second's handler is skipped
    // and later ticks fire nothing.
    EXPECT_EQ(secondFired, 0) << "due in the same tick, but its form is gone";
    EXPECT_FALSE(form.isLoaded());
}

TEST_F(Timers, PacedTicksCatchUpOnceAndKeepToTheGrid)
{
    using namespace std::chrono;
    nanoseconds fake{0};
    // Real pacing reads time from this lambda, so the test moves time by setting fake and then
    // waking the clock.
    clock::setTimeSourceForTest([&] { return fake; });
    clock::useReal();
    Form form{FormStyle{}};
    Timer every(form, "every", 1, true), slow(form, "slow", 5000, false);
    std::vector<std::int64_t> at;
    every.onTimer = [&] { at.push_back(clock::now()); };
    form.Load(); // at tick 0, on the grid
    fake = clock::kTick;
    clock::wakeForTest();
    // At 64 Hz, 100 ms is 6.4 ticks: the wake fires the timer only once, at tick 6, rather than
    // once for each missed tick.
    fake = 100ms; // a stall of about six ticks
    clock::wakeForTest();
    clock::wakeForTest(); // nothing more is due at this moment
    // 200 us past tick 7 gives one firing at 7, so ticks stay on whole grid positions after the
    // stall.
    fake = 7 * clock::kTick + 200us;
    clock::wakeForTest();
    EXPECT_EQ(at, (std::vector<std::int64_t>{1, 6, 7})) << "one late tick, then back on the grid";

    // Enabled between ticks: the Interval counts from the next grid tick, never less.
    fake = 7 * clock::kTick + 1ms;
    int slowFired = 0;
    slow.onTimer = [&] { ++slowFired; };
    slow.setEnabled(true);
    every.setEnabled(false);
    // Enabled at 1 ms past tick 7, the 320 ticks count from tick 8, so the timer is not due by 327
    // ticks plus 500 us and fires only at 328.
    fake = 327 * clock::kTick + 500us;
    clock::wakeForTest();
    EXPECT_EQ(slowFired, 0);
    fake = 328 * clock::kTick;
    clock::wakeForTest();
    EXPECT_EQ(slowFired, 1);
    form.Unload();
}

} // namespace
