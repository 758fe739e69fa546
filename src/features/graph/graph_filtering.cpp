/*
 * Narrows an assembled graph to the part that is drawn, and answers questions about it by key,
 * such as an item's neighbours or the titles matching a search. The main filter works in a fixed
 * order: it resolves the anchor, picks nodes by kind, picks edges between them, can drop
 * unconnected nodes, cuts to the anchor's neighbourhood and recounts connections. Later steps see
 * only what earlier ones kept, so changing the order changes the result. The functions keep no
 * state and leave the graph they are given unchanged.
 */
#include "features/graph/graph_filtering.h"

#include "shared/utils/text_utils.h"

namespace korvella {

namespace {

bool touches(const GraphEdge& edge, const QString& key) {
    return edge.sourceKey() == key || edge.targetKey() == key;
}

bool carriesSecondStep(const GraphEdge& edge) {
    return !edge.isInferred() && edge.sourceKind != EdgeSourceKind::structural;
}

QSet<QString> keysOfNodes(const QList<GraphNode>& nodes) {
    QSet<QString> keys;
    keys.reserve(nodes.size());
    for (const GraphNode& node : nodes)
        keys.insert(node.key());
    return keys;
}

} // namespace

GraphData filterGraphData(const GraphData& graph, GraphDensity density, const QSet<QString>& kinds,
                          const std::optional<QString>& anchor, bool onlyConnected, bool showWeak) {
    std::optional<QString> anchorKey;
    std::optional<GraphNode> anchorNode;
    if (anchor) {
        // Everything below compares with the key resolved in this graph, not with the one passed
        // in.
        anchorKey = resolveGraphNodeKey(graph, *anchor);
        if (anchorKey)
            anchorNode = findGraphNode(graph, *anchorKey);
    }
    GraphData out;
    // Copied before the early return, so a result without nodes still carries the totals.
    out.total = graph.total;
    out.truncated = graph.truncated;
    out.scopeLimited = graph.scopeLimited;
    const bool anchored = density != GraphDensity::all && anchorKey.has_value();
    if (density != GraphDensity::all && !anchorKey)
        return out;

    QList<GraphNode> nodes;
    QSet<QString> visible;
    for (const GraphNode& node : graph.nodes) {
        QString key = node.key();
        // An empty optional equals no string, so without an anchor the kinds alone decide.
        if (key == anchorKey || kinds.contains(node.type)) {
            nodes.append(node);
            visible.insert(std::move(key));
        }
    }

    QList<GraphEdge> edges;
    for (const GraphEdge& edge : graph.edges) {
        const bool inferred = edge.isInferred();
        if (inferred && density != GraphDensity::nearby)
            continue;
        const QString source = edge.sourceKey();
        const QString target = edge.targetKey();
        // An inferred edge has passed the density test above, so its tier is not asked. The anchor
        // key is read only behind `anchored`, which guarantees that it is set.
        const bool weakAllowed = inferred || showWeak || edge.tier != EdgeTier::weak ||
                                 (anchored && (source == *anchorKey || target == *anchorKey));
        // An edge with a hidden end goes too, so the neighbourhood and the counts rest on shown
        // nodes alone.
        if (weakAllowed && visible.contains(source) && visible.contains(target))
            edges.append(edge);
    }

    if (onlyConnected) {
        QSet<QString> connected;
        for (const GraphEdge& edge : edges) {
            connected.insert(edge.sourceKey());
            connected.insert(edge.targetKey());
        }
        QList<GraphNode> kept;
        bool anchorKept = false;
        for (const GraphNode& node : nodes) {
            const QString key = node.key();
            if (connected.contains(key)) {
                anchorKept = anchorKept || key == anchorKey;
                kept.append(node);
            }
        }
        // With B and C linked and the anchor A unlinked, the list becomes B, C, A.
        if (anchorNode && !anchorKept)
            kept.append(*anchorNode);
        nodes = std::move(kept);
        visible = keysOfNodes(nodes);
    }

    if (anchored) {
        GraphData sofar;
        sofar.nodes = nodes;
        sofar.edges = edges;
        // Measured over the edges kept so far, so a hidden node or a hidden weak edge cannot be
        // the bridge to a second step.
        const QSet<QString> hood = graphNeighbourhoodKeys(sofar, *anchorKey, density);
        QList<GraphNode> near;
        for (const GraphNode& node : nodes)
            if (hood.contains(node.key()))
                near.append(node);
        nodes = std::move(near);
        visible = keysOfNodes(nodes);
        QList<GraphEdge> within;
        // Edges between two neighbours of the anchor stay, although they do not touch it.
        for (const GraphEdge& edge : edges)
            if (visible.contains(edge.sourceKey()) && visible.contains(edge.targetKey()))
                within.append(edge);
        edges = std::move(within);
    }

    // Counts describe what is drawn, so a node whose edges were filtered away shows zero. An edge
    // from a node to itself would add two.
    QHash<QString, qint64> counts;
    for (const GraphEdge& edge : edges) {
        if (edge.isInferred())
            continue;
        ++counts[edge.sourceKey()];
        ++counts[edge.targetKey()];
    }
    for (GraphNode& node : nodes) {
        const qint64 count = counts.value(node.key(), 0);
        if (node.connectionCount != count)
            node.connectionCount = count;
    }
    out.nodes = std::move(nodes);
    out.edges = std::move(edges);
    return out;
}

QSet<QString> graphNeighbourhoodKeys(const GraphData& graph, const QString& anchorKey, GraphDensity density) {
    if (density == GraphDensity::all)
        return keysOfNodes(graph.nodes);
    QSet<QString> hood{anchorKey};
    QSet<QString> firstHop;
    for (const GraphEdge& edge : graph.edges) {
        if (!touches(edge, anchorKey))
            continue;
        if (edge.isInferred() && density == GraphDensity::direct)
            continue;
        const QString other = edge.sourceKey() == anchorKey ? edge.targetKey() : edge.sourceKey();
        hood.insert(other);
        // Given established, non-structural edges A-B and B-C with anchor A, B enters firstHop and
        // C follows at nearby. If A-B were structural, B would be shown but C not reached through
        // it.
        if (carriesSecondStep(edge))
            firstHop.insert(other);
    }
    if (density == GraphDensity::direct)
        return hood;
    // Only hood grows in this pass while firstHop stays fixed, so the order of the edges cannot
    // carry the walk to a third step.
    for (const GraphEdge& edge : graph.edges) {
        if (!carriesSecondStep(edge))
            continue;
        if (firstHop.contains(edge.sourceKey()))
            hood.insert(edge.targetKey());
        else if (firstHop.contains(edge.targetKey()))
            hood.insert(edge.sourceKey());
    }
    return hood;
}

QStringList graphSearchKeys(const GraphData& graph, const QString& query) {
    const QString trimmed = query.trimmed();
    QStringList keys;
    // A query of spaces alone trims to nothing and returns no keys, rather than matching every
    // title.
    if (trimmed.isEmpty())
        return keys;
    for (const GraphNode& node : graph.nodes)
        if (!node.title.isEmpty() && matchesQuery(node.title, trimmed))
            keys.append(node.key());
    return keys;
}

QSet<QString> graphConnectedKeys(const GraphData& graph, const QString& key) {
    QSet<QString> keys{key};
    for (const GraphEdge& edge : graph.edges) {
        if (edge.sourceKey() == key)
            keys.insert(edge.targetKey());
        else if (edge.targetKey() == key)
            keys.insert(edge.sourceKey());
    }
    return keys;
}

QSet<QString> toggledGraphKinds(const QSet<QString>& kinds, const QString& kind) {
    QSet<QString> next = kinds;
    if (!next.remove(kind))
        next.insert(kind);
    return next;
}

} // namespace korvella
