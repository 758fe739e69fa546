/*
 * Drives animation controllers, frame tickers and timers on a hand-moved clock, so values,
 * statuses and firing times can be checked at chosen instants. Time passes only through advance,
 * which takes milliseconds. The controllers and tickers are tied to a host widget and stand still
 * while it is hidden, and the tickers share one FrameScheduler instance.
 */
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/animation_timer.h"
#include "shared/components/animation/frame_ticker.h"
#include "support/manual_frame_time.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace korvella {
namespace {

using namespace std::chrono_literals;

class Animation : public testing::ManualFrameTime {
protected:
    // The base fixture is set up before the host is shown. Without show() the host would stay
    // hidden, and the controllers and tickers bound to it would not advance.
    void SetUp() override {
        ManualFrameTime::SetUp();
        host.resize(10, 10);
        host.show();
    }
    QWidget host;
};

TEST_F(Animation, ForwardRunsOverItsDurationAndCompletes) {
    AnimationController c(&host, 200ms);
    std::vector<AnimationStatus> statuses;
    // Connected before forward() so that the Forward status, the first one expected in the list,
    // is caught.
    QObject::connect(&c, &AnimationController::statusChanged, &host, [&](AnimationStatus s) { statuses.push_back(s); });
    c.forward();
    advance(100);
    EXPECT_NEAR(c.value(), 0.5, 0.01);
    EXPECT_EQ(c.status(), AnimationStatus::Forward);
    advance(100);
    EXPECT_EQ(c.value(), 1.0);
    EXPECT_EQ(c.status(), AnimationStatus::Completed);
    EXPECT_FALSE(c.isAnimating());
    EXPECT_EQ(statuses, (std::vector{AnimationStatus::Forward, AnimationStatus::Completed}));
}

TEST_F(Animation, ReverseUsesItsOwnDurationAndPartialRunsTakeTheirShare) {
    // Starting at 1.0 counts as Completed. The reverse run has its own 300 ms, so 150 ms bring the
    // value to 0.5.
    AnimationController c(&host, 200ms, 300ms, 1.0);
    EXPECT_EQ(c.status(), AnimationStatus::Completed);
    c.reverse();
    advance(150);
    EXPECT_NEAR(c.value(), 0.5, 0.01);
    // From the middle, forward needs only half of 200 ms.
    c.forward();
    advance(100);
    EXPECT_EQ(c.value(), 1.0);
    c.reverse(0.2); // 0.2 of 300 ms
    advance(60);
    EXPECT_EQ(c.status(), AnimationStatus::Dismissed);
}

TEST_F(Animation, SetValueStopsAndJumps) {
    AnimationController c(&host, 200ms);
    c.forward();
    advance(50);
    c.setValue(1.0);
    EXPECT_EQ(c.status(), AnimationStatus::Completed);
    advance(100);
    EXPECT_EQ(c.value(), 1.0);
    c.setValue(0.0);
    EXPECT_EQ(c.status(), AnimationStatus::Dismissed);
}

TEST_F(Animation, RepeatRestartsAndBackAndForthKeepsItsStart) {
    AnimationController saw(&host, 100ms);
    saw.repeat();
    // One and a half cycles of 100 ms leave the sawtooth halfway through its second run.
    advance(150);
    EXPECT_NEAR(saw.value(), 0.5, 0.02);

    // Odd sidebar items start at 0.5 moving up: a quarter cycle ahead of an item starting at 0.
    AnimationController odd(&host, 220ms);
    AnimationController even(&host, 220ms);
    odd.repeatReverse(0.5);
    even.repeatReverse(0.0);
    // Each 110 ms is half of a 220 ms sweep: odd climbs from 0.5 to 1.0 and is back at 0.5 after
    // the next step, moving down, while even goes from 0 to 0.5 and then 1.0.
    advance(110);
    EXPECT_NEAR(odd.value(), 1.0, 0.02);
    EXPECT_NEAR(even.value(), 0.5, 0.02);
    advance(110);
    EXPECT_NEAR(odd.value(), 0.5, 0.02);
    EXPECT_EQ(odd.status(), AnimationStatus::Reverse);
    EXPECT_NEAR(even.value(), 1.0, 0.02);
    odd.stop();
    EXPECT_FALSE(odd.isAnimating());
}

TEST_F(Animation, TickerPausesWhileItsWidgetIsHidden) {
    std::vector<FrameTicker::Micros> ticks;
    FrameTicker ticker(&host, [&](FrameTicker::Micros e) { ticks.push_back(e); });
    ticker.start();
    advance(96);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.back(), 96ms);

    host.hide();
    const auto seen = ticks.size();
    advance(200);
    EXPECT_EQ(ticks.size(), seen);
    EXPECT_FALSE(ticker.isTicking());

    host.show();
    advance(48);
    // The 96 ms from before hiding plus 48 ms after showing give 144; counting the hidden 200 ms
    // would give 344.
    EXPECT_EQ(ticks.back(), 144ms); // hidden time does not count

    ticker.stop();
    // The scheduler is shared, so a stopped ticker has to leave its count.
    EXPECT_EQ(FrameScheduler::instance().activeTickerCount(), 0);
}

TEST_F(Animation, HiddenControllerDoesNotAdvance) {
    AnimationController c(&host, 100ms);
    c.forward();
    advance(50);
    host.hide();
    // Five times the whole duration passes while hidden, yet the remaining half still needs its 50
    // ms after show().
    advance(500);
    EXPECT_NEAR(c.value(), 0.5, 0.01);
    host.show();
    advance(50);
    EXPECT_EQ(c.value(), 1.0);
}

TEST_F(Animation, TimersFireOnTimeAndNeverAfterCancelOrDestruction) {
    int fired = 0;
    AnimationTimer timer(&host);
    timer.start(225ms, [&] { ++fired; });
    advance(224);
    EXPECT_EQ(fired, 0);
    advance(1);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.isActive());

    timer.start(10ms, [&] { ++fired; });
    timer.cancel();
    {
        AnimationTimer shortLived(&host);
        shortLived.start(10ms, [&] { ++fired; });
    }
    // This goes well past both 10 ms deadlines, the cancelled one and that of the timer destroyed
    // at the closing brace, so a late callback would raise the count to 2.
    advance(50);
    EXPECT_EQ(fired, 1);
}

} // namespace
} // namespace korvella
