// The connections graph's edges: the workspace answer and one item's neighbourhood over the link engine, every
// key and value as the client's strict reader takes them, and the seeding hook for large graphs.
#include "graph_edges.h"
#include "live_server.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace korvella::server::testing {
namespace {

// Runs the graph routes against a live server: each test creates items and links over HTTP, reads
// /graph/edges back and compares the answer as sets of edge strings and node ids. Reads made
// through the fixture's get() also pass the strict shape check, so a wrong key or value fails
// whichever test meets it. Two tests call the graph_edges functions directly with a tiny limit, so
// that a cut shows with a handful of items, and run the same shape check by hand. The feedback,
// click and seed tests write first, then check what a later answer holds.
const std::vector<std::string> kRankedEdgeKeys = {
    "link_id",     "source_type", "source_id", "target_type",        "target_id",        "link_type",  "relation_type",
    "source_kind", "relevance",   "tier",      "relationship_state", "feedback_verdict", "explanation"};
// Compared as a vector with the keys of each node, so a moved key fails as surely as a missing or
// additional one.
const std::vector<std::string> kScopedNodeKeys = {"type",        "id",    "canonical_id", "stacked_ids",
                                                  "stack_count", "title", "subtitle",     "is_completed"};

// Returns the keys in the order the record yields them. A vector is used rather than a set because
// the key order is part of what the tests pin down.
std::vector<std::string> graphKeysOf(const Json& record) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items())
        keys.push_back(key);
    return keys;
}

// What the client's reader demands of a whole answer.
void expectReadableGraph(const Json& answer) {
    // The checks below look members up by key, so a wrong key set stops here. ASSERT leaves this
    // helper alone: the test that called it carries on with its own checks.
    ASSERT_EQ(graphKeysOf(answer), (std::vector<std::string>{"edges", "nodes", "total", "truncated", "scope_limited"}))
        << answer.dump();
    EXPECT_TRUE(answer["total"].is_number());
    EXPECT_TRUE(answer["truncated"].is_boolean());
    EXPECT_TRUE(answer["scope_limited"].is_boolean());
    // A node of a type outside this set fails, so a new kind of item in the graph has to be added
    // here too.
    const std::set<std::string> kinds{"task", "note", "person", "organization", "project", "area", "goal", "habit"};
    // An empty edge list passes without a check, which is why the tests also compare the edges
    // they expect.
    for (const Json& edge : answer["edges"]) {
        EXPECT_EQ(graphKeysOf(edge), kRankedEdgeKeys) << edge.dump();
        for (const char* text :
             {"source_type", "source_id", "target_type", "target_id", "link_type", "relation_type", "explanation"})
            EXPECT_TRUE(edge[text].is_string()) << text << " " << edge.dump();
        // Null is accepted here, but a test that sends feedback needs an edge whose link_id is a
        // string.
        EXPECT_TRUE(edge["link_id"].is_string() || edge["link_id"].is_null()) << edge.dump();
        const std::string kind = edge["source_kind"];
        EXPECT_TRUE(kind == "structural" || kind == "manual" || kind == "system") << edge.dump();
        const std::string state = edge["relationship_state"];
        EXPECT_TRUE(state == "established" || state == "inferred") << edge.dump();
        // A verdict of "rejected" fails here: a rejected relationship has no place in an answer,
        // so its verdict must not appear either.
        EXPECT_TRUE(edge["feedback_verdict"].is_null() || edge["feedback_verdict"] == "confirmed") << edge.dump();
        // Both ends of the range belong to it, so 0 and 1 pass.
        const double relevance = edge["relevance"];
        EXPECT_TRUE(relevance >= 0 && relevance <= 1) << edge.dump();
        // The expected tier comes from the same function the server code offers, so this shows
        // that tier and relevance agree within one edge. The bounds themselves are pinned by the
        // GraphEdgeTiers test.
        EXPECT_EQ(edge["tier"], graph_edges::tierOf(relevance)) << edge.dump();
    }
    for (const Json& node : answer["nodes"]) {
        EXPECT_EQ(graphKeysOf(node), kScopedNodeKeys) << node.dump();
        EXPECT_TRUE(kinds.count(node["type"].get<std::string>())) << node.dump();
        const auto stacked = node["stacked_ids"].get<std::vector<std::string>>();
        // A node must list itself and its canonical id among the stacked ids. For a done
        // occurrence of a series these are two different ids, and both have to be there.
        EXPECT_NE(std::find(stacked.begin(), stacked.end(), node["id"]), stacked.end()) << node.dump();
        EXPECT_NE(std::find(stacked.begin(), stacked.end(), node["canonical_id"]), stacked.end()) << node.dump();
        EXPECT_GE(node["stack_count"].get<std::int64_t>(), 1) << node.dump();
        EXPECT_TRUE(node["subtitle"].is_null() || node["subtitle"].is_string()) << node.dump();
        EXPECT_TRUE(node["is_completed"].is_boolean()) << node.dump();
    }
}

// GoogleTest builds this fixture anew for each test, so every test has its own server and its own
// account, and short ids such as "n1" or "t1" can be used again without a clash.
class GraphEdgeRoutes : public ::testing::Test {
protected:
    LiveServer server;
    // Must stay below the server: members are initialised in the order they are declared, and
    // signing up needs the server.
    Account alice = server.signUp();

    // Reads as alice and runs the shape check on what came back. The checks do not stop the test,
    // because a function that returns a value cannot use ASSERT; a failed read therefore shows up
    // again in the caller's comparisons.
    Json get(const std::string& path) {
        const Reply reply = server.call("GET", path, {}, alice.accessToken);
        EXPECT_EQ(reply.status, 200) << path << " " << reply.body;
        expectReadableGraph(reply.json);
        return reply.json;
    }
    // For requests that are meant to fail, where get() would report the status itself as a
    // failure.
    int status(const std::string& path) { return server.call("GET", path, {}, alice.accessToken).status; }
    // Creates one item and expects 201. It returns void so that ASSERT can be used; a failure ends
    // this helper, not the test.
    void made(const std::string& path, const Json& body) {
        const Reply reply = server.callJson("POST", path, body, alice.accessToken);
        ASSERT_EQ(reply.status, 201) << path << " " << reply.body;
    }
    // Makes a manual link from source to target. The direction is kept in the answer: link("task",
    // "t1", "note", "n1") reads back as "t1>n1 established".
    void link(const std::string& sourceType, const std::string& sourceId, const std::string& targetType,
              const std::string& targetId) {
        const Reply reply = server.callJson("POST", "/links",
                                            {{"source_type", sourceType},
                                             {"source_id", sourceId},
                                             {"target_type", targetType},
                                             {"target_id", targetId},
                                             {"link_type", "related"},
                                             {"relation_type", nullptr}},
                                            alice.accessToken);
        ASSERT_EQ(reply.status, 201) << reply.body;
    }
    // Each edge as "source_id>target_id state".
    static std::set<std::string> edgesOf(const Json& answer) {
        // A set drops the order and folds equal strings into one, so a test that cares about order
        // or number checks those separately.
        std::set<std::string> out;
        for (const Json& edge : answer["edges"])
            out.insert(edge["source_id"].get<std::string>() + ">" + edge["target_id"].get<std::string>() + " " +
                       edge["relationship_state"].get<std::string>());
        return out;
    }
    static std::set<std::string> nodeIdsOf(const Json& answer) {
        // The order of the nodes is lost here; tests that need the leading node read nodes[0]
        // themselves.
        std::set<std::string> out;
        for (const Json& node : answer["nodes"])
            out.insert(node["id"].get<std::string>());
        return out;
    }
};

TEST(GraphEdgeTiers, FollowTheRelevanceBounds) {
    // Each bound belongs to the higher tier: 0.7 is still primary while 0.69 is secondary, and 0.4
    // is still secondary while 0.39 is weak.
    const struct {
        double relevance;
        const char* tier;
    } cases[] = {{1.0, "primary"},   {0.7, "primary"}, {0.69, "secondary"},
                 {0.4, "secondary"}, {0.39, "weak"},   {0.0, "weak"}};
    for (const auto& c : cases)
        EXPECT_STREQ(graph_edges::tierOf(c.relevance), c.tier) << c.relevance;
    Relationship rel;
    // A weight of 0.5 lies below the primary bound of 0.7. The confirmed verdict lifts it to 0.9,
    // which is above that bound.
    rel.weight = 0.5;
    rel.verdict = "confirmed";
    EXPECT_DOUBLE_EQ(graph_edges::relevanceOf(rel), 0.9) << "a confirmed relationship ranks as primary";
    // A weight over 1 is capped at 1.0, which keeps relevance inside the range the shape check
    // demands. The verdict is cleared first so that the weight alone decides.
    rel.weight = 3;
    rel.verdict.reset();
    EXPECT_DOUBLE_EQ(graph_edges::relevanceOf(rel), 1.0);
}

TEST_F(GraphEdgeRoutes, TheWorkspaceHoldsEstablishedAndInferredButNeverRejectedRelationships) {
    // The notes below write these names in another case ("ann lee", "Bob stone"), so the proposals
    // expected here depend on a match that ignores case.
    made("/people", {{"id", "ann"}, {"name", "Ann Lee"}});
    made("/people", {{"id", "bob"}, {"name", "Bob Stone"}});
    made("/notes", {{"id", "n1"}, {"title", "Venue"}, {"content", "Ask ann lee about the hall"}});
    made("/notes", {{"id", "n2"}, {"title", "Budget"}, {"content", "Bob stone pays"}});
    made("/tasks", {{"id", "t1"}, {"title", "Book the hall"}});
    link("task", "t1", "note", "n1");

    const Json before = get("/graph/edges");
    // One manual link gives the established edge, and the two names found in the notes give the
    // inferred ones, each running from the note to the person.
    EXPECT_EQ(edgesOf(before), (std::set<std::string>{"t1>n1 established", "n1>ann inferred", "n2>bob inferred"}));
    EXPECT_EQ(before["nodes"], Json::array()) << "the client builds the workspace's nodes itself";
    EXPECT_EQ(before["total"], 3);
    EXPECT_EQ(before["truncated"], false);

    // Rejecting one proposal takes it out; confirming another makes it established and primary.
    std::string annId, bobId;
    // The feedback route takes the link_id of an edge, so the ids of both proposals are picked out
    // by the person they point at.
    for (const Json& edge : before["edges"]) {
        if (edge["target_id"] == "ann")
            annId = edge["link_id"];
        if (edge["target_id"] == "bob")
            bobId = edge["link_id"];
    }
    ASSERT_EQ(server
                  .callJson("POST", "/graph/relationships/" + annId + "/feedback", {{"verdict", "rejected"}},
                            alice.accessToken)
                  .status,
              200);
    ASSERT_EQ(server
                  .callJson("POST", "/graph/relationships/" + bobId + "/feedback", {{"verdict", "confirmed"}},
                            alice.accessToken)
                  .status,
              200);
    const Json after = get("/graph/edges");
    // The edge to ann is gone, and the edge to bob has changed from inferred to established. The
    // manual link is untouched by either verdict.
    EXPECT_EQ(edgesOf(after), (std::set<std::string>{"t1>n1 established", "n2>bob established"}));
    for (const Json& edge : after["edges"])
        if (edge["target_id"] == "bob") {
            EXPECT_EQ(edge["feedback_verdict"], "confirmed");
            EXPECT_EQ(edge["tier"], "primary");
        }
    // Most relevant first.
    for (std::size_t i = 1; i < after["edges"].size(); ++i)
        EXPECT_GE(after["edges"][i - 1]["relevance"].get<double>(), after["edges"][i]["relevance"].get<double>());
}

TEST_F(GraphEdgeRoutes, AWorkspaceOverTheLimitIsCutToTheMostRelevantEdges) {
    made("/people", {{"id", "ann"}, {"name", "Ann Lee"}});
    made("/notes", {{"id", "n1"}, {"title", "Venue"}, {"content", "Ask ann lee about the hall"}});
    made("/tasks", {{"id", "t1"}, {"title", "Book"}});
    made("/tasks", {{"id", "t2"}, {"title", "Pay"}});
    link("task", "t1", "task", "t2");
    // The limit of 1 is passed straight in, so two edges are enough to force a cut.
    const Json cut = graph_edges::workspaceAnswer(server.app().context(), alice.id, 1);
    expectReadableGraph(cut);
    EXPECT_EQ(edgesOf(cut), (std::set<std::string>{"t1>t2 established"})) << "the manual link weighs most";
    // The total counts the edges before the cut: t1>t2 and n1>ann make 2, although a single edge
    // is returned.
    EXPECT_EQ(cut["total"], 2);
    EXPECT_EQ(cut["truncated"], true);
}

TEST_F(GraphEdgeRoutes, ANeighbourhoodReachesOneHopDirectlyAndTwoNearby) {
    // The items form a chain, t3 to t2 to t1 to n1 to ann, where the last step is a proposal and
    // the others are manual links. Reading from n1 shows how far each scope reaches.
    made("/people", {{"id", "ann"}, {"name", "Ann Lee"}});
    made("/notes", {{"id", "n1"}, {"title", "Venue"}, {"content", "Ask ann lee about the hall"}});
    for (const char* id : {"t1", "t2", "t3"})
        made("/tasks", {{"id", id}, {"title", std::string("Step ") + id}});
    link("task", "t1", "note", "n1");
    link("task", "t2", "task", "t1");
    link("task", "t3", "task", "t2");

    const Json direct = get("/graph/edges?context_type=note&context_id=n1");
    // Ann is one hop away too, but by an inferred edge, and without a scope the established
    // neighbours alone are taken.
    EXPECT_EQ(nodeIdsOf(direct), (std::set<std::string>{"n1", "t1"}));
    EXPECT_EQ(edgesOf(direct), (std::set<std::string>{"t1>n1 established"}));
    EXPECT_EQ(direct["nodes"][0]["id"], "n1") << "the item itself comes first";
    EXPECT_EQ(direct["scope_limited"], false);

    // Nearby adds the item's proposals and the established neighbours of its established neighbours.
    const Json nearby = get("/graph/edges?context_type=note&context_id=n1&scope=nearby");
    // t2 is two hops from n1, by way of t1, and is included. t3 would be the third hop and stays
    // out.
    EXPECT_EQ(nodeIdsOf(nearby), (std::set<std::string>{"n1", "t1", "ann", "t2"}));
    EXPECT_EQ(edgesOf(nearby), (std::set<std::string>{"t1>n1 established", "n1>ann inferred", "t2>t1 established"}));
    // The whole answers are compared, so the order of nodes and edges must repeat as well.
    EXPECT_EQ(nearby, get("/graph/edges?context_type=note&context_id=n1&scope=nearby")) << "the same each time";
}

TEST_F(GraphEdgeRoutes, ANeighbourhoodOverTheLimitKeepsTheNearestAndSaysSo) {
    made("/tasks", {{"id", "hub"}, {"title", "Hub"}});
    // The hub and its five spokes make six nodes, twice the limit of 3 used below.
    for (int i = 0; i < 5; ++i) {
        const std::string id = "s" + std::to_string(i);
        made("/tasks", {{"id", id}, {"title", "Spoke " + std::to_string(i)}});
        link("task", "hub", "task", id);
    }
    const Json cut = graph_edges::contextAnswer(server.app().context(), alice.id, {"task", "hub"}, false, 3);
    expectReadableGraph(cut);
    // Three nodes are the hub and two spokes, which leaves two of the five edges with both ends
    // kept.
    EXPECT_EQ(cut["nodes"].size(), 3u);
    EXPECT_EQ(cut["nodes"][0]["id"], "hub");
    EXPECT_EQ(cut["edges"].size(), 2u) << "only edges between kept nodes";
    EXPECT_EQ(cut["scope_limited"], true);
}

TEST_F(GraphEdgeRoutes, TheTasksOfOneSeriesShareANode) {
    made("/tasks", {{"id", "series"}, {"title", "Water plants"}, {"recurrence", {{"frequency", "daily"}}}});
    // Each completion leaves a done occurrence behind and moves the series on.
    std::vector<std::string> done;
    // The same path is completed twice: the series keeps its id and stays open, while each answer
    // names the finished occurrence under a new id.
    for (int i = 0; i < 2; ++i) {
        const Reply completed = server.call("POST", "/tasks/series/complete", {}, alice.accessToken);
        ASSERT_EQ(completed.status, 200) << completed.body;
        done.push_back(completed.json["completed_instance"]["id"]);
    }
    made("/notes", {{"id", "n1"}, {"title", "Garden"}});
    // The note is linked to both done occurrences and to the open series, so three edges lead to
    // what should be one node.
    link("note", "n1", "task", done[0]);
    link("note", "n1", "task", done[1]);
    link("note", "n1", "task", "series");

    const Json hood = get("/graph/edges?context_type=note&context_id=n1");
    // Asserted because nodes[1] is read next. The four items in reach become two nodes: the note,
    // and one stack for the three tasks.
    ASSERT_EQ(hood["nodes"].size(), 2u) << hood.dump();
    const Json& stack = hood["nodes"][1];
    EXPECT_EQ(stack["id"], "series") << "the open series task leads";
    EXPECT_EQ(stack["canonical_id"], "series");
    // Compared as a set, since the order inside this stack is not what the test is about.
    EXPECT_EQ(std::set<std::string>(stack["stacked_ids"].begin(), stack["stacked_ids"].end()),
              (std::set<std::string>{done[0], done[1], "series"}));
    EXPECT_EQ(stack["stack_count"], 3);
    EXPECT_EQ(stack["is_completed"], false);
    EXPECT_EQ(hood["edges"].size(), 3u) << "edges keep the ids they were made with; the client folds them";

    // From one done occurrence alone: its node still names the series it belongs to.
    const Json single = get("/graph/edges?context_type=task&context_id=" + done[0]);
    // Within one hop of the done occurrence lies the note alone. The other occurrence and the
    // series are two hops away, so neither is a node of its own here.
    ASSERT_EQ(single["nodes"].size(), 2u) << single.dump();
    // The item asked for leads its own node even when it is done, whereas the open series led the
    // stack above because it was in reach. canonical_id names the series in both cases.
    EXPECT_EQ(single["nodes"][0]["id"], done[0]);
    EXPECT_EQ(single["nodes"][0]["canonical_id"], "series");
    EXPECT_EQ(single["nodes"][0]["stacked_ids"], (Json::array({done[0], "series"})));
    EXPECT_EQ(single["nodes"][0]["is_completed"], true);
}

TEST_F(GraphEdgeRoutes, BadContextsAreRefused) {
    // The last row reads this same task and expects 200, which shows that the refusals come from
    // the queries and not from a missing item.
    made("/tasks", {{"id", "t1"}, {"title", "Alone"}});
    const struct {
        const char* query;
        int status;
    } cases[] = {
        {"?context_type=task", 400},
        {"?context_id=t1", 400},
        {"?context_type=task&context_id=t1&scope=everything", 400},
        {"?context_type=spaceship&context_id=t1", 404},
        {"?context_type=task&context_id=missing", 404},
        {"?context_type=task&context_id=t1", 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(status(std::string("/graph/edges") + c.query), c.status) << c.query;
    // Another account gets the same 404 as for an id that does not exist.
    const Account bob = server.signUp();
    EXPECT_EQ(server.call("GET", "/graph/edges?context_type=task&context_id=t1", {}, bob.accessToken).status, 404)
        << "another user's item";
}

// The followed links come in batches; a batch of the wrong shape is refused, so the client drops it.
TEST_F(GraphEdgeRoutes, ClickBatchesAreTakenAndMalformedOnesRefused) {
    // The bodies are raw text so that each wrong shape is sent exactly as written. An empty list
    // is a valid batch, but a missing list, an object in its place, or an id that is empty or not
    // a string is refused.
    const struct {
        const char* body;
        int status;
    } cases[] = {
        {R"({"clicks": [{"link_id": "l1"}, {"link_id": "l2"}]})", 200},
        {R"({"clicks": []})", 200},
        {R"({})", 400},
        {R"({"clicks": {"link_id": "l1"}})", 400},
        {R"({"clicks": [{"link": "l1"}]})", 400},
        {R"({"clicks": [{"link_id": ""}]})", 400},
        {R"({"clicks": [{"link_id": 7}]})", 400},
        {R"({"clicks": ["l1"]})", 400},
        {R"([])", 400},
    };
    for (const auto& c : cases) {
        const Reply reply = server.call("POST", "/graph/clicks/batch", c.body, alice.accessToken);
        EXPECT_EQ(reply.status, c.status) << c.body << ": " << reply.body;
    }
    // No link with the id "l1" was made in this test, yet the click is recorded: the batch is
    // judged by its shape.
    EXPECT_EQ(server.call("POST", "/graph/clicks/batch", R"({"clicks": [{"link_id": "l1"}]})", alice.accessToken)
                  .json["recorded"],
              1);
    // Sent without a token. The body is one that was accepted above, so the 401 is about the
    // missing sign-in.
    EXPECT_EQ(server.call("POST", "/graph/clicks/batch", R"({"clicks": []})").status, 401);
}

TEST_F(GraphEdgeRoutes, TheSeedHookMakesThreeLinksAnItemTheSameEachTime) {
    // The hook finds the user by email and is called without a token. Forty items with three links
    // each give at most 120 links.
    const Reply seeded = server.callJson("POST", "/__test/graph/seed", {{"email", alice.email}, {"count", 40}});
    ASSERT_EQ(seeded.status, 201) << seeded.body;
    EXPECT_EQ(seeded.json["items"], 40);
    const Json answer = get("/graph/edges");
    // The workspace is exactly the seeded links: the seeded items bring no proposals, and the
    // number stays within the route's limit.
    EXPECT_EQ(answer["edges"].size(), seeded.json["links"].get<std::size_t>());
    EXPECT_GT(seeded.json["links"].get<std::size_t>(), 100u) << "a repeat of the same ends is made once";

    const Account bob = server.signUp();
    const Reply again = server.callJson("POST", "/__test/graph/seed", {{"email", bob.email}, {"count", 40}});
    // A second account gets the same number of links for the same count, so the result does not
    // depend on the user.
    EXPECT_EQ(again.json["links"], seeded.json["links"]);
    // A count of zero and a missing email are both refused with 400.
    for (const Json& bad : {Json{{"email", alice.email}, {"count", 0}}, Json{{"count", 5}}})
        EXPECT_EQ(server.callJson("POST", "/__test/graph/seed", bad).status, 400) << bad.dump();
}

} // namespace
} // namespace korvella::server::testing
