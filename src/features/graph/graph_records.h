#pragma once

#include "data/models/graph_edges.h"
#include "data/models/link.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvella {

// Who made an edge: the records' own references, the user, or the server's matching.
enum class EdgeSourceKind { structural, manual, system };
// How strong the server ranks an edge; any tier text but "primary" and "secondary" is weak.
enum class EdgeTier { primary, secondary, weak };
// A stored or confirmed relationship, or one the server only supposes.
enum class EdgeRelationshipState { established, inferred };

// How far around an anchor item the graph reaches: its direct links, one step further with the supposed
// ones, or the whole workspace.
enum class GraphDensity { direct, nearby, all };

// One node of the drawn graph. For a stack of tasks (a recurring series) `id` is the representative task's.
struct GraphNode {
    QString id;
    QString type;
    QString title;
    std::optional<QString> subtitle;
    qint64 connectionCount = 0; // established edges at the node
    qint64 stackCount = 1;
    QStringList stackedIds;
    bool isCompleted = false;

    // type ":" id; names the node everywhere (positions, selection, paths, search).
    QString key() const { return type + QLatin1Char(':') + id; }
    friend bool operator==(const GraphNode&, const GraphNode&) = default;
};

// One edge of the drawn graph. Task ends point at their stack's representative; the received ids keep what
// the server named.
struct GraphEdge {
    std::optional<QString> linkId;
    QString sourceId;
    QString sourceType;
    QString targetId;
    QString targetType;
    QString receivedSourceId;
    QString receivedTargetId;
    QString linkType;
    QString relationType;
    QString explanation;
    EdgeSourceKind sourceKind = EdgeSourceKind::manual;
    double relevance = 0.0;
    EdgeTier tier = EdgeTier::weak;
    EdgeRelationshipState relationshipState = EdgeRelationshipState::established;
    std::optional<RelationshipVerdict> feedbackVerdict;

    QString sourceKey() const { return sourceType + QLatin1Char(':') + sourceId; }
    QString targetKey() const { return targetType + QLatin1Char(':') + targetId; }
    bool isInferred() const { return relationshipState == EdgeRelationshipState::inferred; }
    friend bool operator==(const GraphEdge&, const GraphEdge&) = default;
};

// The one graph record: what assembly builds, filtering narrows, and layout, painter and panels draw.
// Default-made it is the empty graph, which stands in until a first graph has loaded.
struct GraphData {
    QList<GraphNode> nodes;
    QList<GraphEdge> edges;
    qint64 total = 0;
    bool truncated = false;
    bool scopeLimited = false;

    bool isEmpty() const { return nodes.isEmpty() && edges.isEmpty(); }
    friend bool operator==(const GraphData&, const GraphData&) = default;
};

// Which graph is wanted: with both strings set, that item's neighbourhood, else the workspace.
struct GraphContext {
    std::optional<QString> contextType;
    std::optional<QString> contextId;
    GraphDensity density = GraphDensity::all;

    bool isWorkspace() const { return !contextType || !contextId; }
    friend bool operator==(const GraphContext&, const GraphContext&) = default;
};

// "direct", "nearby", "all".
QString graphDensityName(GraphDensity density);

// The two keys in ascending order (code units) joined by "|": names an unordered pair.
QString graphPairKey(const QString& keyA, const QString& keyB);
QString graphPairKey(const GraphEdge& edge);

// The raw fields copied and the kinds parsed; throws FormatError "Unknown edge source kind: …", "Unknown
// relationship state: …" or "Unknown feedback verdict: …" (also for "neutral"). The received ids start equal
// to the ids.
GraphEdge toGraphEdge(const RankedEdge& edge);

// The key of the first node of that type whose id or stacked ids hold the key's id; none unless the key splits
// at ":" into exactly two parts. So an occurrence of a recurring task resolves to its series node.
std::optional<QString> resolveGraphNodeKey(const GraphData& graph, const QString& key);
// The node resolveGraphNodeKey names, or none.
std::optional<GraphNode> findGraphNode(const GraphData& graph, const QString& key);

} // namespace korvella
