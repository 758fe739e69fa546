// The item panel's lists, the toolbar's counts and filter flag, and the item finder's order and matching.
#include "features/graph/panel/graph_item_connections.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace korvella {
namespace {

// Feeds small hand-built graphs to the functions behind the graph's item panel, toolbar and
// finder, and compares the lists, flags and texts they return. The helpers turn "type:id" keys
// into nodes and edges, so a key needs its colon. graphItemConnections splits an item's edges into
// neighbour groups and possible matches, and the node map it returns is what
// graphPossibleMatchEntity then uses to describe the far end of a match. There is no container or
// event loop here, and each test builds its own graph, so the tests do not depend on their order.
GraphNode panelNode(const char* key, const char* title = nullptr, qint64 stack = 1) {
    const QStringList parts = QString::fromLatin1(key).split(QLatin1Char(':'));
    GraphNode node;
    node.type = parts[0];
    node.id = parts[1];
    node.title = title ? QString::fromUtf8(title) : QStringLiteral("Title of ") + parts[1];
    node.stackCount = stack;
    return node;
}

// The received ids start out equal to the node ids, as for an item that is not part of a series; a
// test overwrites one of them to stand for an occurrence. Each edge is of the system kind, which
// the entity test reads back as "system".
GraphEdge panelEdge(const char* source, const char* target, const char* linkId,
                    EdgeRelationshipState state = EdgeRelationshipState::established, double relevance = 0.5) {
    const QStringList s = QString::fromLatin1(source).split(QLatin1Char(':'));
    const QStringList t = QString::fromLatin1(target).split(QLatin1Char(':'));
    GraphEdge edge;
    // A null linkId leaves the field unset, which is not the same as an empty id: such an edge
    // cannot become a possible match.
    if (linkId)
        edge.linkId = QString::fromLatin1(linkId);
    edge.sourceType = s[0];
    edge.sourceId = s[1];
    edge.receivedSourceId = s[1];
    edge.targetType = t[0];
    edge.targetId = t[1];
    edge.receivedTargetId = t[1];
    edge.relationshipState = state;
    edge.relevance = relevance;
    edge.sourceKind = EdgeSourceKind::system;
    return edge;
}

constexpr auto kPanelInferred = EdgeRelationshipState::inferred;

// Writes each group as "note=note:b,note:c". Nothing is sorted, so comparing the texts also checks
// the order of the kinds and of the nodes within them.
QStringList groupKeys(const GraphItemConnections& c) {
    QStringList out;
    for (const auto& [kind, nodes] : c.groups) {
        QStringList keys;
        for (const GraphNode& node : nodes)
            keys << node.key();
        out << kind + QLatin1Char('=') + keys.join(QLatin1Char(','));
    }
    return out;
}

// An edge without a link id would appear as "-", so one that slipped into the possible list would
// fail the comparison.
QStringList possibleIds(const GraphItemConnections& c) {
    QStringList ids;
    for (const GraphEdge& edge : c.possible)
        ids << edge.linkId.value_or(QStringLiteral("-"));
    return ids;
}

TEST(GraphItemConnections, GroupsNeighboursByKindInOrderOfTheirBestEdge) {
    struct Case {
        const char* name;
        QList<GraphEdge> edges;
        QSet<QString> hidden;
        qsizetype count;
        QStringList groups;
        QStringList possible;
        // Null means that no edge to note:b may be kept, as in the cases with only inferred edges.
        const char* firstEdgeToB; // link id of the edge kept for note:b
    };
    // In the first case {} passes the zero value of the state, not the parameter's default, and
    // the expected row relies on that value counting as established. In the third, person:p comes
    // first, then note:b, and note:c is found although the item is that edge's target, so the
    // count is 3 and person leads note.
    const QList<Case> cases{
        {"two edges to one neighbour give one row, the first (most relevant) edge",
         {panelEdge("task:a", "note:b", "l1", {}, 0.9), panelEdge("note:b", "task:a", "l2", {}, 0.4)},
         {},
         1,
         {"note=note:b"},
         {},
         "l1"},
        {"a neighbour missing from the graph shown is neither grouped nor counted",
         {panelEdge("task:a", "note:gone", "l1"), panelEdge("task:a", "note:b", "l2")},
         {},
         1,
         {"note=note:b"},
         {},
         "l2"},
        {"kinds come in the order of their first connection",
         {panelEdge("task:a", "person:p", "l1"), panelEdge("task:a", "note:b", "l2"),
          panelEdge("note:c", "task:a", "l3")},
         {},
         3,
         {"person=person:p", "note=note:b,note:c"},
         {},
         "l2"},
        {"only inferred edges: no count, the inferred edges with a link id are possible",
         {panelEdge("task:a", "note:b", "l1", kPanelInferred), panelEdge("person:p", "task:a", nullptr, kPanelInferred),
          panelEdge("task:a", "note:c", "l3", kPanelInferred)},
         {},
         0,
         {},
         {"l1", "l3"},
         nullptr},
        {"a hidden suggestion leaves the possible list, the others keep their order",
         {panelEdge("task:a", "note:b", "l1", kPanelInferred), panelEdge("task:a", "note:c", "l2", kPanelInferred),
          panelEdge("task:a", "person:p", "l3", kPanelInferred)},
         {QStringLiteral("l2")},
         0,
         {},
         {"l1", "l3"},
         nullptr},
        {"edges between two other nodes are not the item's",
         {panelEdge("note:b", "note:c", "l1"), panelEdge("note:b", "person:p", "l2", kPanelInferred)},
         {},
         0,
         {},
         {},
         nullptr},
    };
    // The nodes are shared by the cases and only the edges change. "note:gone" is left out on
    // purpose, so the edge to it has no node to show.
    GraphData graph;
    for (const char* key : {"task:a", "note:b", "note:c", "person:p"})
        graph.nodes << panelNode(key);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        graph.edges = c.edges;
        const GraphItemConnections result = graphItemConnections(graph, QStringLiteral("task:a"), c.hidden);
        EXPECT_EQ(result.count, c.count);
        EXPECT_EQ(groupKeys(result), c.groups);
        EXPECT_EQ(possibleIds(result), c.possible);
        // Looks up the edge kept for a neighbour. Inferred edges are not kept here, so it returns
        // null when they are the only ones.
        const GraphEdge* toB = result.edgeTo(QStringLiteral("note:b"));
        if (c.firstEdgeToB) {
            // Has to stop the test on null, since the next line dereferences the pointer.
            ASSERT_NE(toB, nullptr);
            EXPECT_EQ(toB->linkId, QString::fromLatin1(c.firstEdgeToB));
        } else {
            EXPECT_EQ(toB, nullptr);
        }
    }
}

TEST(GraphItemConnections, APossibleMatchNamesTheFarEndAsReceived) {
    GraphData graph;
    // One node that stands for a series of four occurrences, under the id "rep".
    GraphNode series = panelNode("task:rep", "Water plants", 4);
    graph.nodes << panelNode("person:p") << series;
    GraphEdge edge = panelEdge("person:p", "task:rep", "l9", kPanelInferred, 0.42);
    // The link was made to one occurrence while the graph draws the series node, so the received
    // id and the node id differ.
    edge.receivedTargetId = QStringLiteral("occurrence-3");
    edge.explanation = QStringLiteral("Both mention Ana");
    edge.linkType = QStringLiteral("related");
    edge.relationType = QStringLiteral("similar_to");
    // The graph has no edges at this point; the call is made for its nodesByKey, and the edge is
    // passed separately below.
    const GraphItemConnections c = graphItemConnections(graph, QStringLiteral("person:p"), {});

    const std::optional<LinkedEntity> entity = graphPossibleMatchEntity(edge, QStringLiteral("person:p"), c.nodesByKey);
    ASSERT_TRUE(entity);
    EXPECT_EQ(entity->id(), QStringLiteral("l9"));
    EXPECT_EQ(entity->entityType(), QStringLiteral("task"));
    // The entity points at the occurrence the link really names, and the series id is kept apart
    // as the canonical id.
    EXPECT_EQ(entity->entityId(), QStringLiteral("occurrence-3"));
    EXPECT_EQ(entity->canonicalId(), QStringLiteral("rep"));
    // The stack count and the title come from the far node, while the weight, explanation and
    // relation come from the edge.
    EXPECT_EQ(entity->stackCount(), 4);
    EXPECT_EQ(entity->title(), QStringLiteral("Water plants"));
    EXPECT_EQ(entity->sourceKind(), QStringLiteral("system"));
    EXPECT_EQ(entity->relationshipState(), QStringLiteral("inferred"));
    EXPECT_EQ(entity->relationType(), QStringLiteral("similar_to"));
    EXPECT_DOUBLE_EQ(entity->weight(), 0.42);
    EXPECT_EQ(entity->explanation(), QStringLiteral("Both mention Ana"));
    EXPECT_FALSE(entity->isCompleted());

    // Seen from the task's side the far end is the person, whose id is its own.
    const std::optional<LinkedEntity> back = graphPossibleMatchEntity(edge, QStringLiteral("task:rep"), c.nodesByKey);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->entityId(), QStringLiteral("p"));
    // Received id and node id are both "p", so there is no separate canonical id to give.
    EXPECT_EQ(back->canonicalId(), std::nullopt);

    // The far end is not in the node map, so there is nothing to describe and the result is empty.
    GraphEdge stray = panelEdge("person:p", "note:gone", "l10", kPanelInferred);
    EXPECT_FALSE(graphPossibleMatchEntity(stray, QStringLiteral("person:p"), c.nodesByKey));
    // Both ends are known, but without a link id there is still no entity.
    GraphEdge anonymous = panelEdge("person:p", "task:rep", nullptr, kPanelInferred);
    EXPECT_FALSE(graphPossibleMatchEntity(anonymous, QStringLiteral("person:p"), c.nodesByKey));
}

TEST(GraphItemConnections, HeaderLineNamesARecurringSeries) {
    // A stack of one is an ordinary item and gets the kind label alone.
    EXPECT_EQ(graphItemPanelSubtitle(panelNode("task:a", "x", 1)), QStringLiteral("Task"));
    EXPECT_EQ(graphItemPanelSubtitle(panelNode("task:a", "x", 5)),
              QStringLiteral("Task · Recurring series · 5 occurrences"));
}

TEST(GraphToolbarRules, SummaryCountsEstablishedAndPossibleEdges) {
    struct Case {
        int established;
        int inferred;
        const char* subtitle;
    };
    // Exactly one takes the singular, zero takes the plural, and the possible part is left out
    // when it would be zero.
    for (const Case& c :
         {Case{1, 0, "2 items • 1 relationship"}, Case{2, 3, "2 items • 2 relationships · 3 possible"},
          Case{0, 0, "2 items • 0 relationships"}, Case{0, 1, "2 items • 0 relationships · 1 possible"}}) {
        GraphData graph;
        graph.nodes << panelNode("task:a") << panelNode("note:b");
        // The edges all join the same two nodes, so the figures count edges and not neighbours:
        // two established and three inferred give "2 relationships · 3 possible".
        for (int i = 0; i < c.established; ++i)
            graph.edges << panelEdge("task:a", "note:b", "e");
        for (int i = 0; i < c.inferred; ++i)
            graph.edges << panelEdge("task:a", "note:b", "i", kPanelInferred);
        EXPECT_EQ(graphToolbarSubtitle(graph), QString::fromUtf8(c.subtitle));
    }
}

TEST(GraphToolbarRules, FiltersAreActiveUnlessExactlyTheEightKindsAndBothSwitchesOff) {
    const QSet<QString> all{"task", "note", "person", "organization", "project", "area", "goal", "habit"};
    QSet<QString> seven = all;
    seven.remove(QStringLiteral("habit"));
    // Has eight entries again, but "tag" stands in for "habit". Comparing sizes alone would take
    // it for the full set.
    QSet<QString> swapped = seven;
    swapped.insert(QStringLiteral("tag"));
    struct Case {
        const char* name;
        QSet<QString> kinds;
        bool onlyConnected;
        bool weak;
        bool active;
    };
    for (const Case& c :
         {Case{"all eight", all, false, false, false}, Case{"one unticked", seven, false, false, true},
          Case{"eight but not the eight", swapped, false, false, true}, Case{"none", {}, false, false, true},
          Case{"only connected", all, true, false, true}, Case{"weak", all, false, true, true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(graphFiltersActive(c.kinds, c.onlyConnected, c.weak), c.active);
    }
}

TEST(GraphFinderRules, OrderPutsTheSelectionFirstThenTitleIgnoringCaseThenKey) {
    // "beta" and "Beta" tie once case is ignored, so the key decides: note:1 goes before note:2
    // although the input has them the other way round.
    const QList<GraphNode> nodes{panelNode("note:2", "beta"), panelNode("task:9", "Zulu"), panelNode("note:1", "Beta"),
                                 panelNode("person:p", "alpha")};
    auto keys = [](const QList<GraphNode>& list) {
        QStringList out;
        for (const GraphNode& node : list)
            out << node.key();
        return out;
    };
    EXPECT_EQ(keys(graphFinderOrder(nodes, std::nullopt)), (QStringList{"person:p", "note:1", "note:2", "task:9"}));
    // task:9 moves from last place to the front, and the others keep the order they had without a
    // selection.
    EXPECT_EQ(keys(graphFinderOrder(nodes, QStringLiteral("task:9"))),
              (QStringList{"task:9", "person:p", "note:1", "note:2"}));
    // A selection that is not among the nodes changes nothing.
    EXPECT_EQ(keys(graphFinderOrder(nodes, QStringLiteral("goal:x"))),
              (QStringList{"person:p", "note:1", "note:2", "task:9"}));
}

TEST(GraphFinderRules, MatchesTitleSubtitleOrKindLabelIgnoringCase) {
    GraphNode node = panelNode("person:p", "Ana Souza");
    node.subtitle = QStringLiteral("Acme Corp");
    struct Case {
        const char* query;
        bool matches;
    };
    // An empty query matches every node. "pers" is in neither the title nor the subtitle, so that
    // match has to come from the kind, and "task" fails because the node is a person.
    for (const Case& c : {Case{"", true}, Case{"souza", true}, Case{"ACME", true}, Case{"pers", true},
                          Case{"task", false}, Case{"zz", false}}) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(graphFinderMatches(node, QString::fromLatin1(c.query)), c.matches);
    }
}

TEST(GraphFinderRules, RowTextsCountConnectionsAndOccurrences) {
    GraphNode one = panelNode("note:n", "Plan");
    // A single connection takes the singular, and a stack of one adds no occurrences to the text.
    one.connectionCount = 1;
    EXPECT_EQ(graphFinderRowDetail(one), QStringLiteral("Note · 1 connection"));
    EXPECT_EQ(graphFinderRowAccessibleText(one), QStringLiteral("Plan, Note, 1 connection"));
    GraphNode series = panelNode("task:t", "Water", 3);
    series.connectionCount = 4;
    // Completion is spoken in the accessible text only; the visible detail line stays the same.
    series.isCompleted = true;
    EXPECT_EQ(graphFinderRowDetail(series), QStringLiteral("Task · 4 connections · 3 occurrences"));
    EXPECT_EQ(graphFinderRowAccessibleText(series),
              QStringLiteral("Water, Task, 4 connections, 3 recurring occurrences, completed"));
}

} // namespace
} // namespace korvella
