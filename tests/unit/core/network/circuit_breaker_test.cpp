/*
 * Checks the CircuitBreaker's moves between closed, open and half-open. The timers and the clock
 * are separate and moved by hand, so each way out of the open state is tested alone.
 */
#include "core/network/circuit_breaker.h"
#include "support/manual_timers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using State = CircuitBreaker::State;
using namespace std::chrono_literals;

class CircuitBreakerTest : public ::testing::Test {
protected:
    void fail(int times) {
        for (int i = 0; i < times; ++i) {
            breaker.recordFailure();
        }
    }
    void succeed(int times) {
        for (int i = 0; i < times; ++i) {
            breaker.recordSuccess();
        }
    }

    // Declared before breaker, which is built with it and has to be destroyed first.
    ManualTimers timers;
    std::int64_t nowMs = 1'000'000;
    CircuitBreaker breaker{timers, [this] { return nowMs; }};
};

TEST_F(CircuitBreakerTest, OpensAtTheFifthFailureAndASuccessBeforeThatStartsOver) {
    fail(4);
    succeed(1);
    fail(4);
    EXPECT_EQ(breaker.state(), State::closed);
    EXPECT_TRUE(breaker.allowRequest());
    fail(1);
    EXPECT_EQ(breaker.state(), State::open);
    EXPECT_FALSE(breaker.allowRequest());
}

TEST_F(CircuitBreakerTest, MovesToHalfOpenByItsTimer) {
    fail(5);
    // nowMs stands still here, so only the timer can cause the change at 30 s.
    timers.advance(29'999ms);
    EXPECT_EQ(breaker.state(), State::open);
    timers.advance(1ms);
    EXPECT_EQ(breaker.state(), State::halfOpen);
}

TEST_F(CircuitBreakerTest, MovesToHalfOpenByElapsedTimeAtTheNextRequest) {
    fail(5);
    // Here the timers stand still, and the request itself notices that 30 s have passed.
    nowMs += 29'999;
    EXPECT_FALSE(breaker.allowRequest());
    nowMs += 1;
    EXPECT_TRUE(breaker.allowRequest());
    EXPECT_EQ(breaker.state(), State::halfOpen);
}

TEST_F(CircuitBreakerTest, ClosesAfterThreeHalfOpenSuccessesAndReopensOnAFailure) {
    fail(5);
    timers.advance(30s);
    succeed(2);
    EXPECT_EQ(breaker.state(), State::halfOpen);
    // One failure is enough in half-open, where a closed breaker takes five.
    breaker.recordFailure();
    EXPECT_EQ(breaker.state(), State::open);
    EXPECT_TRUE(breaker.reopenTimerActive());
    timers.advance(30s);
    succeed(3);
    EXPECT_EQ(breaker.state(), State::closed);
    EXPECT_EQ(breaker.failureCount(), 0);
    EXPECT_FALSE(breaker.reopenTimerActive());
}

TEST_F(CircuitBreakerTest, ResetClosesAndForgetsTheLastFailure) {
    fail(5);
    breaker.reset();
    EXPECT_EQ(breaker.state(), State::closed);
    EXPECT_FALSE(breaker.lastFailureAt());
    // A timer left running could later move the closed breaker to half-open.
    EXPECT_EQ(timers.activeCount(), 0u);
}

} // namespace
} // namespace korvella
