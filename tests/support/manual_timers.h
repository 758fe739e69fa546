#pragma once

#include "core/async/timer.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace korvella {

// A TimerFactory whose clock only moves when a test calls advance(): timers fire
// in due order (ties in the order they were started), synchronously, and a
// repeating timer fires once per elapsed interval (at least 1 ms). Callbacks may create, start,
// stop or destroy timers, including their own. A timer that outlives it never fires.
class ManualTimers final : public TimerFactory {
public:
    ManualTimers() = default;
    ~ManualTimers() override;
    ManualTimers(const ManualTimers&) = delete;
    ManualTimers& operator=(const ManualTimers&) = delete;

    std::unique_ptr<Timer> createTimer(std::function<void()> onTimeout,
                                       TimerMode mode = TimerMode::SingleShot) override;

    // Moves the clock forward by `step`, firing everything that falls due on the way.
    void advance(std::chrono::milliseconds step);
    // Moves the clock to the next due timer and fires it (and all due with it);
    // returns false when no timer is active.
    bool advanceToNext();

    std::chrono::milliseconds now() const { return m_now; }
    std::size_t activeCount() const;
    // Time until the next timer fires, or nothing when none is active.
    std::optional<std::chrono::milliseconds> nextDueIn() const;

private:
    class ManualTimer;
    friend class ManualTimer;

    ManualTimer* nextDue(std::chrono::milliseconds limit) const;

    std::chrono::milliseconds m_now{0};
    unsigned long long m_sequence = 0;
    std::vector<ManualTimer*> m_timers;
};

} // namespace korvella
