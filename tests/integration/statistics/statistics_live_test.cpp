// The statistics figures read through the client's records and providers from a live stand-in server, over
// histories seeded in a zone east of UTC and across a daylight-saving change; Orvane's points earned once.
#include "core/json/json.h"
#include "core/network/api_client.h"
#include "core/network/network_transport.h"
#include "core/state/provider_container.h"
#include "core/storage/entity_cache.h"
#include "core/time/device_timezone.h"
#include "core/time/timezone_service.h"
#include "data/repositories/analytics_repository.h"
#include "data/repositories/gamification_repository.h"
#include "data/repositories/goal_repository.h"
#include "data/repositories/task_repository.h"
#include "features/statistics/analytics_providers.h"
#include "features/statistics/year_heatmap_data.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "support/korvella_server_fixture.h"
#include "support/live_client.h"
#include "support/pump_until.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace korvella {
namespace {

// One seeded completion: its instant in UTC.
struct Completion {
    // The id is also used as the task's title when it is seeded.
    const char* id;
    const char* completedAt;
};

// Each history test first calls liveAt, then seed, then expectFigures. liveAt puts server and
// client on the same instant and zone, seed writes the history straight to the server, and
// expectFigures reads it back through the repositories and providers. The repositories are shared
// by the containers a test makes.
class StatisticsLive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        account = server.registerUser();
        ASSERT_FALSE(account.accessToken.isEmpty());
        cache.setUser(account.id);
        client = test::liveClientFor(server, account.accessToken, transport);
        analytics = std::make_shared<AnalyticsRepository>(client);
        tasks = std::make_shared<TaskRepository>(client, &cache, test::connectivityIn(ConnectivityStatus::online),
                                                 &test::machineZone());
    }

    // Sends a request as the registered user, outside the client under test. A null body is sent
    // as no bytes, and an empty reply comes back as a null Json. A wrong status is recorded as a
    // failure but does not stop the test.
    Json call(const QByteArray& method, const QString& path, const Json& body = nullptr, int status = 200) {
        const auto reply = server.request(
            method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()), account.accessToken);
        EXPECT_EQ(reply.status, status) << method.toStdString() << " " << path.toStdString() << " "
                                        << reply.body.toStdString();
        return reply.body.isEmpty() ? Json() : Json::parse(reply.body.toStdString());
    }
    // The server's clock and the user's zone, and the same zone and instant on the client's side.
    void liveAt(const char* zoneName, const char* instant) {
        call("PATCH", QStringLiteral("/users/me"), Json{{"timezone", zoneName}});
        // Advancing by zero seconds changes nothing and is used to read the server's present time.
        const Json now = call("POST", QStringLiteral("/__test/clock"), Json{{"advance_seconds", 0}});
        // Both instants are cut to whole seconds because the clock endpoint is given seconds. With
        // the server at 09:59:00 and a target of 10:00:00 the advance is 60; a target in the
        // server's past gives a negative advance.
        const qint64 serverNow = DateTime::parse(now["now"].get<std::string>()).microsecondsSinceEpoch() / 1000000;
        const qint64 target = DateTime::parse(std::string_view(instant)).microsecondsSinceEpoch() / 1000000;
        call("POST", QStringLiteral("/__test/clock"), Json{{"advance_seconds", target - serverNow}});
        // The lambda keeps the bare pointer, so zoneName has to outlive the service; the callers
        // pass literals. Calling liveAt again replaces the service that earlier containers point
        // to, so it belongs before containerFor.
        zone = std::make_unique<TimezoneService>([zoneName] { return QString::fromLatin1(zoneName); });
        runSync(zone->init());
        clock.set(DateTime::parse(std::string_view(instant)));
    }
    // Completed tasks are built from their id and instant. Open tasks are passed as Json so that
    // they can carry a due date, and only get the common creation time added. That time, 1 March,
    // lies before each completion seeded here.
    void seed(std::initializer_list<Completion> completions, Json open = Json::array()) {
        Json list = Json::array();
        for (const Completion& c : completions)
            list.push_back({{"id", c.id},
                            {"title", c.id},
                            {"created_at", "2026-03-01T00:00:00Z"},
                            {"completed_at", c.completedAt}});
        for (Json task : open) {
            task["created_at"] = "2026-03-01T00:00:00Z";
            list.push_back(task);
        }
        const auto reply = server.request(
            "POST", QStringLiteral("/__test/analytics/seed"),
            QByteArray::fromStdString(Json{{"user_id", account.id.toStdString()}, {"tasks", list}}.dump()));
        // A failed ASSERT in a helper leaves only the helper. The test goes on with the failure
        // recorded.
        ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
    }
    // The container receives plain pointers to the zone service and the clock, which the fixture
    // owns. liveAt must have run, or the zone pointer is null, and the container must be gone
    // before the fixture is.
    std::unique_ptr<ProviderContainer> containerFor() {
        return std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            analyticsRepositoryProvider.overrideWithValue(analytics), taskRepositoryProvider.overrideWithValue(tasks),
            timezoneServiceProvider.overrideWithValue(zone.get()),
            yearHeatmapClockProvider.overrideWithValue(static_cast<const Clock*>(&clock))});
    }
    // Waits for a provider to leave its loading state and returns a copy of its value. An error is
    // thrown again with its original exception, so the test reports the cause rather than a
    // missing value.
    template <class P> auto settled(ProviderContainer& container, const P& provider) {
        // The subscription is held until the function returns, so the provider stays watched
        // between the reads of the polling loop.
        Subscription watching = container.listen(provider, [](const auto&) {});
        EXPECT_TRUE(test::pumpUntil([&] { return !container.read(provider).isLoading(); }));
        const auto value = container.read(provider);
        if (value.hasError())
            std::rethrow_exception(value.error());
        return value.value();
    }
    // Keeps the order of the points, so the expected list runs from the oldest day to today.
    static QList<qint64> completedPerDay(const TaskHistoryData& history) {
        QList<qint64> out;
        for (const TaskHistoryPoint& point : history.data())
            out << point.completed();
        return out;
    }
    // Hours without completions are left out, so an expectation names only the hours that have
    // some.
    static std::map<qint64, qint64> completedByHour(const TimePatternsData& patterns) {
        std::map<qint64, qint64> out;
        for (const HourlyDataPoint& point : patterns.hourly())
            if (point.tasksCompleted() > 0)
                out[point.hour()] = point.tasksCompleted();
        return out;
    }

    // The figures both histories are checked for.
    struct Expected {
        // Local date to completions over the whole year, so it also holds days outside the last
        // seven.
        CompletionCounts counts;
        qint64 streak;
        // Covers the same seven days as lastSevenDays and equals their sum, for example 1 + 1 + 1
        // + 1 = 4.
        qint64 weekCompleted;
        QList<qint64> lastSevenDays;
        std::map<qint64, qint64> byHour;
        // Days since 1 January in the user's zone, with a started day counted as a whole one.
        qint64 averageDivisor;
    };
    // Checks one history twice, first on the statistics page and then on the year heatmap, which
    // must agree on the streak. Some figures are fixed here, so a history has to fit them: four
    // completions, at most one on a local day, no run longer than the current one, and the one
    // open task due on 20 March.
    void expectFigures(const Expected& want) {
        auto container = containerFor();
        // These figures come through the analytics repository, so they test the server's split
        // into local days.
        const AnalyticsPageData page = settled(*container, analyticsPageDataProvider);
        EXPECT_EQ(page.stats.tasks().completed(), want.weekCompleted);
        EXPECT_EQ(page.streaks.dailyCompletion().current(), want.streak);
        EXPECT_EQ(page.streaks.dailyCompletion().longest(), want.streak);
        EXPECT_EQ(page.streaks.bestDayCount(), 1);
        EXPECT_EQ(completedPerDay(page.taskHistory), want.lastSevenDays);
        EXPECT_EQ(completedByHour(page.timePatterns), want.byHour);

        // The open tasks are loaded and kept watched before the heatmap is read, so the scheduled
        // count checked at the end has its task.
        Subscription openTasks = container->listen(tasksProvider, [](const AsyncValue<QList<Task>>&) {});
        runSync(container->future(tasksProvider));
        const YearHeatmapData heatmap = settled(*container, yearHeatmapProvider(2026));
        EXPECT_EQ(heatmap.completedCounts, want.counts);
        EXPECT_EQ(heatmap.currentStreak, want.streak);
        EXPECT_EQ(heatmap.bestStreak, want.streak);
        EXPECT_EQ(heatmap.totalCompleted, 4);
        // With a divisor of 70 this is 4 / 70, about 0.057 a day.
        EXPECT_DOUBLE_EQ(heatmap.averagePerDay, 4.0 / static_cast<double>(want.averageDivisor));
        EXPECT_EQ(heatmap.scheduledCounts, (QMap<QString, qint64>{{QStringLiteral("2026-03-20"), 1}}));
    }

    testing::KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    testing::KorvellaServerFixture::Account account;
    QTemporaryDir dir;
    EntityCache cache{dir.path() + QStringLiteral("/entity_cache")};
    std::shared_ptr<NetworkTransport> transport = std::make_shared<NetworkTransport>();
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<AnalyticsRepository> analytics;
    std::shared_ptr<TaskRepository> tasks;
    // Empty until liveAt has run.
    std::unique_ptr<TimezoneService> zone;
    // Set by liveAt to the same instant as the server, so that "today" on the heatmap is the
    // server's today.
    ManualClock clock;
};

// The due date falls on the 20th in both zones used here, even when read as an instant: 09:00 in
// Tokyo and 01:00 in Berlin. The expected scheduled day can therefore be the same for every
// history.
const Json kOpenDueOnThe20th =
    Json::array({{{"id", "open"}, {"title", "open"}, {"due_date", "2026-03-20T00:00:00Z"}, {"has_due_time", false}}});

// Tokyo, UTC+9: local days differ from UTC days for completions after 15:00 UTC.
TEST_F(StatisticsLive, ATokyoHistoryGivesEachFigureOnItsLocalDays) {
    // Today is the 11th, so the seven days are the 5th to the 11th and hold all four completions.
    // The 11th, 10th and 9th make the run of 3, and the empty 8th ends it. By UTC days t1 would
    // move to the 10th and t3 to the 8th, leaving the 9th and the 11th empty.
    liveAt("Asia/Tokyo", "2026-03-11T10:00:00Z"); // 19:00 on Wednesday 11 March
    seed({{"t1", "2026-03-10T16:30:00Z"},         // 11 March 01:30
          {"t2", "2026-03-10T03:00:00Z"},         // 10 March 12:00
          {"t3", "2026-03-08T23:30:00Z"},         // 9 March 08:30
          {"t4", "2026-03-05T05:00:00Z"}},        // 5 March 14:00
         kOpenDueOnThe20th);
    expectFigures({.counts = {{QStringLiteral("2026-03-05"), 1},
                              {QStringLiteral("2026-03-09"), 1},
                              {QStringLiteral("2026-03-10"), 1},
                              {QStringLiteral("2026-03-11"), 1}},
                   .streak = 3,
                   .weekCompleted = 4,
                   .lastSevenDays = {1, 0, 0, 0, 1, 1, 1},
                   .byHour = {{1, 1}, {8, 1}, {12, 1}, {14, 1}},
                   // 1 January 00:00 in Tokyo is 31 December 15:00 UTC: 69 whole days and 19 hours ago.
                   .averageDivisor = 70});
}

// The next morning in Tokyo, nothing completed yet that day: the run up to yesterday still counts, on the server and
// on the heatmap alike.
TEST_F(StatisticsLive, ADayWithoutCompletionsYetKeepsYesterdaysStreakOnBothSides) {
    // One day later the window is the 6th to the 12th. The completion of the 5th drops out of it,
    // so the week has 3 and hour 14 disappears, while the year's counts still hold all four.
    liveAt("Asia/Tokyo", "2026-03-12T01:00:00Z"); // 10:00 on Thursday 12 March
    seed({{"t1", "2026-03-10T16:30:00Z"},         // 11 March 01:30
          {"t2", "2026-03-10T03:00:00Z"},         // 10 March 12:00
          {"t3", "2026-03-08T23:30:00Z"},         // 9 March 08:30
          {"t4", "2026-03-05T05:00:00Z"}},        // 5 March 14:00
         kOpenDueOnThe20th);
    expectFigures({.counts = {{QStringLiteral("2026-03-05"), 1},
                              {QStringLiteral("2026-03-09"), 1},
                              {QStringLiteral("2026-03-10"), 1},
                              {QStringLiteral("2026-03-11"), 1}},
                   .streak = 3,
                   .weekCompleted = 3,
                   .lastSevenDays = {0, 0, 0, 1, 1, 1, 0},
                   .byHour = {{1, 1}, {8, 1}, {12, 1}},
                   // 1 January 00:00 in Tokyo is 31 December 15:00 UTC: 70 whole days and 10 hours ago.
                   .averageDivisor = 71});
}

// Berlin moves to summer time on 29 March 2026: 00:30 on the 30th is 22:30 UTC on the 29th.
TEST_F(StatisticsLive, ABerlinHistoryAcrossTheSpringChangeCountsEachLocalDayOnce) {
    // By UTC days b2 and b3 would both fall on the 29th and the 30th would be empty. With winter
    // time kept on, b3 would be at 23:30 on the 29th. Only the right offset on each side of the
    // change gives four days with one completion each, and hour 23 twice, from b1 at UTC+1 and b2
    // at UTC+2.
    liveAt("Europe/Berlin", "2026-03-31T10:00:00Z"); // 12:00 on Tuesday 31 March
    seed({{"b1", "2026-03-28T22:30:00Z"},            // 28 March 23:30, winter time
          {"b2", "2026-03-29T21:30:00Z"},            // 29 March 23:30, summer time
          {"b3", "2026-03-29T22:30:00Z"},            // 30 March 00:30
          {"b4", "2026-03-31T06:00:00Z"}},           // 31 March 08:00
         kOpenDueOnThe20th);
    expectFigures({.counts = {{QStringLiteral("2026-03-28"), 1},
                              {QStringLiteral("2026-03-29"), 1},
                              {QStringLiteral("2026-03-30"), 1},
                              {QStringLiteral("2026-03-31"), 1}},
                   .streak = 4,
                   .weekCompleted = 4,
                   .lastSevenDays = {0, 0, 0, 1, 1, 1, 1},
                   .byHour = {{0, 1}, {8, 1}, {23, 2}},
                   // 1 January 00:00 in Berlin is 31 December 23:00 UTC: 89 whole days and 11 hours ago.
                   .averageDivisor = 90});
}

// A task and then a goal are completed, undone and completed again. The second completion still
// carries an award, but with 0 points and an unchanged total, so undoing neither takes points away
// nor lets them be earned twice.
TEST_F(StatisticsLive, PointsAreEarnedOnceAcrossCompleteUndoComplete) {
    GamificationRepository orvane(client);
    // The task is created directly on the server, so the client's repository knows it only by its
    // id.
    const Json task = call("POST", QStringLiteral("/tasks"), Json{{"title", "Once"}}, 201);
    const QString id = QString::fromStdString(task["id"].get<std::string>());

    const TaskCompletionResult first = runSync(tasks->completeTask(id, std::nullopt));
    ASSERT_TRUE(first.award);
    EXPECT_GT(first.award->xpEarned(), 0);
    runSync(tasks->uncompleteTask(id));
    const TaskCompletionResult again = runSync(tasks->completeTask(id, std::nullopt));
    ASSERT_TRUE(again.award);
    EXPECT_EQ(again.award->xpEarned(), 0);
    EXPECT_EQ(again.award->totalXp(), first.award->totalXp());
    // The total is also read from the server on its own, so the check does not rest on what the
    // award says.
    EXPECT_EQ(runSync(orvane.getProgress()).totalXp(), first.award->totalXp());

    GoalRepository goals(client, &cache, test::connectivityIn(ConnectivityStatus::online));
    const Json goal = call("POST", QStringLiteral("/goals"), Json{{"title", "Ship"}, {"goal_type", "binary"}}, 201);
    const QString goalId = QString::fromStdString(goal["id"].get<std::string>());
    const GoalCompletionResult done = runSync(goals.completeGoal(goalId));
    ASSERT_TRUE(done.award);
    EXPECT_GT(done.award->xpEarned(), 0);
    runSync(goals.uncompleteGoal(goalId));
    const GoalCompletionResult redone = runSync(goals.completeGoal(goalId));
    ASSERT_TRUE(redone.award);
    EXPECT_EQ(redone.award->xpEarned(), 0);
    // This total includes the task's points from above, so it is compared with the goal's award
    // and not with the first one.
    EXPECT_EQ(runSync(orvane.getProgress()).totalXp(), done.award->totalXp());
}

TEST_F(StatisticsLive, AYearWithoutRecordsHasNoSummaryAndTheRecordsOfAYearReadBack) {
    // The completion seeded below then lies the evening before the server's present, within the
    // current year.
    liveAt("Asia/Tokyo", "2026-03-11T10:00:00Z");
    // A year without records is an empty optional, which callers have to tell apart from a summary
    // of zeros.
    EXPECT_FALSE(runSync(analytics->getYearlySummary(2019)).has_value());
    seed({{"t1", "2026-03-10T16:30:00Z"}});
    const std::optional<YearlySummaryData> summary = runSync(analytics->getYearlySummary(2026));
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->year(), 2026);
    EXPECT_EQ(summary->totalTasksCompleted(), 1);
    EXPECT_EQ(runSync(analytics->getStats(StatsRange::all)).tasks().completed(), 1);
}

} // namespace
} // namespace korvella
