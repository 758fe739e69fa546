// Knowledge through the client's repository and state against a live stand-in server: reviews, pins, the wipe,
// and ids the client does not control.
#include "core/json/json.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/network_transport.h"
#include "core/state/provider_container.h"
#include "data/repositories/knowledge_repository.h"
#include "features/knowledge/knowledge_mutations.h"
#include "features/knowledge/knowledge_providers.h"
#include "support/korvella_server_fixture.h"
#include "support/live_client.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Runs knowledge mutations against a server process and compares three views of the result: the
// value a call returns, the provider state, and a fresh fetch through the repository. SetUp starts
// the server, registers an account and puts a repository with its token into a new container, so
// each test begins with its own server and state. A test seeds the server first and loads the
// providers next; after that the state should follow the mutations without another load. The
// members are declared so that the subscription goes before the container, and the server goes
// last.
class KnowledgeFlows : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // live server and a valid token.
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        account = server.registerUser();
        ASSERT_FALSE(account.accessToken.isEmpty());
        repository = std::make_shared<KnowledgeRepository>(test::liveClientFor(server, account.accessToken, transport));
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{knowledgeRepositoryProvider.overrideWithValue(repository)});
        // The empty listener keeps the mutations provider in use for the whole test, so the
        // notifier returned by mutations() stays the same one between calls.
        keepMutations = container->listen(knowledgeMutationsProvider, [](const std::monostate&) {});
    }

    void seed(Json body) {
        // Added to a copy of the body, so the seeded entries belong to the account whose token the
        // repository sends.
        body["user_id"] = account.id.toStdString();
        const auto reply =
            server.request("POST", QStringLiteral("/__test/knowledge"), QByteArray::fromStdString(body.dump()));
        // A fatal assertion in a helper leaves only the helper: the failure is recorded, but the
        // calling test goes on.
        ASSERT_EQ(reply.status, 201);
    }
    KnowledgeMutations& mutations() { return container->read(knowledgeMutationsProvider.notifier()); }
    QStringList contents() {
        QStringList list;
        // The pointer is null while the list has no value, and the result is then empty, just as
        // for an empty list; load the provider first to tell the two apart.
        if (const auto* entities = container->read(knowledgeEntitiesProvider).valuePtr())
            for (const KnowledgeEntity& e : *entities)
                list << e.content();
        return list;
    }
    template <class P> void load(const P& provider) { runSync(container->future(provider)); }

    testing::KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    testing::KorvellaServerFixture::Account account;
    std::shared_ptr<NetworkTransport> transport = std::make_shared<NetworkTransport>();
    std::shared_ptr<KnowledgeRepository> repository;
    std::unique_ptr<ProviderContainer> container;
    Subscription keepMutations;
};

TEST_F(KnowledgeFlows, ApprovedPatchesJoinTheListAndRejectedOnesLeaveIt) {
    // One entity and three patches that take different ways: p1 creates an entry, p2 changes
    // "gym", and p3 is there to be rejected.
    seed(
        {{"entities", {{{"id", "gym"}, {"category", "schedule"}, {"content", "Gym on Mondays"}}}},
         {"patches",
          {{{"id", "p1"},
            {"operation", "create"},
            {"proposed_content", {{"category", "preferences"}, {"content", "I prefer meetings in the morning"}}}},
           {{"id", "p2"},
            {"operation", "update"},
            {"entity_id", "gym"},
            {"proposed_content", {{"content", "Gym on Tuesdays"}}}},
           {{"id", "p3"}, {"operation", "create"}, {"proposed_content", {{"category", "work"}, {"content", "No"}}}}}}});
    load(knowledgeEntitiesProvider);
    load(pendingPatchesProvider);
    // Watched, as the bottom bar watches it; unwatched it goes before it loads.
    Subscription watchingStats = container->listen(patchStatsProvider, [](const AsyncValue<PatchStatsResponse>&) {});
    EXPECT_EQ(runSync(container->future(patchStatsProvider)).pendingCount(), 3);

    const auto created = runSync(mutations().reviewPatch(QStringLiteral("p1"), ReviewAction::approve));
    // Fatal, since created is dereferenced next. An approved creation returns the new entity,
    // while the rejection further down returns nothing.
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->category(), KnowledgeCategory::preferences);
    runSync(mutations().reviewPatch(QStringLiteral("p2"), ReviewAction::approve));
    EXPECT_FALSE(runSync(mutations().reviewPatch(QStringLiteral("p3"), ReviewAction::reject)).has_value());
    // The update changes "gym" in its place and the creation is added behind it, so 1 entity and 3
    // patches end as 2 entries; "No" from the rejected p3 must not appear.
    EXPECT_EQ(contents(), (QStringList{"Gym on Tuesdays", "I prefer meetings in the morning"}));
    EXPECT_TRUE(container->read(pendingPatchesProvider).valuePtr()->isEmpty());
    EXPECT_EQ(runSync(container->future(patchStatsProvider)).pendingCount(), 0);

    // What the state shows is what the server now holds.
    const QList<KnowledgeEntity> onServer = runSync(repository->getEntities());
    // Compares whole entities and their order, so a local update that differs from the server in
    // one compared field fails here.
    EXPECT_EQ(onServer, *container->read(knowledgeEntitiesProvider).valuePtr());
    EXPECT_EQ(runSync(repository->getPatchStats()).pendingCount(), 0);
}

TEST_F(KnowledgeFlows, APinMakesACoreFactAndClearAllEmptiesEverything) {
    seed({{"entities", {{{"id", "e1"}, {"category", "work"}, {"content", "Works at a bakery"}}}},
          {"patches", {{{"proposed_content", {{"category", "work"}, {"content", "Starts at six"}}}}}}});
    load(knowledgeEntitiesProvider);
    load(pendingPatchesProvider);
    load(profileSummaryProvider);
    // Copied out of the state, so the mutation can change the list without touching the entry
    // passed to it.
    const KnowledgeEntity entry = container->read(knowledgeEntitiesProvider).valuePtr()->at(0);
    const KnowledgeEntity pinned = runSync(mutations().togglePin(entry));
    EXPECT_TRUE(pinned.isPinned());
    // Read without a new load: by the time togglePin has finished, the profile summary in the
    // state must already contain the new core fact.
    const ProfileSummaryResponse summary = *container->read(profileSummaryProvider).valuePtr();
    ASSERT_EQ(summary.coreFacts().size(), 1);
    EXPECT_EQ(summary.coreFacts().at(0).entityId(), QStringLiteral("e1"));
    EXPECT_EQ(summary.summary(), QStringLiteral("Work: Works at a bakery."));

    // The seed holds one entity and one patch, and the expected count is 1, not 2. The patch has
    // to go as well, which the empty pending list below checks.
    EXPECT_EQ(runSync(mutations().clearAll()), 1);
    EXPECT_EQ(contents(), QStringList());
    EXPECT_TRUE(container->read(pendingPatchesProvider).valuePtr()->isEmpty());
    EXPECT_TRUE(container->read(profileSummaryProvider).valuePtr()->coreFacts().isEmpty());
    EXPECT_TRUE(container->read(profileSummaryProvider).valuePtr()->summary().isEmpty());
}

TEST_F(KnowledgeFlows, IdsFromTheServerNeverReachAnotherRoute) {
    seed({{"entities",
           {{{"id", "keep"}, {"category", "work"}, {"content", "Kept"}},
            {{"id", "a/b"}, {"category", "work"}, {"content", "Slash"}},
            {{"id", "x?y"}, {"category", "work"}, {"content", "Question"}}}}});
    // "all" would be the wipe; it is refused before anything is sent.
    EXPECT_THROW(runSync(repository->deleteEntity(QStringLiteral("all"))), ApiError);
    // As a path segment ".." means the parent, so sent as it stands it could address a different
    // route.
    EXPECT_THROW(runSync(repository->deleteEntity(QStringLiteral(".."))), ApiError);
    // An id holding "/" is one encoded segment, which the server refuses rather than reading it as two.
    try {
        // Written as try and catch because the status matters: 400 shows that the server itself
        // answered, unlike a refusal made before sending.
        runSync(repository->deleteEntity(QStringLiteral("a/b")));
        ADD_FAILURE() << "an id holding a slash was taken";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.statusCode(), 400);
    }
    // None of the three refused deletions may have removed anything. It is fatal because at(2)
    // below needs the third entry.
    ASSERT_EQ(runSync(repository->getEntities()).size(), 3);
    // A bare "?" would begin the query and leave "x" as the id, so this id must not pass as
    // another one.
    EXPECT_THROW(runSync(repository->pinEntity(QStringLiteral("x?y"))), ApiError);
    // Index 2 is "x?y", the third entity seeded; the refused pin must not have reached it.
    EXPECT_FALSE(runSync(repository->getEntities()).at(2).isPinned());
    // An ordinary id still works after the refusals, taking the list from 3 to 2.
    runSync(repository->deleteEntity(QStringLiteral("keep")));
    EXPECT_EQ(runSync(repository->getEntities()).size(), 2);
}

} // namespace
} // namespace korvella
