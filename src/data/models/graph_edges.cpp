/*
 * Defines the graph records and reads a graph answer more strictly than the record reader alone.
 * readGraphEdgesResponse first checks that the keys are there, then parses, then runs
 * checkScopedGraphNode on each node. The first failure throws, so a caller gets a fully checked
 * response or none.
 */
#include "data/models/graph_edges.h"

#include "core/json/json.h"
#include "core/json/read_error.h"
#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(ScopedGraphNode, KORVELLA_SCOPED_GRAPH_NODE_FIELDS);
KORVELLA_RECORD_DEFINE(GraphEdgesResponse, KORVELLA_GRAPH_EDGES_RESPONSE_FIELDS);

const QStringList& graphNodeKinds() {
    static const QStringList kinds{QStringLiteral("task"),         QStringLiteral("note"),    QStringLiteral("person"),
                                   QStringLiteral("organization"), QStringLiteral("project"), QStringLiteral("area"),
                                   QStringLiteral("goal"),         QStringLiteral("habit")};
    return kinds;
}

bool isGraphNodeKind(const QString& kind) {
    return graphNodeKinds().contains(kind);
}

namespace {

void checkScopedGraphNode(const ScopedGraphNode& node) {
    if (!isGraphNodeKind(node.type()))
        throw FormatError("Unknown graph node type: " + node.type().toStdString(), node.type().toStdString());
    const QList<QString>& stacked = node.stackedIds();
    // With id "a" and canonical id "b", a stack of "a" alone fails; it must hold both.
    if (stacked.isEmpty() || !stacked.contains(node.id()) || !stacked.contains(node.canonicalId()))
        throw FormatError("Scoped graph node must include its representative and canonical ID",
                          node.id().toStdString());
    if (node.stackCount() < 1)
        throw FormatError("Scoped graph node stack_count must be >= 1", std::to_string(node.stackCount()));
}

} // namespace

GraphEdgesResponse readGraphEdgesResponse(const Json& json) {
    if (!json.is_object())
        throw TypeError("expected object");
    // Missing keys are gathered so that one error names them all: an object with only "edges" and
    // "total" gives "missing keys: nodes, truncated, scope_limited".
    std::string missing;
    for (const char* key : {"edges", "nodes", "total", "truncated", "scope_limited"}) {
        if (!json.contains(key))
            missing += (missing.empty() ? "" : ", ") + std::string(key);
    }
    if (!missing.empty())
        throw TypeError("missing keys: " + missing);
    GraphEdgesResponse response = GraphEdgesResponse::fromJson(json);
    std::size_t index = 0;
    for (const ScopedGraphNode& node : response.nodes()) {
        try {
            checkScopedGraphNode(node);
        } catch (ReadError& error) {
            // The index goes on before the key because each call prepends, which leaves "nodes"
            // outermost in the path. The bare throw then passes on this same changed error.
            error.prependIndex(index);
            error.prependKey("nodes");
            throw;
        }
        ++index;
    }
    return response;
}

} // namespace korvella
