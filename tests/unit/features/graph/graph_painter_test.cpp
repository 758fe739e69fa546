/*
 * Tests graph painting on two levels: the decisions, as free functions checked against tables of
 * boundary cases, and whole pictures, painted into a small white image whose pixels are read back.
 * Positions are looked up by type:id keys such as task:a, so a node or an edge end without an
 * entry under its key is not drawn. A picture test builds its inputs for a zoom, adds selection,
 * hover or path, and then paints with that same zoom, because the viewport in the inputs and the
 * painter's transform have to agree.
 */
#include "features/graph/graph_painter.h"
#include "features/graph/layout/force_layout.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace korvella {
namespace {

// With the default type the node's key is task: plus the id, which is how the tests below write
// positions, selections and hovers.
GraphNode paintNode(const QString& id, qint64 connections = 0, const QString& type = QStringLiteral("task")) {
    GraphNode node;
    node.id = id;
    node.type = type;
    node.title = id;
    node.connectionCount = connections;
    return node;
}

// Both ends are of type task, so an edge between a and b joins task:a and task:b. The nodes
// themselves need not be in the graph: an edge is drawn from the positions of its ends.
GraphEdge paintEdge(const QString& a, const QString& b, double relevance = 0.5) {
    GraphEdge edge;
    edge.sourceId = a;
    edge.sourceType = QStringLiteral("task");
    edge.targetId = b;
    edge.targetType = QStringLiteral("task");
    edge.relevance = relevance;
    return edge;
}

TEST(GraphPainterDecisions, DetailLevelAtTheZoomAndNodeCountBoundaries) {
    struct Case {
        double zoom;
        int nodes;
        GraphNodeDetail expected;
    };
    // Each limit belongs to the level above it: 0.199 is dot and 0.2 is small, 0.399 is small and
    // 0.4 is past it. A graph of 30 nodes skips medium and is full from 0.4, while one of 31 has
    // to wait for 0.8.
    const Case cases[] = {
        {0.05, 10, GraphNodeDetail::dot},     {0.199, 10, GraphNodeDetail::dot},  {0.2, 10, GraphNodeDetail::small},
        {0.399, 500, GraphNodeDetail::small}, {0.4, 31, GraphNodeDetail::medium}, {0.4, 30, GraphNodeDetail::full},
        {0.799, 31, GraphNodeDetail::medium}, {0.8, 31, GraphNodeDetail::full},   {0.8, 10000, GraphNodeDetail::full},
        {5, 1, GraphNodeDetail::full},
    };
    for (const Case& c : cases)
        EXPECT_EQ(graphNodeDetailFor(c.zoom, c.nodes), c.expected) << c.zoom << " " << c.nodes;
}

TEST(GraphPainterDecisions, EdgeWidthFactorByZoom) {
    // Here a limit belongs to the step below it: 0.8 still gives 0.8 and 0.81 gives 1, whereas the
    // detail level already changes at 0.8 itself.
    const std::pair<double, double> cases[] = {{2, 1},     {0.81, 1},   {0.8, 0.8}, {0.41, 0.8},
                                               {0.4, 0.5}, {0.21, 0.5}, {0.2, 0.3}, {0.05, 0.3}};
    for (const auto& [zoom, factor] : cases)
        EXPECT_DOUBLE_EQ(graphEdgeZoomFactor(zoom), factor) << zoom;
}

TEST(GraphPainterDecisions, EdgeChoiceKeepsAllUpToAThousandElseFiveHundredWithTheFocusedOnes) {
    QList<GraphEdge> edges;
    // 1001 edges that share no end, one more than may be drawn without choosing, so focusing a
    // node picks out exactly one of them.
    for (int i = 0; i < 1001; ++i)
        edges.append(paintEdge(QStringLiteral("a%1").arg(i), QStringLiteral("b%1").arg(i)));

    const QList<GraphEdge> thousand = edges.mid(0, 1000);
    EXPECT_EQ(chooseGraphEdges(thousand, std::nullopt, {}).size(), 1000u);

    // The result holds indexes into the list, not edges. With nothing in focus it is the first
    // 500, 0 to 499.
    const auto plain = chooseGraphEdges(edges, std::nullopt, {});
    ASSERT_EQ(plain.size(), 500u);
    EXPECT_EQ(plain.front(), 0);
    EXPECT_EQ(plain.back(), 499);

    // The focused edge and a path edge far down the list are kept and drawn in list order.
    const QSet<QString> path{graphPairKey(edges[1000])};
    // The two priority edges take two of the 500 places, which leaves 498 for the front of the
    // list: 0 to 497, then 900 and 1000.
    const auto focused = chooseGraphEdges(edges, QStringLiteral("task:a900"), path);
    ASSERT_EQ(focused.size(), 500u);
    EXPECT_EQ(focused[497], 497);
    EXPECT_EQ(focused[498], 900);
    EXPECT_EQ(focused[499], 1000);

    // Priority edges stay even when they are more than 500.
    QList<GraphEdge> star;
    // All 1200 edges touch the selected hub, so the limit of 500 gives way and none is dropped.
    for (int i = 0; i < 1200; ++i)
        star.append(paintEdge(QStringLiteral("hub"), QStringLiteral("s%1").arg(i)));
    EXPECT_EQ(chooseGraphEdges(star, QStringLiteral("task:hub"), {}).size(), 1200u);
}

TEST(GraphPainterDecisions, SegmentAgainstTheViewport) {
    const QRectF rect(0, 0, 100, 100);
    struct Case {
        QPointF a, b;
        bool meets;
    };
    // The corner cases tell a real intersection from overlapping bounding boxes, since both boxes
    // overlap the square. The first line is x + y = 10 and cuts the corner between (0, 10) and
    // (10, 0); the second is x + y = -10, which the square never reaches because its x + y is at
    // least 0.
    const Case cases[] = {
        {{50, 50}, {500, 500}, true},    // an end inside
        {{-50, 50}, {150, 50}, true},    // crosses without an end inside
        {{-50, -10}, {150, -10}, false}, // passes above
        {{-50, 60}, {60, -50}, true},    // clips the corner
        {{-50, 40}, {40, -50}, false},   // misses the corner
        {{200, 200}, {300, 300}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(segmentMeetsRect(c.a, c.b, rect), c.meets) << c.a.x() << "," << c.a.y();
}

TEST(GraphPainterDecisions, EntranceBringsTheBestConnectedNodesFirst) {
    // The arguments are the progress, the node's index and the node count. At progress 1 even
    // index 0, which starts last, is fully opaque.
    EXPECT_EQ(graphNodeEntranceOpacity(1, 0, 10), 1);
    // The last node starts at 0, the first at 0.63.
    EXPECT_DOUBLE_EQ(graphNodeEntranceOpacity(0.3, 9, 10), 1);
    EXPECT_EQ(graphNodeEntranceOpacity(0.3, 0, 10), 0);
    // 0.8 lies past the start at 0.63 but before the end of the fade, so the opacity has to be
    // strictly between 0 and 1.
    EXPECT_GT(graphNodeEntranceOpacity(0.8, 0, 10), 0);
    EXPECT_LT(graphNodeEntranceOpacity(0.8, 0, 10), 1);
}

TEST(GraphPainterDecisions, LabelShownBySelectionHoverZoomAndSize) {
    struct Case {
        bool selected, hovered;
        double zoom;
        int nodes;
        bool shown;
    };
    // Selection wins over everything else, and hovering alone hides the label even at zoom 3.
    // Otherwise the zoom must be above a limit, not on it: 0.65 for up to 30 nodes and 1.0 from 31
    // on.
    const Case cases[] = {
        {true, true, 0.5, 100, true},    {false, true, 3, 10, false},    {false, false, 0.66, 30, true},
        {false, false, 0.65, 30, false}, {false, false, 1.0, 31, false}, {false, false, 1.01, 31, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(graphLabelShown(c.selected, c.hovered, c.zoom, c.nodes), c.shown);
}

TEST(GraphPainterDecisions, LabelsThatWouldCoverAPlacedOneAreLeftOut) {
    // Spans x from 0 to 60. Moved by 80 it leaves a gap of 20 and both labels fit; moved by 61 the
    // gap of 1 is still too close. In the last case the middle label spans 50 to 110 and is
    // dropped for the first, so the third, from 100, is placed although it overlaps the middle
    // one. Results come back in input order, whatever order the labels were placed in.
    const QRectF at(0, 0, 60, 14);
    const struct {
        const char* name;
        std::vector<GraphLabelCandidate> labels;
        std::vector<bool> placed;
    } cases[] = {
        {"apart", {{at, false, 1}, {at.translated(80, 0), false, 1}}, {true, true}},
        {"the more connected wins", {{at, false, 1}, {at.translated(30, 4), false, 5}}, {false, true}},
        {"a tie keeps the first", {{at, false, 2}, {at.translated(30, 0), false, 2}}, {true, false}},
        {"the selected wins", {{at, false, 9}, {at.translated(10, 0), true, 0}}, {false, true}},
        {"touching is too close", {{at, false, 2}, {at.translated(61, 0), false, 1}}, {true, false}},
        {"a dropped one blocks nothing",
         {{at, false, 3}, {at.translated(50, 0), false, 2}, {at.translated(100, 0), false, 1}},
         {true, false, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(graphLabelsPlaced(c.labels), c.placed) << c.name;
}

TEST(GraphPainterDecisions, LabelsAreCutByUserPerceivedCharacters) {
    // Three emoji held together by joiners: one character to a reader but 8 UTF-16 units. Twenty
    // of them are 160 units and must still count as 20, and a cut must not split one.
    const QString family = QStringLiteral("👨‍👩‍👧");
    struct Case {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {QString(20, QLatin1Char('a')), QString(20, QLatin1Char('a'))},
        {QString(21, QLatin1Char('a')), QString(18, QLatin1Char('a')) + QStringLiteral("…")},
        {family.repeated(20), family.repeated(20)},
        {family.repeated(21), family.repeated(18) + QStringLiteral("…")},
        {QString(), QString()},
    };
    // The numbers are the length kept after a cut and the longest text left whole. 20 characters
    // therefore stay as they are, while 21 become 18 and an ellipsis, never 19 or 20.
    for (const Case& c : cases)
        EXPECT_EQ(cutGraphemes(c.text, 18, 20), c.expected) << c.text.toStdString();
    EXPECT_EQ(cutGraphemes(QString(45, QLatin1Char('x')), 38, 40), QString(38, QLatin1Char('x')) + QStringLiteral("…"));
}

TEST(GraphPainterDecisions, HoverDetailHasNoSingularAndNamesSeriesOfTwoOrMore) {
    GraphNode one = paintNode(QStringLiteral("t"), 1);
    EXPECT_EQ(graphHoverDetailText(one), QStringLiteral("Task • 1 connections"));
    // One occurrence is not a series, so the text must not mention one; with 4 the series and its
    // count are added at the end.
    one.stackCount = 1;
    EXPECT_FALSE(graphHoverDetailText(one).contains(QStringLiteral("Recurring")));
    one.stackCount = 4;
    EXPECT_EQ(graphHoverDetailText(one), QStringLiteral("Task • 1 connections • Recurring series • 4 occurrences"));
}

TEST(GraphPainterDecisions, DashesStartAtTheSourceAndCutAtTheTarget) {
    // Dashes repeat every 10 units, 5 drawn and 5 blank: 0 to 5, 10 to 15, then 20 to 23, where
    // the target cuts the third. With the target at 20.5 the third would be 0.5 long and is
    // dropped.
    const auto dashes = graphDashSegments({0, 0}, {23, 0});
    ASSERT_EQ(dashes.size(), 3u);
    EXPECT_EQ(dashes[0].first, QPointF(0, 0));
    EXPECT_EQ(dashes[0].second, QPointF(5, 0));
    EXPECT_EQ(dashes[2].first, QPointF(20, 0));
    EXPECT_EQ(dashes[2].second, QPointF(23, 0));
    // A last piece shorter than 1 is left out.
    EXPECT_EQ(graphDashSegments({0, 0}, {20.5, 0}).size(), 2u);
    // A segment of no length has no direction to step along, so it must yield nothing.
    EXPECT_TRUE(graphDashSegments({3, 3}, {3, 3}).empty());
    // Clipped: only the periods over the rectangle, still in phase with the source.
    const auto clipped = graphDashSegments({0, 0}, {10000, 0}, QRectF(5000, -10, 20, 20));
    ASSERT_FALSE(clipped.empty());
    // The whole segment has 1000 periods. A view 20 wide covers two, and up to four allows for
    // partly covered ones at its sides, so the work depends on the view and not on the length of
    // the edge.
    EXPECT_LE(clipped.size(), 4u);
    EXPECT_EQ(std::fmod(clipped.front().first.x(), 10.0), 0);
    EXPECT_TRUE(graphDashSegments({0, 0}, {100, 0}, QRectF(0, 50, 10, 10)).empty());
}

TEST(GraphPainterDecisions, DashesAreDrawnWhileAPeriodSpansThreeDevicePixels) {
    // A period is 10 units, so it spans 2.9 pixels at 0.29 and exactly 3 at 0.3, which is enough.
    const std::pair<double, bool> cases[] = {{0.1, false}, {0.29, false}, {0.3, true}, {1, true}, {2.5, true}};
    for (const auto& [scale, resolved] : cases)
        EXPECT_EQ(graphDashesResolved(scale), resolved) << scale;
}

TEST(GraphPainterDecisions, ShapesSpanTheirRadius) {
    // The radius is not half the width for every shape. At radius 10 the circle reaches 10 each
    // way, the rounded square 8, and the diamond 8 sideways but 10 up and down.
    const QPointF c(100, 100);
    EXPECT_EQ(graphNodeShapePath(NodeShape::circle, c, 10).boundingRect(), QRectF(90, 90, 20, 20));
    EXPECT_EQ(graphNodeShapePath(NodeShape::roundedSquare, c, 10).boundingRect(), QRectF(92, 92, 16, 16));
    // With a corner up, the flat sides are at 10 × cos 30°, about 8.66 from the centre, so the
    // width is about 17.3. These values come from trigonometry, hence the tolerance.
    const QRectF hex = graphNodeShapePath(NodeShape::hexagon, c, 10).boundingRect();
    EXPECT_NEAR(hex.top(), 90, 1e-9); // a corner points up
    EXPECT_NEAR(hex.width(), 2 * 10 * std::cos(M_PI / 6), 1e-9);
    EXPECT_EQ(graphNodeShapePath(NodeShape::diamond, c, 10).boundingRect(), QRectF(92, 90, 16, 20));
}

TEST(GraphPainterDecisions, MinimapFitCentresTheBoundsAndMapsTapsBack) {
    // The tighter axis sets the scale: 160 / 400 = 0.4 against 120 / 100 = 1.2. The scaled height
    // is 40, and half of the remaining 80 becomes offsetY. So (200, 50) maps to (80, 50 × 0.4 + 40
    // = 60). A tap at y = 10 goes back to (10 - 40) / 0.4 = -75, above the bounds.
    const MinimapFit fit = minimapFit(QRectF(0, 0, 400, 100), QSizeF(160, 120));
    EXPECT_DOUBLE_EQ(fit.scale, 0.4);
    EXPECT_DOUBLE_EQ(fit.offsetX, 0);
    EXPECT_DOUBLE_EQ(fit.offsetY, 40);
    EXPECT_EQ(fit.toMap(QPointF(200, 50)), QPointF(80, 60));
    EXPECT_EQ(fit.toScene(QPointF(80, 60)), QPointF(200, 50));
    // A tap in the margin maps outside the bounds.
    EXPECT_LT(fit.toScene(QPointF(80, 10)).y(), 0);

    // Every node on one point: bounds of 100 × 100 around it.
    const LayoutFrame frame = LayoutFrame::fromPositions(
        {QStringLiteral("a"), QStringLiteral("b")},
        {{QStringLiteral("a"), QPointF(7, 9)}, {QStringLiteral("b"), QPointF(7, 9)}}, true, 0);
    const QRectF bounds = graphPositionBounds(frame);
    // 50 on each side of (7, 9). Bounds of no size would leave the fit with nothing to divide by.
    EXPECT_EQ(bounds, QRectF(-43, -41, 100, 100));
    const MinimapFit point = minimapFit(bounds, QSizeF(160, 120));
    EXPECT_NEAR(point.toScene(QPointF(80, 60)).x(), 7, 1e-9);
    EXPECT_TRUE(graphPositionBounds(LayoutFrame()).isEmpty());
    // Empty bounds give a scale of 0 instead of a division by zero.
    EXPECT_EQ(minimapFit(QRectF(), QSizeF(160, 120)).scale, 0);
}

TEST(GraphPainterDecisions, CanvasSizeFromThePositions) {
    // Alternates the points between 0 and the given width and height, so with the four or more
    // nodes used here the positions span exactly that rectangle.
    auto frameOf = [](int n, double width, double height) {
        QStringList keys;
        LayoutPositions positions;
        for (int i = 0; i < n; ++i) {
            keys.append(QString::number(i));
            positions.insert(keys.back(), QPointF(i % 2 ? width : 0, i % 3 ? height : 0));
        }
        return LayoutFrame::fromPositions(keys, positions, true, 0);
    };
    EXPECT_EQ(graphCanvasSize(LayoutFrame()), QSizeF(2000, 2000));
    EXPECT_EQ(graphCanvasSize(frameOf(4, 300, 100)), QSizeF(2000, 2000));
    // The spread is the same as above but there are 900 nodes: the canvas also grows with their
    // number.
    EXPECT_EQ(graphCanvasSize(frameOf(900, 300, 100)), QSizeF(3000, 3000));
    // Each axis is sized on its own. A spread of 5000 gives 5800, which is 800 more, while the
    // height stays at the least size of 2000.
    EXPECT_EQ(graphCanvasSize(frameOf(4, 5000, 100)), QSizeF(5800, 2000));
}

TEST(GraphPainterDecisions, LegendKindOrder) {
    // The repeated kind appears once, and task comes before organization, so the order is not
    // alphabetical here.
    EXPECT_EQ(orderEntityKinds({QStringLiteral("organization"), QStringLiteral("task"), QStringLiteral("task")}),
              QStringList({QStringLiteral("task"), QStringLiteral("organization")}));
    // alpha and zeta follow date and are sorted by name between themselves, whatever order they
    // were given in.
    EXPECT_EQ(orderEntityKinds({QStringLiteral("zeta"), QStringLiteral("date"), QStringLiteral("alpha")}),
              QStringList({QStringLiteral("date"), QStringLiteral("alpha"), QStringLiteral("zeta")}));
}

// Paints a graph into a white image under a transform that puts the scene's origin in the middle.
class GraphPaintFixture : public ::testing::Test {
protected:
    // A scene point (x, y) lands on pixel (100 + x × zoom, 100 + y × zoom). The zoom given here
    // has to equal the one in the inputs: the transform scales the drawing, while the painter
    // takes its decisions from the inputs.
    QImage paint(const GraphPaintInputs& in, double zoom = 1) {
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setTransform(QTransform(zoom, 0, 0, zoom, 100, 100));
        ConnectionsGraphPainter(in).paint(p);
        return image;
    }
    // Counts every pixel that is not pure white, antialiased edges included. Anything painted in
    // pure white goes unnoticed.
    static int inkedPixels(const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) != qRgb(255, 255, 255);
        return count;
    }
    // Makes the inputs for a plain picture; a test sets selection, hover, path or dimming on the
    // result before painting.
    GraphPaintInputs inputs(GraphData graph, LayoutPositions positions, double zoom = 1) {
        GraphPaintInputs in;
        QStringList keys = positions.keys();
        // Sorted, so the order of the keys in the frame does not depend on how the position map
        // happens to list them.
        std::sort(keys.begin(), keys.end());
        in.frame = LayoutFrame::fromPositions(keys, positions, true, 0);
        in.graph = std::make_shared<const GraphData>(std::move(graph));
        in.zoom = zoom;
        // The part of the scene that fits the 200 × 200 image: at zoom 0.5 it runs from -200 to
        // 200 on both axes.
        in.viewport = QRectF(-100 / zoom, -100 / zoom, 200 / zoom, 200 / zoom);
        in.colours = {QColor(0x24, 0x1F, 0x1B), QColor(0x70, 0x70, 0x70), QColor(Qt::white), false};
        return in;
    }
};

TEST_F(GraphPaintFixture, ANodeWithoutPositionDrawsNothingAndHasNoHoverCard) {
    GraphData graph;
    graph.nodes = {paintNode(QStringLiteral("a"), 1), paintNode(QStringLiteral("b"), 1)};
    graph.edges = {paintEdge(QStringLiteral("a"), QStringLiteral("b"))};
    // The one position belongs to a key that is not in the graph, so both nodes and both ends of
    // the edge are unplaced.
    GraphPaintInputs in = inputs(graph, {{QStringLiteral("x:y"), QPointF(0, 0)}});
    in.hoveredKey = QStringLiteral("task:a");
    EXPECT_EQ(inkedPixels(paint(in)), 0);

    // Placed, the same graph paints.
    EXPECT_GT(inkedPixels(paint(inputs(
                  graph, {{QStringLiteral("task:a"), QPointF(-40, 0)}, {QStringLiteral("task:b"), QPointF(40, 0)}}))),
              0);
}

TEST_F(GraphPaintFixture, EdgesAreLeftOutBelowATenthZoom) {
    GraphData graph;
    graph.edges = {paintEdge(QStringLiteral("a"), QStringLiteral("b"))};
    // The ends fall on pixels 20 and 180 at zoom 0.1 and on 60 and 140 at 0.05. Both pictures hold
    // the whole edge, so a blank one is due to the zoom limit and not to clipping.
    const LayoutPositions placed{{QStringLiteral("task:a"), QPointF(-800, 0)},
                                 {QStringLiteral("task:b"), QPointF(800, 0)}};
    EXPECT_GT(inkedPixels(paint(inputs(graph, placed, 0.1), 0.1)), 0);
    EXPECT_EQ(inkedPixels(paint(inputs(graph, placed, 0.05), 0.05)), 0);
}

TEST_F(GraphPaintFixture, BeyondAThousandEdgesTheFocusedAndPathEdgesAreDrawnWhereverTheyAreListed) {
    // A thousand edges out of view, then the one edge in view, last in the list.
    GraphData graph;
    for (int i = 0; i < 1000; ++i)
        graph.edges.append(paintEdge(QStringLiteral("p"), QStringLiteral("q")));
    graph.edges.append(paintEdge(QStringLiteral("a"), QStringLiteral("b")));
    const LayoutPositions placed{{QStringLiteral("task:a"), QPointF(-50, 0)},
                                 {QStringLiteral("task:b"), QPointF(50, 0)},
                                 {QStringLiteral("task:p"), QPointF(5000, 5000)},
                                 {QStringLiteral("task:q"), QPointF(5100, 5000)}};
    // The graph has no nodes, so any ink comes from the edge between a and b. It is at index 1000,
    // outside the first 500, and shows only if the selection or the path raises its priority.
    struct Case {
        const char* name;
        std::optional<QString> selected;
        QSet<QString> path;
        bool drawn;
    };
    for (const Case& c :
         {Case{"no focus", std::nullopt, {}, false}, Case{"an end selected", QStringLiteral("task:a"), {}, true},
          Case{"on the path", std::nullopt, {QStringLiteral("task:a|task:b")}, true},
          Case{"selected without a position", QStringLiteral("task:zz"), {}, false},
          Case{"path through an unplaced node",
               std::nullopt,
               {QStringLiteral("task:a|task:b"), QStringLiteral("task:b|task:zz")},
               true}}) {
        // The last two cases name a key without a position. Selecting it does not touch the
        // visible edge, which stays out; having it in another pair of the path must not stop the
        // placed pair from being drawn.
        SCOPED_TRACE(c.name);
        GraphPaintInputs in = inputs(graph, placed);
        in.selectedKey = c.selected;
        in.highlightedPath = std::make_shared<const QSet<QString>>(c.path);
        EXPECT_EQ(inkedPixels(paint(in)) > 0, c.drawn);
    }
}

TEST_F(GraphPaintFixture, InferredEdgesShowTheirGapsUntilTheyAreTooSmallToSee) {
    GraphData graph;
    GraphEdge edge = paintEdge(QStringLiteral("a"), QStringLiteral("b"));
    edge.relationshipState = EdgeRelationshipState::inferred;
    graph.edges = {edge};
    struct Case {
        double zoom;
        bool gaps;
    };
    // A period of 10 units is 10 pixels at zoom 1, 5 at 0.5 and 2 at 0.2. The last is under the 3
    // pixels dashes need, so the edge is drawn as an unbroken line.
    for (const Case c : {Case{1, true}, Case{0.5, true}, Case{0.2, false}}) {
        SCOPED_TRACE(c.zoom);
        // Across the whole image at this zoom, on the middle row.
        const LayoutPositions placed{{QStringLiteral("task:a"), QPointF(-100 / c.zoom, 0.25)},
                                     {QStringLiteral("task:b"), QPointF(100 / c.zoom, 0.25)}};
        // The height of 0.25 puts the line inside pixel row 100, at 100.25 for zoom 1. At 0 it
        // would lie on the border between rows 99 and 100.
        const QImage image = paint(inputs(graph, placed, c.zoom), c.zoom);
        int inked = 0;
        int blank = 0;
        // Stays 20 pixels clear of both ends of the line, so a blank pixel can only be a gap.
        for (int x = 20; x < 180; ++x)
            (image.pixel(x, 100) != qRgb(255, 255, 255) ? inked : blank) += 1;
        EXPECT_GT(inked, 0);
        EXPECT_EQ(blank > 0, c.gaps);
    }
}

// Dashes are made only for the periods that cross the grown view and go to the device uncut: an edge reaching far
// beyond the view keeps its pattern from its source, and one wholly outside leaves nothing.
TEST_F(GraphPaintFixture, DashesOfAnEdgeReachingFarOutsideKeepTheirPlaceAndAnEdgeOutsideIsSkipped) {
    struct Case {
        const char* name;
        QPointF a;
        QPointF b;
        bool inked;
    };
    for (const Case& c : {Case{"from far left to far right", QPointF(-1000, 0.25), QPointF(1000, 0.25), true},
                          Case{"from inside to far right", QPointF(-60, 0.25), QPointF(3000, 0.25), true},
                          Case{"below the view", QPointF(-1000, 400), QPointF(1000, 400), false},
                          Case{"beside the view, across it", QPointF(300, -1000), QPointF(300, 1000), false}}) {
        SCOPED_TRACE(c.name);
        GraphData graph;
        GraphEdge edge = paintEdge(QStringLiteral("a"), QStringLiteral("b"));
        edge.relationshipState = EdgeRelationshipState::inferred;
        graph.edges = {edge};
        const QImage image = paint(inputs(graph, {{QStringLiteral("task:a"), c.a}, {QStringLiteral("task:b"), c.b}}));
        // No stray dash may appear anywhere, so the whole image is checked and not just the middle
        // row.
        if (!c.inked) {
            EXPECT_EQ(inkedPixels(image), 0);
            continue;
        }
        // Device column x holds scene x - 100: 5 on, 5 off from the source, so the middle of a dash is inked and
        // the middle of a gap blank.
        const int first = std::max(20, int(c.a.x()) + 101);
        // Starts just past the source when that lies inside the image, at column 41 for a source
        // at -60, and otherwise at column 20.
        for (int x = first; x < 180; ++x) {
            // The distance from the source within one period. With the source at -60, column 42
            // gives 2, inside a dash, and column 47 gives 7, inside a gap. The other phases are
            // not checked, as those near the ends of a dash may be partly covered.
            const int phase = ((x - 100 - int(c.a.x())) % 10 + 10) % 10;
            if (phase == 2)
                EXPECT_NE(image.pixel(x, 100), qRgb(255, 255, 255)) << x;
            else if (phase == 7)
                EXPECT_EQ(image.pixel(x, 100), qRgb(255, 255, 255)) << x;
        }
    }
}

// The hover card is read, so it keeps its size on the screen whatever the zoom; it sits below the node as drawn.
TEST_F(GraphPaintFixture, TheHoverCardKeepsItsSizeOnTheScreenAtEveryZoom) {
    GraphData graph;
    graph.nodes = {paintNode(QStringLiteral("a"), 3)};
    graph.nodes[0].title = QStringLiteral("Quarterly budget");
    // The card's own fill, in a colour nothing else here is drawn in.
    const QRgb cardFill = qRgb(0, 200, 0);
    auto cardBox = [&](double zoom) {
        // Dividing by the zoom puts the node on pixel row 40 every time, which leaves the card the
        // same room below it at each zoom.
        GraphPaintInputs in = inputs(graph, {{QStringLiteral("task:a"), QPointF(0, -60 / zoom)}}, zoom);
        in.colours.card = QColor::fromRgb(cardFill);
        in.hoveredKey = QStringLiteral("task:a");
        const QImage hovered = paint(in, zoom);
        // Grows to enclose every pixel that has exactly the card's colour. It starts null, and
        // uniting a null rectangle with another gives the other, so it stays empty if no card was
        // painted.
        QRect box;
        for (int y = 0; y < hovered.height(); ++y)
            for (int x = 0; x < hovered.width(); ++x)
                if (hovered.pixel(x, y) == cardFill)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    const QRect near = cardBox(1);
    ASSERT_FALSE(near.isEmpty());
    EXPECT_GT(near.width(), 60) << "a card that can be read";
    // One zoom on either side of 1. The tolerance of 3 pixels leaves room for rounding, while a
    // card that scaled with the scene would be off by far more.
    for (const double zoom : {0.3, 2.0}) {
        SCOPED_TRACE(zoom);
        const QRect card = cardBox(zoom);
        EXPECT_NEAR(card.width(), near.width(), 3);
        EXPECT_NEAR(card.height(), near.height(), 3);
        EXPECT_GT(card.top(), 100 - 60) << "below the node";
    }
}

TEST_F(GraphPaintFixture, FocusDimsUnrelatedNodes) {
    GraphData graph;
    graph.nodes = {paintNode(QStringLiteral("a")), paintNode(QStringLiteral("b"))};
    const LayoutPositions placed{{QStringLiteral("task:a"), QPointF(-50, 0)},
                                 {QStringLiteral("task:b"), QPointF(50, 0)}};
    GraphPaintInputs in = inputs(graph, placed);
    in.selectedKey = QStringLiteral("task:a");
    in.connectedKeys = std::make_shared<const QSet<QString>>(QSet<QString>{QStringLiteral("task:a")});
    // The same inputs are painted fully dimmed and then not dimmed at all, so any difference
    // between the two pictures comes from the dimming.
    in.dim = 1;
    const QImage dimmed = paint(in);
    in.dim = 0;
    const QImage plain = paint(in);
    // The unrelated node's fill fades towards the background; the selected one keeps its fill. Sampled below
    // the centre, clear of the kind's glyph.
    const int below = 100 + int(graphNodeRadius(0, 2) * 0.75);
    // On a white background fading raises the red value, and more than 100 levels rules out a mere
    // rounding difference. Node b is centred on column 150.
    EXPECT_GT(qRed(dimmed.pixel(150, below)), qRed(plain.pixel(150, below)) + 100);
    // Node a, on column 50, is the selected one, so its pixel has to be identical in both
    // pictures.
    EXPECT_EQ(dimmed.pixel(50, below), plain.pixel(50, below));
}

TEST(GraphPainterRepaint, ComparesSharedInputsByIdentityAndValuesByValue) {
    GraphPaintInputs in;
    in.graph = std::make_shared<const GraphData>();
    const ConnectionsGraphPainter base(in);
    // Copied inputs share the same graph object, so comparing the pointers is enough to see that
    // nothing changed.
    EXPECT_FALSE(ConnectionsGraphPainter(in).shouldRepaint(base));
    GraphPaintInputs other = in;
    other.graph = std::make_shared<const GraphData>(); // equal, another object
    EXPECT_TRUE(ConnectionsGraphPainter(other).shouldRepaint(base));
    // Starts again from the original inputs, so that every comparison differs in a single field
    // and shows that this field alone asks for a repaint.
    other = in;
    other.hoveredKey = QStringLiteral("task:a");
    EXPECT_TRUE(ConnectionsGraphPainter(other).shouldRepaint(base));
    other = in;
    other.dim = 0.5;
    EXPECT_TRUE(ConnectionsGraphPainter(other).shouldRepaint(base));
}

} // namespace
} // namespace korvella
