/*
 * Checks how goals are sorted, how the notifier loads and refreshes its list, and what the
 * providers derived from that list show. The sort tests run one fixture through the options at a
 * fixed time, forwards and reversed. The list tests use GoalStateRig, which puts the real
 * repository over a scripted transport, so an answer has to be scripted before the call that sends
 * the request. What the list shows afterwards is read back as ids, and the transport tells which
 * requests went out.
 */
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "data/preferences/list_preferences.h"
#include "features/goals/goal_providers.h"
#include "features/goals/goal_sort.h"
#include "features/goals/goals_notifier.h"
#include "support/goal_fixtures.h"
#include "support/machine_zone.h"
#include "support/manual_time.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

using test::FakeTransport;
using test::goalJson;
using test::GoalRepositoryRig;

QStringList goalIds(const QList<Goal>& goals) {
    QStringList ids;
    for (const Goal& goal : goals)
        ids << goal.id();
    return ids;
}

// ---- sorts ---------------------------------------------------------------------------------------

// Six goals that every order ranks differently; g5 and g6 tie on every key but their id.
QList<Goal> sortFixture() {
    // Builds the goal through the repository's JSON reader, so dates and numbers take the same way
    // as those of a server answer. Without a target the key is left out altogether; g1 is the goal
    // that has no target date.
    const auto make = [](const char* id, const char* title, qint64 sortOrder, double current, const char* created,
                         std::optional<DateTime> target) {
        Json json = goalJson(QString::fromLatin1(id), QString::fromLatin1(title), sortOrder);
        json["current_value"] = current;
        json["created_at"] = created;
        if (target)
            json["target_date"] = target->toIso8601().toStdString();
        return GoalRepository::readGoal(json);
    };
    // The input is shuffled on purpose. g6 stands before g5, so a sort that left ties in input
    // order would put g6 first and fail.
    QList<Goal> goals = {
        make("g3", "banana", 2, 5, "2026-01-03T00:00:00.000Z", DateTime::utc(2026, 5, 1)),
        make("g1", "Cherry", 0, 9, "2026-01-01T00:00:00.000Z", std::nullopt),
        make("g2", "apple", 1, 1, "2026-01-05T00:00:00.000Z", DateTime::utc(2026, 4, 1)),
        make("g6", "date", 3, 3, "2026-01-02T00:00:00.000Z", DateTime::utc(2026, 6, 1)),
        make("g4", "Éclair", 4, 10, "2026-01-04T00:00:00.000Z", DateTime::utc(2026, 3, 1)),
        make("g5", "date", 3, 3, "2026-01-02T00:00:00.000Z", DateTime::utc(2026, 6, 1)),
    };
    // A deadline goal half way through its span at the fixed "now": progress 0.5, between g6/g5 (0.3) and g3.
    Json deadline = goalJson(QStringLiteral("g7"), QStringLiteral("fig"), 5);
    deadline["goal_type"] = "deadline";
    // The span runs 19.5 days, from noon on 1 March to midnight on 21 March, and 9.5 of them have
    // passed at the test's time: 9.5 / 19.5 is about 0.487. The expected orders need g7 strictly
    // below g3. A tie would go to the ids and put g3 first in both directions, yet the ascending
    // order has g7 first.
    deadline["start_date"] = "2026-03-01T12:00:00.000Z";
    deadline["target_date"] = "2026-03-21T00:00:00.000Z";
    deadline["created_at"] = "2026-01-06T00:00:00.000Z";
    goals.append(GoalRepository::readGoal(deadline));
    return goals;
}

struct GoalSortCase {
    GoalSortOption option;
    QStringList order;
};

class GoalSorts : public ::testing::TestWithParam<GoalSortCase> {};

TEST_P(GoalSorts, OrderTheGoalsAndBreakTiesByIdInEitherDirection) {
    // The sort is given the machine's zone. Pinning it to UTC first keeps date-based progress the
    // same wherever the test runs.
    const ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    const GoalSortCase& c = GetParam();
    const ManualClock clock(DateTime::utc(2026, 3, 11));
    const QList<Goal> goals = sortFixture();
    EXPECT_EQ(goalIds(sortGoals(goals, c.option, clock, test::machineZone())), c.order)
        << goalSortOptionName(c.option).toStdString();
    // Reversed, g5 comes before g6, the opposite of the first call. Both calls have to give the
    // same order, so ties cannot rest on the input.
    QList<Goal> reversed(goals.crbegin(), goals.crend());
    EXPECT_EQ(goalIds(sortGoals(reversed, c.option, clock, test::machineZone())), c.order)
        << "the input order never shows through";
    // The names have to read back to the same option. They also become the names of the test
    // instances, where GoogleTest accepts only letters, digits and underscores.
    EXPECT_EQ(goalSortOptionFromName(goalSortOptionName(c.option)), c.option);
}

// g5 stands before g6 in the descending rows too, so a descending order is not the ascending one
// turned round. g1 has no target date and comes last in both date directions. Names ignore case
// (apple, banana, Cherry), while "Éclair" sorts after "fig" instead of among the plain e's.
INSTANTIATE_TEST_SUITE_P(
    Options, GoalSorts,
    ::testing::Values(GoalSortCase{GoalSortOption::manual, {"g1", "g2", "g3", "g5", "g6", "g4", "g7"}},
                      GoalSortCase{GoalSortOption::progress, {"g4", "g1", "g3", "g7", "g5", "g6", "g2"}},
                      GoalSortCase{GoalSortOption::progressAsc, {"g2", "g5", "g6", "g7", "g3", "g1", "g4"}},
                      GoalSortCase{GoalSortOption::targetDate, {"g4", "g7", "g2", "g3", "g5", "g6", "g1"}},
                      GoalSortCase{GoalSortOption::targetDateDesc, {"g5", "g6", "g3", "g2", "g7", "g4", "g1"}},
                      GoalSortCase{GoalSortOption::alphabetical, {"g2", "g3", "g1", "g5", "g6", "g7", "g4"}},
                      GoalSortCase{GoalSortOption::alphabeticalDesc, {"g4", "g7", "g5", "g6", "g1", "g3", "g2"}},
                      GoalSortCase{GoalSortOption::dateCreated, {"g7", "g2", "g4", "g3", "g5", "g6", "g1"}},
                      GoalSortCase{GoalSortOption::dateCreatedAsc, {"g1", "g5", "g6", "g3", "g4", "g2", "g7"}}),
    [](const auto& info) { return goalSortOptionName(info.param.option).toStdString(); });

// Option names match exactly: a capital, an underscore or a lost capital inside the name is enough
// to give none.
TEST(GoalSortNames, UnknownNamesReadAsNone) {
    for (const char* name : {"", "Manual", "progress_asc", "targetdate"})
        EXPECT_FALSE(goalSortOptionFromName(QString::fromLatin1(name))) << name;
}

// ---- the list state ------------------------------------------------------------------------------

// A container whose goals come from the real repository over a scripted transport, with a fixed clock and a
// preferences store in a temporary folder.
struct GoalStateRig {
    explicit GoalStateRig(ConnectivityStatus status = ConnectivityStatus::online)
        : repo(status)
        , store(std::make_unique<PreferencesStore>(dir.path()))
        , container({goalRepositoryProvider.overrideWithValue(repo.repository),
                     goalClockProvider.overrideWithValue(&clock),
                     listPreferencesStoreProvider.overrideWithValue(store.get())}) {}

    // Loads `goals` from the server and keeps the list watched.
    void load(const Json& goals) {
        repo.transport->script({FakeTransport::answer(200, Json{{"goals", goals}})});
        sub = container.listen(goalsProvider, [](const auto&) {});
        runSync(container.future(goalsProvider));
        // The load also writes to the cache. Waiting here keeps those writes from running into the
        // steps of the test.
        runSync(repo.cache.whenWritesSettle());
        // Forgets the load's own request, so a test counts from zero: one refresh afterwards means
        // exactly one entry in `sent`.
        repo.transport->sent.clear();
    }
    GoalsNotifier& goals() { return container.read(goalsProvider.notifier()); }
    QStringList shownIds() { return goalIds(goals().currentList()); }

    // Member order is part of the setup. The container holds bare pointers to the clock and the
    // store, so it is declared after them and destroyed first, and the subscription goes before
    // the container. For the same reason a rig has to stay where it was built: the container would
    // go on pointing at the old clock after a move.
    GoalRepositoryRig repo;
    ManualClock clock{DateTime::utc(2026, 3, 11)};
    QTemporaryDir dir;
    std::unique_ptr<PreferencesStore> store;
    ProviderContainer container;
    Subscription sub;
};

Json goalsJson(std::initializer_list<const char*> ids) {
    return test::goalListJson(ids);
}

TEST(GoalsSilentRefresh, ReplacesTheListOnlyWithTheServersAnswer) {
    GoalStateRig rig;
    rig.load(goalsJson({"g1", "g2"}));
    ASSERT_EQ(rig.shownIds(), (QStringList{"g1", "g2"}));

    // The same answer: nobody is told.
    const auto before = rig.goals().stateVersion();
    rig.repo.transport->script({FakeTransport::answer(200, goalsJson({"g1", "g2"}))});
    // True means the server answered, not that something changed. The unchanged state version
    // shows that an equal list is not published again.
    EXPECT_TRUE(runSync(rig.goals().silentRefresh()));
    EXPECT_EQ(rig.goals().stateVersion(), before);

    // The server out of reach with goals cached: the refresh fails (the sync must fetch again) and the list stays.
    rig.goals().prependGoal(GoalRepository::readGoal(goalJson(QStringLiteral("made offline"))));
    // No connection and a 503 have to end the same way: the refresh answers false and the provider
    // takes on no error, so the screen keeps its list.
    for (FakeTransport::Outcome failure : {FakeTransport::Outcome(TransportFailureKind::connectionError),
                                           FakeTransport::Outcome(FakeTransport::answer(503, Json::object()))}) {
        rig.repo.transport->script({failure});
        EXPECT_FALSE(runSync(rig.goals().silentRefresh()));
        // "made offline" was put into the list alone, and neither the server nor the cache knows
        // it. Had the failed refresh fallen back to the cached goals, it would be missing here.
        EXPECT_EQ(rig.shownIds(), (QStringList{"made offline", "g1", "g2"}));
        EXPECT_FALSE(rig.container.read(goalsProvider).hasError());
    }

    // A different answer replaces the list.
    rig.repo.transport->script({FakeTransport::answer(200, goalsJson({"g2", "g3"}))});
    // A real answer wins over what was shown: "made offline" and g1 both go, because the server's
    // list has neither.
    EXPECT_TRUE(runSync(rig.goals().silentRefresh()));
    EXPECT_EQ(rig.shownIds(), (QStringList{"g2", "g3"}));
}

TEST(GoalsSilentRefresh, OfflineKeepsTheLoadedListAndReportsNoRefresh) {
    GoalStateRig rig(ConnectivityStatus::offline);
    // No answer is scripted, so this cached goal is the one source the offline first load has. The
    // empty `sent` below confirms that nothing tried the network.
    runSync(rig.repo.cache.putAll(QStringLiteral("goal"), {goalJson(QStringLiteral("g1"))}));
    rig.sub = rig.container.listen(goalsProvider, [](const auto&) {});
    EXPECT_EQ(goalIds(runSync(rig.container.future(goalsProvider))), QStringList{"g1"}) << "the first load may";
    rig.goals().prependGoal(GoalRepository::readGoal(goalJson(QStringLiteral("queued create"))));
    EXPECT_FALSE(runSync(rig.goals().silentRefresh()));
    EXPECT_TRUE(rig.repo.transport->sent.isEmpty());
    EXPECT_EQ(rig.shownIds(), (QStringList{"queued create", "g1"})) << "the cache lacks the queued create";
}

TEST(GoalsSilentRefresh, ASecondRefreshWhileOneRunsAnswersFalseAndSendsNothing) {
    GoalStateRig rig;
    rig.load(goalsJson({"g1"}));
    test::PendingResult<HttpResponse> held;
    // Parks the request until `held` is resolved, which keeps the first refresh under way for as
    // long as the test needs it.
    rig.repo.transport->setHandler([&held](const HttpRequest&) { return held.wait(); });
    auto first = rig.goals().silentRefresh();
    // Gives the first refresh a turn of the event loop to get as far as its request before the
    // state is looked at.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.goals().isRefreshing());
    // The second call does not join the first: it answers false at once, while the first still
    // ends with true and brings the new list.
    EXPECT_FALSE(runSync(rig.goals().silentRefresh()));
    EXPECT_EQ(rig.repo.transport->sent.size(), 1);
    held.resolve(FakeTransport::answer(200, goalsJson({"g1", "g2"})));
    EXPECT_TRUE(runSync(std::move(first)));
    EXPECT_FALSE(rig.goals().isRefreshing());
    EXPECT_EQ(rig.shownIds(), (QStringList{"g1", "g2"}));
}

TEST(GoalsFirstLoad, AnswersFromTheCacheWhenTheServerIsOutOfReach) {
    GoalStateRig rig;
    runSync(rig.repo.cache.putAll(QStringLiteral("goal"), {goalJson(QStringLiteral("cached"))}));
    // Here the repository may answer from the cache, unlike in a silent refresh: nothing is shown
    // yet, so older goals beat an error.
    rig.repo.transport->script({TransportFailureKind::connectionError});
    rig.sub = rig.container.listen(goalsProvider, [](const auto&) {});
    EXPECT_EQ(goalIds(runSync(rig.container.future(goalsProvider))), QStringList{"cached"});
}

// ---- the views of the list -----------------------------------------------------------------------

TEST(GoalViews, SplitTheListIntoActiveCompletedAndSubGoals) {
    GoalStateRig rig;
    Json list = Json::array();
    // Null arguments leave their key out of the JSON, so the goal reads as not completed, not
    // archived or without a parent. The id doubles as the title, which the name sort at the end
    // relies on.
    const auto add = [&list](const char* id, qint64 order, const char* completed, const char* archived,
                             const char* parent) {
        Json goal = goalJson(QString::fromLatin1(id), QString::fromLatin1(id), order);
        if (completed)
            goal["completed_at"] = completed;
        if (archived)
            goal["archived_at"] = archived;
        if (parent)
            goal["parent_goal_id"] = parent;
        list.push_back(goal);
    };
    add("a2", 2, nullptr, nullptr, nullptr);
    add("a1", 1, nullptr, nullptr, nullptr);
    add("done-early", 0, "2026-02-01T00:00:00.000Z", nullptr, nullptr);
    add("done-late", 0, "2026-03-01T00:00:00.000Z", nullptr, nullptr);
    add("archived", 0, nullptr, "2026-03-01T00:00:00.000Z", nullptr);
    add("sub-open", 5, nullptr, nullptr, "a1");
    add("sub-done", 4, "2026-03-02T00:00:00.000Z", nullptr, "a1");
    add("sub-archived", 3, nullptr, "2026-03-01T00:00:00.000Z", "a1");
    rig.load(list);
    const auto watchAll = rig.container.listen(activeGoalsProvider, [](const auto&) {});
    // Completed and archived goals drop out, but an open sub-goal stays among the active ones. The
    // default order goes by sort order: a1 has 1, a2 has 2, sub-open has 5, although a2 was added
    // first.
    EXPECT_EQ(goalIds(rig.container.read(activeGoalsProvider)), (QStringList{"a1", "a2", "sub-open"}));
    // The latest completion comes first: 2 March, 1 March, 1 February. Sub-goals count here too,
    // and the sort orders play no part.
    EXPECT_EQ(goalIds(rig.container.read(completedGoalsProvider)),
              (QStringList{"sub-done", "done-late", "done-early"}));
    // The children of one goal keep their completed ones and lose the archived one, in sort order:
    // sub-done has 4, sub-open 5.
    EXPECT_EQ(goalIds(rig.container.read(subgoalsProvider(QStringLiteral("a1")))),
              (QStringList{"sub-done", "sub-open"}));
    // The detail looks through the whole list, so it finds the archived goal that the views above
    // leave out. An unknown id gives none.
    EXPECT_TRUE(rig.container.read(goalDetailProvider(QStringLiteral("archived"))));
    EXPECT_FALSE(rig.container.read(goalDetailProvider(QStringLiteral("nowhere"))));

    // The stored sort reaches the active goals.
    setGoalSortOption(rig.container, GoalSortOption::alphabeticalDesc);
    EXPECT_EQ(goalIds(rig.container.read(activeGoalsProvider)), (QStringList{"sub-open", "a2", "a1"}));
}

TEST(GoalViews, AGoalTheFallbackFetchedJoinsTheList) {
    GoalStateRig rig;
    rig.load(goalsJson({"g1"}));
    rig.repo.transport->script({FakeTransport::answer(200, goalJson(QStringLiteral("g9")))});
    const auto watch = rig.container.listen(goalDetailFallbackProvider(QStringLiteral("g9")), [](const auto&) {});
    // The list lacks g9, so the fallback asks the server for that one goal and adds it at the end
    // of the list.
    const std::optional<Goal> fetched = runSync(rig.container.future(goalDetailFallbackProvider(QStringLiteral("g9"))));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->id(), QStringLiteral("g9"));
    EXPECT_EQ(rig.shownIds(), (QStringList{"g1", "g9"})) << "so the writes find it";
    EXPECT_EQ(rig.repo.transport->countFor(QStringLiteral("/goals/g9")), 1);

    // A fetch that fails gives none, not an error.
    rig.repo.transport->script({FakeTransport::answer(404, Json{{"message", "Not found"}})});
    const auto missing = rig.container.listen(goalDetailFallbackProvider(QStringLiteral("gone")), [](const auto&) {});
    // The 404 ends as an empty result, so the future does not throw, and the list stays as it was.
    EXPECT_FALSE(runSync(rig.container.future(goalDetailFallbackProvider(QStringLiteral("gone")))));
    EXPECT_EQ(rig.shownIds(), (QStringList{"g1", "g9"}));
}

TEST(GoalListEdits, ReorderGivesTheNamedGoalsTheirPlaces) {
    GoalStateRig rig;
    rig.load(goalsJson({"g1", "g2", "g3"}));
    // The index in the given ids becomes the sort order: g3 gets 0 and g1 gets 1. g2 is not named
    // and stays at 0, so two goals may share a value. The list itself is not rearranged: g1, g2,
    // g3 keep their places.
    rig.goals().reorderGoals({"g3", "g1"});
    QStringList orders;
    for (const Goal& goal : rig.goals().currentList())
        orders << goal.id() + QLatin1Char('=') + QString::number(goal.sortOrder());
    EXPECT_EQ(orders, (QStringList{"g1=1", "g2=0", "g3=0"}));
}

} // namespace
} // namespace korvella
