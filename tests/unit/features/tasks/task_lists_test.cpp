/*
 * Checks which tasks the inbox, day, someday and completed lists take, in which order, and on
 * which day a task falls in different time zones. The selection functions are first held against
 * written-out results, and later serve as the yardstick for the lists a provider container keeps
 * up to date. The container tests load tasks through a fake transport, listen to the lists, then
 * change a task or the clock and flush before judging. An all-day date is a UTC midnight and means
 * that date everywhere, while a timed one falls on the zone's day, so the zone has to be set
 * before local times are built.
 */
#include "core/time/zone_provider.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_providers.h"
#include "support/machine_zone.h"
#include "support/manual_timers.h"
#include "support/pending_result.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"
#include "support/task_view_rig.h"
#include "support/user_zones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <stdexcept>

namespace korvella {
namespace {

using test::makeTask;

// Keeps the list's order, so comparing the strings checks selection and sorting together.
QString ids(const QList<Task>& tasks) {
    return test::taskIds(tasks).join(QLatin1Char(','));
}

// The date is stored as UTC midnight with no due time set, which makes it the same calendar day in
// each zone.
Task allDay(const char* id, qint64 order, int month, int day) {
    return makeTask(QString::fromLatin1(id), order).copyWith({.dueDate = DateTime::utc(2026, month, day)});
}

// Monday 9 March 2026, the day after the US clocks went forward.
const Date kToday = Date::fromYmd(2026, 3, 9);
// The one archived project. In the fixture it holds "h", which is due today and must still stay
// out of the day lists.
const QSet<QString> kArchived{QStringLiteral("arch")};

// One task for each rule. "b" is due 8 March 20:00 UTC, which is 05:00 on 9 March in Tokyo but
// 16:00 on 8 March in New York. "e" and "l" are subtasks, "i" is done, and "j" and "k" fall on the
// seventh and eighth day after today. The sort orders differ from the list positions, so a missing
// sort shows.
QList<Task> fixture() {
    return {
        allDay("a", 0, 3, 9),
        makeTask(QStringLiteral("b"), 1).copyWith({.dueDate = DateTime::utc(2026, 3, 8, 20), .hasDueTime = true}),
        allDay("c", 5, 3, 8),
        allDay("d", 3, 3, 10),
        allDay("e", 4, 3, 10).copyWith({.parentId = QStringLiteral("a")}),
        makeTask(QStringLiteral("f"), 6),
        makeTask(QStringLiteral("g"), 7).copyWith({.projectId = QStringLiteral("p1")}),
        allDay("h", 8, 3, 9).copyWith({.projectId = QStringLiteral("arch")}),
        allDay("i", 9, 3, 9).copyWith({.completedAt = DateTime::utc(2026, 3, 9, 1)}),
        allDay("j", 10, 3, 16),
        allDay("k", 11, 3, 17),
        makeTask(QStringLiteral("l"), 12).copyWith({.parentId = QStringLiteral("f")}),
    };
}

// The expected ids for each list, in order, for one machine zone.
struct ListCase {
    const char* zone;
    const char* inbox;
    const char* today;
    const char* tomorrow;
    const char* overdue;
    const char* someday;
    const char* next7; // day:ids;day:ids
};

class DerivedLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(DerivedLists, SelectAndOrderByTheDayRules) {
    const auto& c = GetParam();
    // Has to come before the selections, which are given the machine's zone.
    ScopedLocalZone zone{QByteArray(c.zone)};
    const QList<Task> tasks = fixture();
    // Open top-level tasks without a project, by sort order: c has 5 and d has 3, so d comes first
    // although the fixture lists c before it.
    EXPECT_EQ(ids(selectInbox(tasks)), QString::fromLatin1(c.inbox)) << c.zone;
    // Today includes what is overdue, placed first, and each part goes by sort order. In Tokyo c
    // is overdue and a, b are due today; in New York b has become overdue too, which gives b,c,a.
    EXPECT_EQ(ids(selectToday(tasks, kToday, kArchived, test::machineZone())), QString::fromLatin1(c.today)) << c.zone;
    EXPECT_EQ(ids(selectTomorrow(tasks, kToday, kArchived, test::machineZone())), QString::fromLatin1(c.tomorrow))
        << c.zone;
    // Ordered differently from the overdue part of today: New York expects c,b here but b,c there.
    EXPECT_EQ(ids(selectOverdue(tasks, kToday, kArchived, test::machineZone())), QString::fromLatin1(c.overdue))
        << c.zone;
    // Undated tasks, with or without a project. The undated subtask "l" is left out, whereas the
    // dated subtask "e" does appear under its day.
    EXPECT_EQ(ids(selectSomeday(tasks, kArchived)), QString::fromLatin1(c.someday)) << c.zone;
    QStringList groups;
    const auto byDay = selectNext7DaysByDate(tasks, kToday, kArchived, test::machineZone());
    // The groups come in date order. Today's group leaves out overdue tasks, and the last day
    // counted is 16 March, seven days on, so "k" on the 17th is not there.
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it)
        groups << QString::number(it.key().day()) + QLatin1Char(':') + ids(it.value());
    EXPECT_EQ(groups.join(QLatin1Char(';')), QString::fromLatin1(c.next7)) << c.zone;
}

INSTANTIATE_TEST_SUITE_P(Zones, DerivedLists,
                         ::testing::Values(
                             // East of UTC the timed task falls on today; all-day dates mean their UTC date everywhere.
                             ListCase{"Asia/Tokyo", "a,b,d,c,f,j,k", "c,a,b", "d,e", "c", "f,g", "9:a,b;10:d,e;16:j"},
                             // West of UTC, on the day after the clocks went forward, the timed task was due yesterday.
                             ListCase{"America/New_York", "a,b,d,c,f,j,k", "b,c,a", "d,e", "c,b", "f,g",
                                      "9:a;10:d,e;16:j"}));

// The fixed lists in each user zone of the table, from tasks placed around the zone's today: all-day dates (their
// UTC midnight) and wall times on the zone's clock just inside and just outside each list's days. Both the pure
// selection and the lists the container serves the screens.
TEST(DerivedListsInUserZones, PutEveryTaskOnItsDayInTheZone) {
    for (const test::ZoneInstant& at : test::userZoneInstants()) {
        SCOPED_TRACE(at.describe());
        // Set anew in each round and before any local time is built, because DateTime::local reads
        // it.
        ScopedLocalZone zone(at.zone.id());
        // Today is the zone's own date from the table, which can differ from the UTC date at that
        // instant.
        const Date today = Date::fromYmd(at.year, at.month, at.day);
        QList<Task> tasks;
        // The current length serves as sort order, so tasks sort in the order they are added and
        // the expected strings can be read off the calls below.
        const auto allDayOn = [&](const char* id, int days) {
            tasks << makeTask(QString::fromLatin1(id), tasks.size())
                         .copyWith({.dueDate = DateTime::utcMidnight(today.addDays(days))});
        };
        // The wall time is read on the zone's clock and then stored as UTC, so on which side of
        // the UTC date line it lands depends on the zone.
        const auto wallOn = [&](const char* id, int days, int hour, int minute) {
            const Date d = today.addDays(days);
            tasks << makeTask(QString::fromLatin1(id), tasks.size())
                         .copyWith({.dueDate = DateTime::local(d.year(), d.month(), d.day(), hour, minute).toUtc(),
                                    .hasDueTime = true});
        };
        allDayOn("ay", -1);
        // The last minute of yesterday, and so overdue. "t0" at 00:00 below is the first minute of
        // today; one wrong offset swaps them.
        wallOn("ty", -1, 23, 59);
        allDayOn("a0", 0);
        wallOn("t0", 0, 0, 0);
        wallOn("t0late", 0, 23, 59);
        allDayOn("a1", 1);
        wallOn("t1", 1, 0, 0);
        allDayOn("a7", 7);
        // The last minute inside the week. "t8", one minute later, is the first one outside it.
        wallOn("t7", 7, 23, 59);
        allDayOn("a8", 8);
        wallOn("t8", 8, 0, 0);
        const QString overdue = QStringLiteral("ay,ty");
        const QString dueToday = QStringLiteral("ay,ty,a0,t0,t0late");
        const QString tomorrow = QStringLiteral("a1,t1");
        // Keys are days from today, and days without tasks have no group.
        const QString week = QStringLiteral("0:a0,t0,t0late;1:a1,t1;7:a7,t7");
        // Days are counted from today instead of named by date, so one expected string fits each
        // instant in the table.
        const auto weekOf = [&](const QMap<Date, QList<Task>>& byDay) {
            QStringList groups;
            for (auto it = byDay.cbegin(); it != byDay.cend(); ++it)
                groups << QString::number(today.daysTo(it.key())) + QLatin1Char(':') + ids(it.value());
            return groups.join(QLatin1Char(';'));
        };

        EXPECT_EQ(ids(selectOverdue(tasks, today, {}, test::machineZone())), overdue);
        EXPECT_EQ(ids(selectToday(tasks, today, {}, test::machineZone())), dueToday);
        EXPECT_EQ(ids(selectTomorrow(tasks, today, {}, test::machineZone())), tomorrow);
        EXPECT_EQ(weekOf(selectNext7DaysByDate(tasks, today, {}, test::machineZone())), week);

        // The same tasks again, now through the container with the table's instant as its clock,
        // so today has to be derived from clock and zone.
        test::TaskViewRig rig(tasks, {}, at.utc());
        EXPECT_EQ(ids(rig.container.read(overdueTasksProvider)), overdue);
        EXPECT_EQ(ids(rig.container.read(todayTasksProvider)), dueToday);
        EXPECT_EQ(ids(rig.container.read(tomorrowTasksProvider)), tomorrow);
        EXPECT_EQ(weekOf(rig.container.read(next7DaysTasksByDateProvider)), week);
        // Two overdue and three due today.
        EXPECT_EQ(rig.container.read(todayCountProvider), 5);
        EXPECT_EQ(rig.container.read(tomorrowCountProvider), 2);
        // 3 + 2 + 2 over the three groups; the overdue tasks are not part of the week's number.
        EXPECT_EQ(rig.container.read(next7DaysCountProvider), 7);
    }
}

// A task without a completion time sorts last, and a subtask is listed in its own right.
TEST(CompletedLists, SortNewestFirstAndKeepSubtasks) {
    const QList<Task> completed{
        makeTask(QStringLiteral("old")).copyWith({.completedAt = DateTime::utc(2026, 3, 1)}),
        makeTask(QStringLiteral("none")),
        makeTask(QStringLiteral("sub"))
            .copyWith({.completedAt = DateTime::utc(2026, 3, 5), .parentId = QStringLiteral("x")}),
    };
    // The predicate stands for a list's scope. All three tasks pass it, so the result shows the
    // sorting alone.
    const auto sorted = detail::selectCompleted(completed, [](const Task& t) { return !t.areaId() && !t.projectId(); });
    EXPECT_EQ(ids(sorted), QStringLiteral("sub,old,none"));
}

// The completed tasks of Next 7 Days, whose number the screen shows as its completed count: due today up to the
// seventh day after it, by the all-day rule (the UTC date) and the timed rule (the date in the user's zone).
struct WeekWindowCase {
    const char* zone;
    int year, month, day, hour, minute; // "now" on the zone's wall clock
};

// The completed list for a completed-tasks query, an empty list for any other.
QCoro::Task<HttpResponse> completedListAnswer(HttpRequest request, QList<Task> completed) {
    // Looks through all the parameters for status=completed, wherever it stands in the query.
    bool completedQuery = false;
    for (const auto& [name, value] : request.queryParameters)
        completedQuery |= name == QLatin1String("status") && value == QLatin1String("completed");
    // Starts as an array so that no tasks are sent as an empty list; a default Json would be null.
    Json list = Json::array();
    if (completedQuery)
        for (const Task& t : completed)
            list.push_back(t.toJson());
    // With has_more false the client has no reason to ask for a further page.
    co_return test::FakeTransport::answer(200,
                                          Json{{"tasks", list}, {"total", qint64(list.size())}, {"has_more", false}});
}

// GoogleTest finds this by argument lookup and prints the zone instead of the raw bytes of the
// case.
void PrintTo(const WeekWindowCase& c, std::ostream* os) {
    *os << c.zone;
}

class CompletedNext7Days : public ::testing::TestWithParam<WeekWindowCase> {
protected:
    CompletedNext7Days() {
        // The handler reads the completed list when a request comes, so the tasks have to be added
        // before the provider is first loaded.
        rig.transport->setHandler(
            [this](const HttpRequest& request) { return completedListAnswer(request, completed); });
    }
    // Each task added was completed a minute after the one before; the list is newest first, as the server sends it.
    void add(const char* id, DateTime due, bool timed, QString project = {}) {
        // The completion time is taken from the number of tasks so far: the first gets 00:00, the
        // second 00:01, and so on. Together with the prepend below this keeps the newest in front.
        Task t = makeTask(QString::fromLatin1(id))
                     .copyWith({.dueDate = due,
                                .hasDueTime = timed,
                                .completedAt = DateTime::utc(2026, 1, 1).addSeconds(60 * completed.size())});
        if (!project.isEmpty())
            t = t.copyWith({.projectId = project});
        completed.prepend(t);
    }
    // Declared before the clock, whose start is built with DateTime::local and would otherwise be
    // read in the machine's own zone.
    ScopedLocalZone zone{QByteArray(GetParam().zone)};
    ManualClock clock{
        DateTime::local(GetParam().year, GetParam().month, GetParam().day, GetParam().hour, GetParam().minute)};
    ManualTimers timers;
    test::TaskRepositoryRig rig;
    QList<Task> completed;
    // Declared last, since its overrides point at the clock, the timers and the rig's repository;
    // it is destroyed before them.
    ProviderContainer container{
        taskRepositoryProvider.overrideWithValue(rig.repository), taskClockProvider.overrideWithValue(&clock),
        taskTimersProvider.overrideWithValue(&timers), archivedProjectIdsProvider.overrideWithValue(kArchived)};
};

TEST_P(CompletedNext7Days, RunFromTodayThroughTheSeventhDay) {
    const Date today = clock.today();
    const auto allDayOn = [&](int days) { return DateTime::utcMidnight(today.addDays(days)); };
    // Here the instant is left as a local DateTime, while the all-day dates are UTC midnights.
    const auto wallOn = [&](int days, int hour, int minute) {
        const Date d = today.addDays(days);
        return DateTime::local(d.year(), d.month(), d.day(), hour, minute);
    };
    add("yesterday", allDayOn(-1), false);
    add("today", allDayOn(0), false);
    add("day7", allDayOn(7), false);
    add("day8", allDayOn(8), false);
    // The pairs stand one minute to either side of the window: 23:59 yesterday against 00:00
    // today, and 23:59 on day seven against 00:00 on day eight.
    add("lateYesterday", wallOn(-1, 23, 59), true);
    add("todayMidnight", wallOn(0, 0, 0), true);
    add("day7Late", wallOn(7, 23, 59), true);
    add("day8Midnight", wallOn(8, 0, 0), true);
    // In the middle of the week, so nothing but its archived project keeps it out.
    add("archived", allDayOn(3), false, QStringLiteral("arch"));
    runSync(container.future(completedTasksProvider));
    // The four tasks inside the window in reverse order of adding, because the newest completion
    // comes first.
    EXPECT_EQ(ids(container.read(completedNext7DaysTasksProvider)), QStringLiteral("day7Late,todayMidnight,day7,today"))
        << GetParam().zone;
}

// The times lie near midnight where UTC has another date. At 23:30 on 8 March in New York it is
// already 03:30 on 9 March in UTC, and at 00:30 on 25 March in Berlin it is still 24 March there;
// a window counted from the UTC day would be off by one.
INSTANTIATE_TEST_SUITE_P(Zones, CompletedNext7Days,
                         ::testing::Values(WeekWindowCase{"Asia/Tokyo", 2026, 3, 9, 23, 30},
                                           WeekWindowCase{"America/Los_Angeles", 2026, 3, 9, 0, 30},
                                           WeekWindowCase{"Asia/Kolkata", 2026, 3, 9, 23, 30},
                                           // Today is the day the clocks go forward; the week spans the change.
                                           WeekWindowCase{"America/New_York", 2026, 3, 8, 23, 30},
                                           WeekWindowCase{"Europe/Berlin", 2026, 3, 25, 0, 30},
                                           // The clocks go back on the seventh day.
                                           WeekWindowCase{"Pacific/Auckland", 2026, 3, 29, 10, 0}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Lists and counts as the container serves them: from the notifier's data, rolling over at midnight.
class DerivedProviders : public ::testing::Test {
protected:
    // Scripts one answer, which the first load takes. A test that loads again has to script
    // another.
    DerivedProviders() { rig.transport->script({test::FakeTransport::answer(200, Json{{"tasks", tasksJson()}})}); }
    // The whole fixture as the server would send it, done task "i" and archived "h" included, so
    // leaving them out is up to the lists.
    static Json tasksJson() {
        Json list = Json::array();
        for (const Task& t : fixture())
            list.push_back(t.toJson());
        return list;
    }
    // Set before the container exists, so the first today worked out is Tokyo's.
    ScopedLocalZone zone{QByteArrayLiteral("Asia/Tokyo")};
    test::TaskRepositoryRig rig;
    ManualClock clock{DateTime::utc(2026, 3, 9, 14, 59)}; // 23:59 in Tokyo
    ManualTimers timers;
    // Archived projects and the number of inbox notes are given directly, so these tests need no
    // requests for them.
    ProviderContainer container{
        taskRepositoryProvider.overrideWithValue(rig.repository), taskClockProvider.overrideWithValue(&clock),
        taskTimersProvider.overrideWithValue(&timers), archivedProjectIdsProvider.overrideWithValue(kArchived),
        inboxNotesCountProvider.overrideWithValue(2)};
};

TEST_F(DerivedProviders, AreEmptyBeforeTheFirstLoadAndFollowTheLoadedList) {
    test::PendingResult<HttpResponse> held;
    // Replaces the scripted answer by one that stays open, which makes the state before the first
    // load observable.
    rig.transport->setHandler([&held](const HttpRequest&) { return held.wait(); });
    EXPECT_TRUE(container.read(todayTasksProvider).isEmpty());
    // The two notes count before any task is loaded; seven inbox tasks join them later.
    EXPECT_EQ(container.read(inboxCountProvider), 2);
    EXPECT_EQ(container.read(todayCountProvider), 0);
    held.resolve(test::FakeTransport::answer(200, Json{{"tasks", tasksJson()}}));
    runSync(container.future(tasksProvider));
    EXPECT_EQ(ids(container.read(todayTasksProvider)), QStringLiteral("c,a,b"));
    EXPECT_EQ(container.read(todayCountProvider), 3);
    EXPECT_EQ(container.read(inboxCountProvider), 7 + 2);
    // a and b today, d and e tomorrow, j on the seventh day.
    EXPECT_EQ(container.read(next7DaysCountProvider), 5);
    // "e" names "a" as its parent; nothing in the fixture names "d".
    EXPECT_TRUE(container.read(hasSubtasksProvider(QStringLiteral("a"))));
    EXPECT_FALSE(container.read(hasSubtasksProvider(QStringLiteral("d"))));
}

TEST_F(DerivedProviders, TodayRollsOverAtLocalMidnightWithoutATaskChange) {
    // The subscription keeps the list in use, so the rollover has something to update while no
    // task changes.
    auto keep = container.listen(todayTasksProvider, [](const QList<Task>&) {});
    runSync(container.future(tasksProvider));
    EXPECT_EQ(ids(container.read(tomorrowTasksProvider)), QStringLiteral("d,e"));
    EXPECT_EQ(ids(container.read(somedayTasksProvider)), QStringLiteral("f,g"));
    // The clock goes from 23:59 to 00:01 before the timers run, so whatever fires at midnight
    // already reads the new day.
    clock.advanceSeconds(120);
    timers.advance(std::chrono::minutes(2));
    EXPECT_EQ(container.read(todayAnchorProvider), Date::fromYmd(2026, 3, 10));
    // With 10 March as today, a, b and c are all overdue and come first by sort order, then d and
    // e, which are due today. Before midnight c led because it alone was overdue.
    EXPECT_EQ(ids(container.read(todayTasksProvider)), QStringLiteral("a,b,c,d,e"));
    EXPECT_TRUE(container.read(tomorrowTasksProvider).isEmpty());
}

// The clock set back across midnight, as when a wrong clock is corrected: once today is worked out again (a resume
// or a pull-to-refresh asks for it) the day lists follow it back, and the next midnight is the set-back clock's.
struct ClockBackCase {
    const char* zone;
    int year, month, day; // the clock goes from 00:10 on this day back to 23:50 the day before
};

void PrintTo(const ClockBackCase& c, std::ostream* os) {
    *os << c.zone;
}

class TodayAfterTheClockGoesBack : public ::testing::TestWithParam<ClockBackCase> {
protected:
    TodayAfterTheClockGoesBack() {
        // Days are relative to the case's day, the one the clock starts on ten minutes after
        // midnight.
        const auto allDayOn = [&](int days) { return DateTime::utcMidnight(day.addDays(days)); };
        // "timedOn" is due at 00:05, five minutes before the clock's time. It still belongs to
        // today and not to overdue, as overdue goes by day.
        const QList<Task> tasks{
            makeTask(QStringLiteral("before"), 0).copyWith({.dueDate = allDayOn(-1)}),
            makeTask(QStringLiteral("on"), 1).copyWith({.dueDate = allDayOn(0)}),
            makeTask(QStringLiteral("timedOn"), 2)
                .copyWith({.dueDate = DateTime::local(day.year(), day.month(), day.day(), 0, 5), .hasDueTime = true}),
            makeTask(QStringLiteral("after"), 3).copyWith({.dueDate = allDayOn(1)}),
            makeTask(QStringLiteral("week"), 4).copyWith({.dueDate = allDayOn(7)}),
        };
        Json list = Json::array();
        for (const Task& t : tasks)
            list.push_back(t.toJson());
        rig.transport->script({test::FakeTransport::answer(200, Json{{"tasks", list}})});
    }
    // "today|tomorrow|overdue|next 7 days by day"
    std::string lists() {
        // Counted from the fixed day and not from the current today, so after the step back the
        // earlier day reads as -1 and the same task keeps its number.
        QStringList days;
        const auto byDay = container.read(next7DaysTasksByDateProvider);
        for (auto it = byDay.cbegin(); it != byDay.cend(); ++it)
            days << QString::number(day.daysTo(it.key())) + QLatin1Char(':') + ids(it.value());
        return (ids(container.read(todayTasksProvider)) + QLatin1Char('|') +
                ids(container.read(tomorrowTasksProvider)) + QLatin1Char('|') +
                ids(container.read(overdueTasksProvider)) + QLatin1Char('|') + days.join(QLatin1Char(';')))
            .toStdString();
    }
    // Zone, day and clock depend on each other in this order: the clock's start is a local time in
    // the zone on that day.
    ScopedLocalZone zone{QByteArray(GetParam().zone)};
    const Date day = Date::fromYmd(GetParam().year, GetParam().month, GetParam().day);
    ManualClock clock{DateTime::local(day.year(), day.month(), day.day(), 0, 10)};
    ManualTimers timers;
    test::TaskRepositoryRig rig;
    ProviderContainer container{
        taskRepositoryProvider.overrideWithValue(rig.repository), taskClockProvider.overrideWithValue(&clock),
        taskTimersProvider.overrideWithValue(&timers), archivedProjectIdsProvider.overrideWithValue(kArchived)};
};

TEST_P(TodayAfterTheClockGoesBack, TheListsFollowTheEarlierDay) {
    const char* zoneName = GetParam().zone;
    // All four lists are listened to, so they are kept between the steps and have to be brought up
    // to date, not simply made for the first time.
    auto a = container.listen(todayTasksProvider, [](const QList<Task>&) {});
    auto b = container.listen(tomorrowTasksProvider, [](const QList<Task>&) {});
    auto c = container.listen(overdueTasksProvider, [](const QList<Task>&) {});
    auto d = container.listen(next7DaysTasksByDateProvider, [](const QMap<Date, QList<Task>>&) {});
    runSync(container.future(tasksProvider));
    container.flush();
    ASSERT_EQ(container.read(todayAnchorProvider).toString(), day.toString()) << zoneName;
    EXPECT_EQ(lists(), "before,on,timedOn|after|before|0:on,timedOn;1:after;7:week") << zoneName;

    const Date before = day.addDays(-1);
    // Twenty minutes back, from 00:10 to 23:50. Setting the clock fires no timer, so nothing has
    // asked for a new today yet.
    clock.set(DateTime::local(before.year(), before.month(), before.day(), 23, 50));
    // Stands for the resume or the refresh that has today worked out again.
    container.invalidate(todayAnchorProvider);
    container.flush();
    EXPECT_EQ(container.read(todayAnchorProvider).toString(), before.toString()) << zoneName;
    // A day earlier, "before" is due today, the two tasks of the day are tomorrow's and nothing is
    // overdue. "week" is now eight days ahead and drops out of the seven days.
    EXPECT_EQ(lists(), "before|on,timedOn||-1:before;0:on,timedOn;1:after") << zoneName;

    // Midnight comes ten minutes later by the corrected clock.
    clock.advanceSeconds(10 * 60);
    // The timers move by exactly the time left until the new midnight. A timer still set for the
    // midnight after the first today would not fire yet.
    timers.advance(std::chrono::minutes(10));
    container.flush();
    EXPECT_EQ(container.read(todayAnchorProvider).toString(), day.toString()) << zoneName;
    // The same string as at the start: passing midnight a second time has to bring back the same
    // lists.
    EXPECT_EQ(lists(), "before,on,timedOn|after|before|0:on,timedOn;1:after;7:week") << zoneName;
}

// Beyond whole-hour offsets, the cases step back into days of 23 or 25 hours, where a midnight
// counted in fixed 24-hour steps would be missed.
INSTANTIATE_TEST_SUITE_P(Zones, TodayAfterTheClockGoesBack,
                         ::testing::Values(ClockBackCase{"Asia/Tokyo", 2026, 3, 9},
                                           ClockBackCase{"Asia/Kolkata", 2026, 3, 9},
                                           // Set back into the day the clocks went forward.
                                           ClockBackCase{"America/Los_Angeles", 2026, 3, 9},
                                           ClockBackCase{"Europe/Berlin", 2026, 3, 30},
                                           // Half an hour off west of UTC, set back into the day its clocks went back.
                                           ClockBackCase{"America/St_Johns", 2026, 11, 2}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The half-second cache of today follows a clock set back at once, however short the step back.
TEST(CachedToday, FollowsAClockSetBackAcrossMidnight) {
    static ManualClock clock; // one address for the whole run: the cache knows its clock by address
    for (const char* name : {"Asia/Tokyo", "Asia/Kolkata", "America/Los_Angeles"}) {
        ScopedLocalZone zone{QByteArray(name)};
        // A tenth of a second past midnight, which fills the cache with 10 March.
        clock.set(DateTime::local(2026, 3, 10, 0, 0, 0, 100'000));
        EXPECT_EQ(cachedToday(clock).toString(), QStringLiteral("2026-03-10")) << name;
        // Back to 23:59:59.9. The step is shorter than the cache's half second, so age alone would
        // not drop the old day.
        clock.advanceMicroseconds(-200'000);
        EXPECT_EQ(cachedToday(clock).toString(), QStringLiteral("2026-03-09")) << name;
        // Half a second past midnight, and 0.6 seconds after the last reading, so the cached 9
        // March has run out.
        clock.advanceMicroseconds(600'000);
        EXPECT_EQ(cachedToday(clock).toString(), QStringLiteral("2026-03-10")) << name;
    }
}

// One task changes: the lists that hold it (or now should) follow, the others notify nobody.
struct OneChangeCase {
    // One patch to one task of the fixture, with the lists it must lead to and which of them may
    // notify.
    const char* name;
    const char* id;
    Task::Patch patch;
    const char* today; // ids after the change
    const char* tomorrow;
    // A list is notified when a record it shows changes, even if its ids stay the same.
    bool todayNotified;
    bool inboxNotified;
    bool tomorrowNotified;
};

// Combines the loaded container with a parameter, which a fixture that is not itself parameterised
// needs for TEST_P.
class OneTaskChange : public DerivedProviders, public ::testing::WithParamInterface<OneChangeCase> {};

TEST_P(OneTaskChange, ReachesOnlyTheListsItTouches) {
    const auto& c = GetParam();
    int today = 0, inbox = 0, tomorrow = 0;
    QList<Task> shownToday;
    // Besides counting, keeps the list that was handed over, to compare it with what a read gives.
    auto a = container.listen(todayTasksProvider, [&](const QList<Task>& l) { ++today, shownToday = l; });
    auto b = container.listen(inboxTasksProvider, [&](const QList<Task>&) { ++inbox; });
    auto d = container.listen(tomorrowTasksProvider, [&](const QList<Task>&) { ++tomorrow; });
    runSync(container.future(tasksProvider));
    container.flush();
    // Loading notifies the listeners as well; the counts start again here so that they cover the
    // edit alone.
    today = inbox = tomorrow = 0;
    auto& notifier = container.read(tasksProvider.notifier());
    for (const Task& t : notifier.currentList())
        if (t.id() == QLatin1String(c.id))
            notifier.replaceTask(t.copyWith(c.patch));
    // Changes reach the listeners with the flush, so the counts are read after it.
    container.flush();
    EXPECT_EQ(ids(container.read(todayTasksProvider)), QString::fromLatin1(c.today));
    EXPECT_EQ(ids(container.read(tomorrowTasksProvider)), QString::fromLatin1(c.tomorrow));
    // Exactly one notification: a list touched by the edit must not report twice, and an untouched
    // one not at all.
    EXPECT_EQ(today, c.todayNotified ? 1 : 0);
    EXPECT_EQ(inbox, c.inboxNotified ? 1 : 0);
    EXPECT_EQ(tomorrow, c.tomorrowNotified ? 1 : 0);
    if (c.todayNotified) {
        EXPECT_EQ(ids(shownToday), QString::fromLatin1(c.today));
    }
}

// "g" sits in a project without a date, so none of the three lists shows it and none may notify.
// Moving "d" from tomorrow to today touches all three, because it is an inbox task as well and its
// record there changed. The names become test names and so hold letters alone.
INSTANTIATE_TEST_SUITE_P(
    Changes, OneTaskChange,
    ::testing::Values(
        OneChangeCase{"renamedElsewhere", "g", {.title = QStringLiteral("x")}, "c,a,b", "d,e", false, false, false},
        OneChangeCase{"renamedInToday", "a", {.title = QStringLiteral("x")}, "c,a,b", "d,e", true, true, false},
        OneChangeCase{"movedToToday", "d", {.dueDate = DateTime::utc(2026, 3, 9)}, "c,a,b,d", "e", true, true, true},
        OneChangeCase{
            "completed", "c", {.completedAt = DateTime::utc(2026, 3, 9, 10)}, "a,b", "d,e", true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Days carried over from the previous list are those of the very same records, whatever the edit.
struct DaysEditCase {
    const char* name;
    // Takes and returns the list by value, so the list from before the edit stays intact for the
    // comparison.
    std::function<QList<Task>(QList<Task>)> edit;
};

class DueDaysAfterAnEdit : public ::testing::TestWithParam<DaysEditCase> {};

// Works out the days once in full for the old list, hands them over as the previous result, and
// expects the same days as a full run over the edited list. Any day carried to the wrong task
// shows as a difference.
TEST_P(DueDaysAfterAnEdit, MatchAFreshComputation) {
    ScopedLocalZone zone{QByteArrayLiteral("America/New_York")};
    const QList<Task> before = fixture();
    // List and days belong together by position, so they are passed on as one value.
    const ActiveTaskDays previous{before, openTaskDueDays(before, test::machineZone())};
    const QList<Task> after = GetParam().edit(before);
    EXPECT_EQ(ActiveTaskDaysNotifier::daysFor(after, previous, test::machineZone()),
              openTaskDueDays(after, test::machineZone()));
}

Task moved(const Task& t, int day) {
    return t.copyWith({.dueDate = DateTime::utc(2026, 3, day)});
}

// The edits cover what makes carrying over by position go wrong: changes at either end, removals
// and insertions that shift the rest, both at once, and lists with nothing left in common.
INSTANTIATE_TEST_SUITE_P(Edits, DueDaysAfterAnEdit,
                         ::testing::Values(DaysEditCase{"unchanged", [](QList<Task> l) { return l; }},
                                           DaysEditCase{"oneReplaced",
                                                        [](QList<Task> l) {
                                                            l[3] = moved(l[3], 20);
                                                            return l;
                                                        }},
                                           DaysEditCase{"firstAndLastReplaced",
                                                        [](QList<Task> l) {
                                                            l[0] = moved(l[0], 1);
                                                            l.last() = moved(l.last(), 2);
                                                            return l;
                                                        }},
                                           DaysEditCase{"oneRemoved",
                                                        [](QList<Task> l) {
                                                            // Every task behind "c" moves up one place, so its
                                                            // day has to move with it.
                                                            l.removeAt(2);
                                                            return l;
                                                        }},
                                           DaysEditCase{"twoRemoved",
                                                        [](QList<Task> l) {
                                                            l.removeAt(2);
                                                            // The same index again removes the next task: first
                                                            // "c", then "d".
                                                            l.removeAt(2);
                                                            return l;
                                                        }},
                                           DaysEditCase{"oneInserted",
                                                        [](QList<Task> l) {
                                                            l.insert(4, allDay("n", 20, 3, 11));
                                                            return l;
                                                        }},
                                           DaysEditCase{"appended",
                                                        [](QList<Task> l) {
                                                            l.append(allDay("n", 20, 3, 11));
                                                            return l;
                                                        }},
                                           DaysEditCase{"replacedThenRemoved",
                                                        [](QList<Task> l) {
                                                            l[1] = moved(l[1], 12);
                                                            // A changed record directly before a gap, so the
                                                            // unchanged tasks start again at a different place.
                                                            l.removeAt(2);
                                                            return l;
                                                        }},
                                           DaysEditCase{"completed",
                                                        [](QList<Task> l) {
                                                            // The task stays in the list but is no longer open,
                                                            // and its day has to follow from that.
                                                            l[0] = l[0].copyWith(
                                                                {.completedAt = DateTime::utc(2026, 3, 9)});
                                                            return l;
                                                        }},
                                           DaysEditCase{"reversed",
                                                        [](QList<Task> l) {
                                                            // With twelve tasks none keeps its position, though
                                                            // all the records are the same.
                                                            std::reverse(l.begin(), l.end());
                                                            return l;
                                                        }},
                                           DaysEditCase{"emptied", [](QList<Task>) { return QList<Task>{}; }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Lists kept up to date from the edits of the active list match the lists worked out afresh from the
// same tasks, and the active list itself matches the same steps done on a plain list.
struct ListStep {
    // The same edit twice, once on the notifier and once on a plain list that serves as the model.
    // A step with neither means "read the lists now".
    std::function<void(TasksNotifier&)> onNotifier;
    std::function<void(QList<Task>&)> onModel;
};

// Returns a reference into the list, so a caller with a temporary list must use it within the same
// expression. Throwing on an unknown id makes a mistyped case fail at once.
const Task& taskIn(const QList<Task>& list, const char* id) {
    for (const Task& t : list)
        if (t.id() == QLatin1String(id))
            return t;
    throw std::logic_error("no such task in the fixture");
}

ListStep replacedBy(const Task& changed) {
    return {[changed](TasksNotifier& n) { n.replaceTask(changed); },
            [changed](QList<Task>& l) {
                // Goes on after a match, so two tasks with the same id are both replaced; the
                // "repeatedId" case depends on it.
                for (Task& t : l)
                    if (t.id() == changed.id())
                        t = changed;
            }};
}

// The patch is put on the fixture's record and not on the current one, so an earlier edit of the
// same task in a case would be overwritten.
ListStep replaced(const char* id, Task::Patch patch) {
    return replacedBy(taskIn(fixture(), id).copyWith(patch));
}

// Hands both records over in one call, so the lists have to take two changes from a single edit.
ListStep replacedTogether(const char* first, Task::Patch a, const char* second, Task::Patch b) {
    const QList<Task> changed{taskIn(fixture(), first).copyWith(a), taskIn(fixture(), second).copyWith(b)};
    return {[changed](TasksNotifier& n) { n.replaceTasks(changed); },
            [changed](QList<Task>& l) {
                for (Task& t : l)
                    for (const Task& c : changed)
                        if (t.id() == c.id())
                            t = c;
            }};
}

// Adds without looking for the id, which is how a case gets two tasks called "a".
ListStep appended(Task task) {
    return {[task](TasksNotifier& n) { n.appendTask(task); }, [task](QList<Task>& l) { l.append(task); }};
}

ListStep upserted(Task task) {
    return {[task](TasksNotifier& n) { n.upsertTask(task); },
            [task](QList<Task>& l) {
                // Replaces the first match and stops; the task is appended when no id matches.
                for (Task& t : l)
                    if (t.id() == task.id()) {
                        t = task;
                        return;
                    }
                l.append(task);
            }};
}

ListStep removed(const char* id) {
    const QString key = QString::fromLatin1(id);
    // Removes each task with the id, and an unknown id leaves the list as it was.
    return {[key](TasksNotifier& n) { n.removeById(key); },
            [key](QList<Task>& l) { l.removeIf([&key](const Task& t) { return t.id() == key; }); }};
}

// The lists are read between steps, so the next step starts from lists already kept.
const ListStep kRead{nullptr, nullptr};

struct IncrementalCase {
    const char* name;
    // Steps run in order, and without a read between them they pile up before the lists are
    // brought up to date.
    std::vector<ListStep> steps;
};

void PrintTo(const IncrementalCase& c, std::ostream* os) {
    *os << c.name;
}

class ListsAfterEdits : public DerivedProviders, public ::testing::WithParamInterface<IncrementalCase> {
protected:
    // Compares the container's lists with the selections made anew from the model, all for the
    // container's own today. The text says at which point of the case a difference arose.
    void expectFresh(const QList<Task>& model, const char* when) {
        const Date today = container.read(todayAnchorProvider);
        // The ids come first because they make a short message; the next line compares whole
        // records, so a stale title is caught too.
        EXPECT_EQ(ids(container.read(tasksProvider.notifier()).currentList()), ids(model)) << when;
        EXPECT_EQ(container.read(tasksProvider.notifier()).currentList(), model) << when;
        EXPECT_EQ(container.read(inboxTasksProvider), selectInbox(model)) << when;
        EXPECT_EQ(container.read(todayTasksProvider), selectToday(model, today, kArchived, test::machineZone()))
            << when;
        EXPECT_EQ(container.read(tomorrowTasksProvider), selectTomorrow(model, today, kArchived, test::machineZone()))
            << when;
        EXPECT_EQ(container.read(overdueTasksProvider), selectOverdue(model, today, kArchived, test::machineZone()))
            << when;
        EXPECT_EQ(container.read(next7DaysTasksByDateProvider),
                  selectNext7DaysByDate(model, today, kArchived, test::machineZone()))
            << when;
    }
};

TEST_P(ListsAfterEdits, MatchTheListsWorkedOutAfresh) {
    ScopedLocalZone zone{QByteArrayLiteral("Asia/Tokyo")};
    // Listened, so every list keeps what it made between the steps.
    auto a = container.listen(inboxTasksProvider, [](const QList<Task>&) {});
    auto b = container.listen(todayTasksProvider, [](const QList<Task>&) {});
    auto c = container.listen(tomorrowTasksProvider, [](const QList<Task>&) {});
    auto d = container.listen(overdueTasksProvider, [](const QList<Task>&) {});
    auto e = container.listen(next7DaysTasksByDateProvider, [](const QMap<Date, QList<Task>>&) {});
    runSync(container.future(tasksProvider));
    container.flush();
    // The transport served this same fixture, so the model and the active list start out equal.
    QList<Task> model = fixture();
    expectFresh(model, "loaded");
    auto& notifier = container.read(tasksProvider.notifier());
    for (const ListStep& s : GetParam().steps) {
        if (!s.onNotifier) {
            // Read without a flush, so reading alone has to bring the lists up to date with the
            // edits before it.
            expectFresh(model, "between the steps");
            continue;
        }
        // Both sides take each step, and the lists themselves are not touched until the next read
        // or the flush.
        s.onNotifier(notifier);
        s.onModel(model);
    }
    container.flush();
    expectFresh(model, "after the steps");
}

// Each case moves a task over one border of a list: into or out of a day, a project, an archived
// project, or the open state. In "reordered", b gets -1 and goes before a, then j gets 30 and goes
// behind k. "replacedByAnEqualRecord" uses an empty patch, an edit that changes nothing and must
// not upset the ones after it.
INSTANTIATE_TEST_SUITE_P(
    Edits, ListsAfterEdits,
    ::testing::Values(
        IncrementalCase{"renamedKeepsEveryList", {replaced("a", {.title = QStringLiteral("x")})}},
        IncrementalCase{"todayToOverdue", {replaced("a", {.dueDate = DateTime::utc(2026, 3, 7)})}},
        IncrementalCase{"overdueToNext7Days", {replaced("c", {.dueDate = DateTime::utc(2026, 3, 13)})}},
        IncrementalCase{"tomorrowToToday", {replaced("d", {.dueDate = DateTime::utc(2026, 3, 9)})}},
        IncrementalCase{"undatedIntoNext7Days", {replaced("f", {.dueDate = DateTime::utc(2026, 3, 11)})}},
        IncrementalCase{"intoTheInbox", {replaced("g", {.projectId = cleared})}},
        IncrementalCase{"outOfTheInbox", {replaced("a", {.projectId = QStringLiteral("p1")})}},
        IncrementalCase{"intoAnArchivedProject", {replaced("a", {.projectId = QStringLiteral("arch")})}},
        IncrementalCase{"outOfAnArchivedProject", {replaced("h", {.projectId = cleared})}},
        IncrementalCase{"completed", {replaced("c", {.completedAt = DateTime::utc(2026, 3, 9, 10)})}},
        IncrementalCase{"uncompleted", {replaced("i", {.completedAt = cleared})}},
        IncrementalCase{"reordered", {replaced("b", {.sortOrder = -1}), kRead, replaced("j", {.sortOrder = 30})}},
        IncrementalCase{"becameASubtask", {replaced("d", {.parentId = QStringLiteral("a")})}},
        IncrementalCase{"removed", {removed("a")}}, IncrementalCase{"removedUnknown", {removed("zz")}},
        IncrementalCase{"inserted", {appended(allDay("n", 2, 3, 9))}},
        IncrementalCase{"upsertedNew", {upserted(allDay("n", 2, 3, 10))}},
        IncrementalCase{"upsertedExisting", {upserted(allDay("k", 11, 3, 8))}},
        IncrementalCase{"replacedByAnEqualRecord", {replaced("a", {}), appended(allDay("n", 1, 3, 9)), removed("n")}},
        IncrementalCase{"twoTogether",
                        {replacedTogether("a", {.dueDate = DateTime::utc(2026, 3, 10)}, "e", {.parentId = cleared})}},
        // Several edits land before any list is read, and positions move between them.
        IncrementalCase{"severalBeforeARead",
                        {replaced("a", {.title = QStringLiteral("x")}), removed("c"), appended(allDay("n", 2, 3, 9)),
                         replaced("k", {.dueDate = DateTime::utc(2026, 3, 9)}), removed("b"),
                         replacedBy(allDay("n", -5, 3, 9))}},
        // Look-ups by id after a removal moved every later task.
        IncrementalCase{"editsAfterARemoval",
                        {replaced("b", {.title = QStringLiteral("x")}), replaced("d", {.title = QStringLiteral("y")}),
                         kRead, removed("a"), kRead, replaced("k", {.dueDate = DateTime::utc(2026, 3, 9)}),
                         replaced("l", {.parentId = cleared}), kRead, appended(allDay("n", 2, 3, 9)),
                         replacedBy(allDay("n", 2, 3, 9).copyWith({.title = QStringLiteral("z")}))}},
        IncrementalCase{"repeatedId",
                        {appended(allDay("a", 20, 3, 10)), kRead, replaced("a", {.title = QStringLiteral("both")}),
                         kRead, removed("a")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Lists and the active list held elsewhere (a view's copy) keep what they held when a later edit
// changes the lists in place.
TEST_F(DerivedProviders, CopiesHeldElsewhereKeepTheirContent) {
    ScopedLocalZone zone{QByteArrayLiteral("Asia/Tokyo")};
    QList<Task> shownToday;
    auto keep = container.listen(todayTasksProvider, [&shownToday](const QList<Task>& l) { shownToday = l; });
    runSync(container.future(tasksProvider));
    container.flush();
    auto& notifier = container.read(tasksProvider.notifier());
    // Copies as a view would keep them. QList copies share their data until one side writes, so an
    // edit in place has to detach first.
    const QList<Task> heldActive = notifier.currentList();
    const QList<Task> heldToday = container.read(todayTasksProvider);
    const QString before = taskIn(heldActive, "a").title();
    // Same id, new title: the lists keep their members, so the change would be easy to write
    // straight into the shared record.
    notifier.replaceTask(taskIn(heldActive, "a").copyWith({.title = QStringLiteral("renamed")}));
    container.flush();
    // The copies must still show the old title, while the listener, a new read and the active list
    // below show the new one.
    EXPECT_EQ(taskIn(heldActive, "a").title(), before);
    EXPECT_EQ(taskIn(heldToday, "a").title(), before);
    EXPECT_EQ(taskIn(shownToday, "a").title(), QStringLiteral("renamed"));
    EXPECT_EQ(taskIn(container.read(todayTasksProvider), "a").title(), QStringLiteral("renamed"));
    EXPECT_EQ(taskIn(notifier.currentList(), "a").title(), QStringLiteral("renamed"));
}

// A reload replaces the list as a whole; the lists follow it and the edits after it.
TEST_F(DerivedProviders, FollowAReloadAndTheEditsAfterIt) {
    ScopedLocalZone zone{QByteArrayLiteral("Asia/Tokyo")};
    auto keep = container.listen(todayTasksProvider, [](const QList<Task>&) {});
    runSync(container.future(tasksProvider));
    container.flush();
    auto& notifier = container.read(tasksProvider.notifier());
    // A local edit the server does not know of; it puts "d" into today until the reload.
    notifier.replaceTask(taskIn(fixture(), "d").copyWith({.dueDate = DateTime::utc(2026, 3, 9)}));
    container.flush();
    // The server no longer has "a", and "c" moved to today.
    Json list = Json::array();
    // Built from the fixture, so "d" is back on 10 March here and the reload has to undo the local
    // move.
    for (const Task& t : fixture())
        if (t.id() != QLatin1String("a"))
            list.push_back(t.id() == QLatin1String("c") ? t.copyWith({.dueDate = DateTime::utc(2026, 3, 9)}).toJson()
                                                        : t.toJson());
    rig.transport->script({test::FakeTransport::answer(200, Json{{"tasks", list}})});
    // The refresh has to report success, or the checks after it would be judging the old list.
    ASSERT_TRUE(runSync(notifier.silentRefresh()));
    // "a" is gone and "d" is tomorrow's again. "c" is no longer overdue, so it goes by sort order,
    // 5 after b's 1.
    EXPECT_EQ(ids(container.read(todayTasksProvider)), QStringLiteral("b,c"));
    // An edit after the reload has to find its task in the new list, where each one behind the
    // missing "a" stands a place earlier.
    notifier.replaceTask(taskIn(notifier.currentList(), "k").copyWith({.dueDate = DateTime::utc(2026, 3, 9)}));
    container.flush();
    EXPECT_EQ(ids(container.read(todayTasksProvider)), QStringLiteral("b,c,k"));
}

} // namespace
} // namespace korvella
