#pragma once

#include "core/json/json_fwd.h"
#include "data/models/link.h"
#include "data/models/record.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvella {

// The eight kinds a graph node can be, in the order every list of them is shown.
const QStringList& graphNodeKinds();
bool isGraphNodeKind(const QString& kind);

// Read only through readGraphEdgesResponse, which checks the kind, the stacked ids and the count.
#define KORVELLA_SCOPED_GRAPH_NODE_FIELDS(F)                                                                           \
    F(QString, type, "type", Required, )                                                                               \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, canonicalId, "canonical_id", Required, )                                                                \
    F(QList<QString>, stackedIds, "stacked_ids", Required, )                                                           \
    F(qint64, stackCount, "stack_count", Required, = 1)                                                                \
    F(QString, title, "title", Required, )                                                                             \
    F(std::optional<QString>, subtitle, "subtitle", Nullable, )                                                        \
    F(bool, isCompleted, "is_completed", Required, = false)

// One node of a neighbourhood answer: the representative item and every item folded into it.
KORVELLA_RECORD(ScopedGraphNode, KORVELLA_SCOPED_GRAPH_NODE_FIELDS);

#define KORVELLA_GRAPH_EDGES_RESPONSE_FIELDS(F)                                                                        \
    F(QList<RankedEdge>, edges, "edges", Required, )                                                                   \
    F(QList<ScopedGraphNode>, nodes, "nodes", Required, )                                                              \
    F(qint64, total, "total", Required, = 0)                                                                           \
    F(bool, truncated, "truncated", Required, = false)                                                                 \
    F(bool, scopeLimited, "scope_limited", Required, = false)

// The answer of GET /graph/edges, for the workspace or for one item's neighbourhood.
KORVELLA_RECORD(GraphEdgesResponse, KORVELLA_GRAPH_EDGES_RESPONSE_FIELDS);

// The strict reader: every key must be there with its type (a TypeError otherwise), and every node must pass
// its checks, in this order: "Unknown graph node type: <type>", "Scoped graph node must include its
// representative and canonical ID", "Scoped graph node stack_count must be >= 1" (FormatErrors). One bad node
// fails the whole answer, also for the workspace graph, which does not use the nodes.
GraphEdgesResponse readGraphEdgesResponse(const Json& json);

} // namespace korvella
