#pragma once
// Watches a show window's timers on the manual clock and sorts its ticks into cycles
// and flights.

#include "platform/forms_clock.h"
#include "show/frmSaver.h"

#include <array>
#include <functional>
#include <stdexcept>
#include <vector>

namespace testing_support {

class CycleProbe {
public:
    // Ticks of one flight of each of Timer3 .. Timer11, in chain order.
    using Counts = std::array<int, 9>;

    explicit CycleProbe(frmSaver& saver)
        : timers_{&saver.Timer1, &saver.Timer2, &saver.Timer3, &saver.Timer4,  &saver.Timer5,  &saver.Timer6,
                  &saver.Timer7, &saver.Timer8, &saver.Timer9, &saver.Timer10, &saver.Timer11, &saver.Timer12}
    {
        platform::forms::clock::setFireObserver([this](const platform::forms::Timer& t) { fired(t); });
    }
    ~CycleProbe() { platform::forms::clock::setFireObserver(nullptr); }
    CycleProbe(const CycleProbe&) = delete;
    CycleProbe& operator=(const CycleProbe&) = delete;

    // Runs the clock until n more cycles have ended (an event of Timer12 ends one).
    // atCycleEnd runs just after the Timer12 event of each.
    void runCycles(int n, const std::function<void(int cycle)>& atCycleEnd = {})
    {
        const std::size_t target = cycles.size() + static_cast<std::size_t>(n);
        std::size_t seen = cycles.size();
        for (long guard = 0; cycles.size() < target; ++guard) {
            if (guard > 100000L * n)
                throw std::runtime_error("the cycle never ended");
            platform::forms::clock::advance(1);
            if (cycles.size() > seen) {
                seen = cycles.size();
                if (atCycleEnd)
                    atCycleEnd(static_cast<int>(seen));
            }
        }
    }

    // Runs the clock until timer number n (1 .. 12) is the enabled one.
    void runUntilEnabled(int n)
    {
        for (int guard = 0; !timers_[static_cast<std::size_t>(n - 1)]->Enabled(); ++guard) {
            if (guard > 100000)
                throw std::runtime_error("that timer never came");
            platform::forms::clock::advance(1);
        }
    }

    std::vector<Counts> cycles; // finished cycles
    Counts current{};

private:
    void fired(const platform::forms::Timer& t)
    {
        for (std::size_t i = 0; i < timers_.size(); ++i) {
            if (timers_[i] != &t)
                continue;
            const int n = static_cast<int>(i) + 1;
            if (n >= 3 && n <= 11)
                ++current[static_cast<std::size_t>(n - 3)];
            if (n == 12) {
                cycles.push_back(current);
                current = {};
            }
            return;
        }
    }

    std::array<const platform::forms::Timer*, 12> timers_;
};

} // namespace testing_support
