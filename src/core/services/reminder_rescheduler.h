#pragma once

#include <qcoro/qcorotask.h>

namespace korvella {

// What the sync service asks of the local reminder schedule after a cycle: the reminders
// of tasks, habits and events laid out again, and the overdue-task alerts.
class ReminderRescheduler {
public:
    virtual ~ReminderRescheduler() = default;
    // Not forced: held back while the last event reschedule is recent.
    virtual QCoro::Task<> rescheduleEventReminders(bool force) = 0;
    virtual QCoro::Task<> rescheduleTaskReminders() = 0;
    virtual QCoro::Task<> rescheduleHabitReminders() = 0;
    virtual QCoro::Task<> runOverdueAlerts() = 0;
    // Forgets when events were last rescheduled, so the next reschedule is not held back.
    virtual void clearLastEventReschedule() = 0;
    // Empties the remembered set of alerted overdue tasks and stores it empty.
    virtual void resetOverdueAlerts() = 0;
};

} // namespace korvella
