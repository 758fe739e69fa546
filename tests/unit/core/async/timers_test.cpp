/*
 * Checks sleepFor, nextTurn and the timers beneath them, both on the real event loop and on
 * ManualTimers, whose time moves only when a test advances it. A sleep belongs to a context object
 * and ends with CancelledError if that object dies first. The manual clock tests settle the firing
 * order, the time that callbacks see, and what happens when callbacks stop, restart or destroy
 * timers.
 */
#include "core/async/timers.h"
#include "support/manual_timers.h"
#include "support/run_sync.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using korvella::CancelledError;
using korvella::ManualTimers;
using korvella::runSync;
using korvella::sleepFor;
using korvella::TimerMode;

TEST(SleepFor, EndsAfterTheDurationOnRealTimers) {
    QObject context;
    auto task = sleepFor(&context, 1ms);
    EXPECT_FALSE(task.isReady());
    EXPECT_NO_THROW(runSync(std::move(task)));
    // A negative wait (a deadline already past) ends on the next turn instead of never.
    EXPECT_NO_THROW(runSync(sleepFor(&context, -5ms), 1s));
}

TEST(SleepFor, IsCancelledWhenItsContextDiesFirst) {
    auto context = std::make_unique<QObject>();
    // The sleep lasts 10 s but runSync below waits 1 s at most, so the expected exception can only
    // come from the cancellation.
    auto task = sleepFor(context.get(), 10s);
    context.reset();
    // The cancellation arrives on the next turn, not inside the destructor.
    EXPECT_FALSE(task.isReady());
    EXPECT_THROW(runSync(std::move(task), 1s), CancelledError);

    // A null context is treated like one that has already died.
    EXPECT_THROW(runSync(sleepFor(nullptr, 1ms)), CancelledError);
}

TEST(SleepFor, FollowsManualTimeAndIsStillCancelledByItsContext) {
    ManualTimers timers;
    QObject context;
    auto task = sleepFor(timers, &context, 100ms);
    // The boundary is tested from both sides: pending at 99 ms, ready at 100 ms without a turn of
    // the event loop.
    timers.advance(99ms);
    EXPECT_FALSE(task.isReady());
    timers.advance(1ms);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(timers.activeCount(), 0u);

    auto doomed = std::make_unique<QObject>();
    auto cancelled = sleepFor(timers, doomed.get(), 1h);
    doomed.reset();
    // The timer is gone as soon as its context is, before the task has seen the cancellation.
    EXPECT_EQ(timers.activeCount(), 0u);
    EXPECT_THROW(runSync(std::move(cancelled), 1s), CancelledError);
}

TEST(NextTurn, ResumesOnlyAfterTheEventLoopRuns) {
    QObject context;
    auto task = korvella::nextTurn(&context);
    EXPECT_FALSE(task.isReady());
    EXPECT_NO_THROW(runSync(std::move(task)));
}

TEST(SystemTimers, ACallbackMayDestroyItsOwnTimer) {
    std::unique_ptr<korvella::Timer> timer;
    int fired = 0;
    timer = korvella::systemTimers().createTimer([&] {
        ++fired;
        // The timer that is calling this lambda dies here, so nothing may use its members or the
        // captures afterwards.
        timer.reset();
    });
    timer->start(0ms);
    QObject context;
    // The 0 ms timer needs a running event loop. Sleeping 5 ms provides one and leaves time for an
    // unwanted second firing to show.
    runSync(sleepFor(&context, 5ms));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(timer, nullptr);
}

// Each case starts timers (name, interval, mode) at time 0, advances by `step`
// and expects the firings in order.
struct ManualCase {
    // It also becomes the suffix of the test name, where GoogleTest wants unique names without
    // spaces or punctuation.
    const char* name;
    std::vector<std::tuple<std::string, int, TimerMode>> timers;
    int step;
    std::vector<std::string> expected;
};

class ManualTimersOrder : public ::testing::TestWithParam<ManualCase> {};

TEST_P(ManualTimersOrder, FiresInDueOrder) {
    const auto& param = GetParam();
    ManualTimers clock;
    std::vector<std::string> fired;
    std::vector<std::unique_ptr<korvella::Timer>> owned;
    for (const auto& [name, interval, mode] : param.timers) {
        // The init-capture gives the callback its own copy of the name; C++17 does not allow a
        // structured binding to be captured directly.
        owned.push_back(clock.createTimer([&fired, name = name] { fired.push_back(name); }, mode));
        owned.back()->start(std::chrono::milliseconds(interval));
    }
    clock.advance(std::chrono::milliseconds(param.step));
    EXPECT_EQ(fired, param.expected);
    // The clock ends at the full step even if nothing fired: NotYetDue stops at 9 with its timer
    // due at 10.
    EXPECT_EQ(clock.now(), std::chrono::milliseconds(param.step));
}

// The repeating case covers 250 ms in a single advance: tick is due at 100 and 200 and once at
// 150, which gives tick, once, tick. The tick due at 300 stays out.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManualTimersOrder,
    ::testing::Values(ManualCase{"ByDueTime",
                                 {{"late", 30, TimerMode::SingleShot}, {"early", 10, TimerMode::SingleShot}},
                                 30,
                                 {"early", "late"}},
                      ManualCase{"TiesInStartOrder",
                                 {{"a", 10, TimerMode::SingleShot}, {"b", 10, TimerMode::SingleShot}},
                                 10,
                                 {"a", "b"}},
                      ManualCase{"NotYetDue", {{"a", 10, TimerMode::SingleShot}}, 9, {}},
                      ManualCase{"ZeroFiresOnAdvanceZero", {{"a", 0, TimerMode::SingleShot}}, 0, {"a"}},
                      ManualCase{"RepeatingOncePerInterval",
                                 {{"tick", 100, TimerMode::Repeating}, {"once", 150, TimerMode::SingleShot}},
                                 250,
                                 {"tick", "once", "tick"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ManualTimers, CallbacksMayStopRestartAndDestroyTimers) {
    ManualTimers clock;
    std::vector<std::string> fired;
    std::unique_ptr<korvella::Timer> victim;
    std::unique_ptr<korvella::Timer> self;
    auto killer = clock.createTimer([&] {
        fired.push_back("killer");
        victim.reset();   // due at the same time, must not fire
        self->start(5ms); // restart another timer from now
    });
    victim = clock.createTimer([&] { fired.push_back("victim"); });
    self = clock.createTimer([&] {
        fired.push_back("self");
        self.reset();
    });
    killer->start(10ms);
    victim->start(10ms);
    self->start(12ms);
    // At time 10 killer fires, destroys victim and moves self from 12 to 10 + 5 = 15. A callback
    // therefore sees its own due time as now, not the target of the advance, which would give 14 +
    // 5 = 19. The clock stops at 14, 1 ms short of self.
    clock.advance(14ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"killer"}));
    EXPECT_EQ(clock.nextDueIn(), std::optional(1ms));
    clock.advance(1ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"killer", "self"}));
    EXPECT_EQ(self, nullptr);
    // Nothing is left to advance to: killer has fired, and victim and self are destroyed.
    EXPECT_FALSE(clock.advanceToNext());
}

TEST(ManualTimers, ATimerThatOutlivesItsClockIsInert) {
    std::unique_ptr<korvella::Timer> survivor;
    {
        ManualTimers clock;
        survivor = clock.createTimer([] {});
        survivor->start(1ms);
    }
    EXPECT_FALSE(survivor->isActive());
    // Starting a timer whose clock is gone has to do nothing, since there is no clock left to
    // register with.
    survivor->start(1ms);
    EXPECT_FALSE(survivor->isActive());
    survivor.reset();
}
