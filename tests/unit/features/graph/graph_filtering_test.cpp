// Graph filtering: density × weak links × inferred edges × anchor, the two-hop neighbourhood that never crosses
// a structural edge, only-connected with an isolated anchor, and the search and neighbour sets.
#include "features/graph/graph_filtering.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace korvella {
namespace {

GraphNode filterNode(const char* key, QStringList stacked = {}) {
    const QStringList parts = QString::fromLatin1(key).split(QLatin1Char(':'));
    GraphNode node;
    node.type = parts[0];
    node.id = parts[1];
    node.title = QStringLiteral("Title of ") + parts[1];
    node.stackedIds = std::move(stacked);
    node.connectionCount = 99; // always counted again
    return node;
}

GraphEdge filterEdge(const char* source, const char* target, EdgeTier tier = EdgeTier::primary,
                     EdgeRelationshipState state = EdgeRelationshipState::established,
                     EdgeSourceKind kind = EdgeSourceKind::manual) {
    const QStringList s = QString::fromLatin1(source).split(QLatin1Char(':'));
    const QStringList t = QString::fromLatin1(target).split(QLatin1Char(':'));
    GraphEdge edge;
    edge.sourceType = s[0];
    edge.sourceId = s[1];
    edge.targetType = t[0];
    edge.targetId = t[1];
    edge.tier = tier;
    edge.relationshipState = state;
    edge.sourceKind = kind;
    return edge;
}

constexpr auto kInferred = EdgeRelationshipState::inferred;
constexpr auto kEstablished = EdgeRelationshipState::established;

// a is the anchor: b and w (weak) are manual neighbours, c an inferred one, s a structural one; d hangs off b over a
// weak edge, e off b and off c, t off s.
GraphData filterFixture() {
    GraphData graph;
    for (const char* key :
         {"task:a", "note:b", "person:c", "project:d", "goal:e", "note:w", "project:s", "habit:t", "habit:x"})
        graph.nodes.append(filterNode(key));
    graph.edges = {
        filterEdge("task:a", "note:b"),
        filterEdge("task:a", "person:c", EdgeTier::secondary, kInferred, EdgeSourceKind::system),
        filterEdge("note:b", "project:d", EdgeTier::weak),
        filterEdge("task:a", "note:w", EdgeTier::weak),
        filterEdge("person:c", "goal:e"),
        filterEdge("task:a", "project:s", EdgeTier::primary, kEstablished, EdgeSourceKind::structural),
        filterEdge("project:s", "habit:t"),
        filterEdge("note:b", "goal:e", EdgeTier::secondary),
    };
    graph.total = 40;
    graph.truncated = true;
    return graph;
}

QSet<QString> allKinds() {
    const QStringList& kinds = graphNodeKinds();
    return QSet<QString>(kinds.begin(), kinds.end());
}

QString nodesText(const GraphData& graph) {
    QStringList out;
    for (const GraphNode& node : graph.nodes)
        out << node.id + QLatin1Char('=') + QString::number(node.connectionCount);
    return out.join(QLatin1Char(' '));
}

QString edgesText(const GraphData& graph) {
    QStringList out;
    for (const GraphEdge& edge : graph.edges)
        out << edge.sourceId + edge.targetId;
    return out.join(QLatin1Char(' '));
}

struct GraphFilterCase {
    GraphDensity density;
    bool showWeak;
    const char* anchor; // none: no anchor
    const char* nodes;  // id=connectionCount in graph order
    const char* edges;  // source id + target id in graph order
};

TEST(FilterGraphData, FollowsDensityWeakLinksInferredEdgesAndTheAnchor) {
    using D = GraphDensity;
    const GraphFilterCase cases[] = {
        // The whole workspace: never an inferred edge; weak ones only with the switch, anchor or not.
        {D::all, false, nullptr, "a=2 b=2 c=1 d=0 e=2 w=0 s=2 t=1 x=0", "ab ce as st be"},
        {D::all, true, nullptr, "a=3 b=3 c=1 d=1 e=2 w=1 s=2 t=1 x=0", "ab bd aw ce as st be"},
        {D::all, false, "task:a", "a=2 b=2 c=1 d=0 e=2 w=0 s=2 t=1 x=0", "ab ce as st be"},
        // Around nothing there is nothing.
        {D::direct, false, nullptr, "", ""},
        {D::nearby, true, nullptr, "", ""},
        {D::direct, false, "task:gone", "", ""},
        // Direct: the anchor's established neighbours; a weak edge touching it stays.
        {D::direct, false, "task:a", "a=3 b=1 w=1 s=1", "ab aw as"},
        {D::direct, true, "task:a", "a=3 b=1 w=1 s=1", "ab aw as"},
        // Nearby: inferred neighbours too (uncounted), and a second hop over manual or system edges only.
        {D::nearby, false, "task:a", "a=3 b=2 c=1 e=2 w=1 s=1", "ab ac aw ce as be"},
        {D::nearby, true, "task:a", "a=3 b=3 c=1 d=1 e=2 w=1 s=1", "ab ac bd aw ce as be"},
        // Anchored elsewhere, the weak edge touching the new anchor stays and the one touching a goes.
        {D::nearby, false, "note:b", "a=1 b=3 c=1 d=1 e=2", "ab ac bd ce be"},
    };
    const GraphData graph = filterFixture();
    for (const GraphFilterCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 weak=%2 anchor=%3")
                         .arg(graphDensityName(c.density))
                         .arg(c.showWeak)
                         .arg(c.anchor ? c.anchor : "none")
                         .toStdString());
        const std::optional<QString> anchor =
            c.anchor ? std::optional<QString>(QString::fromLatin1(c.anchor)) : std::nullopt;
        const GraphData filtered = filterGraphData(graph, c.density, allKinds(), anchor, false, c.showWeak);
        EXPECT_EQ(nodesText(filtered), QString::fromLatin1(c.nodes));
        EXPECT_EQ(edgesText(filtered), QString::fromLatin1(c.edges));
        EXPECT_EQ(filtered.total, 40);
        EXPECT_TRUE(filtered.truncated);
    }
}

TEST(FilterGraphData, KeepsTheAnchorThroughEveryKindFilterAndAtTheEndWhenOnlyConnected) {
    const GraphData graph = filterFixture();
    const GraphData hidden = filterGraphData(graph, GraphDensity::direct, {}, QStringLiteral("task:a"), false, false);
    EXPECT_EQ(nodesText(hidden), QStringLiteral("a=0"));
    EXPECT_EQ(edgesText(hidden), QString());

    const GraphData tasksAndNotes = filterGraphData(
        graph, GraphDensity::all, {QStringLiteral("task"), QStringLiteral("note")}, std::nullopt, false, false);
    EXPECT_EQ(nodesText(tasksAndNotes), QStringLiteral("a=1 b=1 w=0"));

    // The isolated anchor survives the habits being hidden and moves behind the connected nodes.
    QSet<QString> noHabits = allKinds();
    noHabits.remove(QStringLiteral("habit"));
    const GraphData connected =
        filterGraphData(graph, GraphDensity::all, noHabits, QStringLiteral("habit:x"), true, false);
    EXPECT_EQ(nodesText(connected), QStringLiteral("a=2 b=2 c=1 e=2 s=1 x=0"));
    const GraphData plain = filterGraphData(graph, GraphDensity::all, allKinds(), std::nullopt, true, false);
    EXPECT_EQ(nodesText(plain), QStringLiteral("a=2 b=2 c=1 e=2 s=2 t=1"));
}

TEST(FilterGraphData, AnchorsAnOccurrenceOnItsSeriesNode) {
    GraphData graph;
    graph.nodes = {filterNode("task:series", {QStringLiteral("series"), QStringLiteral("occ")}), filterNode("note:n"),
                   filterNode("note:far")};
    graph.edges = {filterEdge("note:n", "task:series"), filterEdge("note:far", "note:n")};
    const GraphData filtered =
        filterGraphData(graph, GraphDensity::direct, allKinds(), QStringLiteral("task:occ"), false, false);
    EXPECT_EQ(nodesText(filtered), QStringLiteral("series=1 n=1"));
}

TEST(GraphNeighbourhood, NeverTakesTheSecondStepOverAStructuralEdge) {
    const GraphData graph = filterFixture();
    const auto keys = [&](const char* anchor, GraphDensity density) {
        QStringList out = graphNeighbourhoodKeys(graph, QString::fromLatin1(anchor), density).values();
        out.sort();
        return out.join(QLatin1Char(' '));
    };
    EXPECT_EQ(keys("task:a", GraphDensity::direct), QStringLiteral("note:b note:w project:s task:a"));
    EXPECT_EQ(keys("task:a", GraphDensity::nearby),
              QStringLiteral("goal:e note:b note:w person:c project:d project:s task:a"));
    // From t the structural edge s–a is no second step, and at all every node counts.
    EXPECT_EQ(keys("habit:t", GraphDensity::nearby), QStringLiteral("habit:t project:s"));
    EXPECT_EQ(graphNeighbourhoodKeys(graph, QStringLiteral("habit:t"), GraphDensity::all).size(), 9);
}

TEST(GraphSearchAndNeighbours, MatchTrimmedTextInAnyCaseAndEveryEdgeKind) {
    GraphData graph = filterFixture();
    graph.nodes[1].title = QStringLiteral("Quarterly REVIEW");
    graph.nodes[2].title = QString();
    EXPECT_EQ(graphSearchKeys(graph, QStringLiteral("  review ")), QStringList{"note:b"});
    EXPECT_EQ(graphSearchKeys(graph, QStringLiteral("   ")), QStringList());
    EXPECT_EQ(graphSearchKeys(graph, QStringLiteral("title of")).size(), 7) << "an empty title matches nothing";

    QStringList near = graphConnectedKeys(graph, QStringLiteral("task:a")).values();
    near.sort();
    EXPECT_EQ(near, (QStringList{"note:b", "note:w", "person:c", "project:s", "task:a"}));
}

TEST(GraphKinds, ToggleTwiceRestoresTheSet) {
    const QSet<QString> kinds{QStringLiteral("task"), QStringLiteral("note")};
    const QSet<QString> without = toggledGraphKinds(kinds, QStringLiteral("note"));
    EXPECT_EQ(without, QSet<QString>{QStringLiteral("task")});
    EXPECT_EQ(toggledGraphKinds(without, QStringLiteral("note")), kinds);
}

} // namespace
} // namespace korvella
