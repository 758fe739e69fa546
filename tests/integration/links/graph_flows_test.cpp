// The connections graph against a live stand-in server: both answers of GET /graph/edges pass the client's strict
// reader and assemble; a new link shows as an edge and a rejected relationship never does.
#include "core/json/json.h"
#include "core/network/api_client.h"
#include "core/network/network_transport.h"
#include "data/repositories/link_repository.h"
#include "features/graph/graph_assembly.h"
#include "support/korvella_server_fixture.h"
#include "support/live_client.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// GoogleTest builds a new fixture object for each test, so each one has its own server, account
// and client. That is why both tests can use fixed ids such as "n1" and "t1" without a clash.
class GraphFlows : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // running server and a filled token.
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        account = server.registerUser();
        ASSERT_FALSE(account.accessToken.isEmpty());
        client = test::liveClientFor(server, account.accessToken, transport);
        repository = std::make_shared<LinkRepository>(client);
    }

    // Both helpers wait for the call's result before they return, so the steps of a test reach the
    // server in the order they are written.
    Json get(const QString& path) { return runSync(client->get(path, {})).data; }
    Json post(const QString& path, const Json& body) { return runSync(client->post(path, body)).data; }

    // The workspace as the loader builds it, from these items' records and the server's edges.
    GraphData workspace() {
        WorkspaceGraphInput input;
        // The ids are fixed here and below: a test has to create t1, t2, n1 and ann before it
        // calls this.
        for (const char* id : {"t1", "t2"})
            input.tasks.append(Task::fromJson(get(QStringLiteral("/tasks/") + QString::fromLatin1(id))));
        input.notes.append(Note::fromJson(get(QStringLiteral("/notes/n1"))));
        input.people.append(PersonWithOrg::fromJson(get(QStringLiteral("/people/ann"))));
        // With no kind, id or scope the request names no centre, unlike the neighbourhood calls in
        // the second test.
        const GraphEdgesResponse answer =
            runSync(repository->fetchGraphEdges(std::nullopt, std::nullopt, std::nullopt));
        input.edges = answer.edges();
        input.total = answer.total();
        input.truncated = answer.truncated();
        return buildWorkspaceGraph(input);
    }
    // Turns each edge into text that a failed comparison can show, such as "note:n1|person:ann
    // inferred", where the suffix marks an edge that is proposed and not made by a user. The list
    // is sorted, so the order in which the edges arrive does not matter.
    static QStringList pairsOf(const GraphData& graph) {
        QStringList pairs;
        for (const GraphEdge& edge : graph.edges)
            pairs << graphPairKey(edge) + (edge.isInferred() ? QStringLiteral(" inferred") : QString());
        pairs.sort();
        return pairs;
    }

    // Members are destroyed in reverse order, so the repository, client and transport members go
    // before the server they talk to.
    testing::KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    testing::KorvellaServerFixture::Account account;
    std::shared_ptr<NetworkTransport> transport = std::make_shared<NetworkTransport>();
    // Built in SetUp, because the client needs the running server and the new account's token.
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<LinkRepository> repository;
};

TEST_F(GraphFlows, ANewLinkShowsAsAnEdgeAndARejectedOneNever) {
    post(QStringLiteral("/people"), Json{{"id", "ann"},
                                         {"name", "Ann Lee"},
                                         {"email", nullptr},
                                         {"phone", nullptr},
                                         {"avatar_url", nullptr},
                                         {"organization_id", nullptr},
                                         {"role", nullptr},
                                         {"notes", nullptr}});
    // The content holds the person's full name and nobody posts a link between the two, so the
    // edge expected below can come only from the server's own reading of the text.
    post(QStringLiteral("/notes"), Json{{"id", "n1"}, {"title", "Venue"}, {"content", "Ask Ann Lee about the hall"}});
    post(QStringLiteral("/tasks"), Json{{"id", "t1"}, {"title", "Book"}});
    post(QStringLiteral("/tasks"), Json{{"id", "t2"}, {"title", "Pay"}});

    const GraphData before = workspace();
    EXPECT_EQ(pairsOf(before), QStringList{"note:n1|person:ann inferred"});
    // The four nodes are t1, t2, n1 and ann: an item without an edge still gets a node.
    EXPECT_EQ(before.nodes.size(), 4);

    post(QStringLiteral("/links"), Json{{"source_type", "task"},
                                        {"source_id", "t1"},
                                        {"target_type", "task"},
                                        {"target_id", "t2"},
                                        {"link_type", "related"},
                                        {"relation_type", nullptr}});
    // A graph is a snapshot of one answer, so the workspace is read again after each change.
    const GraphData linked = workspace();
    EXPECT_EQ(pairsOf(linked), (QStringList{"note:n1|person:ann inferred", "task:t1|task:t2"}));
    // No item has more than one edge here (n1 with ann, t1 with t2), so the highest count is 1.
    EXPECT_EQ(linked.nodes.last().connectionCount, 1) << "the most connected come last";

    std::optional<QString> proposal;
    // The inferred edge carries the id that the feedback route takes, so the test finds it through
    // the graph, as a user would who rejects what the graph shows.
    for (const GraphEdge& edge : linked.edges)
        if (edge.isInferred())
            proposal = edge.linkId;
    // Stops the test before the empty optional would be read in the path below.
    ASSERT_TRUE(proposal);
    post(QStringLiteral("/graph/relationships/") + *proposal + QStringLiteral("/feedback"),
         Json{{"verdict", "rejected"}});
    // The note still contains the name, yet the rejected pair does not come back, while the link
    // between the tasks is untouched.
    EXPECT_EQ(pairsOf(workspace()), QStringList{"task:t1|task:t2"});
}

// Builds a star with n1 in the middle and t1 and t2 each linked to it, then asks for it once from
// the hub and once from a leaf.
TEST_F(GraphFlows, ANeighbourhoodAnswerIsReadAndAssembled) {
    post(QStringLiteral("/notes"), Json{{"id", "n1"}, {"title", "Plan"}});
    for (const char* id : {"t1", "t2"}) {
        post(QStringLiteral("/tasks"), Json{{"id", id}, {"title", id}});
        post(QStringLiteral("/links"), Json{{"source_type", "note"},
                                            {"source_id", "n1"},
                                            {"target_type", "task"},
                                            {"target_id", id},
                                            {"link_type", "related"},
                                            {"relation_type", nullptr}});
    }
    const GraphEdgesResponse direct =
        runSync(repository->fetchGraphEdges(QStringLiteral("note"), QStringLiteral("n1"), std::nullopt));
    // The context graph is assembled from the answer alone: unlike in workspace(), no task or note
    // is fetched first, so the nodes must come from what the server sends with the edges.
    const GraphData graph = buildContextGraph(direct);
    // The hub and its two tasks make three nodes. A fatal check, because last() below needs a node
    // to be there.
    ASSERT_EQ(graph.nodes.size(), 3);
    EXPECT_EQ(graph.nodes.last().key(), QStringLiteral("note:n1")) << "the hub is the most connected";
    EXPECT_EQ(graph.edges.size(), 2);
    EXPECT_FALSE(graph.scopeLimited);

    // From t1 the first hop reaches n1 and the second reaches t2, which has no link of its own to
    // t1.
    const GraphEdgesResponse nearby =
        runSync(repository->fetchGraphEdges(QStringLiteral("task"), QStringLiteral("t1"), QStringLiteral("nearby")));
    QStringList keys;
    for (const GraphNode& node : buildContextGraph(nearby).nodes)
        keys << node.key();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"note:n1", "task:t1", "task:t2"})) << "two hops out at nearby";
}

} // namespace
} // namespace korvella
