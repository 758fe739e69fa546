/*
 * Drives ChangeDispatch with named kinds of change and checks which list refreshes start, which
 * providers are marked stale and what result comes back. The fixture registers the lists of a
 * shared table with callbacks that append their name to started or invalidated, and a test steers
 * the answers through failing and throwing before it dispatches. Other tests replace single
 * entries with pending results to hold a refresh open, or use a bare ChangeDispatch with small
 * providers to look at entry identity and rebuilding.
 */
#include "core/services/change_dispatch.h"
#include "core/state/provider_container.h"
#include "support/dispatch_lists.h"
#include "support/pending_result.h"
#include "support/run_sync.h"
#include "support/task_driver.h"

#include <QSet>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace korvella {
namespace {

// Finds a list by label, in the refreshed table first and then in the invalidated one. An unknown
// label throws, so a misspelt name ends the test instead of picking a wrong list.
const test::ModelList& modelList(const char* label) {
    for (const auto* lists : {&test::modelRefreshedLists(), &test::modelInvalidatedLists()}) {
        for (const auto& list : *lists) {
            if (QLatin1String(list.label) == QLatin1String(label)) {
                return list;
            }
        }
    }
    throw std::logic_error("no such model list");
}

// Every list of the table registered with a refresh that records its call and answers
// as the case says.
class ChangeDispatchTest : public ::testing::Test {
public:
    // The callbacks hold this, which works because the fixture stays in place for the whole test.
    // googletest builds a new one for each test, so entries that a test replaces or removes do not
    // carry over.
    ChangeDispatchTest() {
        test::registerEveryList(dispatch, [this](QString name) { return answer(this, std::move(name)); });
        test::registerEveryInvalidation(dispatch, [this](QString name) { invalidated.append(name); });
    }

    // The name is recorded before the outcome is chosen, so a refresh that fails or throws still
    // counts as started. As this is a coroutine, the exception is kept in the task and comes out
    // where the task is awaited, not at the call.
    static QCoro::Task<bool> answer(ChangeDispatchTest* self, QString name) {
        self->started.append(name);
        if (self->throwing.contains(name)) {
            throw std::runtime_error("boom");
        }
        co_return !self->failing.contains(name);
    }

    ProviderContainer container;
    ChangeDispatch dispatch;
    QStringList started;
    QStringList invalidated;
    QSet<QString> failing;
    QSet<QString> throwing;
};

TEST_F(ChangeDispatchTest, TurnsKindsIntoRefreshesAndInvalidations) {
    struct Case {
        QStringList kinds;
        QSet<QString> failing;
        QStringList started;
        QStringList invalidated;
        bool result;
    };
    const std::vector<Case> cases{
        {{"tasks", "notes"},
         {},
         {"tasksProvider", "completedTasksProvider", "notesProvider", "dailyNoteProvider"},
         {},
         true},
        {{"sections"}, {}, {}, {"projectSectionsProvider"}, true},
        {{"links"},
         {},
         {},
         {"entityLinksProvider", "entitySuggestionsProvider", "entityBacklinksProvider", "suggestionsCountProvider",
          "graphDataProvider"},
         true},
        // The habits list is refreshed once for both of its kinds.
        {{"habits", "habit_checkins"}, {}, {"habitsProvider"}, {}, true},
        {{"habit_checkins", "habits"}, {"habitsProvider"}, {"habitsProvider"}, {}, false},
        {{"calendar_events"}, {}, {}, {}, true},
        // Singular names on the wire mean the same kinds.
        {{"task", "person", "habit_checkin"},
         {},
         {"tasksProvider", "completedTasksProvider", "peopleProvider", "habitsProvider"},
         {},
         true},
        {{"areas", "areas"}, {}, {"areasWithProjectsProvider"}, {}, true},
        // The sidebar's tree carries the projects, so a project change refreshes it with the flat list.
        {{"projects", "areas"}, {}, {"projectsProvider", "areasWithProjectsProvider"}, {}, true},
        // The daily note never decides the result; every other refresh does.
        {{"notes"}, {"dailyNoteProvider"}, {"notesProvider", "dailyNoteProvider"}, {}, true},
        {{"notes"}, {"notesProvider"}, {"notesProvider", "dailyNoteProvider"}, {}, false},
        {{"tasks", "tags"},
         {"completedTasksProvider"},
         {"tasksProvider", "completedTasksProvider", "tagsProvider"},
         {},
         false},
        {{}, {}, {}, {}, true},
    };
    // One dispatch serves the whole table, so the records are emptied and failing is replaced for
    // each row. In the row with tasks and tags, three refreshes start and the failing
    // completedTasksProvider alone turns the result to false.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kinds.join(QLatin1Char(',')).toStdString());
        started.clear();
        invalidated.clear();
        failing = c.failing;
        EXPECT_EQ(runSync(dispatch.dispatch(container, c.kinds)), c.result);
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(invalidated, c.invalidated);
    }
}

TEST_F(ChangeDispatchTest, ARefreshThatThrowsCountsAsFailed) {
    throwing.insert(QStringLiteral("goalsProvider"));
    // The exception becomes a false result and does not leave dispatch, and the people list is
    // still refreshed.
    EXPECT_FALSE(runSync(dispatch.dispatch(container, {QStringLiteral("goals"), QStringLiteral("people")})));
    EXPECT_EQ(started, (QStringList{"goalsProvider", "peopleProvider"}));
}

TEST_F(ChangeDispatchTest, AKindWhoseListIsNotRegisteredCountsAsRefreshed) {
    dispatch.remove(modelList("goalsProvider").provider);
    // Were the removed refresh still run, it would answer false; the true result below therefore
    // shows that it was skipped.
    failing.insert(QStringLiteral("goalsProvider"));
    EXPECT_TRUE(runSync(dispatch.dispatch(container, {QStringLiteral("goals")})));
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(ChangeDispatchTest, StartsEveryRefreshBeforeWaitingForAny) {
    auto tasks = std::make_shared<test::PendingResult<bool>>();
    auto people = std::make_shared<test::PendingResult<bool>>();
    // Adding under the same provider replaces the fixture's entry, so tasksProvider and
    // peopleProvider no longer write to started; only completedTasksProvider does.
    dispatch.addRefresh({ChangeKind::tasks}, modelList("tasksProvider").provider, QStringLiteral("tasksProvider"),
                        [tasks](ProviderContainer&) { return tasks->wait(); });
    dispatch.addRefresh({ChangeKind::people}, modelList("peopleProvider").provider, QStringLiteral("peopleProvider"),
                        [people](ProviderContainer&) { return people->wait(); });
    auto result = test::start(dispatch.dispatch(container, {QStringLiteral("tasks"), QStringLiteral("people")}));
    EXPECT_EQ(tasks->waiterCount(), 1u);
    EXPECT_EQ(people->waiterCount(), 1u);
    EXPECT_EQ(started, (QStringList{"completedTasksProvider"}));
    // Answering the second refresh first shows that dispatch still waits for the other one. The
    // false from tasks then decides the result although people succeeded.
    people->resolve(true);
    EXPECT_FALSE(result->done);
    tasks->resolve(false);
    ASSERT_TRUE(result->done);
    EXPECT_FALSE(result->get());
}

TEST_F(ChangeDispatchTest, GlobalRefreshStartsEveryMainListInOrderAndIgnoresResults) {
    const QStringList every = test::globalRefreshOrder();
    // With these lists all failing, the full order can only come out if no failure stops the run.
    failing = QSet<QString>(every.begin(), every.end());
    runSync(dispatch.refreshAll(container));
    EXPECT_EQ(started, every);
    EXPECT_TRUE(invalidated.isEmpty());
}

TEST(ChangeDispatchKinds, FullResyncListHoldsFourteenKindsEachWithItsRow) {
    const QStringList kinds = ChangeDispatch::allKinds();
    ASSERT_EQ(kinds.size(), 14);
    EXPECT_EQ(kinds.first(), QStringLiteral("tasks"));
    EXPECT_EQ(kinds.last(), QStringLiteral("filters"));
    for (const auto& kind : kinds) {
        const auto row = ChangeDispatch::kindOf(kind);
        ASSERT_TRUE(row) << kind.toStdString();
        EXPECT_EQ(ChangeDispatch::wireName(*row), kind);
        EXPECT_EQ(ChangeDispatch::pluralKind(kind), kind);
    }
    EXPECT_EQ(ChangeDispatch::kindOf(QStringLiteral("habit_checkin")), ChangeKind::habitCheckins);
    EXPECT_FALSE(ChangeDispatch::kindOf(QStringLiteral("calendar_events")));
}

// Lists are added under their provider handles: a name in place of a handle does not compile.
template <class Key>
concept AddsRefreshUnder = requires(ChangeDispatch& dispatch, const Key& key) {
    // A call that does not compile makes the concept false instead of breaking the build. This
    // works only because the type of key is a template parameter.
    dispatch.addRefresh({ChangeKind::tasks}, key, QString(), SilentRefresh());
};
static_assert(AddsRefreshUnder<Provider<int>>);
static_assert(!AddsRefreshUnder<QString>);
static_assert(!AddsRefreshUnder<const char*>);

TEST(ChangeDispatchEntries, AProviderAddedAgainReplacesItsEntryAndOthersStayApart) {
    const auto first = Provider<int>([](Ref&) { return 1; });
    const auto second = Provider<int>([](Ref&) { return 2; });
    ProviderContainer container;
    ChangeDispatch dispatch;
    QStringList calls;
    // The returned callback is a plain lambda that records the name at once and then hands back
    // the task of a captureless coroutine, so no capture is read after a suspension.
    auto answering = [&calls](QString name) {
        return [&calls, name](ProviderContainer&) -> QCoro::Task<bool> {
            calls.append(name);
            return []() -> QCoro::Task<bool> { co_return true; }();
        };
    };
    dispatch.addRefresh({ChangeKind::tasks}, first, QStringLiteral("same"), answering(QStringLiteral("old")));
    dispatch.addRefresh({ChangeKind::tasks}, second, QStringLiteral("same"), answering(QStringLiteral("other")));
    // The handle first already has an entry for tasks; this replaces both its kind and its
    // callback, so tasks now reaches only second and "old" never runs. The three labels are equal,
    // which shows that the handle, not the label, identifies an entry.
    dispatch.addRefresh({ChangeKind::notes}, first, QStringLiteral("same"), answering(QStringLiteral("new")));
    EXPECT_TRUE(runSync(dispatch.dispatch(container, {QStringLiteral("tasks"), QStringLiteral("notes")})));
    EXPECT_EQ(calls, (QStringList{"other", "new"}));

    dispatch.remove(second);
    EXPECT_FALSE(dispatch.hasRefresh(second));
    EXPECT_TRUE(dispatch.hasRefresh(first));
}

// A kind marks a provider stale through its handle: the next read builds it again.
TEST(ChangeDispatchEntries, AnInvalidationRebuildsTheProviderAndItsFamilyMembers) {
    int builds = 0;
    int memberBuilds = 0;
    const auto single = Provider<int>([&builds](Ref&) { return ++builds; });
    // The counter is shared by the members, so a value tells when it was built: 10 + 1 = 11 and 20
    // + 2 = 22 at first, 10 + 3 = 13 and 20 + 4 = 24 after the invalidation.
    const auto family =
        Provider<int>::family<int>([&memberBuilds](Ref&, const int& key) { return key + ++memberBuilds; });
    ProviderContainer container;
    ChangeDispatch dispatch;
    dispatch.addInvalidation({ChangeKind::sections}, single, QStringLiteral("single"));
    dispatch.addInvalidation({ChangeKind::links}, family, QStringLiteral("family"));
    EXPECT_EQ(container.read(single), 1);
    EXPECT_EQ(container.read(family(10)), 11);
    EXPECT_EQ(container.read(family(20)), 22);

    EXPECT_TRUE(runSync(dispatch.dispatch(container, {QStringLiteral("section")})));
    EXPECT_EQ(container.read(single), 2);
    EXPECT_EQ(container.read(family(10)), 11);

    dispatch.invalidateLinkProviders(container);
    EXPECT_EQ(container.read(family(10)), 13);
    EXPECT_EQ(container.read(family(20)), 24);
    EXPECT_EQ(container.read(single), 2);
}

} // namespace
} // namespace korvella
