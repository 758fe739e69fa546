#pragma once

#include "features/graph/graph_records.h"

#include <QSet>
#include <QString>

#include <optional>

namespace korvella {

// The graph that is laid out and drawn: the kinds shown (an anchor survives every kind filter), inferred edges
// only at nearby, weak edges only with `showWeak` unless they touch the anchor in direct or nearby, with
// `onlyConnected` no node without a kept edge (the anchor kept, last), and outside `all` only the anchor's
// neighbourhood. Outside `all` without an anchor found in the graph: no nodes and no edges. Connection counts are
// counted again over the kept established edges; total, truncated and scopeLimited pass through.
GraphData filterGraphData(const GraphData& graph, GraphDensity density, const QSet<QString>& kinds,
                          const std::optional<QString>& anchorKey, bool onlyConnected, bool showWeak);

// The anchor and every node one edge away (inferred ones only at nearby); at nearby also the neighbours of its
// established manual or system neighbours over established manual or system edges. Structural edges never
// carry the second step. At all: every node.
QSet<QString> graphNeighbourhoodKeys(const GraphData& graph, const QString& anchorKey, GraphDensity density);

// The keys of the nodes whose title holds the trimmed query, any case, in graph order; none for an empty query.
QStringList graphSearchKeys(const GraphData& graph, const QString& query);

// The key and the keys of its direct neighbours over every edge of the graph.
QSet<QString> graphConnectedKeys(const GraphData& graph, const QString& key);

// The kinds with `kind` added when absent, else taken out.
QSet<QString> toggledGraphKinds(const QSet<QString>& kinds, const QString& kind);

} // namespace korvella
