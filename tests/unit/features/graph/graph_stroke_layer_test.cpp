/*
 * Strokes are drawn into an image in memory and the pixels are read back, so width, ends, colour
 * and clipping are checked as numbers. A layer is used in a fixed order: begin() sets the size and
 * empties it, stroke() adds ink, then image() and touched() are read. The band tests send the same
 * strokes to a banded drawer, whose draw() hands over finished pieces through a callback. Those
 * pieces are painted into one picture and compared with a single layer, which serves as the
 * reference.
 */
#include "features/graph/graph_stroke_layer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvella {
namespace {

// Coordinates must lie inside the image, since QImage::pixel() gives no usable value outside it.
int inkAt(const GraphStrokeLayer& layer, int x, int y) {
    return qAlpha(layer.image().pixel(x, y));
}

// The alpha summed down one column: what a stroke puts there, however it is split between rows.
int columnInk(const GraphStrokeLayer& layer, int x) {
    int sum = 0;
    for (int y = 0; y < layer.image().height(); ++y)
        sum += inkAt(layer, x, y);
    return sum;
}

TEST(GraphStrokeLayer, AStrokeCoversItsWidthAndHalfAWidthBeyondItsEnds) {
    GraphStrokeLayer layer;
    layer.begin(QSize(20, 20));
    // The outline is worked out by hand: width 2 about y = 10 fills rows 9 and 10, and one unit
    // added at both ends takes x from 4 to 16, which is columns 4 to 15. The edges fall on whole
    // pixels, so the colours can be compared exactly.
    layer.stroke(QPointF(5, 10), QPointF(15, 10), 2, qRgb(200, 0, 0));
    EXPECT_EQ(layer.image().pixel(10, 9), qRgb(200, 0, 0));
    EXPECT_EQ(layer.image().pixel(10, 10), qRgb(200, 0, 0));
    EXPECT_EQ(inkAt(layer, 10, 8), 0);
    EXPECT_EQ(inkAt(layer, 10, 11), 0);
    EXPECT_EQ(inkAt(layer, 4, 10), 255) << "squared off a half width before the start";
    EXPECT_EQ(inkAt(layer, 3, 10), 0);
    EXPECT_EQ(inkAt(layer, 15, 10), 255) << "and after the end";
    EXPECT_EQ(inkAt(layer, 16, 10), 0);
    // QRect built from two points includes both corners, so this is 12 columns by 2 rows.
    EXPECT_EQ(layer.touched(), QRect(QPoint(4, 9), QPoint(15, 10)));
}

TEST(GraphStrokeLayer, InkPerColumnFollowsWidthAndAlphaOnEitherAxis) {
    struct Case {
        const char* name;
        double width;
        int alpha;
        bool steep;
    };
    // Faint hairlines take one pixel a column, the others are split over rows; the ink is the same.
    for (const Case& c : {Case{"faint hairline", 0.3, 120, false}, Case{"faint steep hairline", 0.3, 120, true},
                          Case{"strong hairline", 0.8, 255, false}, Case{"one and a half", 1.5, 160, false},
                          Case{"steep one and a half", 1.5, 160, true}}) {
        SCOPED_TRACE(c.name);
        GraphStrokeLayer layer;
        layer.begin(QSize(40, 40));
        // A slight slope so the stroke falls between rows.
        const QPointF a = c.steep ? QPointF(19.3, 2) : QPointF(2, 19.3);
        const QPointF b = c.steep ? QPointF(22.1, 38) : QPointF(38, 22.1);
        layer.stroke(a, b, c.width, qRgba(0, 0, 0, c.alpha));
        int ink = 0;
        // The cut must cross the stroke: a near-vertical line is summed along row 20, a
        // near-horizontal one down column 20, both halfway along.
        if (c.steep) {
            for (int x = 0; x < 40; ++x)
                ink += inkAt(layer, x, 20);
        } else {
            ink = columnInk(layer, 20);
        }
        // A cut along a pixel row or column meets a sloped stroke at a slant and is longer than
        // its width by length over run. Here that is 36.11 / 36, about 1.003.
        const double across = c.steep ? std::hypot(2.8, 36) / 36 : std::hypot(36, 2.8) / 36;
        // For width 1.5 and alpha 160 about 240.7 is expected, give or take 12.6. The constant 3
        // leaves room for rounding when the alpha is small.
        EXPECT_NEAR(ink, c.alpha * c.width * across, c.alpha * 0.06 + 3);
    }
}

TEST(GraphStrokeLayer, AColourRunsFromTheStartToTheEnd) {
    GraphStrokeLayer layer;
    layer.begin(QSize(110, 5));
    // Drawn from right to left, so the first colour has to follow the first point and not the
    // smaller x. The centre of column 98 is 1.5% along, giving red near 251; column 50 is about
    // halfway, giving red near 129.
    layer.stroke(QPointF(100, 2.5), QPointF(0, 2.5), 1, qRgb(255, 0, 0), qRgb(0, 0, 255));
    EXPECT_GT(qRed(layer.image().pixel(98, 2)), 240);
    EXPECT_LT(qBlue(layer.image().pixel(98, 2)), 15);
    EXPECT_GT(qBlue(layer.image().pixel(2, 2)), 240);
    EXPECT_NEAR(qRed(layer.image().pixel(50, 2)), 128, 8);
}

TEST(GraphStrokeLayer, FarOrBrokenStrokesDrawOnlyWhatCrossesTheLayer) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        QPointF a;
        QPointF b;
        double width;
        bool inked;
    };
    // The outside stroke does pass the layer's rows, but its x stays at -100 or less. The far ones
    // are millions of units long with a few pixels in view, and a stroke without length leaves no
    // ink although strokes are extended at their ends.
    for (const Case& c : {Case{"outside", QPointF(-500, -500), QPointF(-100, 900), 2, false},
                          Case{"far across", QPointF(-1e7, 10), QPointF(1e7, 10), 1, true},
                          Case{"far diagonal", QPointF(-3e6, -3e6), QPointF(3e6, 3e6), 1, true},
                          Case{"no length", QPointF(10, 10), QPointF(10, 10), 2, false},
                          Case{"no width", QPointF(0, 10), QPointF(20, 10), 0, false},
                          Case{"not a number", QPointF(nan, 10), QPointF(20, 10), 1, false}}) {
        SCOPED_TRACE(c.name);
        GraphStrokeLayer layer;
        layer.begin(QSize(20, 20));
        layer.stroke(c.a, c.b, c.width, qRgb(0, 0, 0));
        EXPECT_EQ(!layer.touched().isEmpty(), c.inked);
        // QRect::contains() is false for a null rectangle, so the empty result needs its own
        // alternative.
        EXPECT_TRUE(QRect(0, 0, 20, 20).contains(layer.touched()) || layer.touched().isEmpty());
        // Column 10 works for both inked cases: the level stroke and the diagonal each pass
        // through (10, 10).
        if (c.inked) {
            EXPECT_GT(columnInk(layer, 10), 0);
        }
    }
}

TEST(GraphStrokeLayer, BeginClearsWhatTheLastFrameTouched) {
    GraphStrokeLayer layer;
    layer.begin(QSize(20, 20));
    layer.stroke(QPointF(0, 0), QPointF(20, 20), 3, qRgb(0, 0, 0));
    // Without ink here the checks after the second begin() would pass on a layer that had not
    // drawn at all.
    ASSERT_GT(columnInk(layer, 10), 0);
    // The size is unchanged, so the clearing cannot be a side effect of a resize.
    layer.begin(QSize(20, 20));
    EXPECT_TRUE(layer.touched().isEmpty());
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(columnInk(layer, x), 0) << x;
}

// Bands of rows drawn one at a time put down what one layer over the whole device does, stroke over stroke in the
// order given, on strokes that cross band edges along and across, run colours and lie partly or wholly off.
TEST(GraphStrokeBands, BandsPutDownWhatOneLayerDoes) {
    struct Stroke {
        QPointF a;
        QPointF b;
        double width;
        QRgb from;
        QRgb to;
    };
    struct Case {
        const char* name;
        std::vector<Stroke> strokes;
    };
    // Half transparent on purpose: a row laid down twice where bands meet would rise from alpha
    // 128 to about 192, far beyond the tolerance.
    const QRgb ink = qRgba(36, 31, 27, 128);
    const std::vector<Case> cases = {
        {"shallow across a band edge", {{QPointF(-40, 50), QPointF(1640, 90), 0.6, ink, ink}}},
        {"steep through every band", {{QPointF(700, -30), QPointF(760, 230), 1.4, ink, ink}}},
        {"thick on a band edge", {{QPointF(10, 64), QPointF(1500, 64.5), 3, ink, ink}}},
        {"a colour along it",
         {{QPointF(100, 10), QPointF(300, 190), 2.5, qRgba(200, 0, 0, 204), qRgba(0, 0, 200, 204)}}},
        {"short dashes about an edge",
         {{QPointF(40, 62), QPointF(42.5, 63.5), 0.8, ink, ink},
          {QPointF(45, 65), QPointF(47.5, 66.5), 0.8, ink, ink}}},
        {"the later over the earlier",
         {{QPointF(0, 100), QPointF(1600, 140), 2, qRgba(200, 0, 0, 255), qRgba(200, 0, 0, 255)},
          {QPointF(800, 0), QPointF(790, 200), 2, qRgba(0, 0, 200, 153), qRgba(0, 0, 200, 153)}}},
        {"partly and wholly off",
         {{QPointF(-1e6, -3e5), QPointF(1e6, 3e5), 1, ink, ink}, {QPointF(0, -50), QPointF(1600, -40), 1, ink, ink}}},
    };
    // The band edges fall at rows 64, 128 and 192, which leaves a last band of 8 rows. The
    // coordinates in the cases are chosen around these edges, so a change of band height calls for
    // new ones.
    const QSize size(1600, 200); // bands of 64 rows at this width
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphStrokeLayer whole;
        whole.begin(size);
        GraphStrokeBands bands;
        bands.begin(size);
        for (const Stroke& s : c.strokes) {
            whole.stroke(s.a, s.b, s.width, s.from, s.to);
            bands.stroke(s.a, s.b, s.width, s.from, s.to);
        }
        // A new QImage holds undefined pixels, so it is made transparent before anything is
        // blended onto it.
        QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        int blits = 0;
        {
            // The inner scope ends the painter before the picture is read.
            QPainter p(&drawn);
            // The second argument is the part of the band image to copy, and the third is where
            // its top left corner goes on the device.
            bands.draw([&](const QImage& band, const QRect& inked, QPoint at) {
                EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(QRect(at, inked.size())));
                p.drawImage(at, band, inked);
                ++blits;
            });
        }
        EXPECT_EQ(blits > 0, !whole.touched().isEmpty());
        // The largest difference in one channel at one pixel. A small one is allowed because
        // pixel() undoes the premultiplied alpha, which rounds.
        int worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = whole.image().pixel(x, y);
                const QRgb b = drawn.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        EXPECT_LE(worst, 3);
    }
}

TEST(GraphStrokeBands, NothingIsHandedOverWithoutStrokesOrAfterANewBegin) {
    GraphStrokeBands bands;
    bands.begin(QSize(100, 100));
    bands.stroke(QPointF(0, 0), QPointF(100, 100), 1, qRgb(0, 0, 0));
    // The second begin() has to drop the waiting stroke, or one frame's strokes would appear in
    // the next.
    bands.begin(QSize(100, 100));
    int blits = 0;
    bands.draw([&](const QImage&, const QRect&, QPoint) { ++blits; });
    EXPECT_EQ(blits, 0);
}

} // namespace
} // namespace korvella
