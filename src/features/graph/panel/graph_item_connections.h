#pragma once

#include "data/models/link.h"
#include "features/graph/graph_records.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <optional>

namespace korvella {

// The item panel's lists for one node of the graph shown, derived on every build.
struct GraphItemConnections {
    // Established neighbours listed, the sum of the group sizes.
    qsizetype count = 0;
    // Per established neighbour key, in first-met order, the first (most relevant) edge joining it to the item.
    QList<QPair<QString, GraphEdge>> neighbourEdges;
    // Neighbour nodes by kind, kinds in the order of each kind's most relevant connection.
    QList<QPair<QString, QList<GraphNode>>> groups;
    // Every node of the graph by key; the later of two equal keys wins.
    QHash<QString, GraphNode> nodesByKey;
    // The item's inferred edges with a link id not among the hidden ones, in edge order.
    QList<GraphEdge> possible;

    const GraphEdge* edgeTo(const QString& neighbourKey) const;
};

GraphItemConnections graphItemConnections(const GraphData& graph, const QString& nodeKey,
                                          const QSet<QString>& hiddenLinkIds);

// A possible match as a suggestion: the far end's node (the end that is not `nodeKey`), the id as received;
// none when the edge has no link id or its far end is not among the nodes.
std::optional<LinkedEntity> graphPossibleMatchEntity(const GraphEdge& edge, const QString& nodeKey,
                                                     const QHash<QString, GraphNode>& nodesByKey);

// The header's line under the title: the kind label, with " · Recurring series · <n> occurrences" for a stack.
QString graphItemPanelSubtitle(const GraphNode& node);

// What the "View" control says of a density.
QString graphDensityDescription(GraphDensity density);

// "<m> relationship(s)" and " · <k> possible" when k > 0; m counts the edges not inferred, k the inferred.
QString graphRelationshipSummary(const GraphData& graph);
// "<n> items • " and the relationship summary.
QString graphToolbarSubtitle(const GraphData& graph);
// Not exactly the eight kinds, or either switch on.
bool graphFiltersActive(const QSet<QString>& kinds, bool onlyConnected, bool showWeak);

// The finder's order: the selected node first, then by lower-cased title, then by key.
QList<GraphNode> graphFinderOrder(QList<GraphNode> nodes, const std::optional<QString>& selectedKey);
// An empty query, or the title, subtitle or kind label holding it, ignoring case.
bool graphFinderMatches(const GraphNode& node, const QString& query);
// "1 connection" or "<n> connections".
QString graphConnectionsText(qint64 count);
// Kind label · connections, and " · <d> occurrences" for a stack.
QString graphFinderRowDetail(const GraphNode& node);
// Title, kind label, connections; ", <d> recurring occurrences" from 2, ", completed" when done.
QString graphFinderRowAccessibleText(const GraphNode& node);

} // namespace korvella
