#include "features/tasks/task_reminder_planner.h"

namespace korvella {

QCoro::Task<> TaskReminderPlanner::scheduleReminders(Task, QList<qint64>, bool) {
    co_return;
}

QCoro::Task<> TaskReminderPlanner::cancelReminders(QString) {
    co_return;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<TaskReminderPlanner>> taskReminderPlannerProvider =
    Provider<std::shared_ptr<TaskReminderPlanner>>([](Ref&) { return std::make_shared<TaskReminderPlanner>(); });

extern const Provider<TaskReminderSettings> taskReminderSettingsProvider =
    Provider<TaskReminderSettings>([](Ref&) { return TaskReminderSettings{}; });

} // namespace korvella
