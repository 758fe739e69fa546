#pragma once

#include "core/state/provider.h"
#include "core/time/clock.h"
#include "data/models/task.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace korvella {

class NotificationService;

// Plans and cancels the local reminders of one task at a write; never fails a task write. Planning never cancels
// first (the writes cancel where reminders may exist); a fire time of now is planned.
class TaskReminderPlanner {
public:
    // Without a service it plans and cancels nothing.
    TaskReminderPlanner() = default;
    TaskReminderPlanner(std::shared_ptr<NotificationService> service, const Clock* clock);
    virtual ~TaskReminderPlanner() = default;
    virtual QCoro::Task<> scheduleReminders(Task task, QList<qint64> defaultOffsets, bool enabled);
    virtual QCoro::Task<> cancelReminders(QString taskId);

private:
    std::shared_ptr<NotificationService> m_service;
    const Clock* m_clock = nullptr;
};

// The user's reminder switch and default offsets, read when a write starts and by the task pass.
struct TaskReminderSettings {
    bool enabled = true;
    QList<qint64> defaultOffsets{0};
};

// A planner over notificationServiceProvider and taskClockProvider.
extern const Provider<std::shared_ptr<TaskReminderPlanner>> taskReminderPlannerProvider;
extern const Provider<TaskReminderSettings> taskReminderSettingsProvider;

} // namespace korvella
