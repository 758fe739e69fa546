/*
 * Converts ranked edges into graph edges and finds nodes by their "type:id" key. Conversion passes
 * four text fields through the parsers in the unnamed namespace; three of them throw on unknown
 * text, so a bad edge gives the caller an exception and no half-filled result. Lookup takes two
 * steps: a key is resolved to a node's own key, then that node is fetched by exact match. No state
 * is kept between calls.
 */
#include "features/graph/graph_records.h"

#include "core/json/read_error.h"

namespace korvella {

QString graphDensityName(GraphDensity density) {
    // With no default label, a compiler can warn when an enumerator is added without a name here.
    switch (density) {
    case GraphDensity::direct:
        return QStringLiteral("direct");
    case GraphDensity::nearby:
        return QStringLiteral("nearby");
    case GraphDensity::all:
        break;
    }
    return QStringLiteral("all");
}

QString graphPairKey(const QString& keyA, const QString& keyB) {
    // "task:7" and "note:3" give "note:3|task:7" whichever comes first.
    return keyA < keyB ? keyA + QLatin1Char('|') + keyB : keyB + QLatin1Char('|') + keyA;
}

QString graphPairKey(const GraphEdge& edge) {
    return graphPairKey(edge.sourceKey(), edge.targetKey());
}

namespace {

EdgeSourceKind parseEdgeSourceKind(const QString& text) {
    if (text == QLatin1String("structural"))
        return EdgeSourceKind::structural;
    if (text == QLatin1String("manual"))
        return EdgeSourceKind::manual;
    if (text == QLatin1String("system"))
        return EdgeSourceKind::system;
    throw FormatError("Unknown edge source kind: " + text.toStdString(), text.toStdString());
}

EdgeTier parseEdgeTier(const QString& text) {
    if (text == QLatin1String("primary"))
        return EdgeTier::primary;
    if (text == QLatin1String("secondary"))
        return EdgeTier::secondary;
    // Unlike the other parsers this one does not throw, so an unfamiliar or empty tier still
    // yields an edge.
    return EdgeTier::weak;
}

EdgeRelationshipState parseEdgeRelationshipState(const QString& text) {
    if (text == QLatin1String("established"))
        return EdgeRelationshipState::established;
    if (text == QLatin1String("inferred"))
        return EdgeRelationshipState::inferred;
    throw FormatError("Unknown relationship state: " + text.toStdString(), text.toStdString());
}

// The graph takes no "neutral": it is only ever sent, never stored.
std::optional<RelationshipVerdict> parseEdgeVerdict(const std::optional<QString>& text) {
    // Only an absent verdict means none; a present but empty string goes on to the throw.
    if (!text)
        return std::nullopt;
    if (*text == QLatin1String("confirmed"))
        return RelationshipVerdict::confirmed;
    if (*text == QLatin1String("rejected"))
        return RelationshipVerdict::rejected;
    throw FormatError("Unknown feedback verdict: " + text->toStdString(), text->toStdString());
}

} // namespace

GraphEdge toGraphEdge(const RankedEdge& edge) {
    GraphEdge out;
    out.linkId = edge.linkId();
    out.sourceId = edge.sourceId();
    out.sourceType = edge.sourceType();
    out.targetId = edge.targetId();
    out.targetType = edge.targetType();
    out.receivedSourceId = edge.sourceId();
    out.receivedTargetId = edge.targetId();
    out.linkType = edge.linkType();
    out.relationType = edge.relationType();
    out.explanation = edge.explanation();
    out.sourceKind = parseEdgeSourceKind(edge.sourceKindRaw());
    out.relevance = edge.relevance();
    out.tier = parseEdgeTier(edge.tierRaw());
    out.relationshipState = parseEdgeRelationshipState(edge.relationshipStateRaw());
    out.feedbackVerdict = parseEdgeVerdict(edge.feedbackVerdictRaw());
    return out;
}

std::optional<QString> resolveGraphNodeKey(const GraphData& graph, const QString& key) {
    // Empty parts are kept, so "task:" passes with an empty id, while "task" and "task:a:b" are
    // refused. An id containing ":" therefore cannot be resolved.
    const QStringList parts = key.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    const QString& type = parts[0];
    const QString& id = parts[1];
    for (const GraphNode& node : graph.nodes) {
        // A node "task:7" with "9" among its stacked ids answers "task:9" with "task:7".
        if (node.type == type && (node.id == id || node.stackedIds.contains(id)))
            return node.key();
    }
    return std::nullopt;
}

std::optional<GraphNode> findGraphNode(const GraphData& graph, const QString& key) {
    const std::optional<QString> resolved = resolveGraphNodeKey(graph, key);
    if (!resolved)
        return std::nullopt;
    for (const GraphNode& node : graph.nodes) {
        // The resolved key came from this same graph, so a match exists; the caller gets a copy of
        // the node.
        if (node.key() == *resolved)
            return node;
    }
    return std::nullopt;
}

} // namespace korvella
