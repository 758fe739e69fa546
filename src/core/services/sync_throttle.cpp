/*
 * Runs an action with a gap between runs: a caller starts it at once when it is idle and the
 * interval has passed, and otherwise waits on one shared completion that a timer later resolves.
 * While that completion is set, further callers join it instead of scheduling another run.
 * Immediate and deferred runs both go through runNow, which records the end time that the next gap
 * is measured from.
 */
#include "core/services/sync_throttle.h"

#include "core/async/detached.h"
#include "core/log/log.h"

namespace korvella {

SyncThrottle::SyncThrottle(Action action, TimerFactory& timers, const Clock& clock, std::chrono::milliseconds interval)
    : m_action(std::move(action))
    , m_timers(timers)
    , m_clock(clock)
    , m_interval(interval) {}

SyncThrottle::~SyncThrottle() {
    *m_alive = false;
    cancel();
}

QCoro::Task<> SyncThrottle::run() {
    if (m_completion) {
        auto waiting = SharedCompletion::wait(m_completion);
        co_await waiting;
        co_return;
    }
    const std::int64_t now = m_clock.nowMicroseconds();
    const auto interval = std::chrono::duration_cast<std::chrono::microseconds>(m_interval).count();
    if (!m_isRunning && (!m_lastRunAt || now - *m_lastRunAt >= interval)) {
        auto running = runNow();
        co_await running;
        co_return;
    }
    std::chrono::milliseconds delay = m_interval;
    if (!m_isRunning && m_lastRunAt) {
        // Rounds up to whole milliseconds so the delay does not fall short of the interval: with
        // 5000000 µs and a run that ended 1200300 µs ago, 3799700 µs remain and the delay is 3800
        // ms.
        delay = std::chrono::milliseconds((interval - (now - *m_lastRunAt) + 999) / 1000);
    }
    m_completion = SharedCompletion::create();
    if (!m_pendingTimer) {
        m_pendingTimer = m_timers.createTimer([this] { onTimer(); });
    }
    m_pendingTimer->start(delay);
    auto waiting = SharedCompletion::wait(m_completion);
    co_await waiting;
}

QCoro::Task<> SyncThrottle::runNow() {
    std::weak_ptr<bool> alive = m_alive;
    m_isRunning = true;
    std::exception_ptr failure;
    try {
        auto action = m_action();
        co_await action;
    } catch (...) {
        failure = std::current_exception();
    }
    // The throttle may be destroyed while the action is suspended, so members are touched only if
    // the token still lives; the failure is held in the coroutine itself.
    if (alive.lock()) {
        m_isRunning = false;
        m_lastRunAt = m_clock.nowMicroseconds();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void SyncThrottle::onTimer() {
    if (!m_completion) {
        return;
    }
    if (m_isRunning) {
        m_pendingTimer->start(m_interval);
        return;
    }
    // Emptied before the run starts, so callers arriving during it schedule a fresh one.
    detach(runDeferred(std::exchange(m_completion, nullptr)), QStringLiteral("[SyncThrottle]"));
}

QCoro::Task<> SyncThrottle::runDeferred(std::shared_ptr<SharedCompletion> completion) {
    try {
        auto running = runNow();
        co_await running;
    } catch (const std::exception& error) {
        logError(QStringLiteral("[SyncThrottle]"), QStringLiteral("Deferred sync failed"), error);
    }
    completion->complete();
}

void SyncThrottle::cancel() {
    if (m_pendingTimer) {
        m_pendingTimer->stop();
    }
    if (auto completion = std::exchange(m_completion, nullptr)) {
        completion->complete();
    }
}

void SyncThrottle::reset() {
    cancel();
    m_lastRunAt.reset();
}

} // namespace korvella
