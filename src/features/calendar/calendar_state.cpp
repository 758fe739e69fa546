#include "features/calendar/calendar_state.h"

#include "features/tasks/task_days.h"

// Placeholder bodies until the calendar state is filled in.
namespace korvella {

QString calendarViewModeText(CalendarViewMode) {
    return {};
}

CalendarViewState initialCalendarState(Date today) {
    return {Date::fromYmd(today.year(), today.month(), 1), today, CalendarViewMode::month, 3};
}
CalendarViewState calendarNext(const CalendarViewState& state) {
    return state;
}
CalendarViewState calendarPrevious(const CalendarViewState& state) {
    return state;
}

CalendarViewState CalendarNotifier::build(Ref& ref) {
    m_today = ref.read(todayAnchorProvider);
    return initialCalendarState(m_today);
}
void CalendarNotifier::selectDate(Date) {}
void CalendarNotifier::showDay(Date) {}
void CalendarNotifier::showMonth(int, int) {}
void CalendarNotifier::focusMonth(Date) {}
void CalendarNotifier::goToNext() {}
void CalendarNotifier::goToPrevious() {}
void CalendarNotifier::goToToday() {}
void CalendarNotifier::setViewMode(CalendarViewMode) {}
void CalendarNotifier::setDayCount(int) {}

extern const NotifierProvider<CalendarNotifier> calendarProvider =
    NotifierProvider<CalendarNotifier>(ProviderOptions{.name = "calendarProvider"});

size_t qHash(const TaskDateRange& range, size_t seed) {
    return ::qHash(std::make_pair(range.start.daysSinceEpoch(), range.days), seed);
}

extern const ProviderFamily<Provider<TasksByDay>, Date> calendarTasksByMonthProvider =
    Provider<TasksByDay>::family<Date>([](Ref&, const Date&) { return TasksByDay{}; },
                                       ProviderOptions{.autoDispose = true, .name = "calendarTasksByMonthProvider"});
extern const ProviderFamily<Provider<TasksByDay>, TaskDateRange> tasksForDateRangeProvider =
    Provider<TasksByDay>::family<TaskDateRange>(
        [](Ref&, const TaskDateRange&) { return TasksByDay{}; },
        ProviderOptions{.autoDispose = true, .name = "tasksForDateRangeProvider"});

} // namespace korvella
