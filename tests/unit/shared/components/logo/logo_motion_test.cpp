/*
 * Tests the logo's motion as plain arithmetic, by feeding a motion object absolute times in
 * microseconds and reading its state after each tick. The first tick sets the clock, so the tests
 * that check timing make one before they measure. The last test runs the real widget on a manual
 * clock, with a pointer position it follows and a fixed random source.
 */
#include "shared/components/logo/animated_logo.h"
#include "shared/components/logo/logo_motion.h"
#include "shared/components/logo/pointer_position.h"
#include "support/manual_frame_time.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvella {
namespace {

constexpr std::int64_t kFrame = 16667; // 60 frames per second

TEST(LogoMotionTest, PupilsCoverThreeQuartersOfTheWayPerFrameAtSixtyHertz) {
    LogoMotion m;
    m.leftTarget = QPointF(10, 0);
    EXPECT_FALSE(m.tick(kFrame).rebuild); // the first tick only sets the clock
    EXPECT_EQ(m.leftPupil, QPointF());
    EXPECT_TRUE(m.tick(2 * kFrame).rebuild);
    // The step depends on elapsed time, not on the frame count: 12 * 0.016667 s is 0.2, and 0.001
    // to the power 0.2 is about 0.251, which leaves 74.9 % of the way covered.
    EXPECT_NEAR(m.leftPupil.x(), 10 * (1 - std::pow(0.001, 12.0 * kFrame / 1e6)), 1e-9);
    EXPECT_NEAR(m.leftPupil.x(), 7.49, 0.01);

    // Without a pointer the targets are the centres and the pupils ease back.
    m.leftTarget = QPointF();
    for (int i = 3; i < 40; ++i)
        m.tick(i * kFrame);
    EXPECT_NEAR(m.leftPupil.x(), 0, 1e-6);
}

TEST(LogoMotionTest, TargetsPointAtThePointerUpToThreePercentOfTheWidth) {
    const QPointF eye(45, 62);
    const QPointF far = LogoMotion::targetFor(eye, eye + QPointF(0, 1000), 120);
    EXPECT_NEAR(far.x(), 0, 1e-9);
    // Three percent of 120 is 3.6. The reach levels off with distance, and at 1000 pixels it is
    // about 3.576.
    EXPECT_NEAR(far.y(), 3.6 * (1 - std::exp(-5.0)), 1e-9);
    EXPECT_GT(std::hypot(far.x(), far.y()), 3.5);
    // A pointer right on the eye has no direction; the result must be zero, not a division by
    // zero.
    EXPECT_EQ(LogoMotion::targetFor(eye, eye, 120), QPointF(0, 0));
    const QPointF diagonal = LogoMotion::targetFor(eye, eye + QPointF(-300, -300), 120);
    EXPECT_LT(diagonal.x(), 0);
    EXPECT_NEAR(diagonal.x(), diagonal.y(), 1e-9);
}

TEST(LogoMotionTest, BlinkClosesHoldsOpensThenAsksForTheNext) {
    LogoMotion m;
    m.startBlink();
    m.tick(1000);
    std::int64_t t = 1000;
    int frames = 0;
    bool scheduled = false;
    // The frame limit ends the loop if the next blink is never asked for.
    while (!scheduled && frames < 100) {
        t += 10000; // 10 ms frames
        scheduled = m.tick(t).scheduleBlink;
        ++frames;
        if (frames == 8) {
            EXPECT_EQ(m.lid, 1.0); // shut after 80 ms
            EXPECT_FALSE(m.closing);
        }
    }
    EXPECT_TRUE(scheduled);
    EXPECT_EQ(m.lid, 0.0);
    EXPECT_FALSE(m.blinking);
    EXPECT_NEAR(frames, 8 + 4 + 12, 2); // 80 ms + 40 ms + 120 ms
}

TEST(LogoMotionTest, SquashPeaksEarlyAndEndsAtExactlyOne) {
    LogoMotion m;
    EXPECT_TRUE(m.tap());
    m.tick(1);
    m.tick(1 + 250000);
    // Halfway through, the stretch is 0.15 * 0.135, about 0.020; the height shrinks by the same
    // amount.
    EXPECT_NEAR(m.scaleX, 1 + 0.15 * std::exp(-2.0), 1e-9);
    EXPECT_NEAR(m.scaleY, 1 - 0.15 * std::exp(-2.0), 1e-9);
    EXPECT_NEAR(m.scaleX, 1.020, 0.001);
    m.tick(1 + 500000);
    // Compared exactly, because the end must set 1 and not leave a small rest of the decay.
    EXPECT_EQ(m.scaleX, 1.0);
    EXPECT_EQ(m.scaleY, 1.0);
    EXPECT_FALSE(m.bouncing);
}

TEST(LogoMotionTest, TapDuringBlinkOnlySquashesAndASecondTapIsIgnored) {
    LogoMotion m;
    m.startBlink();
    m.tick(1);
    // Half of the 80 ms closing time, so the tap lands while the lid is still moving.
    m.tick(1 + 40000);
    const double lid = m.lid;
    EXPECT_FALSE(m.tap()); // no new blink
    EXPECT_TRUE(m.bouncing);
    EXPECT_EQ(m.lid, lid);
    EXPECT_TRUE(m.closing);
    m.tick(1 + 140000);
    const double bounce = m.bounceTime;
    EXPECT_FALSE(m.tap());
    // An unchanged bounce time shows that the running squash was not restarted.
    EXPECT_EQ(m.bounceTime, bounce);
}

class AnimatedLogoTest : public testing::ManualFrameTime {};

TEST_F(AnimatedLogoTest, FirstBlinkComesAfterTheRandomDelayAndDiesWithTheLogo) {
    // Declared before the logo, which is given its address, so it outlives the logo.
    PointerPosition pointer;
    auto logo = std::make_unique<AnimatedLogo>(&pointer);
    // A fixed value in place of chance makes the blink delay repeatable.
    logo->setRandomSource([](int) { return 500; });
    logo->show();
    EXPECT_TRUE(logo->blinkPending());
    advance(6000); // the first blink is due within 3 to 6 s
    EXPECT_TRUE(logo->motion().blinking || logo->blinkPending());

    pointer.set(logo->mapToGlobal(QPointF(60, 600)));
    advance(500);
    EXPECT_GT(logo->motion().leftPupil.y(), 2.5);
    pointer.set(std::nullopt);
    advance(500);
    EXPECT_NEAR(logo->motion().leftPupil.y(), 0, 0.01);

    logo.reset(); // releasing cancels the pending blink
    // Runs past the longest delay of 6 s; a blink still scheduled would call into the deleted
    // logo, so getting through is the check.
    advance(7000);
    SUCCEED();
}

} // namespace
} // namespace korvella
