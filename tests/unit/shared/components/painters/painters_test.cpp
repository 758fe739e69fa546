/*
 * Checks painters by rendering them into small transparent images and probing single pixels for
 * colour and alpha. The probe points are worked out from each painter's geometry, so changing a
 * radius, stroke width or proportion moves the spot that has to be tested. Geometry that can be
 * had without pixels, such as chart points and the check mark's path, is compared directly and
 * almost exactly. The last test covers shouldRepaint, which decides from selected inputs whether a
 * painter has to draw again.
 */
#include "shared/components/animation/curves.h"
#include "shared/components/painters/check_in_ring_painter.h"
#include "shared/components/painters/check_mark_path.h"
#include "shared/components/painters/completion_burst_painter.h"
#include "shared/components/painters/completion_checkbox_painter.h"
#include "shared/components/painters/confetti_painter.h"
#include "shared/components/painters/countdown_ring_painter.h"
#include "shared/components/painters/goal_orb_painter.h"
#include "shared/components/painters/goal_progress_chart_painter.h"
#include "shared/components/painters/logo_eyes_painter.h"
#include "shared/components/painters/progress_fill_painter.h"
#include "shared/components/painters/small_checkbox_painter.h"
#include "shared/components/painters/strike_through_painter.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace korvella {
namespace {

constexpr double kPi = std::numbers::pi;
const QColor kBlue(0x20, 0x40, 0xC0);
const QColor kGrey(0x80, 0x80, 0x80);

template <typename P> QImage render(const P& painter, QSize size) {
    // The image starts fully transparent, so any alpha in it comes from the painter. This format
    // stores colour not multiplied by alpha, so a faint pixel still reports roughly its full
    // colour and can be compared apart from its opacity.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// The pixel that contains the point.
QColor at(const QImage& image, QPointF point) {
    // Rounding down picks the containing pixel: x = 17.27 reads column 17. Points must lie inside
    // the image, so a coordinate equal to its width is already outside.
    return image.pixelColor(int(std::floor(point.x())), int(std::floor(point.y())));
}
// Strict on purpose: even the faintest anti-aliased trace counts as painted.
bool blank(const QImage& image, QPointF point) {
    return at(image, point).alpha() == 0;
}
bool isBlank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}
// Same colour within a few steps per channel (anti-aliasing), ignoring alpha.
bool near(const QColor& a, const QColor& b, int tolerance = 6) {
    // Each channel is judged on its own. Combine this with an alpha check where a transparent
    // pixel could pass for a dark colour.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(ProgressFill, FillsFromTheBottomInsideAFaintRing) {
    for (int side : {16, 24, 40}) {
        const QSize size(side, side);
        const double c = side / 2.0;
        const QImage empty = render(ProgressFillPainter{0.0, kBlue}, size);
        EXPECT_TRUE(blank(empty, {c, c})) << side;
        // Row 0 lies on the ring, where 0.3 opacity gives about 77 of 255. The wide tolerance
        // takes in partly covered edge pixels at the smallest side.
        const QColor ring = at(empty, {c, 0.75});
        EXPECT_NEAR(ring.alpha(), 0.3 * 255, 40) << side;

        const QImage full = render(ProgressFillPainter{1.0, kBlue}, size);
        EXPECT_EQ(at(full, {c, c}), kBlue) << side;

        // Half full means filled from the middle down: with side 40, y = 30 is inside the fill and
        // y = 12 is above it.
        const QImage half = render(ProgressFillPainter{0.5, kBlue}, size);
        EXPECT_EQ(at(half, {c, side * 0.75}), kBlue) << side;
        EXPECT_TRUE(blank(half, {c, side * 0.3})) << side;
        // The corners stay outside the clip.
        EXPECT_TRUE(blank(half, {0.5, side - 0.5})) << side;
    }
}

TEST(GoalOrb, PulseShadowAndOpacityRules) {
    const QSize size(200, 200);
    // The body's radius at full size is 0.82 of half the box, so 82 px here. The three painter
    // inputs are used as size, opacity and pulse position.
    const double R = 0.82 * 100;
    EXPECT_TRUE(isBlank(render(GoalOrbPainter{1, 0, 0.5}, size)));

    // About 7 px from the top edge, outside the body, so that early in the pulse the ring is what
    // shows there. At both ends of the pulse it must have vanished.
    const QPointF pulseTop(100, 100 - 1.13 * R);
    // The shadow's blurred edge reaches there too, but only faintly.
    EXPECT_GT(at(render(GoalOrbPainter{1, 1, 0.1}, size), pulseTop).alpha(), 60);
    EXPECT_LT(at(render(GoalOrbPainter{1, 1, 0.0}, size), pulseTop).alpha(), 5);
    EXPECT_LT(at(render(GoalOrbPainter{1, 1, 1.0}, size), pulseTop).alpha(), 5);

    // The landing shadow shows just below the body only from 90 % of full size on.
    const double small = R * 0.85;
    // The probe sits 4 px under the body's lower edge in both cases: y = 173.7 at 85 % size and y
    // = 186 at full size.
    EXPECT_TRUE(blank(render(GoalOrbPainter{0.85, 1, 0}, size), {100, 100 + small + 4}));
    EXPECT_FALSE(blank(render(GoalOrbPainter{1.0, 1, 0}, size), {100, 100 + R + 4}));

    // Body gold towards rust at the edge; the tick in cream across the middle.
    const QImage orb = render(GoalOrbPainter{1, 1, 0}, size);
    EXPECT_TRUE(near(at(orb, {100, 100 + 0.28 * R}), QColor(0xFD, 0xFB, 0xF6), 12));
    EXPECT_TRUE(near(at(orb, {100 + 0.9 * R, 100 + 0.3 * R}), QColor(0xC4, 0x5A, 0x47), 30));

    // Half opacity draws the same figure at half alpha through one layer.
    const QImage faded = render(GoalOrbPainter{1, 0.5, 0}, size);
    EXPECT_NEAR(at(faded, {100, 100 + 0.28 * R}).alpha(), 128, 10);
    EXPECT_TRUE(blank(render(GoalOrbPainter{0, 1, 0}, size), QPointF(100, 100)));
}

TEST(GoalProgressChart, GuardsItsScaleAndDrawsNothingBelowTwoValues) {
    const QSizeF size(100, 90);
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
    EXPECT_TRUE((GoalProgressChartPainter{{5.0}, 10}.points(size).isEmpty()));
    EXPECT_TRUE(isBlank(render(GoalProgressChartPainter{{5.0}, 10}, QSize(100, 90))));

    // A value v lands at y = 90 - 90 * v / max and x spreads evenly over the width, so 5 of 10
    // gives 45 and 1 of 4 gives 67.5. A maximum of zero or less, or a value that is NaN, falls to
    // the bottom line at 90 so that no invalid coordinate reaches the painter.
    const struct {
        QList<double> values;
        double max;
        QList<QPointF> expected;
    } cases[] = {
        {{0, 5, 10}, 10, {{0, 90}, {50, 45}, {100, 0}}},
        {{20, -3}, 10, {{0, 0}, {100, 90}}}, // clamped to the top and bottom edges
        {{1, 2}, 0, {{0, 90}, {100, 90}}},   // a zero maximum must not give NaN points
        {{1, 2}, -5, {{0, 90}, {100, 90}}},
        {{1, std::nan("")}, 4, {{0, 67.5}, {100, 90}}},
    };
    for (const auto& c : cases) {
        const auto pts = GoalProgressChartPainter{c.values, c.max}.points(size);
        ASSERT_EQ(pts.size(), c.expected.size());
        for (qsizetype i = 0; i < pts.size(); ++i) {
            EXPECT_NEAR(pts[i].x(), c.expected[i].x(), 1e-9);
            EXPECT_NEAR(pts[i].y(), c.expected[i].y(), 1e-9);
        }
    }
    // The last point carries the accent dot; the area under the line is tinted.
    const QImage chart = render(GoalProgressChartPainter{{0, 10}, 10}, QSize(100, 90));
    // No colour was passed, so this is the default accent.
    EXPECT_TRUE(near(at(chart, {98, 2}), QColor(0xE2, 0x72, 0x5B)));
    // At x = 80 the line runs at y = 18, so this point lies in the tinted area, at about a tenth
    // of full alpha. The point {20, 10} is above the line, which is at y = 72 there.
    EXPECT_NEAR(at(chart, {80, 80}).alpha(), 26, 4);
    EXPECT_TRUE(blank(chart, {20, 10}));

    // The colour is an input: the line, dot and tint follow it, and a new colour asks for a repaint.
    const GoalProgressChartPainter blue{{0, 10}, 10, kBlue};
    const QImage tinted = render(blue, QSize(100, 90));
    EXPECT_TRUE(near(at(tinted, {98, 2}), kBlue));
    // At such a low alpha, rounding costs several steps per colour channel, hence the wide
    // tolerance.
    EXPECT_TRUE(near(at(tinted, {80, 80}), kBlue, 40));
    EXPECT_TRUE(blue.shouldRepaint(GoalProgressChartPainter{blue.values, 10}));
    EXPECT_FALSE(blue.shouldRepaint(blue));
}

TEST(GoalProgressChart, TheSparklinePaintsItsChartIntoItsBox) {
    GoalProgressSparkline sparkline;
    sparkline.resize(100, 90);
    sparkline.setChart({0, 10}, 10, kBlue);
    QImage image(sparkline.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise fill the pixels
    // that are expected to be blank.
    sparkline.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(near(at(image, {98, 2}), kBlue));
    EXPECT_TRUE(blank(image, {20, 10}));
    sparkline.setChart({1}, 10, kBlue);
    // A new image is needed, since drawing nothing would leave the earlier chart's pixels in
    // place.
    QImage single(sparkline.size(), QImage::Format_ARGB32);
    single.fill(Qt::transparent);
    sparkline.render(&single, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(isBlank(single));
}

TEST(HabitCheckinRing, DiscWhenDoneArcFromTwelveOtherwise) {
    const QSize size(40, 40);
    const auto ring = [&](double progress, bool done) {
        return render(CheckInRingPainter{progress, kBlue, kGrey, !done, 4}, size);
    };
    // Once done, the centre and the rim are both filled although progress is only 0.1: done
    // overrides the arc.
    EXPECT_EQ(at(ring(0.1, true), {20, 20}), kBlue);
    EXPECT_EQ(at(ring(0.1, true), {20, 2}), kBlue);

    const QImage quarter = ring(0.25, false);
    EXPECT_TRUE(blank(quarter, {20, 20}));
    // The radius of 18 is the middle of a 4 px stroke in a 40 px box. As y grows downwards, -pi/4
    // points to the upper right, halfway along the quarter arc that starts at twelve. Nine and six
    // o'clock must still show the track.
    EXPECT_TRUE(near(at(quarter, {20 + 18 * std::cos(-kPi / 4), 20 + 18 * std::sin(-kPi / 4)}), kBlue));
    EXPECT_TRUE(near(at(quarter, {2, 20}), kGrey));
    EXPECT_TRUE(near(at(quarter, {20, 38}), kGrey));

    // Progress above 1 must close the ring, not begin a second lap that ends at half.
    const QImage over = ring(1.5, false);
    for (QPointF p : {QPointF(2, 20), QPointF(20, 38), QPointF(38, 20)})
        EXPECT_TRUE(near(at(over, p), kBlue)) << p.x() << "," << p.y();
}

// Half of a 100 px width ends the line at x = 50, between the two probes at mid-height.
TEST(StrikeThrough, GrowsFromTheLeft) {
    EXPECT_TRUE(isBlank(render(StrikeThroughPainter{0, kBlue}, QSize(100, 20))));
    const QImage half = render(StrikeThroughPainter{0.5, kBlue}, QSize(100, 20));
    EXPECT_FALSE(blank(half, {25, 10}));
    EXPECT_TRUE(blank(half, {75, 10}));
}

TEST(CheckMark, GrowsAlongTheShortLegThenTheLongOne) {
    // The fraction is shared out by leg length, about 5.66 and 10.63 units, so the corner is
    // reached near 0.35 and not at 0.5. Half of the short leg's share stops midway along it, at
    // {8.5, 14.5}.
    const double l1 = std::hypot(4.0, 4.0), l2 = std::hypot(7.0, 8.0);
    const struct {
        double fraction;
        QPointF end;
    } cases[] = {
        {0.0, {6.5, 12.5}},
        {l1 / (l1 + l2), {10.5, 16.5}},
        {0.5 * l1 / (l1 + l2), {8.5, 14.5}},
        {1.0, {17.5, 8.5}},
        // The overshoot of the check animation carries the long leg on in its own direction.
        {1.0 + 0.1 * l2 / (l1 + l2), {17.5 + 0.7, 8.5 - 0.8}},
    };
    // The mark is defined on a grid of 24, so at size 20 each end point shrinks by 20/24.
    for (double scale : {1.0, 20.0 / 24.0}) {
        for (const auto& c : cases) {
            const QPainterPath path = checkMarkPath(24 * scale, c.fraction);
            const QPointF end = path.currentPosition();
            EXPECT_NEAR(end.x(), c.end.x() * scale, 1e-9) << c.fraction;
            EXPECT_NEAR(end.y(), c.end.y() * scale, 1e-9) << c.fraction;
        }
    }
}

TEST(CheckMark, HalfDrawnOnTheGridOfTwentyFour) {
    // The short leg whole (about 5.66) and about 23 % of the long one (about 10.63).
    EXPECT_NEAR(checkMarkPath(24, 0.5).length(), 8.14, 0.01);
}

// With three values and a width of 80, points are 40 apart, and 4 of 8 lands halfway up at y = 20.
// Only the height is limited to the box: index 5 goes on to x = 200.
TEST(SparklinePoint, SpreadsAcrossAndClampsToTheBox) {
    const QList<double> values{0, 4, 12};
    const QSizeF size(80, 40);
    const struct {
        qsizetype index;
        QPointF expected;
    } cases[] = {
        {0, {0, 40}},
        {1, {40, 20}},
        {2, {80, 0}},   // above the maximum of 8: the top line
        {5, {200, 40}}, // past the values: the bottom line, never a read past the end
    };
    for (const auto& c : cases) {
        const QPointF point = sparklinePoint(c.index, values, 8, size);
        EXPECT_NEAR(point.x(), c.expected.x(), 1e-9) << c.index;
        EXPECT_NEAR(point.y(), c.expected.y(), 1e-9) << c.index;
    }
}

TEST(TaskCheckbox, HoverPreviewOnlyWithoutCheck) {
    const QSize size(48, 48);     // grid unit 2 px
    const QPointF corner(17, 29); // on the short leg of the tick
    const QImage preview = render(CompletionCheckboxPainter{0, 0, 1.5, kGrey, kBlue, Qt::white, 0.4}, size);
    EXPECT_NEAR(at(preview, corner).alpha(), 0.35 * 255, 30);

    // The hover input is still set here, but a complete check draws its own opaque tick over the
    // fill, so the faint preview may not show through.
    const QImage checking = render(CompletionCheckboxPainter{1, 1, 1.5, kGrey, kBlue, Qt::white, 0.4}, size);
    EXPECT_GT(at(checking, corner).red(), 200); // white over the blue fill
    EXPECT_TRUE(near(at(checking, {24, 2}), kBlue, 12));

    EXPECT_TRUE(blank(render(CompletionCheckboxPainter{0, 0, 1.5, kGrey, kBlue, Qt::white, 0}, size), corner));
    // The small checkbox gets no fill colour, so its fill is the default accent.
    EXPECT_TRUE(
        near(at(render(SmallCheckboxPainter{1, 1, 2, kGrey}, size), {24, 24 + 20}), QColor(0xE2, 0x72, 0x5B), 12));
}

TEST(Burst, DotsFlyOutOnlyBetweenTheEnds) {
    // Angle 0 points right and pi/2 points down, so the opposite side on the left has to stay
    // empty.
    const QList<double> angles{0.0, kPi / 2};
    for (double p : {0.0, 1.0})
        EXPECT_TRUE(isBlank(render(CompletionBurstPainter{p, angles, kBlue}, QSize(60, 60)))) << p;
    EXPECT_TRUE(isBlank(render(CompletionBurstPainter{0.5, {}, kBlue}, QSize(60, 60))));

    // A dot's distance from the centre is 7 + 15 * e, here about 17.3 px, which puts the
    // right-hand one near x = 47.
    const double e = 0.684643; // ease-out at 0.5
    const QImage mid = render(CompletionBurstPainter{0.5, angles, kBlue}, QSize(60, 60));
    EXPECT_FALSE(blank(mid, {30 + 7 + 15 * e, 30}));
    EXPECT_FALSE(blank(mid, {30, 30 + 7 + 15 * e}));
    EXPECT_TRUE(blank(mid, {30 - 7 - 15 * e, 30}));

    // Fully opaque until 0.3, then fading: half way out at 0.65.
    for (const auto& [progress, alpha] : {std::pair{0.3, 255.0}, std::pair{0.65, 127.5}}) {
        const double out = 7 + 15 * Curves::easeOut()(progress);
        const QImage dots = render(CompletionBurstPainter{progress, {0.0}, kBlue}, QSize(60, 60));
        EXPECT_NEAR(at(dots, {30 + out, 30}).alpha(), alpha, 6) << progress;
    }
}

TEST(LogoEyes, ShutFromNinetyEightHundredths) {
    const QSize size(120, 120);
    // These give the left eye's radius and centre in a 120 px box. The probe at 0.8 r above the
    // centre is in the white when open, and outside the narrowed eye just before it shuts.
    const double r = 6, cx = 45, cy = 0.518 * 120;
    const QImage open = render(LogoEyesPainter{{}, {}, 0}, size);
    EXPECT_EQ(at(open, {cx, cy - 0.8 * r}), QColor(Qt::white));
    EXPECT_TRUE(near(at(open, {cx, cy}), QColor(0x1A, 0x1A, 0x1A)));

    const QImage nearlyShut = render(LogoEyesPainter{{}, {}, 0.97}, size);
    EXPECT_TRUE(blank(nearlyShut, {cx, cy - 0.8 * r}));

    // At 0.98 the drawing switches from a squeezed eye to a closed lid, so the same point goes
    // from transparent to the lid's colour.
    const QImage shut = render(LogoEyesPainter{{}, {}, 0.98}, size);
    EXPECT_EQ(at(shut, {cx, cy - 0.8 * r}), QColor(0xFB, 0xEA, 0xCC));
    EXPECT_LT(at(shut, {cx, cy}).red(), 0xD0); // the lash line darkens the lid

    // A pupil offset moves the dark disc inside the white.
    const QImage looking = render(LogoEyesPainter{{3, 0}, {}, 0}, size);
    EXPECT_TRUE(near(at(looking, {cx + 3, cy}), QColor(0x1A, 0x1A, 0x1A)));
    EXPECT_EQ(at(looking, {cx - 2.5, cy}), QColor(Qt::white));
}

TEST(CountdownRing, ArcFromTwelveOverTrack) {
    const QSize size(40, 40);
    const QImage none = render(CountdownRingPainter{0, kBlue, kGrey}, size);
    EXPECT_TRUE(near(at(none, {20, 1}), kGrey));
    EXPECT_TRUE(near(at(none, {39, 20}), kGrey));
    const QImage quarter = render(CountdownRingPainter{0.3, kBlue, kGrey}, size);
    // 0.3 of a turn is 108 degrees clockwise from twelve: past three o'clock at 90, but well short
    // of nine o'clock at 270.
    EXPECT_TRUE(near(at(quarter, {39, 20}), kBlue));
    EXPECT_TRUE(near(at(quarter, {1, 20}), kGrey));
}

TEST(Confetti, FallsFromAboveTheBoxAndWraps) {
    const ConfettiParticle piece{0.5, kBlue, 8, 8, 0.5, 1, 0, 0, 0};
    // y = ((speed·t + phase) mod 1)·(h + 60) − 30: phase 0.5 in a 100 box sits at 50.
    EXPECT_FALSE(blank(render(ConfettiPainter{0, {piece}, 1}, QSize(100, 100)), {50, 50}));
    // One unit of time later the piece has wrapped exactly once: (1 + 0.5) mod 1 is 0.5 again, so
    // y = 0.5 * 160 - 30 = 50.
    EXPECT_FALSE(blank(render(ConfettiPainter{1, {piece}, 1}, QSize(100, 100)), {50, 50}));
    EXPECT_TRUE(isBlank(render(ConfettiPainter{0, {piece}, 0}, QSize(100, 100))));
}

TEST(RepaintTests, CompareOnlyTheirListedInputs) {
    const QList<double> values{1, 2};
    // Equal contents in separate storage. Copies of a QList share their storage until one is
    // changed, which lets the tests tell the same list from an equal one.
    const QList<double> sameValuesNewList{1, 2};
    EXPECT_FALSE((GoalProgressChartPainter{values, 3}.shouldRepaint({values, 3})));
    // Lists are compared by identity, not by content, so an equal list built anew asks for a
    // repaint. Pass the same list along to avoid needless painting.
    EXPECT_TRUE((GoalProgressChartPainter{values, 3}.shouldRepaint({sameValuesNewList, 3})));
    EXPECT_TRUE((GoalProgressChartPainter{values, 3}.shouldRepaint({values, 4})));

    // Only progress counts for the countdown ring: even swapped colours do not ask for a repaint.
    EXPECT_FALSE((CountdownRingPainter{0.5, kBlue, kGrey}.shouldRepaint({0.5, kGrey, kBlue})));
    EXPECT_TRUE((CountdownRingPainter{0.5, kBlue, kGrey}.shouldRepaint({0.4, kBlue, kGrey})));

    const ConfettiPainter confetti{0.2, {ConfettiParticle{}}, 1};
    // The particles are not compared, so replacing them alone goes unnoticed until time or opacity
    // changes.
    EXPECT_FALSE(confetti.shouldRepaint(ConfettiPainter{0.2, {}, 1}));
    EXPECT_TRUE(confetti.shouldRepaint(ConfettiPainter{0.3, {}, 1}));

    // The burst compares progress and the identity of its angle list, but not its colour.
    EXPECT_FALSE((CompletionBurstPainter{0.5, values, kBlue}.shouldRepaint({0.5, values, kGrey})));
    EXPECT_TRUE((CompletionBurstPainter{0.5, values, kBlue}.shouldRepaint({0.5, sameValuesNewList, kBlue})));

    EXPECT_TRUE((SmallCheckboxPainter{0, 0, 1.5, kBlue}.shouldRepaint({0, 0, 1.5, kGrey})));
    // The small checkbox ignores a new stroke width, while the check-in ring below does react to
    // one.
    EXPECT_FALSE((SmallCheckboxPainter{0, 0, 1.5, kBlue}.shouldRepaint({0, 0, 2.5, kBlue})));
    EXPECT_TRUE((CompletionCheckboxPainter{0, 0, 1.5, kBlue, kGrey, Qt::white, 0.4}.shouldRepaint(
        {0, 0, 1.5, kBlue, kGrey, Qt::white, 0})));
    EXPECT_TRUE((CheckInRingPainter{0, kBlue, kGrey, true, 3}.shouldRepaint({0, kBlue, kGrey, true, 4})));
    EXPECT_TRUE((LogoEyesPainter{{1, 0}, {}, 0}.shouldRepaint({{0, 0}, {}, 0})));
    EXPECT_FALSE((GoalOrbPainter{1, 1, 0}.shouldRepaint({1, 1, 0})));
    EXPECT_TRUE((ProgressFillPainter{0.1, kBlue}.shouldRepaint({0.1, kGrey})));
    EXPECT_FALSE((StrikeThroughPainter{0.1, kBlue}.shouldRepaint({0.1, kBlue})));
}

} // namespace
} // namespace korvella
