// The year heatmap's figures: streaks by calendar days, the average's divisor, the scheduled counts by due day,
// and the provider that asks again when the open tasks change.
#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "core/time/timezone_service.h"
#include "features/statistics/year_heatmap_data.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "support/pump_until.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

using test::makeTask;
using test::pumpUntil;

// The lambda keeps the bare pointer, so name has to outlive the service; the callers pass
// literals. init() is run to its end here, so the zone is ready for use on return.
std::unique_ptr<TimezoneService> heatmapZoneNamed(const char* name) {
    auto zone = std::make_unique<TimezoneService>([name] { return QString::fromLatin1(name); });
    runSync(zone->init());
    return zone;
}

// A wall-clock time in the zone, as the instant it is.
DateTime heatmapAt(const TimezoneService& zone, int year, int month, int day, int hour, int minute = 0) {
    // Qt gives milliseconds and DateTime takes microseconds, hence the factor of 1000. For
    // example, 23:30 on 31 December 2026 in New York becomes 04:30 UTC on 1 January 2027.
    const QDateTime wall(QDate(year, month, day), QTime(hour, minute), zone.location());
    return DateTime::fromMicrosecondsSinceEpoch(wall.toMSecsSinceEpoch() * 1000, true);
}

// Keys are passed on unchecked, which lets a test hand over malformed dates.
CompletionCounts heatmapCounts(std::initializer_list<std::pair<const char*, qint64>> entries) {
    CompletionCounts counts;
    for (const auto& [key, count] : entries)
        counts.insert(QString::fromLatin1(key), count);
    return counts;
}

TEST(YearHeatmapFigures, StreaksCountCalendarDays) {
    const struct {
        const char* label;
        CompletionCounts counts;
        // Matters to the current streak only; the best streak is worked out from the keys alone.
        Date today;
        qint64 best;
        qint64 current;
    } cases[] = {
        {"3, 4 and 6 March, none today", heatmapCounts({{"2026-03-03", 1}, {"2026-03-04", 2}, {"2026-03-06", 1}}),
         Date::fromYmd(2026, 3, 10), 2, 0},
        {"today and the four days before",
         heatmapCounts({{"2026-03-06", 1}, {"2026-03-07", 1}, {"2026-03-08", 1}, {"2026-03-09", 1}, {"2026-03-10", 1}}),
         Date::fromYmd(2026, 3, 10), 5, 5},
        // Nothing yet today: the run up to yesterday still stands, as the statistics count it.
        {"the four days before but not today",
         heatmapCounts({{"2026-03-06", 1}, {"2026-03-07", 1}, {"2026-03-08", 1}, {"2026-03-09", 1}}),
         Date::fromYmd(2026, 3, 10), 4, 4},
        {"a run that ended the day before yesterday", heatmapCounts({{"2026-03-07", 1}, {"2026-03-08", 1}}),
         Date::fromYmd(2026, 3, 10), 2, 0},
        {"31 December and 1 January", heatmapCounts({{"2025-12-31", 3}, {"2026-01-01", 1}}), Date::fromYmd(2026, 1, 1),
         2, 2},
        {"a week across the spring change",
         heatmapCounts({{"2026-03-27", 1},
                        {"2026-03-28", 1},
                        {"2026-03-29", 1},
                        {"2026-03-30", 1},
                        {"2026-03-31", 1},
                        {"2026-04-01", 1},
                        {"2026-04-02", 1}}),
         Date::fromYmd(2026, 4, 2), 7, 7},
        {"end of February into March", heatmapCounts({{"2026-02-28", 1}, {"2026-03-01", 1}}), Date::fromYmd(2026, 3, 1),
         2, 2},
        {"a key counts whatever its value", heatmapCounts({{"2026-03-09", 0}, {"2026-03-10", 0}}),
         Date::fromYmd(2026, 3, 10), 2, 2},
        {"no keys", {}, Date::fromYmd(2026, 3, 10), 0, 0},
    };
    for (const auto& c : cases) {
        // In the first case 3 and 4 March form a run of two and 6 March stands alone, so the best
        // is 2. The current streak is 0 because neither 10 March nor the day before has a key.
        EXPECT_EQ(heatmapBestStreak(c.counts), c.best) << c.label;
        EXPECT_EQ(heatmapCurrentStreak(c.counts, c.today), c.current) << c.label;
    }
}

TEST(YearHeatmapFigures, AKeyThatIsNotADateFailsTheWholeHeatmap) {
    // A missing day, a day that is no number, plain words and a surplus part. Each stands beside a
    // valid key, so one bad key is enough to throw rather than be skipped.
    for (const char* key : {"2026-03", "2026-03-x", "March 5", "2026-03-05-01"})
        EXPECT_THROW(heatmapBestStreak(heatmapCounts({{"2026-03-04", 1}, {key, 1}})), ReadError) << key;
    // Month and day are padded to two digits, the form the count keys take.
    EXPECT_EQ(heatmapDayKey(Date::fromYmd(2026, 3, 5)), QStringLiteral("2026-03-05"));
}

TEST(YearHeatmapFigures, TheAverageDividesByTheDaysOfTheYearSoFar) {
    const auto berlin = heatmapZoneNamed("Europe/Berlin");
    const TimezoneService& z = *berlin;
    const struct {
        const char* label;
        int year;
        DateTime now;
        qint64 total;
        // The divisor is the whole 24-hour periods since the year began, plus one. On 1 February
        // at 10:00 that is 31 + 1 = 32, and 62 / 32 = 1.9375. At 00:30 on 30 March only 87 days
        // and 23.5 hours have passed in Berlin, so it is 87 + 1 = 88. Twelve hours before the year
        // starts, the part day truncates to zero and the divisor is 1.
        double average;
    } cases[] = {
        {"1 January at 09:00", 2026, heatmapAt(z, 2026, 1, 1, 9), 3, 3.0},
        {"1 February at 10:00: D is 32", 2026, heatmapAt(z, 2026, 2, 1, 10), 62, 1.9375},
        {"nothing completed", 2026, heatmapAt(z, 2026, 6, 1, 12), 0, 0.0},
        {"next year, months away", 2027, heatmapAt(z, 2026, 6, 1, 12), 5, 0.0},
        {"next year, less than a day away", 2027, heatmapAt(z, 2026, 12, 31, 12), 5, 5.0},
        // Whole 24-hour periods: the hour lost in spring makes the first night after it one day short.
        {"just after the spring change", 2026, heatmapAt(z, 2026, 3, 30, 0, 30), 88, 1.0},
        {"a finished year stops at its own days", 2025, heatmapAt(z, 2026, 3, 1, 12), 365, 1.0},
        {"a finished leap year", 2024, heatmapAt(z, 2026, 3, 1, 12), 366, 1.0},
    };
    for (const auto& c : cases) {
        // The whole total sits under one 2026 key even when the case builds another year, so the
        // sum takes the counts as given and does not filter them by year.
        const YearHeatmapData data = buildYearHeatmap(c.year, heatmapCounts({{"2026-01-01", c.total}}), {}, c.now, z);
        EXPECT_EQ(data.totalCompleted, c.total) << c.label;
        EXPECT_DOUBLE_EQ(data.averagePerDay, c.average) << c.label;
    }
    // No counts at all gives zeros, not a failure.
    const YearHeatmapData empty = buildYearHeatmap(2026, {}, {}, heatmapAt(z, 2026, 6, 1, 12), z);
    EXPECT_EQ(empty.bestStreak, 0);
    EXPECT_EQ(empty.currentStreak, 0);
    EXPECT_DOUBLE_EQ(empty.averagePerDay, 0.0);
}

// timed decides how due is read: true turns the instant into a day in the zone, false takes its
// UTC date.
Task heatmapDueTask(const char* id, const DateTime& due, bool timed) {
    return makeTask(QString::fromLatin1(id)).copyWith({.dueDate = due, .hasDueTime = timed});
}

TEST(YearHeatmapFigures, ScheduledCountsFollowTheDueDay) {
    // A zone behind UTC makes the two readings differ. Midnight UTC on 1 January 2027 is still
    // 19:00 on 31 December in New York, so reading the all-day task through the zone would move it
    // into 2026.
    const auto newYork = heatmapZoneNamed("America/New_York");
    const QList<Task> open = {
        // 23:30 on 31 December in New York is already 1 January in UTC.
        heatmapDueTask("late", heatmapAt(*newYork, 2026, 12, 31, 23, 30), true),
        // An all-day task is its UTC date, whatever the zone says.
        heatmapDueTask("allday", DateTime::utc(2027, 1, 1), false),
        heatmapDueTask("twice1", DateTime::utc(2026, 3, 5), false),
        heatmapDueTask("twice2", heatmapAt(*newYork, 2026, 3, 5, 8), true),
        makeTask(QStringLiteral("undated")),
        heatmapDueTask("done", DateTime::utc(2026, 3, 5), false).copyWith({.completedAt = DateTime::utc(2026, 3, 4)}),
    };
    // 5 March gets 2 from one all-day and one timed task. The completed task due that day would
    // make it 3 if it were counted, and the undated one adds nothing.
    const QMap<QString, qint64> counts = heatmapScheduledCounts(open, 2026, *newYork);
    EXPECT_EQ(counts, (QMap<QString, qint64>{{QStringLiteral("2026-12-31"), 1}, {QStringLiteral("2026-03-05"), 2}}));
    // The late task is missing here although its UTC date lies in 2027, so the year filter follows
    // the same day as the key.
    EXPECT_EQ(heatmapScheduledCounts(open, 2027, *newYork), (QMap<QString, qint64>{{QStringLiteral("2027-01-01"), 1}}));
}

// The open tasks a test changes at will.
class HeatmapTasks final : public TasksNotifier {
public:
    explicit HeatmapTasks(QList<Task> tasks)
        : m_tasks(std::move(tasks)) {}
    QCoro::Task<QList<Task>> build(Ref&) override { co_return m_tasks; }
    // Changes the published state but not m_tasks, so a rebuild of the notifier would return to
    // the list it was constructed with.
    void replace(QList<Task> tasks) { setState(AsyncValue<QList<Task>>::data(std::move(tasks))); }

private:
    QList<Task> m_tasks;
};

class YearHeatmapLoading : public ::testing::Test {
protected:
    // Comes first because the clock's initial value dereferences it. The container below holds
    // pointers to the zone and the clock, and its lambda reads the initial list, so all of these
    // have to be declared before it.
    std::unique_ptr<TimezoneService> zone = heatmapZoneNamed("Europe/Berlin");
    test::TaskRepositoryRig rig;
    ManualClock clock{heatmapAt(*zone, 2026, 3, 10, 12)};
    // One dated and one undated task, so a test can change either kind and see which one causes a
    // new request.
    QList<Task> initial = {heatmapDueTask("a", DateTime::utc(2026, 3, 12), false), makeTask(QStringLiteral("b"))};
    ProviderContainer container{std::vector<ProviderOverride>{
        taskRepositoryProvider.overrideWithValue(rig.repository),
        tasksProvider.overrideWith([this] { return std::make_shared<HeatmapTasks>(initial); }),
        timezoneServiceProvider.overrideWithValue(zone.get()),
        yearHeatmapClockProvider.overrideWithValue(static_cast<const Clock*>(&clock))}};
    // Declared after the container, so it is released before the container is destroyed.
    Subscription watching;

    void SetUp() override {
        // The fractional count is there for the truncation check. A test that needs other answers
        // scripts its own before calling open().
        rig.transport->script(
            {test::FakeTransport::answer(200, Json{{"counts", {{"2026-03-09", 2}, {"2026-03-10", 3.7}}}})});
        // Loads the tasks before the heatmap is opened, so their first arrival can't pass for a
        // change and add a request.
        runSync(container.future(tasksProvider));
    }
    // Returns once loading ends, which a failure does as well, so callers check for a value or an
    // error themselves. A failed assertion in here leaves only this helper, not the calling test.
    void open(int year = 2026) {
        watching = container.listen(yearHeatmapProvider(year), [](const AsyncValue<YearHeatmapData>&) {});
        ASSERT_TRUE(pumpUntil([&] { return !container.read(yearHeatmapProvider(year)).isLoading(); }));
    }
    int asks() const { return rig.transport->countFor(QStringLiteral("/tasks/completion-counts")); }
    // The cast holds because the container's override creates a HeatmapTasks for this provider.
    HeatmapTasks& tasks() { return static_cast<HeatmapTasks&>(container.read(tasksProvider.notifier())); }
    // For showing that nothing more happens, where there is no condition to wait for. It runs a
    // fixed number of event rounds, not a length of time.
    void settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(YearHeatmapLoading, AsksForTheYearAndReadsTheCountsTruncated) {
    open();
    EXPECT_EQ(rig.transport->sent.at(0).pathWithQuery(), QStringLiteral("/tasks/completion-counts?year=2026"));
    const YearHeatmapData* data = container.read(yearHeatmapProvider(2026)).valuePtr();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->completedCounts.value(QStringLiteral("2026-03-10")), 3);
    // Adds the truncated counts: 2 + 3 = 5.
    EXPECT_EQ(data->totalCompleted, 5);
    // 9 and 10 March both have keys and the clock stands on 10 March, so the run is 2.
    EXPECT_EQ(data->currentStreak, 2);
    EXPECT_EQ(data->scheduledCounts, (QMap<QString, qint64>{{QStringLiteral("2026-03-12"), 1}}));
}

TEST_F(YearHeatmapLoading, EachChangeOfTheOpenDatedTasksAsksAgainAndABurstAsksOnce) {
    open();
    ASSERT_EQ(asks(), 1);
    // A task without a due date is not in the watched list.
    tasks().replace({initial[0], initial[1].copyWith({.title = QStringLiteral("renamed")})});
    settle();
    EXPECT_EQ(asks(), 1);
    // A title has no effect on the scheduled counts, yet renaming a dated task still asks again:
    // the watch reacts to the tasks themselves, not just to their due days.
    tasks().replace({initial[0].copyWith({.title = QStringLiteral("renamed")}), initial[1]});
    // Waits for the answer as well as the request; otherwise the burst below could start while
    // this load is still running.
    ASSERT_TRUE(pumpUntil([&] { return asks() == 2 && !container.read(yearHeatmapProvider(2026)).isLoading(); }));
    // No events are processed between the three changes, so they reach the provider together and
    // cost one request.
    for (const char* title : {"one", "two", "three"})
        tasks().replace({initial[0].copyWith({.title = QString::fromLatin1(title)}), initial[1]});
    ASSERT_TRUE(pumpUntil([&] { return asks() == 3 && !container.read(yearHeatmapProvider(2026)).isLoading(); }));
    // Gives a surplus request time to show up; the wait above ends as soon as the third is
    // answered.
    settle();
    EXPECT_EQ(asks(), 3);
}

TEST_F(YearHeatmapLoading, AFailedAskIsNotRetriedByATaskChangeButByInvalidation) {
    // The first answer has text where a number belongs and fails to read. The second has an empty
    // but valid counts object.
    rig.transport->script({test::FakeTransport::answer(200, Json{{"counts", {{"2026-03-09", "two"}}}}),
                           test::FakeTransport::answer(200, Json{{"counts", Json::object()}})});
    open();
    EXPECT_TRUE(container.read(yearHeatmapProvider(2026)).hasError());
    tasks().replace({initial[0].copyWith({.title = QStringLiteral("renamed")}), initial[1]});
    settle();
    // Still one request: after a failure, a change that would normally ask again does not.
    EXPECT_EQ(asks(), 1);
    container.invalidate(yearHeatmapProvider(2026));
    // Waits for a value rather than for the end of loading, as the earlier error also counts as
    // not loading.
    ASSERT_TRUE(pumpUntil([&] { return container.read(yearHeatmapProvider(2026)).hasValue(); }));
    EXPECT_EQ(asks(), 2);
    EXPECT_EQ(container.read(yearHeatmapProvider(2026)).valuePtr()->totalCompleted, 0);
}

TEST_F(YearHeatmapLoading, AnAnswerWithoutCountsFails) {
    // Counts missing, counts as a list instead of an object, and a body that is itself a list. An
    // empty counts object, by contrast, is a valid answer with a total of 0.
    for (const Json& body : {Json::object(), Json{{"counts", Json::array()}}, Json::array()}) {
        rig.transport->script({test::FakeTransport::answer(200, body)});
        // Calls the repository directly, so the error is seen as thrown and not as a provider's
        // error state.
        EXPECT_THROW(runSync(rig.repository->getCompletionCounts(2026)), ReadError) << body.dump();
    }
}

} // namespace
} // namespace korvella
