#pragma once

#include "core/state/provider.h"
#include "data/models/task.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace korvella {

// Plans and cancels the local reminders of one task; never fails a task write.
class TaskReminderPlanner {
public:
    virtual ~TaskReminderPlanner() = default;
    virtual QCoro::Task<> scheduleReminders(Task task, QList<qint64> defaultOffsets, bool enabled);
    virtual QCoro::Task<> cancelReminders(QString taskId);
};

// The user's reminder switch and default offsets, read when a write starts.
struct TaskReminderSettings {
    bool enabled = true;
    QList<qint64> defaultOffsets{0};
};

// Replaced by the notification service once it exists; planning does nothing until then.
extern const Provider<std::shared_ptr<TaskReminderPlanner>> taskReminderPlannerProvider;
extern const Provider<TaskReminderSettings> taskReminderSettingsProvider;

} // namespace korvella
