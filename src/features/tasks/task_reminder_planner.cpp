#include "features/tasks/task_reminder_planner.h"

namespace korvella {

QCoro::Task<> TaskReminderPlanner::scheduleReminders(Task, QList<qint64>, bool) {
    co_return;
}

QCoro::Task<> TaskReminderPlanner::cancelReminders(QString) {
    co_return;
}

} // namespace korvella
