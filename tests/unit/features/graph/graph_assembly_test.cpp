// Graph assembly: recurring series folded into one node, one edge per pair, archived items left out, and the
// strict reading of the edges answer.
#include "core/json/json.h"
#include "core/json/read_error.h"
#include "features/graph/graph_assembly.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvella {
namespace {

// Without its optional arguments this is an open, one-off task in no project. Naming a parent
// makes it an occurrence of that series but does not set isRecurring. Completion is given by
// completedAt being set; the tests do not depend on which moment it holds.
Task assemblyTask(const char* id, const char* parent = nullptr, bool recurring = false, bool completed = false,
                  const char* project = nullptr) {
    Task::Fields f;
    f.id = QString::fromLatin1(id);
    f.title = QStringLiteral("Task ") + f.id;
    f.isRecurring = recurring;
    if (parent)
        f.recurringParentId = QString::fromLatin1(parent);
    if (completed)
        f.completedAt = DateTime::utc(2026, 2, 1, 9);
    if (project)
        f.projectId = QString::fromLatin1(project);
    return Task(std::move(f));
}

Note assemblyNote(const char* id, const char* project = nullptr, bool archived = false) {
    Note::Fields f;
    f.id = QString::fromLatin1(id);
    f.title = QStringLiteral("Note ") + f.id;
    if (project)
        f.projectId = QString::fromLatin1(project);
    if (archived)
        f.archivedAt = DateTime::utc(2026, 2, 1, 9);
    return Note(std::move(f));
}

// Source and target are written as type:id, such as task:a, and both need the colon, because the
// part after it is read by index without a check. Kind, tier and state go in as raw text, so a
// case can pass a value that the parser has to refuse.
RankedEdge rankedEdge(const char* source, const char* target, const char* state = "established", double relevance = 0.5,
                      const char* kind = "manual", const char* tier = "secondary") {
    const QStringList s = QString::fromLatin1(source).split(QLatin1Char(':'));
    const QStringList t = QString::fromLatin1(target).split(QLatin1Char(':'));
    RankedEdge::Fields f;
    f.linkId = QStringLiteral("l-") + s[1] + QLatin1Char('-') + t[1];
    f.sourceType = s[0];
    f.sourceId = s[1];
    f.targetType = t[0];
    f.targetId = t[1];
    f.linkType = QStringLiteral("related");
    f.relationType = QStringLiteral("related");
    f.sourceKindRaw = QString::fromLatin1(kind);
    f.relevance = relevance;
    f.tierRaw = QString::fromLatin1(tier);
    f.relationshipStateRaw = QString::fromLatin1(state);
    f.explanation = QString();
    return RankedEdge(std::move(f));
}

// "source>target" of each edge, by node key, in graph order.
QStringList edgeEnds(const GraphData& graph) {
    QStringList out;
    for (const GraphEdge& edge : graph.edges)
        out << edge.sourceKey() + QLatin1Char('>') + edge.targetKey();
    return out;
}

// The pointer leads into the graph passed in, so it is good only while that graph lives and its
// node list is unchanged. A key that names no node gives null.
const GraphNode* nodeOf(const GraphData& graph, const QString& key) {
    for (const GraphNode& node : graph.nodes)
        if (node.key() == key)
            return &node;
    return nullptr;
}

// stackedIds and stackCount are separate because they can differ: the ids may include a series
// whose own task is not in the input, while the count covers the tasks that are there.
struct SeriesCase {
    const char* name;
    QList<Task> tasks;
    QList<RankedEdge> edges;
    QString nodeId;
    QStringList stackedIds;
    qint64 stackCount;
    bool completed;
    QStringList ends;            // edges as drawn
    QStringList receivedTargets; // their targets as received
};

TEST(WorkspaceGraphSeries, FoldIntoOneNodeLedByTheRepresentative) {
    // The series task leads its stack while it is open, then an open occurrence, and the series
    // task again once all are done. In the second case s and o1 are done, so o2 gives the node its
    // id; in the third s leads although o1 is listed first. The stacked ids keep the order of the
    // task list, and a series id without a task comes last, as in o1, o2, s.
    const SeriesCase cases[] = {
        {"an open series task leads its open occurrences",
         {assemblyTask("s", nullptr, true), assemblyTask("o1", "s"), assemblyTask("o2", "s")},
         {rankedEdge("note:n", "task:o1")},
         "s",
         {"s", "o1", "o2"},
         3,
         false,
         {"note:n>task:s"},
         {"o1"}},
        {"an open occurrence leads when the series task is done",
         {assemblyTask("s", nullptr, true, true), assemblyTask("o1", "s", false, true), assemblyTask("o2", "s")},
         {},
         "o2",
         {"s", "o1", "o2"},
         3,
         false,
         {},
         {}},
        {"every task done: the series task leads",
         {assemblyTask("o1", "s", false, true), assemblyTask("s", nullptr, true, true)},
         {},
         "s",
         {"o1", "s"},
         2,
         true,
         {},
         {}},
        {"occurrences without their series task still stack, and an edge to the series reaches them",
         {assemblyTask("o1", "s"), assemblyTask("o2", "s")},
         {rankedEdge("task:s", "note:n")},
         "o1",
         {"o1", "o2", "s"},
         2,
         false,
         {"task:o1>note:n"},
         {"n"}},
        {"an edge between two occurrences of one series is dropped",
         {assemblyTask("s", nullptr, true), assemblyTask("o1", "s"), assemblyTask("o2", "s")},
         {rankedEdge("task:o1", "task:o2"), rankedEdge("task:s", "task:s")},
         "s",
         {"s", "o1", "o2"},
         3,
         false,
         {},
         {}},
        {"a task another names as its parent is a series too",
         {assemblyTask("p"), assemblyTask("o1", "p")},
         {},
         "p",
         {"p", "o1"},
         2,
         false,
         {},
         {}},
    };
    for (const SeriesCase& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceGraphInput input;
        input.tasks = c.tasks;
        input.notes = {assemblyNote("n")};
        input.edges = c.edges;
        const GraphData graph = buildWorkspaceGraph(input);
        // One node for the whole series and one for note n; a task that failed to fold would raise
        // the count.
        ASSERT_EQ(graph.nodes.size(), 2);
        const GraphNode* stack = nodeOf(graph, QStringLiteral("task:") + c.nodeId);
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->stackedIds, c.stackedIds);
        EXPECT_EQ(stack->stackCount, c.stackCount);
        EXPECT_EQ(stack->isCompleted, c.completed);
        EXPECT_EQ(edgeEnds(graph), c.ends);
        // Folding redirects an edge to the representative but must not lose the id it came with:
        // in the first case the edge to o1 is drawn to s and still carries o1 as its received
        // target.
        QStringList received;
        for (const GraphEdge& edge : graph.edges)
            received << edge.receivedTargetId;
        EXPECT_EQ(received, c.receivedTargets);
    }
}

struct PairCase {
    const char* name;
    QList<RankedEdge> edges;
    QStringList ends;
    QStringList states;
    qint64 degreeOfA;
};

TEST(WorkspaceGraphPairs, KeepOneEdgeAPairAndCountOnlyEstablishedOnes) {
    // A pair is the same in either direction. In the second case the inferred edge from a to n
    // comes first, and the later established one from n to a takes its place, direction included,
    // so note:n>task:a is drawn. The degree of a is 1, as one edge is left for the pair; an
    // inferred edge alone leaves it at 0.
    const PairCase cases[] = {
        {"opposite directions give one edge, the first",
         {rankedEdge("task:a", "note:n"), rankedEdge("note:n", "task:a")},
         {"task:a>note:n"},
         {"established"},
         1},
        {"an established edge takes an inferred one's place",
         {rankedEdge("task:a", "note:n", "inferred"), rankedEdge("task:b", "note:n"),
          rankedEdge("note:n", "task:a", "established")},
         {"note:n>task:a", "task:b>note:n"},
         {"established", "established"},
         1},
        {"an inferred edge never replaces an established one",
         {rankedEdge("task:a", "note:n"), rankedEdge("note:n", "task:a", "inferred")},
         {"task:a>note:n"},
         {"established"},
         1},
        {"an inferred edge alone adds no connection",
         {rankedEdge("task:a", "note:n", "inferred")},
         {"task:a>note:n"},
         {"inferred"},
         0},
        {"edges to unknown items or to themselves are dropped",
         {rankedEdge("task:a", "note:gone"), rankedEdge("tag:x", "task:a"), rankedEdge("task:a", "task:a")},
         {},
         {},
         0},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceGraphInput input;
        input.tasks = {assemblyTask("a"), assemblyTask("b")};
        input.notes = {assemblyNote("n")};
        input.edges = c.edges;
        const GraphData graph = buildWorkspaceGraph(input);
        QStringList ends = edgeEnds(graph);
        // Sorting the ends frees the cases from the order of edges, but the states below stay in
        // graph order. That works because no case expects both states at once; one that did would
        // have to list them in graph order.
        ends.sort();
        EXPECT_EQ(ends, c.ends);
        QStringList states;
        for (const GraphEdge& edge : graph.edges)
            states << (edge.isInferred() ? QStringLiteral("inferred") : QStringLiteral("established"));
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(nodeOf(graph, QStringLiteral("task:a"))->connectionCount, c.degreeOfA);
    }
}

TEST(WorkspaceGraph, LeavesOutArchivedItemsAndTheirEdges) {
    WorkspaceGraphInput input;
    // The task hidden and the note in-old have no archive time of their own, so they can drop out
    // only through their project. The note archived and the goal g-old drop out by their own time.
    input.tasks = {assemblyTask("kept"), assemblyTask("hidden", nullptr, false, false, "old")};
    input.notes = {assemblyNote("n"), assemblyNote("in-old", "old"), assemblyNote("archived", nullptr, true)};
    Project::Fields live;
    live.id = QStringLiteral("live");
    live.name = QStringLiteral("Live");
    Project::Fields old;
    old.id = QStringLiteral("old");
    old.name = QStringLiteral("Old");
    old.archivedAt = DateTime::utc(2026, 1, 5);
    input.projects = {Project(live), Project(old)};
    input.archivedProjectIds = {QStringLiteral("old")};
    input.goals = {Goal(Goal::Fields{.id = QStringLiteral("g"), .title = QStringLiteral("Goal")}),
                   Goal(Goal::Fields{.id = QStringLiteral("g-old"),
                                     .title = QStringLiteral("Old goal"),
                                     .archivedAt = DateTime::utc(2026, 1, 5)})};
    // The first edge loses its source with the hidden task and the second its target with the
    // archived project, so only the third is left.
    input.edges = {rankedEdge("task:hidden", "note:n"), rankedEdge("note:n", "project:old"),
                   rankedEdge("task:kept", "note:n")};
    // Total and truncated are passed through, not worked out again: 7 stays 7 although a single
    // edge is left.
    input.total = 7;
    input.truncated = true;
    const GraphData graph = buildWorkspaceGraph(input);
    QStringList keys;
    for (const GraphNode& node : graph.nodes)
        keys << node.key();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"goal:g", "note:n", "project:live", "task:kept"}));
    EXPECT_EQ(edgeEnds(graph), QStringList{"task:kept>note:n"});
    EXPECT_EQ(graph.total, 7);
    EXPECT_TRUE(graph.truncated);
    EXPECT_FALSE(graph.scopeLimited);
}

// The subtitle comes from the organization's name for a person and from the domain for an
// organization. The note is given no title, so the graph has to supply a placeholder.
TEST(WorkspaceGraph, NamesPeopleAndOrganizationsWithTheirSecondLines) {
    WorkspaceGraphInput input;
    PersonWithOrg::Fields ann;
    ann.id = QStringLiteral("ann");
    ann.name = QStringLiteral("Ann Lee");
    ann.organizationName = QStringLiteral("Acme");
    input.people = {PersonWithOrg(ann)};
    Organization::Fields acme;
    acme.id = QStringLiteral("acme");
    acme.name = QStringLiteral("Acme");
    acme.domain = QStringLiteral("acme.test");
    input.organizations = {Organization(acme)};
    Note::Fields untitled;
    untitled.id = QStringLiteral("blank");
    input.notes = {Note(untitled)};
    const GraphData graph = buildWorkspaceGraph(input);
    EXPECT_EQ(nodeOf(graph, QStringLiteral("person:ann"))->subtitle, QStringLiteral("Acme"));
    EXPECT_EQ(nodeOf(graph, QStringLiteral("organization:acme"))->subtitle, QStringLiteral("acme.test"));
    EXPECT_EQ(nodeOf(graph, QStringLiteral("note:blank"))->title, QStringLiteral("Untitled Note"));
}

TEST(WorkspaceGraph, SortsNodesLeastConnectedFirstAndEdgesMostRelevantFirst) {
    WorkspaceGraphInput input;
    input.tasks = {assemblyTask("hub"), assemblyTask("a"), assemblyTask("b"), assemblyTask("lone")};
    // hub has two established edges, a and b one each. The inferred edge between a and b is not
    // counted, or both would reach 2 and tie with hub, but it still takes its place by relevance:
    // 0.9, 0.5, 0.2.
    input.edges = {rankedEdge("task:hub", "task:a", "established", 0.2),
                   rankedEdge("task:hub", "task:b", "established", 0.9),
                   rankedEdge("task:a", "task:b", "inferred", 0.5)};
    const GraphData graph = buildWorkspaceGraph(input);
    QStringList order;
    for (const GraphNode& node : graph.nodes)
        order << node.id + QLatin1Char('=') + QString::number(node.connectionCount);
    EXPECT_EQ(order, (QStringList{"lone=0", "a=1", "b=1", "hub=2"})) << "ties keep the list order";
    EXPECT_EQ(edgeEnds(graph), (QStringList{"task:hub>task:b", "task:a>task:b", "task:hub>task:a"}));
}

TEST(GraphEdgeKinds, ParseTheWireTextsOrFailTheGraph) {
    struct Case {
        const char* kind;
        const char* state;
        std::optional<const char*> verdict;
        const char* tier;
        const char* error; // none: parsed
    };
    // An unknown kind, state or verdict is an error, while an unknown tier is not: strong is read
    // as weak. A verdict of nullopt leaves the field unset, which is accepted.
    const Case cases[] = {
        {"structural", "established", std::nullopt, "primary", nullptr},
        {"system", "inferred", "confirmed", "secondary", nullptr},
        {"manual", "established", "rejected", "weak", nullptr},
        {"manual", "established", std::nullopt, "strong", nullptr},
        {"robot", "established", std::nullopt, "weak", "Unknown edge source kind: robot"},
        {"manual", "maybe", std::nullopt, "weak", "Unknown relationship state: maybe"},
        {"manual", "established", "neutral", "weak", "Unknown feedback verdict: neutral"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.state + " " + c.tier);
        RankedEdge::Fields f = rankedEdge("task:a", "note:n", c.state, 0.5, c.kind, c.tier).fields();
        if (c.verdict)
            f.feedbackVerdictRaw = QString::fromLatin1(*c.verdict);
        const RankedEdge edge(std::move(f));
        if (c.error) {
            // EXPECT_THROW would check only the type of the error, and here the message has to
            // name the refused value. ADD_FAILURE reports the case in which nothing is thrown.
            try {
                toGraphEdge(edge);
                ADD_FAILURE() << "no error";
            } catch (const FormatError& error) {
                EXPECT_EQ(error.message(), c.error);
            }
            // One bad edge fails the whole assembly.
            EXPECT_THROW(assembleGraphData({}, {QStringLiteral("task:a"), QStringLiteral("note:n")}, {}, {edge}, 1,
                                           false, false),
                         FormatError);
            continue;
        }
        const GraphEdge parsed = toGraphEdge(edge);
        const QString tier = QString::fromLatin1(c.tier);
        EXPECT_EQ(parsed.tier, tier == QLatin1String("primary")     ? EdgeTier::primary
                               : tier == QLatin1String("secondary") ? EdgeTier::secondary
                                                                    : EdgeTier::weak);
        EXPECT_EQ(parsed.receivedSourceId, QStringLiteral("a"));
    }
}

// id names the item that stands for the stack and canonical the series behind it, so they differ
// for a folded occurrence, as with o1 and s, and are equal for a single item. count is independent
// of the length of stacked, so a case can make one wrong and leave the other right.
Json scopedNodeJson(const char* type, const char* id, const char* canonical, Json stacked, int count = 1) {
    return Json{{"type", type},         {"id", id},        {"canonical_id", canonical}, {"stacked_ids", stacked},
                {"stack_count", count}, {"title", "Item"}, {"subtitle", nullptr},       {"is_completed", false}};
}

TEST(GraphEdgesAnswer, IsReadStrictlyNodeByNode) {
    const auto answer = [](Json nodes) {
        return Json{
            {"edges", Json::array()}, {"nodes", nodes}, {"total", 2.7}, {"truncated", false}, {"scope_limited", true}};
    };
    struct Case {
        const char* name;
        Json json;
        const char* error; // none: read
    };
    // Both id and canonical_id have to be in stacked_ids. In the third case o1 is there but s is
    // not; in the fourth both ids are o1 and the list is empty. Each bad answer breaks one of
    // these rules, so the message shows which check refused it.
    const Case cases[] = {
        {"a good answer", answer(Json::array({scopedNodeJson("task", "o1", "s", {"o1", "s"}, 2)})), nullptr},
        {"an unknown kind", answer(Json::array({scopedNodeJson("tag", "x", "x", {"x"})})),
         "Unknown graph node type: tag"},
        {"the canonical id missing from the stack", answer(Json::array({scopedNodeJson("task", "o1", "s", {"o1"})})),
         "Scoped graph node must include its representative and canonical ID"},
        {"an empty stack", answer(Json::array({scopedNodeJson("task", "o1", "o1", Json::array())})),
         "Scoped graph node must include its representative and canonical ID"},
        {"a stack count below one", answer(Json::array({scopedNodeJson("note", "n", "n", {"n"}, 0)})),
         "Scoped graph node stack_count must be >= 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.error) {
            const GraphEdgesResponse read = readGraphEdgesResponse(c.json);
            EXPECT_EQ(read.total(), 2) << "a fraction is dropped";
            EXPECT_TRUE(read.scopeLimited());
            continue;
        }
        try {
            readGraphEdgesResponse(c.json);
            ADD_FAILURE() << "no error";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), c.error);
        }
    }
    for (const char* key : {"edges", "nodes", "total", "truncated", "scope_limited"}) {
        // Built anew for each key, so that just one is missing at a time, and without nodes, so
        // that no node check can be what throws.
        Json json = answer(Json::array());
        json.erase(key);
        EXPECT_THROW(readGraphEdgesResponse(json), TypeError) << key;
    }
    // A field that is present but of the wrong type is refused too: the text no is not taken for
    // false.
    Json mistyped = answer(Json::array());
    mistyped["truncated"] = "no";
    EXPECT_THROW(readGraphEdgesResponse(mistyped), ReadError);
}

TEST(ContextGraph, FoldsTheServersStacksAndResolvesOccurrenceKeys) {
    // The series arrives already folded, with o1 standing for o1, o2 and s. The first edge ends at
    // o2 and is redirected to o1. The second runs from o1 to s, both in one stack, so it would
    // join the node to itself.
    const Json json{
        {"edges", Json::array({rankedEdge("note:n", "task:o2").toJson(), rankedEdge("task:o1", "task:s").toJson()})},
        {"nodes", Json::array({scopedNodeJson("note", "n", "n", {"n"}),
                               scopedNodeJson("task", "o1", "s", {"o1", "o2", "s"}, 2)})},
        {"total", 2},
        {"truncated", false},
        {"scope_limited", false}};
    const GraphData graph = buildContextGraph(readGraphEdgesResponse(json));
    EXPECT_EQ(edgeEnds(graph), QStringList{"note:n>task:o1"}) << "the edge inside the stack is dropped";
    EXPECT_EQ(graph.edges[0].receivedTargetId, QStringLiteral("o2"));
    EXPECT_EQ(nodeOf(graph, QStringLiteral("task:o1"))->stackCount, 2);

    // A stacked key resolves to the node that is drawn, and the type has to match: o2 is stacked
    // under a task, so note:o2 finds nothing. A further part after the id, or an id without a
    // type, gives no result either.
    const struct {
        const char* key;
        std::optional<QString> resolved;
    } keys[] = {{"task:o2", QStringLiteral("task:o1")},
                {"task:s", QStringLiteral("task:o1")},
                {"note:n", QStringLiteral("note:n")},
                {"note:o2", std::nullopt},
                {"task:o1:x", std::nullopt},
                {"o1", std::nullopt}};
    for (const auto& k : keys)
        EXPECT_EQ(resolveGraphNodeKey(graph, QString::fromLatin1(k.key)), k.resolved) << k.key;
    // The lookup goes through the stack as well, so asking for s returns the node whose id is o1.
    EXPECT_EQ(findGraphNode(graph, QStringLiteral("task:s"))->id, QStringLiteral("o1"));
    EXPECT_FALSE(findGraphNode(graph, QStringLiteral("habit:h")));
}

// The two keys are put in text order before they are joined, and note sorts before task, so both
// calls give the same result. Edges in opposite directions therefore share one pair key.
TEST(GraphPairKeys, NameAnUnorderedPair) {
    EXPECT_EQ(graphPairKey(QStringLiteral("task:b"), QStringLiteral("note:a")), QStringLiteral("note:a|task:b"));
    EXPECT_EQ(graphPairKey(QStringLiteral("note:a"), QStringLiteral("task:b")), QStringLiteral("note:a|task:b"));
}

} // namespace
} // namespace korvella
