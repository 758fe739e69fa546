/*
 * Runs the knowledge notifiers and mutations against an in-memory repository that the fixture puts
 * into the container through a provider override. A test sets the fake's lists, answers and
 * failures, drives a notifier or mutation to its end with runSync, then compares the published
 * state and the recorded calls. Fixture and container share the same fake, so an edit to its
 * fields shows up in the next fetch but not in state that is already published. Loading has to
 * come before a mutation whose calls are compared, because loadAll empties the call record.
 */
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "features/knowledge/knowledge_mutations.h"
#include "features/knowledge/knowledge_providers.h"
#include "support/knowledge_fixtures.h"
#include "support/log_capture.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace korvella {
namespace {

using test::makeKnowledgeEntity;
using test::makeKnowledgePatch;

// Knowledge without a server: each call is recorded by name and fails while `failures` names it.
class FakeKnowledgeRepository final : public KnowledgeRepository {
public:
    // The base is built on null; the overrides below answer from the fields and do not call into
    // it.
    FakeKnowledgeRepository()
        : KnowledgeRepository(nullptr) {}

    // Since this is a coroutine, an error thrown by called() is kept in the returned task and
    // surfaces where the task is awaited, as a failed request would.
    QCoro::Task<QList<KnowledgeEntity>> getEntities(std::shared_ptr<CancelToken>) override {
        called(QStringLiteral("getEntities"));
        // A copy: co_return would move a member out.
        QList<KnowledgeEntity> answer = entities;
        co_return answer;
    }
    QCoro::Task<QList<KnowledgePatch>> getPatches(std::shared_ptr<CancelToken>) override {
        called(QStringLiteral("getPatches"));
        QList<KnowledgePatch> answer = patches;
        co_return answer;
    }
    QCoro::Task<PatchStatsResponse> getPatchStats(std::shared_ptr<CancelToken>) override {
        called(QStringLiteral("getPatchStats"));
        // Counted at the time of the call, so the number follows reviews and clears: 2 patches at
        // the start, 1 after a review, 0 after clearAll.
        co_return PatchStatsResponse({.pendingCount = patches.size()});
    }
    QCoro::Task<ProfileSummaryResponse> getProfileSummary(std::shared_ptr<CancelToken>) override {
        called(QStringLiteral("getProfileSummary"));
        ProfileSummaryResponse answer = summary;
        co_return answer;
    }
    QCoro::Task<std::optional<KnowledgeEntity>> reviewPatch(QString patchId, ReviewAction action,
                                                            std::shared_ptr<CancelToken>) override {
        // Recording comes before the removal below, so a review that is set to fail leaves the
        // fake's patches as they were.
        called(action == ReviewAction::approve ? QStringLiteral("approve ") + patchId
                                               : QStringLiteral("reject ") + patchId);
        // An unknown id removes nothing and still gets reviewAnswer. The fake's entities are not
        // touched, so an approved entry reaches the published list through the answer and not
        // through a later fetch.
        patches.removeIf([&](const KnowledgePatch& p) { return p.id() == patchId; });
        std::optional<KnowledgeEntity> answer = reviewAnswer;
        co_return answer;
    }
    QCoro::Task<KnowledgeEntity> pinEntity(QString entityId, std::shared_ptr<CancelToken>) override {
        called(QStringLiteral("pin ") + entityId);
        co_return pinned(entityId, true);
    }
    QCoro::Task<KnowledgeEntity> unpinEntity(QString entityId, std::shared_ptr<CancelToken>) override {
        called(QStringLiteral("unpin ") + entityId);
        co_return pinned(entityId, false);
    }
    QCoro::Task<> deleteEntity(QString entityId, std::shared_ptr<CancelToken>) override {
        // The hold is checked before the call is recorded and before `failures` is looked up. A
        // held delete is therefore missing from `calls`, and its outcome can still be chosen until
        // heldDelete resolves.
        if (holdDeletes) {
            auto waiting = heldDelete.wait();
            co_await waiting;
        }
        // The entry stays in `entities` even when the delete succeeds, so a later getEntities
        // would list it again.
        called(QStringLiteral("delete ") + entityId);
    }
    QCoro::Task<qint64> clearAll(std::shared_ptr<CancelToken>) override {
        called(QStringLiteral("clearAll"));
        // Taken before the lists are emptied, otherwise the answer would be 0. Patches are not
        // part of the count.
        const qint64 count = entities.size();
        entities.clear();
        patches.clear();
        co_return count;
    }

    QList<KnowledgeEntity> entities;
    QList<KnowledgePatch> patches;
    ProfileSummaryResponse summary = ProfileSummaryResponse({.summary = QStringLiteral("Likes tea.")});
    // Handed out for approve and reject alike; nullopt stands for a server that answers without an
    // entry.
    std::optional<KnowledgeEntity> reviewAnswer;
    // Deletes wait for heldDelete while set.
    bool holdDeletes = false;
    test::PendingResult<void> heldDelete;
    // Holds failed calls too, in the order they were made, with the id after a space where the
    // call has one.
    QStringList calls;
    // Call names (the first word of a call) that fail, with the error they raise.
    QHash<QString, ApiError> failures;

private:
    // Records first and throws second, so a test can see that a failing call was made. Only the
    // first word is looked up: "approve p1" matches the key "approve", while a key that included
    // the id would never match.
    void called(const QString& call) {
        calls << call;
        const QString name = call.section(QLatin1Char(' '), 0, 0);
        if (const auto it = failures.constFind(name); it != failures.constEnd())
            throw *it;
    }
    // Stores the changed entry as well as returning it, so a later fetch agrees with the answer.
    // An id that is not in the list raises a 404.
    KnowledgeEntity pinned(const QString& id, bool pin) {
        for (KnowledgeEntity& entity : entities)
            if (entity.id() == id) {
                // The entry is rebuilt from its fields with one of them changed, which keeps its
                // content and its place in the list.
                KnowledgeEntity::Fields fields = entity.fields();
                fields.isPinned = pin;
                entity = KnowledgeEntity(std::move(fields));
                return entity;
            }
        throw ApiError(QStringLiteral("No knowledge entry with this id"), 404);
    }
};

// An ordinary server failure, which the mutations pass on to their caller.
ApiError knowledgeServerDown() {
    return ApiError(QStringLiteral("Service unavailable"), 503);
}
// Carries a message and no status code. The tests below expect a review or a delete that meets
// this error to count as done, whereas clearAll still throws it.
ApiError knowledgeQueuedOffline() {
    return ApiError(QStringLiteral("OFFLINE_QUEUED"));
}

// Keeps the list order, so comparing the result checks positions as well as membership.
QStringList knowledgeIds(const QList<KnowledgeEntity>& entities) {
    QStringList ids;
    for (const KnowledgeEntity& e : entities)
        ids << e.id();
    return ids;
}

class KnowledgeState : public ::testing::Test {
protected:
    // The member initialisers have run by now, so the container already exists. The lists must be
    // filled here, before a test makes its first fetch.
    KnowledgeState() {
        repository->entities = {makeKnowledgeEntity(QStringLiteral("a")), makeKnowledgeEntity(QStringLiteral("b"))};
        repository->patches = {makeKnowledgePatch(QStringLiteral("p1")), makeKnowledgePatch(QStringLiteral("p2"))};
    }
    // Waits for the provider's first result and turns a thrown error into false, so a test can
    // bring a provider into its error state on purpose.
    template <class P> bool load(const P& provider) {
        try {
            runSync(container.future(provider));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    // A failed ASSERT leaves only this helper, not the test that called it. Clearing the record at
    // the end keeps the initial fetches out of later comparisons of `calls`.
    void loadAll() {
        ASSERT_TRUE(load(knowledgeEntitiesProvider));
        ASSERT_TRUE(load(pendingPatchesProvider));
        ASSERT_TRUE(load(profileSummaryProvider));
        repository->calls.clear();
    }
    KnowledgeEntitiesNotifier& entities() { return container.read(knowledgeEntitiesProvider.notifier()); }
    PendingPatchesNotifier& patches() { return container.read(pendingPatchesProvider.notifier()); }
    ProfileSummaryNotifier& summary() { return container.read(profileSummaryProvider.notifier()); }
    KnowledgeMutations& mutations() { return container.read(knowledgeMutationsProvider.notifier()); }
    QStringList listedIds() { return knowledgeIds(entities().currentList()); }
    // Reads the published state and not the fake's patches. A state without a value also gives an
    // empty list, so an empty result alone does not prove that the patches were loaded.
    QStringList pendingIds() {
        QStringList ids;
        if (const auto* list = container.read(pendingPatchesProvider).valuePtr())
            for (const KnowledgePatch& p : *list)
                ids << p.id();
        return ids;
    }

    // The order of these three members matters: the container is built from the repository and the
    // subscription from the container. Destruction runs the other way, so the subscription ends
    // while its container is still there.
    std::shared_ptr<FakeKnowledgeRepository> repository = std::make_shared<FakeKnowledgeRepository>();
    ProviderContainer container{knowledgeRepositoryProvider.overrideWithValue(repository)};
    // The mutations live while watched, as under a screen.
    Subscription keepMutations = container.listen(knowledgeMutationsProvider, [](const std::monostate&) {});
};

// The state version tells whether anything was published, which a look at the list alone could not
// show when old and new lists are equal.
TEST_F(KnowledgeState, ASilentRefreshPublishesOnlyAChangeAndEndsAnErrorState) {
    struct Case {
        const char* name;
        bool startInError;       // the last refresh failed, the state carries the list
        bool changeServerList;   // the server holds another list by now
        bool fail;               // the silent fetch fails
        bool expectStateTouched; // a new state was published
        QStringList expectedIds; // the list afterwards
        bool expectError;
    };
    // The fourth row is the special one: the fetched list equals the old one, yet a state must be
    // published because the error has to go. In the fifth the fetch fails again, so the old error
    // and the old list both stay.
    const Case cases[] = {
        {"equal list", false, false, false, false, {"a", "b"}, false},
        {"changed list", false, true, false, true, {"a"}, false},
        {"failure", false, true, true, false, {"a", "b"}, false},
        {"equal list after a failed refresh", true, false, false, true, {"a", "b"}, false},
        {"failure after a failed refresh", true, false, true, false, {"a", "b"}, true},
    };
    for (const Case& c : cases) {
        FakeKnowledgeRepository& server = *repository;
        // The failures have to go before the refresh below, which brings every case back to a
        // loaded list of a and b without an error from the case before.
        server.failures.clear();
        server.entities = {makeKnowledgeEntity(QStringLiteral("a")), makeKnowledgeEntity(QStringLiteral("b"))};
        runSync(entities().refresh());
        if (c.startInError) {
            server.failures.insert(QStringLiteral("getEntities"), knowledgeServerDown());
            // The failed refresh does not throw here; it shows as an error in the state, which
            // still carries the list.
            runSync(entities().refresh());
            ASSERT_TRUE(container.read(knowledgeEntitiesProvider).hasError()) << c.name;
            server.failures.clear();
        }
        if (c.changeServerList)
            server.entities = {makeKnowledgeEntity(QStringLiteral("a"))};
        if (c.fail)
            server.failures.insert(QStringLiteral("getEntities"), knowledgeServerDown());
        // Read after the preparation, so that only the silent refresh can move the version.
        const auto before = entities().stateVersion();
        test::ScopedLogCapture log;
        runSync(entities().silentRefresh());
        EXPECT_EQ(entities().stateVersion() != before, c.expectStateTouched) << c.name;
        EXPECT_EQ(listedIds(), c.expectedIds) << c.name;
        EXPECT_EQ(container.read(knowledgeEntitiesProvider).hasError(), c.expectError) << c.name;
        // The log line must appear exactly when the fetch fails, since in the row that starts
        // without an error the state gives no sign of the failure.
        EXPECT_EQ(log.containsPart(QStringLiteral("[KnowledgeEntitiesNotifier] Silent refresh failed: ")), c.fail)
            << c.name;
    }
}

// Walks one notifier through three fetches in a row: an equal summary, a new one and a failure.
// The failure goes to the log and leaves the state without an error.
TEST_F(KnowledgeState, TheSummarysSilentRefreshKeepsAnEqualSummaryAndTakesANewOne) {
    loadAll();
    const auto before = summary().stateVersion();
    runSync(summary().silentRefresh());
    EXPECT_EQ(summary().stateVersion(), before);
    repository->summary = ProfileSummaryResponse({.summary = QStringLiteral("Likes coffee.")});
    runSync(summary().silentRefresh());
    EXPECT_EQ(container.read(profileSummaryProvider).valuePtr()->summary(), QStringLiteral("Likes coffee."));
    repository->failures.insert(QStringLiteral("getProfileSummary"), knowledgeServerDown());
    test::ScopedLogCapture log;
    runSync(summary().silentRefresh());
    EXPECT_TRUE(log.containsPart(QStringLiteral("[ProfileSummaryNotifier] Silent refresh failed: ")));
    EXPECT_FALSE(container.read(profileSummaryProvider).hasError());
}

TEST_F(KnowledgeState, ARefreshKeepsThePreviousListThroughLoadingAndError) {
    loadAll();
    repository->failures.insert(QStringLiteral("getEntities"), knowledgeServerDown());
    runSync(entities().refresh());
    const auto& state = container.read(knowledgeEntitiesProvider);
    EXPECT_TRUE(state.hasError());
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(state.valuePtr(), nullptr);
    EXPECT_EQ(knowledgeIds(*state.valuePtr()), (QStringList{"a", "b"}));
}

// The failure for getEntities stays set during the review, so a reload could not produce a list.
// The single entry must come from the review's answer, added to an empty list, and that edit also
// replaces the error state.
TEST_F(KnowledgeState, ApprovingWhileTheListNeverLoadedLeavesJustTheApprovedEntry) {
    repository->failures.insert(QStringLiteral("getEntities"), knowledgeServerDown());
    ASSERT_FALSE(load(knowledgeEntitiesProvider));
    ASSERT_TRUE(load(pendingPatchesProvider));
    repository->reviewAnswer = makeKnowledgeEntity(QStringLiteral("new"));
    runSync(mutations().reviewPatch(QStringLiteral("p1"), ReviewAction::approve));
    const auto& state = container.read(knowledgeEntitiesProvider);
    EXPECT_FALSE(state.hasError());
    EXPECT_EQ(listedIds(), (QStringList{"new"}));
    EXPECT_EQ(pendingIds(), (QStringList{"p2"}));
}

TEST_F(KnowledgeState, AReviewTakesThePatchOutAndAppliesWhatTheServerAnswered) {
    struct Case {
        const char* name;
        ReviewAction action;
        const char* operation;
        std::optional<KnowledgeEntity> answer;
        QStringList expectedIds;
    };
    KnowledgeEntity changedB = makeKnowledgeEntity(QStringLiteral("b"), QStringLiteral("Likes green tea"));
    // The patch in every row points at entry b. That is why the approved delete leaves just a, and
    // why the update keeps the ids a and b. The rejected row gets entry c as its answer all the
    // same, to show that a rejection ignores it.
    const Case cases[] = {
        {"approved create", ReviewAction::approve, "create", makeKnowledgeEntity(QStringLiteral("c")), {"a", "b", "c"}},
        {"approved create, empty answer", ReviewAction::approve, "create", std::nullopt, {"a", "b"}},
        {"approved update", ReviewAction::approve, "update", changedB, {"a", "b"}},
        {"approved delete", ReviewAction::approve, "delete", std::nullopt, {"a"}},
        {"rejected", ReviewAction::reject, "create", makeKnowledgeEntity(QStringLiteral("c")), {"a", "b"}},
    };
    for (const Case& c : cases) {
        repository->entities = {makeKnowledgeEntity(QStringLiteral("a")), makeKnowledgeEntity(QStringLiteral("b"))};
        Json patch = test::knowledgePatchJson(QStringLiteral("p1"), c.operation);
        // Set for the create rows too, where an empty answer must not remove or change b.
        patch["entity_id"] = "b";
        repository->patches = {KnowledgePatch::fromJson(patch), makeKnowledgePatch(QStringLiteral("p2"))};
        repository->reviewAnswer = c.answer;
        // Both published lists still hold the result of the case before, so they are fetched again
        // from the lists just set.
        runSync(entities().refresh());
        runSync(patches().refresh());
        runSync(mutations().reviewPatch(QStringLiteral("p1"), c.action));
        EXPECT_EQ(listedIds(), c.expectedIds) << c.name;
        EXPECT_EQ(pendingIds(), (QStringList{"p2"})) << c.name;
        // An update leaves the ids the same, so only the content shows that b was replaced, and
        // index 1 shows that it kept its place.
        if (std::string_view(c.operation) == "update") {
            EXPECT_EQ(entities().currentList().at(1).content(), QStringLiteral("Likes green tea")) << c.name;
        }
    }
}

// The two reviews use different actions because failures are looked up by call name: the error set
// for "approve" stays in place without affecting "reject".
TEST_F(KnowledgeState, AFailedReviewChangesNothingAndAQueuedOneCountsAsDone) {
    loadAll();
    repository->failures.insert(QStringLiteral("approve"), knowledgeServerDown());
    test::ScopedLogCapture log;
    EXPECT_THROW(runSync(mutations().reviewPatch(QStringLiteral("p1"), ReviewAction::approve)), ApiError);
    EXPECT_TRUE(log.containsPart(QStringLiteral("[KnowledgeMutations] Failed to review patch: ")));
    EXPECT_EQ(pendingIds(), (QStringList{"p1", "p2"}));
    EXPECT_EQ(listedIds(), (QStringList{"a", "b"}));

    repository->failures.insert(QStringLiteral("reject"), knowledgeQueuedOffline());
    // The fake throws before it removes p2 from its own list, so the patch can only disappear
    // through the mutation's edit of the published list. With no server answer there is no entry
    // to return.
    EXPECT_FALSE(runSync(mutations().reviewPatch(QStringLiteral("p2"), ReviewAction::reject)).has_value());
    EXPECT_EQ(pendingIds(), (QStringList{"p1"}));
}

TEST_F(KnowledgeState, ThePendingCountIsFetchedAgainAfterAReviewAndAClear) {
    loadAll();
    // Keeps the stats provider watched while the mutations run.
    Subscription watching = container.listen(patchStatsProvider, [](const AsyncValue<PatchStatsResponse>&) {});
    EXPECT_EQ(runSync(container.future(patchStatsProvider)).pendingCount(), 2);
    runSync(mutations().reviewPatch(QStringLiteral("p1"), ReviewAction::reject));
    EXPECT_EQ(runSync(container.future(patchStatsProvider)).pendingCount(), 1);
    runSync(mutations().clearAll());
    EXPECT_EQ(runSync(container.future(patchStatsProvider)).pendingCount(), 0);
    // One first fetch, one after the review and one after the clear. A higher number would mean
    // that a mutation caused more than one fetch.
    EXPECT_EQ(repository->calls.count(QStringLiteral("getPatchStats")), 3);
}

TEST_F(KnowledgeState, TogglingAPinSendsTheRightCallAndReloadsTheSummary) {
    loadAll();
    const KnowledgeEntity unpinned = entities().currentList().at(0);
    // The call is chosen from the entry passed in: isPinned is false here, so "pin a" is sent, and
    // passing the pinned answer back below sends "unpin a".
    const KnowledgeEntity answer = runSync(mutations().togglePin(unpinned));
    EXPECT_TRUE(answer.isPinned());
    EXPECT_TRUE(entities().currentList().at(0).isPinned());
    // The exact list also shows that the entries are not fetched again: the pin in the published
    // list comes from the answer.
    EXPECT_EQ(repository->calls, (QStringList{"pin a", "getProfileSummary"}));

    repository->calls.clear();
    EXPECT_FALSE(runSync(mutations().togglePin(answer)).isPinned());
    EXPECT_EQ(repository->calls, (QStringList{"unpin a", "getProfileSummary"}));

    repository->calls.clear();
    repository->failures.insert(QStringLiteral("pin"), knowledgeServerDown());
    test::ScopedLogCapture log;
    EXPECT_THROW(runSync(mutations().togglePin(unpinned)), ApiError);
    EXPECT_TRUE(log.containsPart(QStringLiteral("[KnowledgeMutations] Failed to toggle pin: ")));
    EXPECT_FALSE(entities().currentList().at(0).isPinned());
    // No summary fetch follows, because a failed toggle changed nothing that the summary would
    // have to reflect.
    EXPECT_EQ(repository->calls, (QStringList{"pin a"}));
}

TEST_F(KnowledgeState, AFailedDeleteReloadsTheListAndAQueuedOneStaysDeleted) {
    loadAll();
    repository->failures.insert(QStringLiteral("delete"), knowledgeServerDown());
    // Holding the delete opens a gap between the local removal and the server's answer, in which
    // the list can be checked.
    repository->holdDeletes = true;
    auto deleting = mutations().deleteEntity(QStringLiteral("a"));
    EXPECT_EQ(listedIds(), (QStringList{"b"})) << "out of the list before the server answers";
    // The waiting delete is already past this flag; resetting it keeps the second delete of this
    // test from waiting. The delete goes on once heldDelete resolves, and then meets the failure
    // set above.
    repository->holdDeletes = false;
    repository->heldDelete.resolve();
    EXPECT_THROW(runSync(std::move(deleting)), ApiError);
    // Waits for the reload that the failed delete set off. The fake still holds a, so the fetched
    // list has it again.
    runSync(container.future(knowledgeEntitiesProvider));
    EXPECT_EQ(listedIds(), (QStringList{"a", "b"}));
    EXPECT_EQ(repository->calls, (QStringList{"delete a", "getEntities"}));

    repository->calls.clear();
    // Inserting under the same key replaces the earlier error.
    repository->failures.insert(QStringLiteral("delete"), knowledgeQueuedOffline());
    runSync(mutations().deleteEntity(QStringLiteral("a")));
    EXPECT_EQ(listedIds(), (QStringList{"b"}));
    // There must be no reload after a queued delete: the server still lists a, and a fetch would
    // bring the entry back.
    EXPECT_EQ(repository->calls, (QStringList{"delete a"}));
}

TEST_F(KnowledgeState, ClearAllReloadsEntriesPatchesAndSummaryInThatOrderBeforeAnswering) {
    loadAll();
    EXPECT_EQ(runSync(mutations().clearAll()), 2);
    // The reloads are already recorded when clearAll returns, so a caller that has its answer
    // reads fresh state.
    EXPECT_EQ(repository->calls, (QStringList{"clearAll", "getEntities", "getPatches", "getProfileSummary"}));
    EXPECT_EQ(listedIds(), QStringList());
    EXPECT_EQ(pendingIds(), QStringList());

    repository->calls.clear();
    // The first clear emptied the fake, so an entry is put back and fetched to give the failing
    // clear something to leave alone.
    repository->entities = {makeKnowledgeEntity(QStringLiteral("a"))};
    runSync(entities().refresh());
    repository->calls.clear();
    repository->failures.insert(QStringLiteral("clearAll"), knowledgeQueuedOffline());
    test::ScopedLogCapture log;
    // Unlike a review or a delete, a queued clear is not treated as done: the error is thrown,
    // nothing is reloaded and the list stays.
    EXPECT_THROW(runSync(mutations().clearAll()), ApiError);
    EXPECT_TRUE(log.containsPart(QStringLiteral("[KnowledgeMutations] Failed to clear knowledge: ")));
    EXPECT_EQ(repository->calls, (QStringList{"clearAll"}));
    EXPECT_EQ(listedIds(), (QStringList{"a"}));
}

// Nothing is loaded beforehand, and the fake is emptied so that a fetch could not add a or b.
// Replacing an id that is not listed does nothing; it does not append the entry.
TEST_F(KnowledgeState, TheListEditsStartFromTheCurrentListOrAnEmptyOne) {
    repository->entities.clear();
    entities().addEntity(makeKnowledgeEntity(QStringLiteral("x")));
    EXPECT_EQ(listedIds(), (QStringList{"x"}));
    entities().replaceEntity(makeKnowledgeEntity(QStringLiteral("missing")));
    EXPECT_EQ(listedIds(), (QStringList{"x"}));
    entities().removeEntity(QStringLiteral("x"));
    EXPECT_EQ(listedIds(), QStringList());
    EXPECT_FALSE(container.read(knowledgeEntitiesProvider).isLoading());
}

} // namespace
} // namespace korvella
