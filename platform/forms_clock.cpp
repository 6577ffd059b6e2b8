#include "platform/forms_clock.h"

#include "platform/forms.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace platform::forms {

// The clock's view of a timer's private schedule.
struct ClockAccess {
    static std::int64_t& due(Timer& t) { return t.due_; }
    static int interval(const Timer& t) { return t.interval_; }
    static void fire(Timer& t)
    {
        if (t.onTimer)
            t.onTimer();
    }
    static void tickDone() { Form::drawTickChanges(); }
};

namespace clock {
namespace {

using std::chrono::nanoseconds;

struct State {
    bool manual = false;
    std::int64_t manualNow = 0;
    std::int64_t dispatching = -1; // the tick being delivered, -1 between ticks
    std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
    std::function<nanoseconds()> testSource;
    std::vector<Timer*> running; // in the order they started; delivery order
    std::function<void(const Timer&)> observer;
    QTimer* waker = nullptr;
};

State& state()
{
    static State s;
    return s;
}

nanoseconds elapsed()
{
    State& s = state();
    if (s.testSource)
        return s.testSource();
    return std::chrono::duration_cast<nanoseconds>(std::chrono::steady_clock::now() - s.epoch);
}

// The grid tick at or before the present.
std::int64_t realTickFloor()
{
    return elapsed() / kTick;
}

// The first grid tick at or after the present: a full Interval counts from here.
std::int64_t startTick()
{
    State& s = state();
    if (s.dispatching >= 0)
        return s.dispatching;
    if (s.manual)
        return s.manualNow;
    const nanoseconds e = elapsed();
    return e / kTick + (e % kTick == nanoseconds::zero() ? 0 : 1);
}

bool isRunning(Timer* t)
{
    const auto& r = state().running;
    return std::find(r.begin(), r.end(), t) != r.end();
}

void rearm();

// Delivers tick n: every running timer that is due fires once; its next event counts
// from n, so a late tick is not made up for.
void deliver(std::int64_t n)
{
    State& s = state();
    s.dispatching = n;
    const std::vector<Timer*> snapshot = s.running;
    for (Timer* t : snapshot) {
        // A handler may have stopped or destroyed any timer, its own included.
        if (!isRunning(t) || ClockAccess::due(*t) > n)
            continue;
        ClockAccess::due(*t) = n + ticksFor(ClockAccess::interval(*t));
        if (s.observer)
            s.observer(*t);
        ClockAccess::fire(*t);
    }
    s.dispatching = -1;
    ClockAccess::tickDone();
}

void wake()
{
    const std::int64_t n = realTickFloor();
    deliver(n);
    rearm();
}

// Sleeps until the earliest due tick, so an idle show costs no wake-ups.
void rearm()
{
    State& s = state();
    if (s.manual || s.dispatching >= 0)
        return;
    std::int64_t earliest = -1;
    for (Timer* t : s.running)
        if (earliest < 0 || ClockAccess::due(*t) < earliest)
            earliest = ClockAccess::due(*t);
    if (earliest < 0) {
        if (s.waker)
            s.waker->stop();
        return;
    }
    if (!s.waker) {
        if (!QCoreApplication::instance())
            return;
        s.waker = new QTimer();
        s.waker->setSingleShot(true);
        s.waker->setTimerType(Qt::PreciseTimer);
        QObject::connect(s.waker, &QTimer::timeout, [] { wake(); });
    }
    // Rounded up to whole milliseconds: never before the tick is due.
    const nanoseconds wait = earliest * kTick - elapsed();
    const auto ms = std::max<std::int64_t>(0, (wait.count() + 999'999) / 1'000'000);
    s.waker->start(std::chrono::milliseconds(ms));
}

void rebase(std::int64_t from, std::int64_t to)
{
    for (Timer* t : state().running)
        ClockAccess::due(*t) += to - from;
}

} // namespace

std::int64_t ticksFor(int intervalMs)
{
    if (intervalMs <= 0)
        return 0;
    // ms * 64 / 1000, rounded up
    return (static_cast<std::int64_t>(intervalMs) * 64 + 999) / 1000;
}

void useManual()
{
    State& s = state();
    if (s.manual)
        return;
    const std::int64_t before = realTickFloor();
    s.manual = true;
    if (s.waker)
        s.waker->stop();
    rebase(before, s.manualNow);
}

void useReal()
{
    State& s = state();
    if (!s.manual)
        return;
    s.manual = false;
    rebase(s.manualNow, realTickFloor());
    rearm();
}

void advance(std::int64_t ticks)
{
    State& s = state();
    for (std::int64_t i = 0; i < ticks && s.manual; ++i)
        deliver(++s.manualNow);
}

std::int64_t now()
{
    return state().manual ? state().manualNow : realTickFloor();
}

bool delivering()
{
    return state().dispatching >= 0;
}

void setFireObserver(std::function<void(const Timer&)> observer)
{
    state().observer = std::move(observer);
}

void setTimeSourceForTest(std::function<nanoseconds()> source)
{
    State& s = state();
    const std::int64_t before = realTickFloor();
    s.testSource = std::move(source);
    if (!s.testSource)
        s.epoch = std::chrono::steady_clock::now() - before * kTick;
    if (!s.manual)
        rebase(before, realTickFloor());
}

void wakeForTest()
{
    if (!state().manual)
        wake();
}

// Called by Timer.
void startTimer(Timer& t)
{
    ClockAccess::due(t) = startTick() + ticksFor(ClockAccess::interval(t));
    if (!isRunning(&t))
        state().running.push_back(&t);
    rearm();
}

void stopTimer(Timer& t)
{
    auto& r = state().running;
    r.erase(std::remove(r.begin(), r.end(), &t), r.end());
    rearm();
}

} // namespace clock
} // namespace platform::forms
