/*
 * Checks two parts of the calendar: how its view state moves under the navigation operations, and
 * which tasks land on which date. The transition table puts a state into the notifier, applies one
 * operation and compares the result field by field, so a row pins what must stay as well as what
 * changes. The grouping tests build tasks from Berlin wall times, group them by month grid or date
 * range and flatten the result to one string. The last test runs the same grouping through the
 * providers, where the task list has to finish loading before the grouped days are read.
 */
#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "core/time/timezone_service.h"
#include "core/time/zone_provider.h"
#include "features/calendar/calendar_state.h"
#include "features/tasks/task_days.h"
#include "features/tasks/tasks_notifier.h"
#include "support/run_sync.h"
#include "support/task_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace korvella {
namespace {

using test::makeTask;

Date calendarYmd(int y, int m, int d) {
    return Date::fromYmd(y, m, d);
}

// The first two arguments share a type, so swapping them still compiles: the focused month comes
// first, then the selected date.
CalendarViewState viewState(Date focused, Date selected, CalendarViewMode mode, int days) {
    return {focused, selected, mode, days};
}

// One row of the table: act runs on a notifier that holds before and must leave it at after. The
// lambdas get the notifier as an argument because each test builds its own container.
struct TransitionCase {
    const char* name;
    CalendarViewState before;
    std::function<void(CalendarNotifier&)> act;
    CalendarViewState after;
};

// Today is Wednesday 18 March 2026 on the machine clock.
const Date kCalendarToday = calendarYmd(2026, 3, 18);

// selectDate and showDay are given the same date, 23 February, from the same state. selectDate
// leaves the focus on March, since the month grid already shows that date; showDay moves the focus
// to February and opens a one-day timeline.
class CalendarTransitions : public ::testing::TestWithParam<TransitionCase> {};

// Rows that pass day to setViewMode expect a timeline of one day. The day-step rows are in day
// mode only because setState puts it there directly.
TEST_P(CalendarTransitions, ReplaceTheStateAsTheControlsExpect) {
    const TransitionCase& c = GetParam();
    // A fixed today keeps the initial state and goToToday independent of the date on which the
    // tests run.
    ProviderContainer container{todayAnchorProvider.overrideWithValue(kCalendarToday)};
    auto& calendar = container.read(calendarProvider.notifier());
    // This has to come before setState, which overwrites the state the notifier starts with.
    EXPECT_EQ(container.read(calendarProvider), initialCalendarState(kCalendarToday));
    calendar.setState(c.before);
    c.act(calendar);
    const CalendarViewState got = container.read(calendarProvider);
    EXPECT_EQ(got.focusedMonth, c.after.focusedMonth) << c.name;
    EXPECT_EQ(got.selectedDate, c.after.selectedDate) << c.name;
    // Comparing the texts makes a mismatch print mode names. The case name is streamed because the
    // test's own name is just a row index.
    EXPECT_EQ(calendarViewModeText(got.viewMode), calendarViewModeText(c.after.viewMode)) << c.name;
    EXPECT_EQ(got.dayCount, c.after.dayCount) << c.name;
}

using M = CalendarViewMode;
// Focused months in the table are the first of a month, whatever day an operation receives:
// focusMonth with 19 July must give 1 July.
const Date kMar1 = calendarYmd(2026, 3, 1);

// Month and year steps move the focused month and leave the selected date alone. Timeline and day
// steps move the selected date, and the focus follows: 28 March plus 5 dates is 2 April, so the
// focus becomes 1 April. Day mode steps one date although dayCount is 7. setDayCount switches to
// the timeline and clamps to 1..14, so 0 gives 1 and 20 gives 14. Tests are named by index because
// GoogleTest names can't hold the spaces in the case names.
INSTANTIATE_TEST_SUITE_P(
    Operations, CalendarTransitions,
    ::testing::Values(
        TransitionCase{"month next from December",
                       viewState(calendarYmd(2025, 12, 1), calendarYmd(2025, 12, 9), M::month, 3),
                       [](CalendarNotifier& n) { n.goToNext(); },
                       viewState(calendarYmd(2026, 1, 1), calendarYmd(2025, 12, 9), M::month, 3)},
        TransitionCase{"month previous from January",
                       viewState(calendarYmd(2026, 1, 1), calendarYmd(2026, 1, 9), M::month, 3),
                       [](CalendarNotifier& n) { n.goToPrevious(); },
                       viewState(calendarYmd(2025, 12, 1), calendarYmd(2026, 1, 9), M::month, 3)},
        TransitionCase{"year previous keeps the month",
                       viewState(calendarYmd(2026, 5, 1), calendarYmd(2026, 5, 2), M::year, 3),
                       [](CalendarNotifier& n) { n.goToPrevious(); },
                       viewState(calendarYmd(2025, 5, 1), calendarYmd(2026, 5, 2), M::year, 3)},
        TransitionCase{"year next", viewState(calendarYmd(2026, 5, 1), calendarYmd(2026, 5, 2), M::year, 3),
                       [](CalendarNotifier& n) { n.goToNext(); },
                       viewState(calendarYmd(2027, 5, 1), calendarYmd(2026, 5, 2), M::year, 3)},
        // 29 March 2026 is the European clock change: date steps neither repeat nor skip a day.
        TransitionCase{"timeline next steps dayCount dates into the next month",
                       viewState(kMar1, calendarYmd(2026, 3, 28), M::timeline, 5),
                       [](CalendarNotifier& n) { n.goToNext(); },
                       viewState(calendarYmd(2026, 4, 1), calendarYmd(2026, 4, 2), M::timeline, 5)},
        TransitionCase{"timeline previous", viewState(kMar1, calendarYmd(2026, 3, 2), M::timeline, 3),
                       [](CalendarNotifier& n) { n.goToPrevious(); },
                       viewState(calendarYmd(2026, 2, 1), calendarYmd(2026, 2, 27), M::timeline, 3)},
        TransitionCase{"day next is one date", viewState(kMar1, calendarYmd(2026, 3, 31), M::day, 7),
                       [](CalendarNotifier& n) { n.goToNext(); },
                       viewState(calendarYmd(2026, 4, 1), calendarYmd(2026, 4, 1), M::day, 7)},
        TransitionCase{"day previous is one date", viewState(kMar1, calendarYmd(2026, 3, 1), M::day, 7),
                       [](CalendarNotifier& n) { n.goToPrevious(); },
                       viewState(calendarYmd(2026, 2, 1), calendarYmd(2026, 2, 28), M::day, 7)},
        TransitionCase{"selectDate in the previous month keeps the focused month",
                       viewState(kMar1, calendarYmd(2026, 3, 18), M::month, 3),
                       [](CalendarNotifier& n) { n.selectDate(calendarYmd(2026, 2, 23)); },
                       viewState(kMar1, calendarYmd(2026, 2, 23), M::month, 3)},
        TransitionCase{"showDay on the same date moves the focused month",
                       viewState(kMar1, calendarYmd(2026, 3, 18), M::month, 3),
                       [](CalendarNotifier& n) { n.showDay(calendarYmd(2026, 2, 23)); },
                       viewState(calendarYmd(2026, 2, 1), calendarYmd(2026, 2, 23), M::timeline, 1)},
        TransitionCase{"showMonth keeps the date and day count", viewState(kMar1, calendarYmd(2026, 3, 18), M::year, 5),
                       [](CalendarNotifier& n) { n.showMonth(2024, 11); },
                       viewState(calendarYmd(2024, 11, 1), calendarYmd(2026, 3, 18), M::month, 5)},
        TransitionCase{"focusMonth", viewState(kMar1, calendarYmd(2026, 3, 18), M::month, 3),
                       [](CalendarNotifier& n) { n.focusMonth(calendarYmd(2026, 7, 19)); },
                       viewState(calendarYmd(2026, 7, 1), calendarYmd(2026, 3, 18), M::month, 3)},
        TransitionCase{"goToToday keeps mode and count",
                       viewState(calendarYmd(2024, 1, 1), calendarYmd(2024, 1, 5), M::timeline, 4),
                       [](CalendarNotifier& n) { n.goToToday(); }, viewState(kMar1, kCalendarToday, M::timeline, 4)},
        TransitionCase{"setDayCount 0 gives one day", viewState(kMar1, calendarYmd(2026, 3, 18), M::month, 3),
                       [](CalendarNotifier& n) { n.setDayCount(0); },
                       viewState(kMar1, calendarYmd(2026, 3, 18), M::timeline, 1)},
        TransitionCase{"setDayCount 20 gives fourteen", viewState(kMar1, calendarYmd(2026, 3, 18), M::year, 3),
                       [](CalendarNotifier& n) { n.setDayCount(20); },
                       viewState(kMar1, calendarYmd(2026, 3, 18), M::timeline, 14)},
        TransitionCase{"setViewMode timeline keeps a one-day count",
                       viewState(kMar1, calendarYmd(2026, 3, 18), M::month, 1),
                       [](CalendarNotifier& n) { n.setViewMode(M::timeline); },
                       viewState(kMar1, calendarYmd(2026, 3, 18), M::timeline, 1)},
        TransitionCase{"setViewMode day is a one-day timeline", viewState(kMar1, calendarYmd(2026, 3, 18), M::month, 5),
                       [](CalendarNotifier& n) { n.setViewMode(M::day); },
                       viewState(kMar1, calendarYmd(2026, 3, 18), M::timeline, 1)},
        TransitionCase{"setViewMode month keeps the count", viewState(kMar1, calendarYmd(2026, 3, 18), M::timeline, 5),
                       [](CalendarNotifier& n) { n.setViewMode(M::month); },
                       viewState(kMar1, calendarYmd(2026, 3, 18), M::month, 5)}),
    [](const ::testing::TestParamInfo<TransitionCase>& info) { return std::to_string(info.index); });

// The transition table compares modes through this text, so two modes sharing one text would hide
// a wrong mode there.
TEST(CalendarViewModeText, NamesTheValue) {
    EXPECT_EQ(calendarViewModeText(CalendarViewMode::day), QStringLiteral("CalendarViewMode.day"));
    EXPECT_EQ(calendarViewModeText(CalendarViewMode::timeline), QStringLiteral("CalendarViewMode.timeline"));
    EXPECT_EQ(calendarViewModeText(CalendarViewMode::month), QStringLiteral("CalendarViewMode.month"));
    EXPECT_EQ(calendarViewModeText(CalendarViewMode::year), QStringLiteral("CalendarViewMode.year"));
}

// Month mode already carries a day count of 3. It matters later, because setViewMode(timeline)
// keeps the count it finds.
TEST(CalendarInitialState, IsTodaysMonthWithThreeDays) {
    const CalendarViewState s = initialCalendarState(kCalendarToday);
    EXPECT_EQ(s.focusedMonth, kMar1);
    EXPECT_EQ(s.selectedDate, kCalendarToday);
    EXPECT_EQ(s.viewMode, CalendarViewMode::month);
    EXPECT_EQ(s.dayCount, 3);
}

// The machine runs in Los Angeles, the user in Berlin: task days follow the user's zone.
class CalendarTaskDays : public ::testing::Test {
protected:
    // machine is declared before user, so the process is already in Los Angeles when user is
    // built. init() finishes here, before a test body groups anything by the user's zone.
    CalendarTaskDays()
        : machine(QByteArrayLiteral("America/Los_Angeles"))
        , user([] { return QStringLiteral("Europe/Berlin"); }) {
        runSync(user.init());
    }

    // Berlin wall time in March 2026 (CET until the 29th).
    static DateTime berlinMarch(int day, int hour, int minute = 0) {
        // Subtracts Berlin's offset, one hour before the 29th and two from then on. The hour may
        // drop below zero: day 11 at 0:30 passes hour -1, which carries back to 23:30 UTC on the
        // 10th.
        return DateTime::utc(2026, 3, day, hour - (day >= 29 ? 2 : 1), minute);
    }
    static Task timed(const char* id, qint64 order, DateTime due, std::optional<qint64> minutes) {
        return makeTask(QString::fromLatin1(id), order)
            .copyWith({.dueDate = due, .hasDueTime = true, .durationMinutes = minutes});
    }
    // An all-day task is a UTC midnight without a due time. Converting it to the machine's zone
    // would move it one date back.
    static Task allDay(const char* id, qint64 order, int year, int month, int day) {
        return makeTask(QString::fromLatin1(id), order).copyWith({.dueDate = DateTime::utc(year, month, day)});
    }
    // Writes each day as date=id,id in the map's own order, with spaces between days. A day with
    // an empty list would still show up, so the expected strings also prove that days without
    // tasks have no key.
    static QString layout(const TasksByDay& byDay) {
        QStringList parts;
        for (auto it = byDay.cbegin(); it != byDay.cend(); ++it)
            parts << it.key().toString() + QLatin1Char('=') + test::taskIds(it.value()).join(QLatin1Char(','));
        return parts.join(QLatin1Char(' '));
    }

    ScopedLocalZone machine;
    TimezoneService user;
};

// The grid is six weeks starting on Monday, 42 dates. lead and trail sit on its first and last
// date, before and after one date outside. Completed and undated tasks are left out.
TEST_F(CalendarTaskDays, MonthGridTakesLeadingAndTrailingDatesOnly) {
    // March 2026 starts on a Sunday: its grid runs from 23 February to 5 April.
    const QList<Task> tasks{
        allDay("lead", 2, 2026, 2, 23),
        allDay("before", 0, 2026, 2, 22),
        allDay("trail", 0, 2026, 4, 5),
        allDay("after", 0, 2026, 4, 6),
        allDay("b", 5, 2026, 3, 10),
        allDay("a", 1, 2026, 3, 10),
        allDay("done", 0, 2026, 3, 10).copyWith({.completedAt = DateTime::utc(2026, 3, 9)}),
        makeTask(QStringLiteral("undated")),
        // 00:30 in Berlin on the 11th, still the 10th in Los Angeles and in UTC.
        timed("late", 3, berlinMarch(11, 0, 30), std::nullopt),
    };
    // The 18th stands for its whole month. On the 10th, a precedes b because its order is 1
    // against 5, although b comes first in the list.
    EXPECT_EQ(layout(tasksByMonthGrid(tasks, calendarYmd(2026, 3, 18), user)),
              QStringLiteral("2026-02-23=lead 2026-03-10=a,b 2026-03-11=late 2026-04-05=trail"));
}

// two-hours ends at 01:00 on the 11th and takes both dates; to-midnight ends exactly at 00:00 on
// the 11th and stays on the 10th. A duration of 0 or none still gives the start date, and the 3000
// minutes of the all-day task are ignored.
TEST_F(CalendarTaskDays, RangeListsASpanOnEveryDateWhoseMidnightPrecedesItsEnd) {
    const QList<Task> tasks{
        timed("two-hours", 0, berlinMarch(10, 23), 120),
        timed("to-midnight", 1, berlinMarch(10, 23), 60),
        timed("zero", 2, berlinMarch(10, 23), 0),
        timed("none", 3, berlinMarch(10, 23), std::nullopt),
        allDay("all-day", 4, 2026, 3, 10).copyWith({.durationMinutes = 3000}),
        // Began two dates before the range and runs into its second date.
        timed("long", 5, berlinMarch(8, 12), 60 * 24 * 2 + 60),
        // Ended before the range began.
        timed("gone", 6, berlinMarch(7, 12), 60),
        allDay("past-range", 7, 2026, 3, 13),
        allDay("done", 8, 2026, 3, 10).copyWith({.completedAt = DateTime::utc(2026, 3, 9)}),
    };
    // Three dates from the 10th end with the 12th, so the task on the 13th is out. long lasts 2940
    // minutes, from 12:00 on the 8th to 13:00 on the 10th, and is listed on the 10th alone.
    EXPECT_EQ(layout(tasksByDateRange(tasks, calendarYmd(2026, 3, 10), 3, user)),
              QStringLiteral("2026-03-10=two-hours,to-midnight,zero,none,all-day,long 2026-03-11=two-hours"));
}

TEST_F(CalendarTaskDays, RangeSpanAcrossTheClockChangeEndsOnTheWallClock) {
    // 23:00 on the 28th plus 25 hours ends at 01:00 on the 30th: the night of the 29th is an hour short.
    const QList<Task> tasks{timed("night", 0, berlinMarch(28, 23), 25 * 60)};
    // In UTC the task runs from 22:00 on the 28th to 23:00 on the 29th, which is 01:00 on the 30th
    // in Berlin. Adding 25 hours to the wall clock would end at midnight and lose the 30th.
    EXPECT_EQ(layout(tasksByDateRange(tasks, calendarYmd(2026, 3, 28), 4, user)),
              QStringLiteral("2026-03-28=night 2026-03-29=night 2026-03-30=night"));
}

// Answers with a fixed list in place of the real task source. build is still a coroutine, so
// readers get the list through the provider's future.
class CalendarRigTasks final : public TasksNotifier {
public:
    explicit CalendarRigTasks(QList<Task> tasks)
        : m_tasks(std::move(tasks)) {}
    QCoro::Task<QList<Task>> build(Ref&) override { co_return m_tasks; }

private:
    QList<Task> m_tasks;
};

TEST_F(CalendarTaskDays, ProvidersGroupTheActiveListInTheUsersZone) {
    const QList<Task> tasks{timed("span", 1, berlinMarch(10, 23), 120), allDay("a", 0, 2026, 3, 10)};
    // user is passed by pointer and belongs to the fixture, so it outlives this container.
    ProviderContainer container{
        tasksProvider.overrideWith([tasks] { return std::make_shared<CalendarRigTasks>(tasks); }),
        timezoneServiceProvider.overrideWithValue(&user)};
    // The subscription is held to the end of the test, and the load completes before the grouped
    // providers are read.
    auto keep = container.listen(tasksProvider, [](const auto&) {});
    runSync(container.future(tasksProvider));
    EXPECT_EQ(layout(container.read(calendarTasksByMonthProvider(calendarYmd(2026, 3, 18)))),
              QStringLiteral("2026-03-10=a,span"));
    // The range starts after span began: its end at 01:00 on the 11th brings it in, while a stays
    // on the 10th.
    EXPECT_EQ(layout(container.read(tasksForDateRangeProvider(TaskDateRange{calendarYmd(2026, 3, 11), 2}))),
              QStringLiteral("2026-03-11=span"));
}

} // namespace
} // namespace korvella
