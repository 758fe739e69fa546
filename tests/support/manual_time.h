#pragma once

#include "core/time/clock.h"
#include "support/manual_timers.h"

#include <chrono>

namespace korvella::test {

// Manual timers and a manual clock that move together: each timer fires with the clock
// showing its due time.
class ManualTime {
public:
    explicit ManualTime(std::int64_t startMicroseconds = 0)
        : clock(startMicroseconds) {}
    explicit ManualTime(const DateTime& start)
        : clock(start) {}

    void advance(std::chrono::milliseconds step) {
        const auto target = timers.now() + step;
        while (timers.now() < target) {
            auto next = target - timers.now();
            if (const auto due = timers.nextDueIn(); due && due->count() > 0 && *due < next) {
                next = *due;
            }
            clock.advanceMicroseconds(std::chrono::duration_cast<std::chrono::microseconds>(next).count());
            timers.advance(next);
        }
    }
    // Moves to the next due timer and fires it; false when none is active.
    bool advanceToNext() {
        const auto due = timers.nextDueIn();
        if (!due) {
            return false;
        }
        if (due->count() <= 0) {
            timers.advance(std::chrono::milliseconds(0));
        } else {
            advance(*due);
        }
        return true;
    }

    ManualTimers timers;
    ManualClock clock;
};

} // namespace korvella::test
