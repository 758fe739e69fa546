#pragma once

#include "core/async/timer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace korvella {

// Milliseconds since the epoch; injected so tests move time by hand.
using NowMilliseconds = std::function<std::int64_t()>;
NowMilliseconds systemNowMilliseconds();

// Refuses requests to one part of the server for a while after repeated transient failures.
class CircuitBreaker {
public:
    enum class State { closed, open, halfOpen };

    static constexpr int failureThreshold = 5;
    static constexpr std::chrono::milliseconds openDuration{30'000};
    static constexpr int halfOpenSuccessThreshold = 3;

    explicit CircuitBreaker(TimerFactory& timers = systemTimers(), NowMilliseconds now = systemNowMilliseconds());
    CircuitBreaker(const CircuitBreaker&) = delete;
    CircuitBreaker& operator=(const CircuitBreaker&) = delete;

    // Moves an open breaker whose time is up to half-open, then allows unless open.
    bool allowRequest();
    void recordFailure();
    void recordSuccess();
    // Closes and forgets the last failure.
    void reset();

    State state() const { return m_state; }
    int failureCount() const { return m_failureCount; }
    int halfOpenSuccesses() const { return m_halfOpenSuccesses; }
    std::optional<std::int64_t> lastFailureAt() const { return m_lastFailureAt; }
    bool reopenTimerActive() const { return m_reopenTimer && m_reopenTimer->isActive(); }

private:
    void open();
    void close();
    void moveToHalfOpen();

    TimerFactory& m_timers;
    NowMilliseconds m_now;
    State m_state = State::closed;
    int m_failureCount = 0;
    int m_halfOpenSuccesses = 0;
    std::optional<std::int64_t> m_lastFailureAt;
    std::unique_ptr<Timer> m_reopenTimer;
};

// The process-wide breaker for paths without a first segment; sign-out resets it.
CircuitBreaker& defaultCircuitBreaker();

} // namespace korvella
