#pragma once

#include "core/async/shared_completion.h"
#include "core/async/timer.h"
#include "core/time/clock.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace korvella {

// Lets at most one sync cycle run at a time and spaces cycles at least `interval` apart
// (from the end of the previous one); callers that come in between share the next cycle.
class SyncThrottle {
public:
    using Action = std::function<QCoro::Task<>()>;
    static constexpr std::chrono::milliseconds defaultInterval{5000};

    SyncThrottle(Action action, TimerFactory& timers, const Clock& clock,
                 std::chrono::milliseconds interval = defaultInterval);
    ~SyncThrottle();
    SyncThrottle(const SyncThrottle&) = delete;
    SyncThrottle& operator=(const SyncThrottle&) = delete;

    // Runs now, or waits for the deferred run it joins or schedules. A run started
    // for this caller passes its failure on; a deferred run's failure is only logged.
    QCoro::Task<> run();
    // Drops the deferred run; its waiters resume.
    void cancel();
    // As cancel, and forgets when the last run ended.
    void reset();

    bool isRunning() const { return m_isRunning; }
    bool hasPendingRun() const { return m_completion != nullptr; }
    std::optional<std::int64_t> lastRunAtMicroseconds() const { return m_lastRunAt; }

private:
    QCoro::Task<> runNow();
    void onTimer();
    QCoro::Task<> runDeferred(std::shared_ptr<SharedCompletion> completion);

    Action m_action;
    TimerFactory& m_timers;
    const Clock& m_clock;
    std::chrono::milliseconds m_interval;
    bool m_isRunning = false;
    std::optional<std::int64_t> m_lastRunAt;
    std::unique_ptr<Timer> m_pendingTimer;
    std::shared_ptr<SharedCompletion> m_completion;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace korvella
