/*
 * Keeps the calendar's navigation state and sorts open tasks into the days they belong to. Pure
 * functions compute the initial and the stepped states, and CalendarNotifier applies them through
 * setState and update. Two provider families pass the dated tasks and the time zone service to
 * tasksByMonthGrid or tasksByDateRange. The month grid lists a task on its due day alone, while
 * the date range also repeats it on later days that its duration reaches.
 */
#include "features/calendar/calendar_state.h"

#include "core/time/device_timezone.h"
#include "core/time/timezone_service.h"
#include "features/calendar/calendar_days.h"
#include "features/tasks/task_days.h"
#include "features/tasks/task_due_days.h"
#include "features/tasks/task_selection.h"

#include <algorithm>
#include <cstdint>

namespace korvella {

namespace {

// Each place here that sets focusedMonth stores the first of a month, so month steps never start
// from a day the target month lacks.
Date firstOfMonth(Date day) {
    return Date::fromYmd(day.year(), day.month(), 1);
}

// Month arithmetic on the first of a month; Date::fromYmd carries months beyond 1..12 into the year.
Date monthsLater(Date first, int months) {
    // November plus 3 is month 14, February of the next year; January minus 1 is month 0, December
    // of the year before.
    return Date::fromYmd(first.year(), first.month() + months, 1);
}

// Moves one page forward (1) or back (-1). Year and month views move focusedMonth and leave the
// selected day alone; the timeline and day views move the selected day and let the focused month
// follow it.
CalendarViewState stepped(const CalendarViewState& state, int direction) {
    CalendarViewState next = state;
    switch (state.viewMode) {
    case CalendarViewMode::year:
        next.focusedMonth = monthsLater(firstOfMonth(state.focusedMonth), 12 * direction);
        break;
    case CalendarViewMode::month:
        next.focusedMonth = monthsLater(firstOfMonth(state.focusedMonth), direction);
        break;
    case CalendarViewMode::timeline:
        // Steps by a whole page: with 3 days shown, going back from 10 March selects 7 March.
        next.selectedDate = state.selectedDate.addDays(std::int64_t(state.dayCount) * direction);
        next.focusedMonth = firstOfMonth(next.selectedDate);
        break;
    case CalendarViewMode::day:
        next.selectedDate = state.selectedDate.addDays(direction);
        next.focusedMonth = firstOfMonth(next.selectedDate);
        break;
    }
    return next;
}

// Open tasks with a due date, by sortOrder, so each day's list comes out in that order.
QList<Task> datedActiveTasks(Ref& ref) {
    return selectTasks(detail::activeTasksOf(ref),
                       [](const Task& t) { return !t.completedAt() && t.dueDate().has_value(); }, bySortOrder, {}, {});
}

constexpr std::int64_t kSecondsPerDay = 86'400;

// Wall-clock seconds since the epoch of a wall time, compared with the midnights of calendar dates.
std::int64_t wallSeconds(const DateTime::Wall& wall) {
    // No UTC offset enters, so the result shares a scale with days times 86,400: 01:30 on 2
    // January 1970 gives 91,800.
    return Date::fromYmd(wall.year, wall.month, wall.day).daysSinceEpoch() * kSecondsPerDay + wall.hour * 3600 +
           wall.minute * 60 + wall.second;
}

} // namespace

QString calendarViewModeText(CalendarViewMode mode) {
    switch (mode) {
    case CalendarViewMode::day:
        return QStringLiteral("CalendarViewMode.day");
    case CalendarViewMode::timeline:
        return QStringLiteral("CalendarViewMode.timeline");
    case CalendarViewMode::month:
        return QStringLiteral("CalendarViewMode.month");
    case CalendarViewMode::year:
        return QStringLiteral("CalendarViewMode.year");
    }
    return {};
}

CalendarViewState initialCalendarState(Date today) {
    // The day count of 3 has no effect in month view, but is what a first switch to the timeline
    // shows.
    return {firstOfMonth(today), today, CalendarViewMode::month, 3};
}
CalendarViewState calendarNext(const CalendarViewState& state) {
    return stepped(state, 1);
}
CalendarViewState calendarPrevious(const CalendarViewState& state) {
    return stepped(state, -1);
}

CalendarViewState CalendarNotifier::build(Ref& ref) {
    // Read, not watched: a new day must not rebuild the state and throw away where the user has
    // navigated.
    m_today = ref.read(todayAnchorProvider);
    return initialCalendarState(m_today);
}

// Leaves focusedMonth as it is, so picking a day of a neighbouring month doesn't turn the page.
void CalendarNotifier::selectDate(Date date) {
    update([date](CalendarViewState s) {
        s.selectedDate = date;
        return s;
    });
}

void CalendarNotifier::showDay(Date date) {
    update([date](CalendarViewState s) {
        s.focusedMonth = firstOfMonth(date);
        s.selectedDate = date;
        s.viewMode = CalendarViewMode::timeline;
        s.dayCount = 1;
        return s;
    });
}

// The selected date stays, even when it lies outside the month shown.
void CalendarNotifier::showMonth(int year, int month) {
    update([year, month](CalendarViewState s) {
        s.focusedMonth = Date::fromYmd(year, month, 1);
        s.viewMode = CalendarViewMode::month;
        return s;
    });
}

void CalendarNotifier::focusMonth(Date date) {
    update([date](CalendarViewState s) {
        s.focusedMonth = firstOfMonth(date);
        return s;
    });
}

void CalendarNotifier::goToNext() {
    setState(calendarNext(state()));
}

void CalendarNotifier::goToPrevious() {
    setState(calendarPrevious(state()));
}

void CalendarNotifier::goToToday() {
    // Read again: the anchor moves on at midnight while the state stays.
    m_today = ref().read(todayAnchorProvider);
    // View mode and day count are kept, so this moves the current view to today without changing
    // its kind.
    update([today = m_today](CalendarViewState s) {
        s.focusedMonth = firstOfMonth(today);
        s.selectedDate = today;
        return s;
    });
}

void CalendarNotifier::setViewMode(CalendarViewMode mode) {
    update([mode](CalendarViewState s) {
        if (mode == CalendarViewMode::day) {
            // No control shows the bare day mode: "Day" is a one-day timeline.
            s.viewMode = CalendarViewMode::timeline;
            s.dayCount = 1;
        } else {
            // The day count survives, so a timeline opened after showDay still has one day until
            // setDayCount changes it.
            s.viewMode = mode;
        }
        return s;
    });
}

void CalendarNotifier::setDayCount(int days) {
    update([days](CalendarViewState s) {
        s.viewMode = CalendarViewMode::timeline;
        // Limits the timeline to 1 to 14 days: 0 becomes 1 and 30 becomes 14. At least 1 is
        // needed, as a count of 0 would make next and previous stand still.
        s.dayCount = std::clamp(days, 1, 14);
        return s;
    });
}

extern const NotifierProvider<CalendarNotifier> calendarProvider =
    NotifierProvider<CalendarNotifier>(ProviderOptions{.name = "calendarProvider"});

// Both fields go into the hash, since ranges with the same start but different lengths are
// different family arguments.
size_t qHash(const TaskDateRange& range, size_t seed) {
    return ::qHash(std::make_pair(range.start.daysSinceEpoch(), range.days), seed);
}

TasksByDay tasksByMonthGrid(const QList<Task>& tasks, Date month, const TimezoneService& zone) {
    const Date first = monthGridStart(month);
    // Both ends are inclusive, so the grid covers 42 days, six full weeks.
    const Date last = first.addDays(41);
    TasksByDay byDay;
    for (const Task& task : tasks) {
        if (task.completedAt())
            continue;
        const std::optional<Date> due = taskDueDay(task, zone);
        // Days without tasks get no entry, so readers must expect missing keys.
        if (due && *due >= first && *due <= last)
            byDay[*due].append(task);
    }
    // Sorted here as well, so the order holds for any input list; the stable sort keeps tasks with
    // equal order as they came.
    for (auto& list : byDay)
        std::stable_sort(list.begin(), list.end(), bySortOrder);
    return byDay;
}

// Lists each open task from its due day through the last day its duration reaches, cut to the
// range. A range of less than one day gives an empty result.
TasksByDay tasksByDateRange(const QList<Task>& tasks, Date start, int days, const TimezoneService& zone) {
    TasksByDay byDay;
    if (days < 1)
        return byDay;
    const Date first = start;
    const Date last = first.addDays(days - 1);
    for (const Task& task : tasks) {
        if (task.completedAt())
            continue;
        const std::optional<Date> due = taskDueDay(task, zone);
        if (!due || *due > last)
            continue;
        // The end instant read as the user's wall clock; a task without a span ends on its due day.
        std::optional<std::int64_t> endWall;
        // The minutes are added to the instant before converting to local time, so a clock change
        // during the span is counted in the end.
        if (task.hasDueTime() && task.durationMinutes() && *task.durationMinutes() >= 1)
            endWall = wallSeconds(zone.toLocal(task.dueDate()->addSeconds(*task.durationMinutes() * 60)).wall());
        const auto midnightBeforeEnd = [&endWall](Date d) {
            // Strictly less, so a task from 23:00 lasting 60 minutes ends at midnight and stays
            // off the next day, while 90 minutes puts it on both. Without an end this is false.
            return endWall && d.daysSinceEpoch() * kSecondsPerDay < *endWall;
        };
        Date d = *due;
        if (d < first) {
            // Skip the dates before the range in one step: the span reaches the range only when the range's
            // first midnight lies before its end.
            if (!midnightBeforeEnd(first))
                continue;
            // For a range from 10 June, a 30-hour task due 8 June at 22:00 ends on 10 June at
            // 04:00, so its listing starts at the 10th.
            d = first;
        }
        // The first date is added without a test, which gives tasks without a duration their one
        // entry; later dates need their midnight before the end.
        while (d <= last) {
            byDay[d].append(task);
            const Date next = d.addDays(1);
            if (!midnightBeforeEnd(next))
                break;
            d = next;
        }
    }
    for (auto& list : byDay)
        std::stable_sort(list.begin(), list.end(), bySortOrder);
    return byDay;
}

// Keyed by the exact date passed, so two dates of the same month make separate entries. Watching
// the zone service regroups the tasks when it changes, as the zone decides the due day.
extern const ProviderFamily<Provider<TasksByDay>, Date> calendarTasksByMonthProvider =
    Provider<TasksByDay>::family<Date>(
        [](Ref& ref, const Date& month) {
            const QList<Task> tasks = datedActiveTasks(ref);
            return tasksByMonthGrid(tasks, month, *ref.watch(timezoneServiceProvider));
        },
        ProviderOptions{.autoDispose = true, .name = "calendarTasksByMonthProvider"});
extern const ProviderFamily<Provider<TasksByDay>, TaskDateRange> tasksForDateRangeProvider =
    Provider<TasksByDay>::family<TaskDateRange>(
        [](Ref& ref, const TaskDateRange& range) {
            const QList<Task> tasks = datedActiveTasks(ref);
            return tasksByDateRange(tasks, range.start, range.days, *ref.watch(timezoneServiceProvider));
        },
        ProviderOptions{.autoDispose = true, .name = "tasksForDateRangeProvider"});

} // namespace korvella
