#include "features/tasks/task_reminder_planner.h"

#include "core/log/log.h"
#include "core/services/notification_service.h"
#include "core/services/service_providers.h"
#include "features/notifications/notification_preferences.h"
#include "features/tasks/task_providers.h"

#include <exception>

namespace korvella {

TaskReminderPlanner::TaskReminderPlanner(std::shared_ptr<NotificationService> service, const Clock* clock)
    : m_service(std::move(service))
    , m_clock(clock) {}

QCoro::Task<> TaskReminderPlanner::scheduleReminders(Task task, QList<qint64> defaultOffsets, bool enabled) {
    if (!m_service || !m_clock || !enabled || !task.hasDueTime() || !task.dueDate()) {
        co_return;
    }
    // An empty list of the task's own is no reminders; only none at all takes the defaults.
    const QList<qint64> offsets = task.reminderOffsets().orDefaults(defaultOffsets);
    const std::shared_ptr<NotificationService> service = m_service;
    const DateTime now = m_clock->nowUtc();
    for (const qint64 offset : offsets) {
        const DateTime fire = task.dueDate()->addSeconds(-offset * 60).toUtc();
        if (fire.isBefore(now)) {
            continue;
        }
        try {
            ReminderTextInput text;
            text.offsetMinutes = offset;
            text.hasDueTime = task.hasDueTime();
            text.due = task.dueDate();
            co_await service->scheduleTaskReminder(taskReminderBody(text, ReminderTextForm::brief, nullptr), fire,
                                                   task.id(), task.title(),
                                                   notificationIdOf(taskReminderIdKey(task.id(), offset)));
        } catch (const std::exception& error) {
            logLine(QStringLiteral("TaskMutations: schedule reminder failed (") + task.id() +
                    QStringLiteral(", offset=") + QString::number(offset) + QStringLiteral("): ") + errorText(error));
        }
    }
}

QCoro::Task<> TaskReminderPlanner::cancelReminders(QString taskId) {
    if (!m_service) {
        co_return;
    }
    const std::shared_ptr<NotificationService> service = m_service;
    try {
        co_await service->cancelTaskReminders(taskId);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("TaskMutations: cancel reminder failed (") + taskId + QStringLiteral("): ") +
                errorText(error));
    }
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<TaskReminderPlanner>> taskReminderPlannerProvider =
    Provider<std::shared_ptr<TaskReminderPlanner>>([](Ref& ref) {
        return std::make_shared<TaskReminderPlanner>(ref.read(notificationServiceProvider),
                                                     ref.read(taskClockProvider));
    });

extern const Provider<TaskReminderSettings> taskReminderSettingsProvider = Provider<TaskReminderSettings>([](Ref& ref) {
    return TaskReminderSettings{ref.watch(taskReminderNotificationsProvider),
                                ref.watch(defaultReminderOffsetsProvider)};
});

} // namespace korvella
