#include "shared/components/rows/swipe_action_row.h"
#include "support/manual_frame_time.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace korvella {
namespace {

struct SwipeCase {
    const char* name;
    bool hasStart;
    bool hasEnd;
    std::vector<double> updates;
    double expectedOffset;
    int armedSignals;
    SwipeGesture::Fired fired;
};

class SwipeOffsets : public ::testing::TestWithParam<SwipeCase> {};

TEST_P(SwipeOffsets, FollowResistanceAndThreshold) {
    const SwipeCase& c = GetParam();
    SwipeGesture g(c.hasStart, c.hasEnd);
    g.begin();
    int armed = 0;
    for (double d : c.updates)
        armed += g.update(d) ? 1 : 0;
    EXPECT_NEAR(g.offset(), c.expectedOffset, 0.5);
    EXPECT_EQ(armed, c.armedSignals);
    EXPECT_EQ(g.end(), c.fired);
    EXPECT_EQ(g.offset(), 0.0);
    EXPECT_FALSE(g.armed());
}

std::vector<double> steps(double d, int n) {
    return std::vector<double>(std::size_t(n), d);
}
std::vector<double> crossBackCross() {
    auto v = steps(-10, 9); // -90: armed
    v.push_back(20);        // -70: disarmed
    v.push_back(-20);       // -90: armed again
    v.push_back(20);        // let go at -70
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Drags, SwipeOffsets,
    ::testing::Values(
        SwipeCase{"missingSideStaysAtRest", true, false, {30, 40, 50}, 0, 0, SwipeGesture::Fired::None},
        SwipeCase{"oneBigUpdateIsSqueezed", true, false, {-200}, -136, 1, SwipeGesture::Fired::StartAction},
        SwipeCase{"slowDragSettlesNear121", true, false, steps(-4, 200), -121, 1, SwipeGesture::Fired::StartAction},
        SwipeCase{"rightDragFiresEndAction", true, true, {85}, 85, 1, SwipeGesture::Fired::EndAction},
        SwipeCase{"releaseBelowThreshold", true, true, crossBackCross(), -70, 2, SwipeGesture::Fired::None},
        SwipeCase{"exactlyAtThreshold", false, true, {80}, 80, 1, SwipeGesture::Fired::EndAction}),
    [](const auto& info) { return std::string(info.param.name); });

class SwipeRowTest : public testing::ManualFrameTime {
protected:
    SwipeAction action(QColor color, int* counter) {
        return SwipeAction{0xE523, color, [counter] { ++*counter; }, QStringLiteral("Restore")};
    }
};

TEST_F(SwipeRowTest, ReleasePastThresholdFiresOnceAndSpringsBack) {
    int restored = 0;
    auto* label = new QLabel(QStringLiteral("row"));
    label->setAutoFillBackground(true);
    SwipeActionRow row(label, action(QColor(0x3E, 0x57, 0x66), &restored), std::nullopt);
    row.resize(400, 56);
    row.show();
    int armed = 0, released = 0;
    QObject::connect(&row, &SwipeActionRow::armedFeedback, &row, [&] { ++armed; });
    QObject::connect(&row, &SwipeActionRow::releaseFeedback, &row, [&] { ++released; });

    QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(300, 28));
    QTest::mouseMove(&row, QPoint(280, 28)); // past the slop: the drag starts here
    QTest::mouseMove(&row, QPoint(80, 28));  // one update of 200 px
    EXPECT_NEAR(row.displayedOffset(), -136, 0.5);
    EXPECT_EQ(row.child()->x(), -136);
    EXPECT_TRUE(row.showsBackground());
    QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(80, 28));
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(armed, 1);
    EXPECT_EQ(released, 1);

    // The bouncy spring carries the row about a fifth past rest before it settles.
    double furthest = -136;
    for (int i = 0; i < 20; ++i) {
        advance(10);
        furthest = std::max(furthest, row.displayedOffset());
    }
    EXPECT_NEAR(furthest, 136 * 0.22, 4);
    advance(100);
    EXPECT_EQ(row.displayedOffset(), 0.0);
    EXPECT_FALSE(row.showsBackground());
    EXPECT_EQ(restored, 1);
}

TEST_F(SwipeRowTest, BothActionsShareTheBackgroundHalfAndHalf) {
    int a = 0, b = 0;
    const QColor startColor(0xD9, 0x9C, 0x3B), endColor(0xE2, 0x72, 0x5B);
    SwipeActionRow row(new QWidget, SwipeAction{0xEE82, startColor, [&] { ++a; }, {}},
                       SwipeAction{0xF2D7, endColor, [&] { ++b; }, {}});
    row.resize(400, 56);
    row.show();
    QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(100, 28));
    QTest::mouseMove(&row, QPoint(120, 28));
    QTest::mouseMove(&row, QPoint(150, 28));
    const QImage shot = row.grab().toImage();
    EXPECT_EQ(shot.pixelColor(10, 5), endColor);    // end action's half on the left
    EXPECT_EQ(shot.pixelColor(390, 5), startColor); // start action's half on the right
    EXPECT_EQ(shot.pixelColor(199, 5), endColor);
    EXPECT_EQ(shot.pixelColor(201, 5), startColor);
    QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(150, 28));
    EXPECT_EQ(a + b, 0); // 30 px is short of the threshold
}

TEST_F(SwipeRowTest, VerticalMovementNeverStartsASwipe) {
    int fired = 0;
    SwipeActionRow row(new QWidget, action(Qt::blue, &fired), std::nullopt);
    row.resize(400, 200);
    row.show();
    QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(300, 20));
    QTest::mouseMove(&row, QPoint(290, 120));
    QTest::mouseMove(&row, QPoint(100, 180));
    EXPECT_FALSE(row.gesture().dragging());
    QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(100, 180));
    EXPECT_EQ(fired, 0);
}

} // namespace
} // namespace korvella
