/*
 * Drives link creation, deletion and feedback against a fake repository and checks when the
 * on-screen lists change and when they load again. The fake, put into a ProviderContainer by
 * override, serves the pages, logs calls as strings and decides how a write ends. A typical test
 * opens lists by listening to their providers, starts a write that the fake holds back, looks at
 * the lists, then releases the write and counts the loads that follow. An accepted write reloads
 * both ends of the link, while a queued or refused one reloads nothing.
 */
#include "core/async/cancelled_error.h"
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "features/connections/link_mutations.h"
#include "features/connections/link_providers.h"
#include "support/fake_link_repository.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvella {
namespace {

using test::FakeLinkOutcome;
using test::FakeLinkRepository;
using test::linkedEntity;
using test::linkIds;

// The type and id pairs must agree with the strings used elsewhere here: the fake's pages are
// keyed "person:p1" and "project:j1", and its log reads "links person:p1".
const EntityKey kLinkSource{QStringLiteral("person"), QStringLiteral("p1")};
const EntityKey kLinkTarget{QStringLiteral("project"), QStringLiteral("j1")};
// "optimistic-" and the clock's microseconds.
const QString kOptimisticId = QStringLiteral("optimistic-1772366400000000");

class LinkMutationsState : public ::testing::Test {
protected:
    // The members declared further down are already built when this body runs, so the pages are in
    // place before a test opens a list. The two ends start with different ids, l1 and l7, so a row
    // landing in the wrong list would show.
    LinkMutationsState() {
        repository->pages[QStringLiteral("person:p1")] = {linkedEntity(QStringLiteral("l1"))};
        repository->pages[QStringLiteral("project:j1")] = {linkedEntity(QStringLiteral("l7"))};
    }
    // Puts the item's link list on screen and waits for it.
    void show(const EntityKey& key) {
        // The subscription is stored so that the list keeps a listener for the rest of the test; a
        // discarded one would end on this line.
        keep.push_back(container.listen(entityLinksProvider(key), [](const auto&) {}));
        runSync(container.future(entityLinksProvider(key)));
    }
    // Opens all four families a write can reload for one end of a link. Only the links list is
    // awaited; the others are just listened to and flushed. Callers clear the call log afterwards,
    // so that later counts hold reloads and not these first loads.
    void showEverything(const EntityKey& key) {
        show(key);
        keep.push_back(container.listen(entitySuggestionsProvider(key), [](const auto&) {}));
        keep.push_back(container.listen(entityBacklinksProvider(key), [](const auto&) {}));
        keep.push_back(container.listen(suggestionsCountProvider(key), [](const auto&) {}));
        container.flush();
    }
    // Reads the page the notifier holds at this moment without waiting for a load. The "<no page>"
    // entry keeps a list with no page apart from one that is loaded and empty.
    QStringList listed(const EntityKey& key) {
        const std::optional<LinksPage> page = container.read(entityLinksProvider(key).notifier()).currentPage();
        return page ? linkIds(page->links()) : QStringList{QStringLiteral("<no page>")};
    }
    LinkMutations& mutations() { return container.read(linkMutationsProvider.notifier()); }
    int callsOf(const QString& call) const { return static_cast<int>(repository->calls.count(call)); }
    CreateLinkRequest request() const {
        return CreateLinkRequest({.sourceType = kLinkSource.first,
                                  .sourceId = kLinkSource.second,
                                  .targetType = kLinkTarget.first,
                                  .targetId = kLinkTarget.second,
                                  .relationType = QStringLiteral("similar_to")});
    }

    // The order of these members matters. The container's initializer uses the repository and the
    // clock's address, so both come first; destruction runs backwards, so the subscriptions go
    // before the container and the container before the clock it points to.
    std::shared_ptr<FakeLinkRepository> repository = std::make_shared<FakeLinkRepository>();
    // Noon UTC on 1 March 2026 is 1772366400 seconds after the epoch. Times 1000000 that gives the
    // digits in kOptimisticId, so changing this time means changing that id.
    ManualClock clock{DateTime::utc(2026, 3, 1, 12)};
    ProviderContainer container{linkRepositoryProvider.overrideWithValue(repository),
                                linkClockProvider.overrideWithValue(&clock)};
    std::vector<Subscription> keep;
};

// One way a create can end. The two expected lists are compared only when sourceShown is true,
// which is why the closed-list cases leave them empty.
struct OptimisticCreateCase {
    const char* name;
    bool sourceShown;
    FakeLinkOutcome outcome;
    QStringList whileSent; // the source's list before the server answers
    QStringList after;     // once the create ended
    bool returnsLink;
    bool throws;
    bool reloads; // both ends' lists load again
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace.
// Failures then name the case instead of dumping its bytes.
void PrintTo(const OptimisticCreateCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class OptimisticCreate : public LinkMutationsState, public ::testing::WithParamInterface<OptimisticCreateCase> {};

TEST_P(OptimisticCreate, ShowsTheRowFirstAndEndsAsTheServerSays) {
    const OptimisticCreateCase& c = GetParam();
    if (c.sourceShown)
        show(kLinkSource);
    show(kLinkTarget);
    repository->outcome = c.outcome;
    // Holding the write leaves the create suspended until held.resolve(), which gives the checks
    // below a moment when the row is shown but the server has not answered.
    repository->holdWrites = true;
    auto creating = mutations().createLinkOptimistic(request(), QStringLiteral("Garden"));
    if (c.sourceShown) {
        EXPECT_EQ(listed(kLinkSource), c.whileSent);
        // The new row must stand first and equal what optimisticRow builds from the same request,
        // title and clock-made id.
        const LinkedEntity row = container.read(entityLinksProvider(kLinkSource)).value().links().front();
        EXPECT_EQ(row, LinkMutations::optimisticRow(request(), QStringLiteral("Garden"), kOptimisticId));
        EXPECT_EQ(row.relationType(), QStringLiteral("similar_to"));
    } else {
        EXPECT_FALSE(container.exists(entityLinksProvider(kLinkSource)));
    }
    EXPECT_EQ(listed(kLinkTarget), QStringList{"l7"}) << "the target's list gets no row";
    repository->held.resolve();

    // The three endings stay distinguishable: a link for an accepted create, an empty optional for
    // a queued one, and an ApiError for a refused one. Another exception type would escape the
    // catch and fail the test.
    std::optional<EntityLink> created;
    bool threw = false;
    try {
        created = runSync(std::move(creating));
    } catch (const ApiError&) {
        threw = true;
    }
    EXPECT_EQ(threw, c.throws);
    EXPECT_EQ(created.has_value(), c.returnsLink);
    if (c.sourceShown) {
        EXPECT_EQ(listed(kLinkSource), c.after);
    }
    // Invalidated lists load again during the flush, so the counts come after it. The log was not
    // cleared, so 2 means the first load from show plus one reload, and 1 means no reload.
    container.flush();
    EXPECT_EQ(callsOf(QStringLiteral("links project:j1")), c.reloads ? 2 : 1);
    if (c.sourceShown) {
        EXPECT_EQ(callsOf(QStringLiteral("links person:p1")), c.reloads ? 2 : 1);
    }
}

const QStringList kLinkRowsWithOptimistic{kOptimisticId, QStringLiteral("l1")};

INSTANTIATE_TEST_SUITE_P(
    Creates, OptimisticCreate,
    ::testing::Values(
        // The row goes with the reload the create starts.
        OptimisticCreateCase{"accepted", true, FakeLinkOutcome::succeed, kLinkRowsWithOptimistic, QStringList{"l1"},
                             true, false, true},
        OptimisticCreateCase{"queued offline keeps the row", true, FakeLinkOutcome::queued, kLinkRowsWithOptimistic,
                             kLinkRowsWithOptimistic, false, false, false},
        OptimisticCreateCase{"refused takes the row back", true, FakeLinkOutcome::fail, kLinkRowsWithOptimistic,
                             QStringList{"l1"}, false, true, false},
        OptimisticCreateCase{"the source's list closed", false, FakeLinkOutcome::succeed, {}, {}, true, false, true},
        OptimisticCreateCase{
            "the source's list closed, refused", false, FakeLinkOutcome::fail, {}, {}, false, true, false}));

// A reload that lands while the write is held replaces the list, and the optimistic row goes with
// it. The refusal that follows must leave the reloaded list alone: putting back the list as it was
// before the create would give l1 and lose l2.
TEST_F(LinkMutationsState, ARollbackAfterAReloadFindsNothingToRemove) {
    show(kLinkSource);
    repository->outcome = FakeLinkOutcome::fail;
    repository->holdWrites = true;
    auto creating = mutations().createLinkOptimistic(request(), QStringLiteral("Garden"));
    repository->pages[QStringLiteral("person:p1")] = {linkedEntity(QStringLiteral("l2")),
                                                      linkedEntity(QStringLiteral("l1"))};
    container.invalidate(entityLinksProvider(kLinkSource));
    // The reload has to finish before the write is released, otherwise the rollback would still
    // meet the old list with its optimistic row.
    runSync(container.future(entityLinksProvider(kLinkSource)));
    repository->held.resolve();
    EXPECT_THROW(runSync(std::move(creating)), ApiError);
    EXPECT_EQ(listed(kLinkSource), (QStringList{"l2", "l1"}));
}

struct LinkDeleteCase {
    const char* name;
    FakeLinkOutcome outcome;
    std::optional<ConnectionWriteOutcome> result; // none: the call throws
    QStringList sourceAfter;                      // before any reload
    bool reloads;
};

void PrintTo(const LinkDeleteCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkDeletes : public LinkMutationsState, public ::testing::WithParamInterface<LinkDeleteCase> {};

// Unlike a create, a delete shows nothing in advance: l1 stays listed while the write is held.
// Once queued, the row leaves both lists locally with no reload; once accepted, it stays until the
// reload; once refused, it stays and the error reaches the caller.
TEST_P(LinkDeletes, ChangeNothingBeforeTheAnswer) {
    const LinkDeleteCase& c = GetParam();
    // Both ends list l1 here, so its removal can be checked on each side.
    repository->pages[QStringLiteral("project:j1")] = {linkedEntity(QStringLiteral("l1"))};
    showEverything(kLinkSource);
    showEverything(kLinkTarget);
    repository->calls.clear();
    repository->outcome = c.outcome;
    repository->holdWrites = true;
    auto deleting = mutations().deleteLink(QStringLiteral("l1"), kLinkSource.first, kLinkSource.second,
                                           kLinkTarget.first, kLinkTarget.second);
    EXPECT_EQ(listed(kLinkSource), QStringList{"l1"});
    repository->held.resolve();
    std::optional<ConnectionWriteOutcome> result;
    try {
        result = runSync(std::move(deleting));
    } catch (const ApiError&) {
    }
    EXPECT_EQ(result, c.result);
    // These checks come before the flush, so they see the local effect of the answer and not the
    // reloaded pages.
    EXPECT_EQ(listed(kLinkSource), c.sourceAfter);
    EXPECT_EQ(listed(kLinkTarget), c.sourceAfter);
    container.flush();
    const QStringList reloaded{"links person:p1", "links project:j1", "suggestions person:p1", "suggestions project:j1",
                               "count person:p1", "count project:j1", "backlinks person:p1",   "backlinks project:j1"};
    for (const QString& call : reloaded)
        EXPECT_EQ(callsOf(call), c.reloads ? 1 : 0) << call.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Deletes, LinkDeletes,
                         ::testing::Values(LinkDeleteCase{"accepted reloads both ends", FakeLinkOutcome::succeed,
                                                          ConnectionWriteOutcome::sent, QStringList{"l1"}, true},
                                           LinkDeleteCase{"queued offline counts as done", FakeLinkOutcome::queued,
                                                          ConnectionWriteOutcome::queued, QStringList{}, false},
                                           LinkDeleteCase{"refused reaches the caller", FakeLinkOutcome::fail,
                                                          std::nullopt, QStringList{"l1"}, false}));

// Sends three verdicts in turn. The first two fail, and the log holding nothing but the feedback
// calls proves that no list was reloaded. The third is accepted and must be logged ahead of one
// reload per family and end.
TEST_F(LinkMutationsState, FeedbackReloadsBothEndsOnlyOnceAccepted) {
    showEverything(kLinkSource);
    showEverything(kLinkTarget);
    repository->calls.clear();
    const FeedbackTarget target{QStringLiteral("r1"), kLinkSource.first,  kLinkSource.second,
                                kLinkTarget.first,    kLinkTarget.second, QStringLiteral("Garden")};

    repository->outcome = FakeLinkOutcome::fail;
    EXPECT_THROW(runSync(sendFeedbackFor(mutations(), target, RelationshipVerdict::rejected)), ApiError);
    container.flush();
    EXPECT_EQ(repository->calls, QStringList{"feedback r1 rejected"});

    // A queued answer would be a lie: feedback is never queued, so such a failure stays one.
    repository->outcome = FakeLinkOutcome::queued;
    EXPECT_THROW(runSync(sendFeedbackFor(mutations(), target, RelationshipVerdict::confirmed)), ApiError);
    container.flush();
    EXPECT_EQ(repository->calls.size(), 2);

    repository->calls.clear();
    repository->outcome = FakeLinkOutcome::succeed;
    const RelationshipFeedbackResult result =
        runSync(sendFeedbackFor(mutations(), target, RelationshipVerdict::neutral));
    EXPECT_TRUE(result.applied());
    container.flush();
    ASSERT_FALSE(repository->calls.isEmpty());
    EXPECT_EQ(repository->calls.front(), QStringLiteral("feedback r1 neutral"));
    for (const char* family : {"links", "suggestions", "count", "backlinks"}) {
        EXPECT_EQ(callsOf(QString::fromLatin1(family) + QStringLiteral(" person:p1")), 1) << family;
        EXPECT_EQ(callsOf(QString::fromLatin1(family) + QStringLiteral(" project:j1")), 1) << family;
    }
}

// Both tasks are kept outside the block so that they outlive the container they were started from.
// The answer that then arrives is a queued one, which with a live container would end in an
// ordinary result; here each task must end in CancelledError instead.
TEST(LinkMutationsTeardown, AWriteAnsweredAfterItsContainerWentUnwindsQuietly) {
    auto repository = std::make_shared<FakeLinkRepository>();
    repository->pages[QStringLiteral("person:p1")] = {linkedEntity(QStringLiteral("l1"))};
    repository->holdWrites = true;
    std::optional<QCoro::Task<std::optional<EntityLink>>> creating;
    std::optional<QCoro::Task<ConnectionWriteOutcome>> deleting;
    {
        ProviderContainer container{linkRepositoryProvider.overrideWithValue(repository)};
        Subscription shown = container.listen(entityLinksProvider(kLinkSource), [](const auto&) {});
        runSync(container.future(entityLinksProvider(kLinkSource)));
        LinkMutations& mutations = container.read(linkMutationsProvider.notifier());
        creating.emplace(mutations.createLinkOptimistic(CreateLinkRequest({.sourceType = kLinkSource.first,
                                                                           .sourceId = kLinkSource.second,
                                                                           .targetType = kLinkTarget.first,
                                                                           .targetId = kLinkTarget.second}),
                                                        QStringLiteral("Garden")));
        deleting.emplace(mutations.deleteLink(QStringLiteral("l1"), kLinkSource.first, kLinkSource.second,
                                              kLinkTarget.first, kLinkTarget.second));
    }
    repository->outcome = FakeLinkOutcome::queued;
    // One resolve releases both held writes.
    repository->held.resolve();
    EXPECT_THROW(runSync(std::move(*creating)), CancelledError);
    EXPECT_THROW(runSync(std::move(*deleting)), CancelledError);
}

} // namespace
} // namespace korvella
