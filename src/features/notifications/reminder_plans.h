#pragma once

#include "core/time/date_time.h"
#include "data/models/google_calendar.h"
#include "data/models/habit.h"
#include "data/models/task.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace korvella {

// ---- overdue alerts

// A timed task's alert identity: its id, "|" and its due time in UTC ("t1|2025-03-01T09:00:00.000Z"); none for a
// task without a due date or a due time.
std::optional<QString> overdueAlertKey(const Task& task);

// What one overdue check finds.
struct OverduePlan {
    // The alerted keys that still name a task's current due time, in their old order.
    QStringList keptKeys;
    // Open timed tasks due more than 10 minutes ago and not alerted yet, in list order.
    QList<Task> newlyOverdue;
};
OverduePlan planOverdueAlerts(const QList<Task>& tasks, const QStringList& alertedKeys, const DateTime& now);

// The one immediate notification announcing `tasks` (at least one).
struct OverdueAlertContent {
    QString title;
    QString body;
    std::optional<QString> payload;
};
// The due time of day is shown in `zone` ("Was due at 9:05 AM").
OverdueAlertContent overdueAlertContent(const QList<Task>& tasks, const QTimeZone& zone);

// ---- habit reminders

inline constexpr int maxHabitRemindersPerPass = 60;

// The next time a reminder at hour:minute is due after `now` (whose zone it keeps): today when still ahead, else
// the next calendar day; with a weekday (Monday 1 to Sunday 7) the first such day ahead, within 7 days. Days are
// calendar days, so the wall time holds across a change of daylight saving time.
QDateTime nextHabitReminderTime(int hour, int minute, std::optional<int> weekday, const QDateTime& now);

// "07:30:00" reads as 7 and 30; a part that does not read is 0, as is a missing minute.
std::pair<int, int> habitReminderClock(const QString& remindAt);

// One habit notification to plan.
struct HabitReminderPlan {
    QString habitId;
    QString title;
    // "<habit>_<reminder>" or, on a weekday schedule, "<habit>_<reminder>_<weekday>".
    QString idKey;
    QDateTime fireAt;
};
// Archived habits and weekday schedules without weekdays give none; at most 60 over all habits, in order.
QList<HabitReminderPlan> planHabitReminders(const QList<Habit>& habits, const QDateTime& now);

// ---- event reminders

inline constexpr int maxEventRemindersPerPass = 20;

struct EventReminderPlan {
    GoogleCalendarEvent event;
    DateTime fireAt; // UTC
};
// Timed, not declined by the user, firing strictly after `now`; earliest first, at most 20.
QList<EventReminderPlan> eventReminderSchedule(const QList<GoogleCalendarEvent>& events, qint64 offsetMinutes,
                                               const DateTime& now);
// "Starts in 10 minutes · Room 4".
QString eventReminderBody(const GoogleCalendarEvent& event, qint64 offsetMinutes);
// The event's summary, or "(No title)".
QString eventReminderTitle(const GoogleCalendarEvent& event);

// A QDateTime instant as a UTC DateTime, and back.
DateTime instantOf(const QDateTime& time);

} // namespace korvella
