#include "features/tasks/task_lists.h"
#include "features/tasks/task_providers.h"

#include "support/manual_timers.h"
#include "support/run_sync.h"
#include "core/time/zone_provider.h"
#include "support/pending_result.h"
#include "support/task_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace korvella {
namespace {

using test::makeTask;

QString ids(const QList<Task>& tasks) { return test::taskIds(tasks).join(QLatin1Char(',')); }

Task allDay(const char* id, qint64 order, int month, int day) {
    return makeTask(QString::fromLatin1(id), order).copyWith({.dueDate = DateTime::utc(2026, month, day)});
}

// Monday 9 March 2026, the day after the US clocks went forward.
const Date kToday = Date::fromYmd(2026, 3, 9);
const QSet<QString> kArchived{QStringLiteral("arch")};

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
    ScopedLocalZone zone{QByteArray(c.zone)};
    const QList<Task> tasks = fixture();
    EXPECT_EQ(ids(selectInbox(tasks)), QString::fromLatin1(c.inbox)) << c.zone;
    EXPECT_EQ(ids(selectToday(tasks, kToday, kArchived)), QString::fromLatin1(c.today)) << c.zone;
    EXPECT_EQ(ids(selectTomorrow(tasks, kToday, kArchived)), QString::fromLatin1(c.tomorrow)) << c.zone;
    EXPECT_EQ(ids(selectOverdue(tasks, kToday, kArchived)), QString::fromLatin1(c.overdue)) << c.zone;
    EXPECT_EQ(ids(selectSomeday(tasks, kArchived)), QString::fromLatin1(c.someday)) << c.zone;
    QStringList groups;
    const auto byDay = selectNext7DaysByDate(tasks, kToday, kArchived);
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it)
        groups << QString::number(it.key().day()) + QLatin1Char(':') + ids(it.value());
    EXPECT_EQ(groups.join(QLatin1Char(';')), QString::fromLatin1(c.next7)) << c.zone;
}

INSTANTIATE_TEST_SUITE_P(
    Zones, DerivedLists,
    ::testing::Values(
        // East of UTC the timed task falls on today; all-day dates mean their UTC date everywhere.
        ListCase{"Asia/Tokyo", "a,b,d,c,f,j,k", "c,a,b", "d,e", "c", "f,g", "9:a,b;10:d,e;16:j"},
        // West of UTC, on the day after the clocks went forward, the timed task was due yesterday.
        ListCase{"America/New_York", "a,b,d,c,f,j,k", "b,c,a", "d,e", "c,b", "f,g", "9:a;10:d,e;16:j"}));

TEST(CompletedLists, SortNewestFirstAndKeepSubtasks) {
    const QList<Task> completed{
        makeTask(QStringLiteral("old")).copyWith({.completedAt = DateTime::utc(2026, 3, 1)}),
        makeTask(QStringLiteral("none")),
        makeTask(QStringLiteral("sub")).copyWith({.completedAt = DateTime::utc(2026, 3, 5), .parentId = QStringLiteral("x")}),
    };
    const auto sorted = detail::selectCompleted(completed, [](const Task& t) { return !t.areaId() && !t.projectId(); });
    EXPECT_EQ(ids(sorted), QStringLiteral("sub,old,none"));
}

// Lists and counts as the container serves them: from the notifier's data, rolling over at midnight.
class DerivedProviders : public ::testing::Test {
protected:
    DerivedProviders() {
        rig.transport->script({test::FakeTransport::answer(200, Json{{"tasks", tasksJson()}})});
    }
    static Json tasksJson() {
        Json list = Json::array();
        for (const Task& t : fixture())
            list.push_back(t.toJson());
        return list;
    }
    ScopedLocalZone zone{QByteArrayLiteral("Asia/Tokyo")};
    test::TaskRepositoryRig rig;
    ManualClock clock{DateTime::utc(2026, 3, 9, 14, 59)}; // 23:59 in Tokyo
    ManualTimers timers;
    ProviderContainer container{taskRepositoryProvider.overrideWithValue(rig.repository),
                                taskClockProvider.overrideWithValue(&clock), taskTimersProvider.overrideWithValue(&timers),
                                archivedProjectIdsProvider.overrideWithValue(kArchived),
                                inboxNotesCountProvider.overrideWithValue(2)};
};

TEST_F(DerivedProviders, AreEmptyBeforeTheFirstLoadAndFollowTheLoadedList) {
    test::PendingResult<HttpResponse> held;
    rig.transport->setHandler([&held](const HttpRequest&) { return held.wait(); });
    EXPECT_TRUE(container.read(todayTasksProvider).isEmpty());
    EXPECT_EQ(container.read(inboxCountProvider), 2);
    EXPECT_EQ(container.read(todayCountProvider), 0);
    held.resolve(test::FakeTransport::answer(200, Json{{"tasks", tasksJson()}}));
    runSync(container.future(tasksProvider));
    EXPECT_EQ(ids(container.read(todayTasksProvider)), QStringLiteral("c,a,b"));
    EXPECT_EQ(container.read(todayCountProvider), 3);
    EXPECT_EQ(container.read(inboxCountProvider), 7 + 2);
    EXPECT_EQ(container.read(next7DaysCountProvider), 5);
    EXPECT_TRUE(container.read(hasSubtasksProvider(QStringLiteral("a"))));
    EXPECT_FALSE(container.read(hasSubtasksProvider(QStringLiteral("d"))));
}

TEST_F(DerivedProviders, TodayRollsOverAtLocalMidnightWithoutATaskChange) {
    auto keep = container.listen(todayTasksProvider, [](const QList<Task>&) {});
    runSync(container.future(tasksProvider));
    EXPECT_EQ(ids(container.read(tomorrowTasksProvider)), QStringLiteral("d,e"));
    EXPECT_EQ(ids(container.read(somedayTasksProvider)), QStringLiteral("f,g"));
    clock.advanceSeconds(120);
    timers.advance(std::chrono::minutes(2));
    EXPECT_EQ(container.read(todayAnchorProvider), Date::fromYmd(2026, 3, 10));
    EXPECT_EQ(ids(container.read(todayTasksProvider)), QStringLiteral("a,b,c,d,e"));
    EXPECT_TRUE(container.read(tomorrowTasksProvider).isEmpty());
}

// One task changes: the lists that hold it (or now should) follow, the others notify nobody.
struct OneChangeCase {
    const char* name;
    const char* id;
    Task::Patch patch;
    const char* today;    // ids after the change
    const char* tomorrow;
    bool todayNotified;
    bool inboxNotified;
    bool tomorrowNotified;
};

class OneTaskChange : public DerivedProviders, public ::testing::WithParamInterface<OneChangeCase> {};

TEST_P(OneTaskChange, ReachesOnlyTheListsItTouches) {
    const auto& c = GetParam();
    int today = 0, inbox = 0, tomorrow = 0;
    QList<Task> shownToday;
    auto a = container.listen(todayTasksProvider, [&](const QList<Task>& l) { ++today, shownToday = l; });
    auto b = container.listen(inboxTasksProvider, [&](const QList<Task>&) { ++inbox; });
    auto d = container.listen(tomorrowTasksProvider, [&](const QList<Task>&) { ++tomorrow; });
    runSync(container.future(tasksProvider));
    container.flush();
    today = inbox = tomorrow = 0;
    auto& notifier = container.read(tasksProvider.notifier());
    for (const Task& t : notifier.currentList())
        if (t.id() == QLatin1String(c.id))
            notifier.replaceTask(t.copyWith(c.patch));
    container.flush();
    EXPECT_EQ(ids(container.read(todayTasksProvider)), QString::fromLatin1(c.today));
    EXPECT_EQ(ids(container.read(tomorrowTasksProvider)), QString::fromLatin1(c.tomorrow));
    EXPECT_EQ(today, c.todayNotified ? 1 : 0);
    EXPECT_EQ(inbox, c.inboxNotified ? 1 : 0);
    EXPECT_EQ(tomorrow, c.tomorrowNotified ? 1 : 0);
    if (c.todayNotified) {
        EXPECT_EQ(ids(shownToday), QString::fromLatin1(c.today));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, OneTaskChange,
    ::testing::Values(
        OneChangeCase{"renamedElsewhere", "g", {.title = QStringLiteral("x")}, "c,a,b", "d,e", false, false, false},
        OneChangeCase{"renamedInToday", "a", {.title = QStringLiteral("x")}, "c,a,b", "d,e", true, true, false},
        OneChangeCase{"movedToToday", "d", {.dueDate = DateTime::utc(2026, 3, 9)}, "c,a,b,d", "e", true, true, true},
        OneChangeCase{"completed", "c", {.completedAt = DateTime::utc(2026, 3, 9, 10)}, "a,b", "d,e", true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Days carried over from the previous list are those of the very same records, whatever the edit.
struct DaysEditCase {
    const char* name;
    std::function<QList<Task>(QList<Task>)> edit;
};

class DueDaysAfterAnEdit : public ::testing::TestWithParam<DaysEditCase> {};

TEST_P(DueDaysAfterAnEdit, MatchAFreshComputation) {
    ScopedLocalZone zone{QByteArrayLiteral("America/New_York")};
    const QList<Task> before = fixture();
    const ActiveTaskDays previous{before, openTaskDueDays(before)};
    const QList<Task> after = GetParam().edit(before);
    EXPECT_EQ(ActiveTaskDaysNotifier::daysFor(after, previous), openTaskDueDays(after));
}

Task moved(const Task& t, int day) { return t.copyWith({.dueDate = DateTime::utc(2026, 3, day)}); }

INSTANTIATE_TEST_SUITE_P(
    Edits, DueDaysAfterAnEdit,
    ::testing::Values(
        DaysEditCase{"unchanged", [](QList<Task> l) { return l; }},
        DaysEditCase{"oneReplaced", [](QList<Task> l) { l[3] = moved(l[3], 20); return l; }},
        DaysEditCase{"firstAndLastReplaced", [](QList<Task> l) { l[0] = moved(l[0], 1); l.last() = moved(l.last(), 2); return l; }},
        DaysEditCase{"oneRemoved", [](QList<Task> l) { l.removeAt(2); return l; }},
        DaysEditCase{"twoRemoved", [](QList<Task> l) { l.removeAt(2); l.removeAt(2); return l; }},
        DaysEditCase{"oneInserted", [](QList<Task> l) { l.insert(4, allDay("n", 20, 3, 11)); return l; }},
        DaysEditCase{"appended", [](QList<Task> l) { l.append(allDay("n", 20, 3, 11)); return l; }},
        DaysEditCase{"replacedThenRemoved", [](QList<Task> l) { l[1] = moved(l[1], 12); l.removeAt(2); return l; }},
        DaysEditCase{"completed", [](QList<Task> l) { l[0] = l[0].copyWith({.completedAt = DateTime::utc(2026, 3, 9)}); return l; }},
        DaysEditCase{"reversed", [](QList<Task> l) { std::reverse(l.begin(), l.end()); return l; }},
        DaysEditCase{"emptied", [](QList<Task>) { return QList<Task>{}; }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvella
