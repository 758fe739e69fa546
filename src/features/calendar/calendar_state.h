#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "core/time/date.h"
#include "data/models/task.h"

#include <QList>
#include <QMap>
#include <QString>

namespace korvella {

class TimezoneService;

enum class CalendarViewMode { day, timeline, month, year };

// "CalendarViewMode.<name>"
QString calendarViewModeText(CalendarViewMode mode);

struct CalendarViewState {
    Date focusedMonth; // the first of a month
    Date selectedDate; // the highlighted day, the timeline's first day
    CalendarViewMode viewMode = CalendarViewMode::month;
    int dayCount = 3;

    friend bool operator==(const CalendarViewState&, const CalendarViewState&) = default;
};

// The calendar screen's view state, kept while the user is signed in. Today comes from the machine clock
// (todayAnchorProvider); day steps are calendar dates.
class CalendarNotifier : public Notifier<CalendarViewState> {
public:
    CalendarViewState build(Ref& ref) override;

    void selectDate(Date date);
    void showDay(Date date);
    void showMonth(int year, int month);
    void focusMonth(Date date);
    void goToNext();
    void goToPrevious();
    void goToToday();
    void setViewMode(CalendarViewMode mode);
    void setDayCount(int days);

private:
    Date m_today;
};

extern const NotifierProvider<CalendarNotifier> calendarProvider;

// Pure forms of the transitions, for the notifier and its tests.
CalendarViewState initialCalendarState(Date today);
CalendarViewState calendarNext(const CalendarViewState& state);
CalendarViewState calendarPrevious(const CalendarViewState& state);

using TasksByDay = QMap<Date, QList<Task>>;

// Active dated tasks on the 42 grid dates of the month of the key, each day's list by sortOrder.
extern const ProviderFamily<Provider<TasksByDay>, Date> calendarTasksByMonthProvider;

struct TaskDateRange {
    Date start;
    int days = 1;
    friend bool operator==(const TaskDateRange&, const TaskDateRange&) = default;
};
size_t qHash(const TaskDateRange& range, size_t seed = 0);

// Active dated tasks on each date of the range: its due day, and for a timed task with a duration each later
// date whose midnight lies before its end (read in the user's zone).
extern const ProviderFamily<Provider<TasksByDay>, TaskDateRange> tasksForDateRangeProvider;

// The pure forms of the two families over a given task list.
TasksByDay tasksByMonthGrid(const QList<Task>& tasks, Date month, const TimezoneService& zone);
TasksByDay tasksByDateRange(const QList<Task>& tasks, Date start, int days, const TimezoneService& zone);

} // namespace korvella
