#include "core/network/circuit_breaker.h"

#include <QDateTime>

namespace korvella {

NowMilliseconds systemNowMilliseconds() {
    return [] { return QDateTime::currentMSecsSinceEpoch(); };
}

CircuitBreaker::CircuitBreaker(TimerFactory& timers, NowMilliseconds now)
    : m_timers(timers)
    , m_now(std::move(now)) {}

bool CircuitBreaker::allowRequest() {
    if (m_state == State::open && m_lastFailureAt && m_now() - *m_lastFailureAt >= openDuration.count()) {
        moveToHalfOpen();
    }
    return m_state != State::open;
}

void CircuitBreaker::recordFailure() {
    m_lastFailureAt = m_now();
    switch (m_state) {
    case State::halfOpen:
        open();
        break;
    case State::closed:
        if (++m_failureCount >= failureThreshold) {
            open();
        }
        break;
    case State::open:
        break;
    }
}

void CircuitBreaker::recordSuccess() {
    switch (m_state) {
    case State::halfOpen:
        if (++m_halfOpenSuccesses >= halfOpenSuccessThreshold) {
            close();
        }
        break;
    case State::closed:
        m_failureCount = 0;
        break;
    case State::open:
        break;
    }
}

void CircuitBreaker::reset() {
    close();
    m_lastFailureAt.reset();
}

void CircuitBreaker::open() {
    m_state = State::open;
    m_reopenTimer = m_timers.createTimer([this] { moveToHalfOpen(); });
    m_reopenTimer->start(openDuration);
}

void CircuitBreaker::close() {
    m_state = State::closed;
    m_failureCount = 0;
    m_halfOpenSuccesses = 0;
    m_reopenTimer.reset();
}

void CircuitBreaker::moveToHalfOpen() {
    m_state = State::halfOpen;
    m_halfOpenSuccesses = 0;
}

CircuitBreaker& defaultCircuitBreaker() {
    static CircuitBreaker breaker;
    return breaker;
}

} // namespace korvella
