/*
 * Turns a graph snapshot into the values the item panel, the finder and the toolbar show:
 * neighbour lists, suggestion records, an ordering, match tests and texts. These are free
 * functions that keep no state between calls, so a caller calls again when the graph, the node or
 * the hidden ids change. graphItemConnections makes the main pass, and the nodesByKey it fills is
 * what graphPossibleMatchEntity needs to resolve an inferred edge. The row texts share the kind
 * label and graphConnectionsText, so the drawn and the spoken wording agree.
 */
#include "features/graph/panel/graph_item_connections.h"

#include "data/models/graph_edges.h"
#include "features/connections/link_presentation.h"

#include <algorithm>

namespace korvella {

namespace {

QString sourceKindWord(EdgeSourceKind kind) {
    switch (kind) {
    case EdgeSourceKind::structural:
        return QStringLiteral("structural");
    case EdgeSourceKind::manual:
        return QStringLiteral("manual");
    // The system case leaves the switch for the last return, which also answers for a value
    // outside the enumerators.
    case EdgeSourceKind::system:
        break;
    }
    return QStringLiteral("system");
}

bool holdsIgnoringCase(const QString& text, const QString& query) {
    return text.contains(query, Qt::CaseInsensitive);
}

} // namespace

// Scans the list and returns a pointer into neighbourEdges, so the result holds only while that
// list is unchanged and this object lives. Null means the key is no established neighbour.
const GraphEdge* GraphItemConnections::edgeTo(const QString& neighbourKey) const {
    for (const auto& [key, edge] : neighbourEdges)
        if (key == neighbourKey)
            return &edge;
    return nullptr;
}

GraphItemConnections graphItemConnections(const GraphData& graph, const QString& nodeKey,
                                          const QSet<QString>& hiddenLinkIds) {
    GraphItemConnections result;
    for (const GraphNode& node : graph.nodes)
        result.nodesByKey.insert(node.key(), node);

    QSet<QString> seen;
    // The first edge met for a neighbour wins, so "most relevant" depends on graph.edges arriving
    // in that order. For item A, the established edges A-B, C-A, B-A give the neighbours B, C, and
    // B keeps A-B.
    for (const GraphEdge& edge : graph.edges) {
        const QString source = edge.sourceKey();
        const QString target = edge.targetKey();
        if (source != nodeKey && target != nodeKey)
            continue;
        // Inferred edges leave before the duplicate check, so one neighbour can be both
        // established and possible. Without a link id they are dropped, since nothing could
        // identify them for feedback or hiding.
        if (edge.isInferred()) {
            if (edge.linkId && !hiddenLinkIds.contains(*edge.linkId))
                result.possible.append(edge);
            continue;
        }
        const QString other = source == nodeKey ? target : source;
        if (seen.contains(other))
            continue;
        seen.insert(other);
        result.neighbourEdges.append({other, edge});
    }

    // A neighbour whose node is not in the graph keeps its edge in neighbourEdges but joins no
    // group and is not counted, so count can be below neighbourEdges.size().
    for (const auto& entry : std::as_const(result.neighbourEdges)) {
        const auto found = result.nodesByKey.constFind(entry.first);
        if (found == result.nodesByKey.constEnd())
            continue;
        // A linear search over a list keeps the kinds in first-met order, which a hash by kind
        // would lose.
        auto group = std::find_if(result.groups.begin(), result.groups.end(),
                                  [&](const auto& g) { return g.first == found->type; });
        if (group == result.groups.end()) {
            result.groups.append({found->type, {}});
            // The append may move the list's storage, so the iterator is taken afresh.
            group = result.groups.end() - 1;
        }
        group->second.append(*found);
        ++result.count;
    }
    return result;
}

std::optional<LinkedEntity> graphPossibleMatchEntity(const GraphEdge& edge, const QString& nodeKey,
                                                     const QHash<QString, GraphNode>& nodesByKey) {
    if (!edge.linkId)
        return std::nullopt;
    // Any edge not starting at nodeKey is read as ending there, so callers pass only edges that
    // touch the node.
    const bool farIsTarget = edge.sourceKey() == nodeKey;
    const QString farKey = farIsTarget ? edge.targetKey() : edge.sourceKey();
    const auto found = nodesByKey.constFind(farKey);
    if (found == nodesByKey.constEnd())
        return std::nullopt;
    const QString received = farIsTarget ? edge.receivedTargetId : edge.receivedSourceId;
    // The id as received wins over the node's own. With node id "a" and received id "a-3",
    // entityId is "a-3" and canonicalId "a"; when both are equal or none was received, canonicalId
    // stays empty.
    const QString entityId = received.isEmpty() ? found->id : received;
    return LinkedEntity(
        {.id = *edge.linkId,
         .entityType = found->type,
         .entityId = entityId,
         .canonicalId = found->id != entityId ? std::optional<QString>(found->id) : std::nullopt,
         .stackCount = found->stackCount,
         .title = found->title,
         .linkType = edge.linkType,
         .contextSnippet = std::nullopt,
         .isCompleted = false,
         .sourceKind = sourceKindWord(edge.sourceKind),
         .relationType = edge.relationType.isEmpty() ? std::nullopt : std::optional<QString>(edge.relationType),
         .weight = edge.relevance,
         .relationshipState = QStringLiteral("inferred"),
         .feedbackVerdict = std::nullopt,
         .explanation = edge.explanation.isEmpty() ? std::nullopt : std::optional<QString>(edge.explanation)});
}

QString graphItemPanelSubtitle(const GraphNode& node) {
    const QString label = entityKindLabel(node.type);
    if (node.stackCount <= 1)
        return label;
    return label + QStringLiteral(" · Recurring series · ") + QString::number(node.stackCount) +
           QStringLiteral(" occurrences");
}

QString graphDensityDescription(GraphDensity density) {
    switch (density) {
    case GraphDensity::direct:
        return QStringLiteral("Established links directly connected to this item.");
    case GraphDensity::nearby:
        return QStringLiteral("Adds one step beyond direct links and possible matches.");
    case GraphDensity::all:
        break;
    }
    return QStringLiteral("Your entire workspace.");
}

QString graphRelationshipSummary(const GraphData& graph) {
    qsizetype possible = 0;
    for (const GraphEdge& edge : graph.edges)
        possible += edge.isInferred() ? 1 : 0;
    // With five edges, two of them inferred, the text is "3 relationships · 2 possible". Zero
    // established edges also take the plural.
    const qsizetype established = graph.edges.size() - possible;
    QString text = QString::number(established) + QStringLiteral(" relationship");
    if (established != 1)
        text += QLatin1Char('s');
    if (possible > 0)
        text += QStringLiteral(" · ") + QString::number(possible) + QStringLiteral(" possible");
    return text;
}

QString graphToolbarSubtitle(const GraphData& graph) {
    return QString::number(graph.nodes.size()) + QStringLiteral(" items • ") + graphRelationshipSummary(graph);
}

bool graphFiltersActive(const QSet<QString>& kinds, bool onlyConnected, bool showWeak) {
    if (onlyConnected || showWeak)
        return true;
    const QStringList& all = graphNodeKinds();
    // Equal sizes plus every kind contained means the sets are equal; the size test alone would
    // miss a swapped kind, and the containment test alone an extra one.
    if (kinds.size() != all.size())
        return true;
    return !std::all_of(all.begin(), all.end(), [&](const QString& kind) { return kinds.contains(kind); });
}

// Sorts its own copy, so the caller's list is untouched. Titles "Apple" and "apple" tie once
// lower-cased and fall to the key, which makes the order independent of the input order when keys
// differ.
QList<GraphNode> graphFinderOrder(QList<GraphNode> nodes, const std::optional<QString>& selectedKey) {
    std::stable_sort(nodes.begin(), nodes.end(), [&](const GraphNode& a, const GraphNode& b) {
        const bool aSelected = selectedKey && a.key() == *selectedKey;
        const bool bSelected = selectedKey && b.key() == *selectedKey;
        if (aSelected != bSelected)
            return aSelected;
        const int byTitle = a.title.toLower().compare(b.title.toLower());
        if (byTitle != 0)
            return byTitle < 0;
        return a.key() < b.key();
    });
    return nodes;
}

bool graphFinderMatches(const GraphNode& node, const QString& query) {
    if (query.isEmpty())
        return true;
    return holdsIgnoringCase(node.title, query) || (node.subtitle && holdsIgnoringCase(*node.subtitle, query)) ||
           holdsIgnoringCase(entityKindLabel(node.type), query);
}

QString graphConnectionsText(qint64 count) {
    return count == 1 ? QStringLiteral("1 connection") : QString::number(count) + QStringLiteral(" connections");
}

QString graphFinderRowDetail(const GraphNode& node) {
    QString text = entityKindLabel(node.type) + QStringLiteral(" · ") + graphConnectionsText(node.connectionCount);
    if (node.stackCount > 1)
        text += QStringLiteral(" · ") + QString::number(node.stackCount) + QStringLiteral(" occurrences");
    return text;
}

QString graphFinderRowAccessibleText(const GraphNode& node) {
    QString text = node.title + QStringLiteral(", ") + entityKindLabel(node.type) + QStringLiteral(", ") +
                   graphConnectionsText(node.connectionCount);
    // The same threshold as "> 1" in the drawn row: a stack of one is an ordinary item.
    if (node.stackCount >= 2)
        text += QStringLiteral(", ") + QString::number(node.stackCount) + QStringLiteral(" recurring occurrences");
    if (node.isCompleted)
        text += QStringLiteral(", completed");
    return text;
}

} // namespace korvella
