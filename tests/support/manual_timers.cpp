/*
 * Implements timers driven by a simulated clock. Each timer registers a raw pointer with its clock
 * on construction and removes it on destruction, so ownership stays with whoever created the
 * timer. Starting a timer stamps it with a due time and a sequence number, and advance repeatedly
 * picks the earliest one, moves the clock to it and runs its callback.
 */
#include "support/manual_timers.h"

#include <algorithm>

namespace korvella {

class ManualTimers::ManualTimer final : public Timer {
public:
    ManualTimer(ManualTimers& owner, std::function<void()> onTimeout, TimerMode mode)
        : m_owner(&owner)
        , m_callback(std::move(onTimeout))
        , m_mode(mode) {
        m_owner->m_timers.push_back(this);
    }
    ~ManualTimer() override {
        if (m_owner) {
            std::erase(m_owner->m_timers, this);
        }
    }

    void start(std::chrono::milliseconds interval) override {
        if (!m_owner) {
            return; // the clock is gone; this timer can never fire
        }
        // A repeating 0 ms timer would fire forever within one advance(); fake time ticks in 1 ms.
        const auto floor = std::chrono::milliseconds(m_mode == TimerMode::Repeating ? 1 : 0);
        // Negative intervals are raised to the floor as well, so a due time never lies before the
        // current time.
        m_interval = std::max(interval, floor);
        m_due = m_owner->m_now + m_interval;
        // A fresh number on every start puts a restarted timer behind others due at the same
        // moment.
        m_order = ++m_owner->m_sequence;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    ManualTimers* m_owner;
    std::function<void()> m_callback;
    TimerMode m_mode;
    std::chrono::milliseconds m_interval{0};
    std::chrono::milliseconds m_due{0};
    unsigned long long m_order = 0;
    bool m_active = false;
};

ManualTimers::~ManualTimers() {
    // Timers destroyed later (a service declared after its clock) must not touch us.
    for (ManualTimer* timer : m_timers) {
        timer->m_owner = nullptr;
        timer->m_active = false;
    }
}

std::unique_ptr<Timer> ManualTimers::createTimer(std::function<void()> onTimeout, TimerMode mode) {
    return std::make_unique<ManualTimer>(*this, std::move(onTimeout), mode);
}

// The limit is inclusive: a timer due exactly at the target of an advance still fires.
ManualTimers::ManualTimer* ManualTimers::nextDue(std::chrono::milliseconds limit) const {
    ManualTimer* best = nullptr;
    for (ManualTimer* timer : m_timers) {
        if (!timer->m_active || timer->m_due > limit) {
            continue;
        }
        if (!best || timer->m_due < best->m_due || (timer->m_due == best->m_due && timer->m_order < best->m_order)) {
            best = timer;
        }
    }
    return best;
}

// A negative step counts as zero, which still fires timers already due. With a repeating 10 ms
// timer started at 0, advance(25) fires at 10 and 20, then leaves the clock at 25 and the timer
// due at 30.
void ManualTimers::advance(std::chrono::milliseconds step) {
    const auto target = m_now + std::max(step, std::chrono::milliseconds(0));
    while (ManualTimer* timer = nextDue(target)) {
        m_now = timer->m_due;
        // The timer is rearmed or deactivated before its callback runs, so a stop or start made
        // inside the callback is not overwritten.
        if (timer->m_mode == TimerMode::Repeating) {
            timer->m_due += timer->m_interval;
            timer->m_order = ++m_sequence;
        } else {
            timer->m_active = false;
        }
        const auto callback = timer->m_callback; // the callback may destroy the timer
        callback();
    }
    m_now = target;
}

bool ManualTimers::advanceToNext() {
    const auto due = nextDueIn();
    if (!due) {
        return false;
    }
    advance(*due);
    return true;
}

std::size_t ManualTimers::activeCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_timers.begin(), m_timers.end(), [](const ManualTimer* t) { return t->m_active; }));
}

std::optional<std::chrono::milliseconds> ManualTimers::nextDueIn() const {
    std::optional<std::chrono::milliseconds> best;
    for (const ManualTimer* timer : m_timers) {
        if (timer->m_active && (!best || timer->m_due - m_now < *best)) {
            best = timer->m_due - m_now;
        }
    }
    return best;
}

} // namespace korvella
