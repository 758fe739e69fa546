/*
 * Tests that a burst picks its dot angles from the injected random source, runs to its end on
 * manual frame time, and does not start when the overlay is hidden or animations are disabled.
 */
#include "shared/components/painters/burst_overlay.h"
#include "shared/utils/motion_settings.h"
#include "support/manual_frame_time.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <numbers>

namespace korvella {
namespace {

class BurstOverlayTest : public testing::ManualFrameTime {
protected:
    // The motion setting is process-wide, so it is restored even when a test fails midway.
    void TearDown() override {
        MotionSettings::instance().setDisableAnimations(false);
        ManualFrameTime::TearDown();
    }
};

TEST_F(BurstOverlayTest, BurstsOnceFromAFixedRotationAndRestsAtTheEnd) {
    BurstOverlay overlay(new QLabel(QStringLiteral("row")), Qt::red);
    // A quarter of a full turn, so the first of eight dots starts at pi/2 and the next follows
    // pi/4 further on.
    overlay.setRandomSource([] { return 0.25; });
    overlay.resize(80, 40);
    overlay.show();

    overlay.burst();
    ASSERT_EQ(overlay.painter().angles.size(), 8);
    EXPECT_DOUBLE_EQ(overlay.painter().angles[0], std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(overlay.painter().angles[1], std::numbers::pi / 4 + std::numbers::pi / 2);
    advance(225);
    EXPECT_NEAR(overlay.painter().progress, 0.5, 0.04);
    // 525 ms in all, past the end, where progress must stay at 1.
    advance(300);
    EXPECT_EQ(overlay.painter().progress, 1.0);
    // The layer never takes the pointer from the row under it.
    EXPECT_TRUE(overlay.layer()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(BurstOverlayTest, HiddenOrReducedMotionLeavesTheChildUndecorated) {
    BurstOverlay hidden(new QLabel, Qt::red);
    hidden.burst();
    EXPECT_TRUE(hidden.painter().angles.isEmpty());

    MotionSettings::instance().setDisableAnimations(true);
    BurstOverlay reduced(new QLabel, Qt::red);
    reduced.show();
    reduced.burst();
    EXPECT_TRUE(reduced.painter().angles.isEmpty());
    EXPECT_EQ(reduced.painter().progress, 1.0);
}

} // namespace
} // namespace korvella
