#pragma once

#include "features/graph/graph_records.h"
#include "features/graph/layout/layout_frame.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace korvella {

// What the layout needs of one graph node: its key parts and connection count.
struct LayoutNodeSpec {
    QString id;
    QString type;
    int connectionCount = 0;
    QString key() const { return type + QLatin1Char(':') + id; }
    friend bool operator==(const LayoutNodeSpec&, const LayoutNodeSpec&) = default;
};

// What the layout needs of one graph edge: its end keys and whether the relationship is only inferred.
struct LayoutEdgeSpec {
    QString sourceId;
    QString sourceType;
    QString targetId;
    QString targetType;
    bool inferred = false;
    QString sourceKey() const { return sourceType + QLatin1Char(':') + sourceId; }
    QString targetKey() const { return targetType + QLatin1Char(':') + targetId; }
    friend bool operator==(const LayoutEdgeSpec&, const LayoutEdgeSpec&) = default;
};

// The graph a layout run lays out, in graph order.
struct LayoutGraphSpec {
    std::vector<LayoutNodeSpec> nodes;
    std::vector<LayoutEdgeSpec> edges;
    QStringList nodeKeys() const;
};

// The nodes and edges of a graph as the layout sees them, in graph order.
LayoutGraphSpec layoutGraphSpecOf(const GraphData& graph);

// Messages to the layout worker. They are plain values, copied when sent: the worker shares nothing
// with the controller. The node keys cross once, in the init; the worker's frames follow their order.
struct LayoutInitMessage {
    LayoutGraphSpec graph;
    std::optional<LayoutPositions> previous; // none when there are no previous positions
};
struct LayoutPinMessage {
    QString key;
    double x = 0;
    double y = 0;
};
struct LayoutReleaseMessage {
    QString key;
};
struct LayoutReheatMessage {};
struct LayoutStopMessage {};
using LayoutCommand =
    std::variant<LayoutInitMessage, LayoutPinMessage, LayoutReleaseMessage, LayoutReheatMessage, LayoutStopMessage>;

// Messages from the worker: first that it is ready to take commands, then positions, one point per
// node of the init in its order.
struct LayoutWorkerReady {};
struct LayoutPositionsMessage {
    std::vector<QPointF> points;
    bool converged = false;
    double movement = 0;
};
using LayoutWorkerMessage = std::variant<LayoutWorkerReady, LayoutPositionsMessage>;

} // namespace korvella
