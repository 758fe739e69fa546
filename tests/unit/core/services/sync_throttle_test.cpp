/*
 * Drives SyncThrottle on hand-moved time, so its five-second spacing is checked to the
 * millisecond. The fixture's action logs the clock in milliseconds at each start, then may park on
 * a pending result or throw, as one-shot flags tell it. Tests start run() as tasks, move time with
 * advanceTo() and compare runStarts with the start times they expect.
 */
#include "core/services/sync_throttle.h"
#include "support/manual_time.h"
#include "support/manual_timers.h"
#include "support/pending_result.h"
#include "support/task_driver.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <stdexcept>

namespace korvella {
namespace {

using namespace std::chrono_literals;

// A throttle over manual time whose runs end when the test says so (or at once).
class SyncThrottleTest : public ::testing::Test {
public:
    QCoro::Task<> action() {
        runStarts.push_back(clock.nowMicroseconds() / 1000);
        // The flag is cleared before suspending, so a later run goes straight through while `held`
        // still refers to this one.
        if (holdNextRun) {
            holdNextRun = false;
            auto pending = std::make_shared<test::PendingResult<void>>();
            held = pending;
            co_await pending->wait();
        }
        if (failNextRun) {
            failNextRun = false;
            throw std::runtime_error("cycle failed");
        }
    }

    // Takes a point on the test's timeline, not a step: at 1000, advanceTo(5000) moves time by
    // 4000 ms.
    void advanceTo(std::int64_t ms) { time.advance(std::chrono::milliseconds(ms) - time.timers.now()); }

    test::ManualTime time;
    ManualTimers& timers = time.timers;
    ManualClock& clock = time.clock;
    std::vector<std::int64_t> runStarts;
    bool holdNextRun = false;
    bool failNextRun = false;
    std::shared_ptr<test::PendingResult<void>> held;
    // Members are built in declaration order, so `time` and the references into it must stay above
    // the throttle, which receives them here.
    SyncThrottle throttle{[this] { return action(); }, timers, clock};
};

TEST_F(SyncThrottleTest, CallsInTheSpacingShareOneRunFiveSecondsAfterTheLastEnded) {
    auto first = test::start(throttle.run());
    ASSERT_TRUE(first->done);
    auto a = test::start(throttle.run());
    advanceTo(1000);
    auto b = test::start(throttle.run());
    advanceTo(2000);
    auto c = test::start(throttle.run());
    // One millisecond short of the due time: the first run ended at 0, so the shared one is due at
    // 5000, whichever call came last.
    advanceTo(4999);
    EXPECT_FALSE(a->done || b->done || c->done);
    advanceTo(5000);
    EXPECT_TRUE(a->done && b->done && c->done);
    EXPECT_EQ(runStarts, (std::vector<std::int64_t>{0, 5000}));
}

TEST_F(SyncThrottleTest, ACallAfterThePartlyElapsedSpacingWaitsOnlyTheRest) {
    test::start(throttle.run());
    advanceTo(3000);
    auto late = test::start(throttle.run());
    // The run ended at 0 and the call came at 3000, so 5000 - 3000 = 2000 ms remain.
    EXPECT_EQ(timers.nextDueIn(), std::optional(2000ms));
    advanceTo(5000);
    EXPECT_TRUE(late->done);
    advanceTo(11000);
    auto spaced = test::start(throttle.run());
    EXPECT_TRUE(spaced->done);
    EXPECT_EQ(runStarts, (std::vector<std::int64_t>{0, 5000, 11000}));
}

TEST_F(SyncThrottleTest, ACallDuringARunWaitsInStepsOfFiveSecondsUntilTheRunHasEnded) {
    holdNextRun = true;
    auto running = test::start(throttle.run());
    advanceTo(1000);
    auto waiting = test::start(throttle.run());
    // The call made at 1000 checks at 6000, finds the run still held and waits until 11000. The
    // release at 8000 therefore doesn't start it early.
    advanceTo(6000);
    EXPECT_EQ(runStarts.size(), 1u); // still running at the first check
    advanceTo(8000);
    held->resolve();
    EXPECT_TRUE(running->done);
    EXPECT_FALSE(waiting->done);
    advanceTo(11000);
    EXPECT_TRUE(waiting->done);
    EXPECT_EQ(runStarts, (std::vector<std::int64_t>{0, 11000}));
}

TEST_F(SyncThrottleTest, TheCallerOfAnImmediateRunGetsItsFailureAndTheSpacingStillHolds) {
    failNextRun = true;
    auto failed = test::start(throttle.run());
    ASSERT_TRUE(failed->done);
    EXPECT_TRUE(failed->errorAs<std::runtime_error>().has_value());
    EXPECT_FALSE(throttle.isRunning());
    // A failed run still counts as the last run, which is why the next call is deferred to 5000.
    EXPECT_EQ(throttle.lastRunAtMicroseconds(), std::optional<std::int64_t>(0));
    failNextRun = true;
    auto deferred = test::start(throttle.run());
    advanceTo(5000);
    EXPECT_TRUE(deferred->done);
    EXPECT_FALSE(deferred->error); // a deferred run's failure is logged, not handed to waiters
}

TEST_F(SyncThrottleTest, CancelReleasesWaitersAndResetAlsoForgetsTheLastRun) {
    test::start(throttle.run());
    auto waiting = test::start(throttle.run());
    throttle.cancel();
    EXPECT_TRUE(waiting->done);
    EXPECT_FALSE(throttle.hasPendingRun());
    // Well past 5000, when the cancelled run would have started; a count of one shows it was
    // dropped.
    advanceTo(10000);
    EXPECT_EQ(runStarts.size(), 1u);

    auto again = test::start(throttle.run()); // 10 s later: runs at once
    EXPECT_TRUE(again->done);
    auto blocked = test::start(throttle.run());
    throttle.reset();
    EXPECT_TRUE(blocked->done);
    auto fresh = test::start(throttle.run()); // nothing ran as far as it knows
    EXPECT_TRUE(fresh->done);
    EXPECT_EQ(runStarts, (std::vector<std::int64_t>{0, 10000, 10000}));
}

} // namespace
} // namespace korvella
