#pragma once

#include "features/connections/link_presentation.h"
#include "features/graph/graph_records.h"
#include "features/graph/layout/layout_frame.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QStaticText;

namespace korvella {

// The painter's decisions, pure so they can be checked without drawing.

// How much of a node is drawn at a zoom.
enum class GraphNodeDetail { dot, small, medium, full };
GraphNodeDetail graphNodeDetailFor(double zoom, int nodeCount);

// Edge widths shrink as the view zooms out: 1, 0.8, 0.5 or 0.3.
double graphEdgeZoomFactor(double zoom);

// The edges drawn, as indices in list order: all up to 1000; beyond, those at the focus or on the path, then
// the next ones in list order until 500 are chosen.
std::vector<int> chooseGraphEdges(const QList<GraphEdge>& edges, const std::optional<QString>& focusKey,
                                  const QSet<QString>& path);

// Whether an inferred edge's dashes (a period of 10 scene units) are drawn at this scene-to-device scale: below 3
// device pixels a period cannot be told from a line, which is drawn solid at half the alpha instead.
bool graphDashesResolved(double deviceScale);

// Whether the segment a-b meets the rectangle (an end inside counts).
bool segmentMeetsRect(QPointF a, QPointF b, const QRectF& rect);

// A node's opacity during the entrance: the best-connected (last) nodes appear first.
double graphNodeEntranceOpacity(double entrance, int index, int nodeCount);

// Whether a node's label is drawn at full detail.
bool graphLabelShown(bool selected, bool hovered, double zoom, int nodeCount);
// A node label that would be drawn, where it would go in scene coordinates.
struct GraphLabelCandidate {
    QRectF box;
    bool selected = false;
    qint64 connections = 0;
};
// Which of the labels are drawn: one that would cover a label already placed is left out, the selected node's
// placed first, then the more connected ones (in their order on a tie).
std::vector<bool> graphLabelsPlaced(const std::vector<GraphLabelCandidate>& candidates);

// The first `keep` user-perceived characters and "…" when the text has more than `limit` of them.
QString cutGraphemes(const QString& text, int keep, int limit);

// The hover card's second line: kind, connection count, and the series size for a stack of two or more.
QString graphHoverDetailText(const GraphNode& node);

// The shape of a node of radius r around c.
QPainterPath graphNodeShapePath(NodeShape shape, QPointF centre, double r);

// The dash pieces of an inferred edge from a to b: 5 on, 5 off from a, the last cut at b, none shorter than 1.
// With a clip rectangle, only the pieces of the periods that cross it.
std::vector<std::pair<QPointF, QPointF>> graphDashSegments(QPointF a, QPointF b, const QRectF& clip = QRectF());

// The overview map's fit of scene bounds into a size, and back.
struct MinimapFit {
    double scale = 0;
    double offsetX = 0;
    double offsetY = 0;
    QRectF bounds;
    QPointF toMap(QPointF scene) const;
    QPointF toScene(QPointF map) const;
};
MinimapFit minimapFit(const QRectF& bounds, QSizeF size);

// The smallest rectangle over the frame's points, grown by 50 on every side; empty for no points.
QRectF graphPositionBounds(const LayoutFrame& frame);

// The canvas the layout needs: at least 2000 (or sqrt(n) × 100) a side, else the spread plus 800.
QSizeF graphCanvasSize(const LayoutFrame& frame);

// Kinds in the legend's order: the known ones first in a fixed order, then the rest ascending.
QStringList orderEntityKinds(const QStringList& kinds);

// The colours and theme a painter draws with.
struct GraphPaintColours {
    QColor text;
    QColor secondary;
    QColor card;
    bool dark = false;
    friend bool operator==(const GraphPaintColours&, const GraphPaintColours&) = default;
};

// Everything one paint of the graph reads; shared lists and sets are compared by identity for repaints.
struct GraphPaintInputs {
    std::shared_ptr<const GraphData> graph;
    LayoutFrame frame;
    double zoom = 1;
    QRectF viewport;
    std::optional<QString> hoveredKey;
    std::optional<QString> selectedKey;
    GraphPaintColours colours;
    std::shared_ptr<const QSet<QString>> connectedKeys;
    std::shared_ptr<const QSet<QString>> searchMatches;
    std::shared_ptr<const QSet<QString>> highlightedPath;
    double entrance = 1;
    double dim = 0;
};

// Draws the connections graph in scene coordinates under the painter's transform (scale and translation):
// culled, with level of detail by zoom, dots and shapes from cached sprites, glows from cached blurred sprites,
// labels from a shared text cache.
class ConnectionsGraphPainter {
public:
    explicit ConnectionsGraphPainter(GraphPaintInputs inputs);

    void paint(QPainter& painter) const;
    bool shouldRepaint(const ConnectionsGraphPainter& old) const;
    const GraphPaintInputs& inputs() const { return m_in; }

    // The focus: the hovered key, else the selected one.
    std::optional<QString> focusKey() const;

    // The process-wide caches (exposed for tests and the benchmark).
    static int labelCacheSize();
    static int spriteCacheSize();
    static void clearCaches();

private:
    void paintEdges(QPainter& painter) const;
    void paintNodes(QPainter& painter) const;
    void paintHoverCard(QPainter& painter) const;

    GraphPaintInputs m_in;
};

// The overview map: a dot per placed node and the visible rectangle, fitted into the given size.
class GraphMinimapPainter {
public:
    GraphMinimapPainter(std::shared_ptr<const GraphData> graph, LayoutFrame frame, QRectF viewport, QRectF bounds,
                        QColor frameColour);
    void paint(QPainter& painter, QSizeF size) const;
    bool shouldRepaint(const GraphMinimapPainter& old) const;

private:
    std::shared_ptr<const GraphData> m_graph;
    LayoutFrame m_frame;
    QRectF m_viewport;
    QRectF m_bounds;
    QColor m_frameColour;
};

} // namespace korvella
