#include "shared/components/rows/hover_surface.h"
#include "shared/components/rows/selection_checkbox.h"
#include "shared/components/rows/skeleton_bar.h"
#include "shared/components/rows/skeleton_shimmer.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "support/manual_frame_time.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

class RowParts : public testing::ManualFrameTime {};

TEST_F(RowParts, SelectionCheckboxTakesTheWholeTargetAndNeverFlipsItself) {
    int taps = 0;
    SelectionCheckbox box(false, [&] { ++taps; });
    box.show();
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(1, 1)); // a transparent corner
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(22, 22));
    EXPECT_EQ(taps, 2);
    EXPECT_FALSE(box.value());
}

TEST_F(RowParts, SelectionCheckboxGivesFeedbackThenFillsShowingTheMarkPastHalfway) {
    SelectionCheckbox box(false, [] {});
    box.show();
    int feedback = 0;
    double checkAtFeedback = -1;
    QObject::connect(&box, &SelectionCheckbox::selectionFeedback, &box, [&] {
        ++feedback;
        checkAtFeedback = box.check();
    });
    const auto markShown = [&] {
        const QImage shot = box.grab().toImage();
        int white = 0;
        for (int y = 12; y < 32; ++y)
            for (int x = 12; x < 32; ++x)
                white += shot.pixelColor(x, y).lightness() > 240 ? 1 : 0;
        return white > 6;
    };

    box.setValue(true);
    EXPECT_EQ(feedback, 1);
    EXPECT_EQ(checkAtFeedback, 0.0); // feedback comes before the fill starts
    advance(32);                     // ease-out value still below one half
    EXPECT_LT(box.check(), 0.5);
    EXPECT_FALSE(markShown());
    advance(48);
    EXPECT_GT(box.check(), 0.5);
    EXPECT_TRUE(markShown());
    EXPECT_GT(box.scale(), 1.0); // the pop passes 1.15 midway
    advance(200);
    EXPECT_EQ(box.scale(), 1.0);

    box.setValue(false);
    EXPECT_EQ(feedback, 1); // switching off gives none
    advance(200);
    EXPECT_FALSE(markShown());

    SelectionCheckbox preselected(true, [] {});
    EXPECT_EQ(preselected.check(), 1.0);
}

TEST_F(RowParts, HoverSurfaceFollowsThePointerOnlyWhileEnabled) {
    HoverSurface surface(new QWidget, {Qt::white, QColor(Qt::black), 8, {}, 1, std::chrono::milliseconds(160)});
    surface.resize(100, 30);
    surface.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&surface, &enter);
    EXPECT_TRUE(surface.hovered());
    advance(160);
    EXPECT_EQ(surface.currentFill(), QColor(Qt::black));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&surface, &leave);
    advance(160);
    EXPECT_EQ(surface.currentFill(), QColor(Qt::white));

    surface.setHoverEnabled(false);
    QApplication::sendEvent(&surface, &enter);
    EXPECT_FALSE(surface.hovered());
    EXPECT_EQ(surface.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(RowParts, ShimmerPulsesByPhaseAndBarsStretch) {
    SkeletonShimmer shimmer;
    auto* layout = new QHBoxLayout(&shimmer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* wide = new SkeletonBar({.height = 12});
    auto* dot = new SkeletonBar({.width = 24, .height = 24, .circle = true, .phase = 0.5});
    layout->addWidget(wide);
    layout->addWidget(dot);
    shimmer.resize(300, 40);
    shimmer.show();
    const AppColors& colors = AppColors::of(&shimmer);
    EXPECT_EQ(wide->currentColor(), colors.surface); // m = 0: surface
    EXPECT_EQ(dot->currentColor(), blendColors(colors.surface, colors.background, 1.0));
    EXPECT_EQ(shimmer.colorAt(0.25), blendColors(colors.surface, colors.background, 0.5));
    advance(750); // half a period later the two swap
    EXPECT_EQ(wide->currentColor().rgba(), blendColors(colors.surface, colors.background, 1.0).rgba());
    EXPECT_EQ(wide->width(), 300 - 24);
    EXPECT_EQ(dot->width(), 24);
}

} // namespace
} // namespace korvella
