#include "features/tasks/task_reminder_pass.h"

#include "core/log/log.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_reminder_planner.h"
#include "features/tasks/tasks_notifier.h"

#include <QHash>

#include <algorithm>
#include <exception>

namespace korvella {

std::vector<TaskReminderCandidate> taskReminderCandidates(const QList<Task>& tasks, const QList<qint64>& defaultOffsets,
                                                          const DateTime& now, std::size_t limit) {
    // Only the `limit` earliest are wanted: a max-heap of them is kept while scanning, so nothing else is stored
    // or sorted.
    struct Kept {
        std::int64_t fireUs;
        qint64 offset;
        qsizetype index;
    };
    const auto earlier = [](const Kept& a, const Kept& b) { return a.fireUs < b.fireUs; };
    std::vector<Kept> heap;
    heap.reserve(std::min<std::size_t>(limit, 1024));
    const std::int64_t nowUs = now.microsecondsSinceEpoch();
    for (qsizetype index = 0; index < tasks.size(); ++index) {
        const Task& task = tasks[index];
        if (task.completedAt() || !task.hasDueTime() || !task.dueDate()) {
            continue;
        }
        const std::int64_t dueUs = task.dueDate()->microsecondsSinceEpoch();
        // An empty list of the task's own is no reminders; only none at all takes the defaults.
        const QList<qint64>& offsets = task.reminderOffsets().orDefaults(defaultOffsets);
        for (const qint64 offset : offsets) {
            const std::int64_t fireUs = dueUs - offset * 60'000'000;
            if (fireUs <= nowUs) {
                continue;
            }
            if (heap.size() < limit) {
                heap.push_back({fireUs, offset, index});
                std::push_heap(heap.begin(), heap.end(), earlier);
            } else if (limit > 0 && fireUs < heap.front().fireUs) {
                std::pop_heap(heap.begin(), heap.end(), earlier);
                heap.back() = {fireUs, offset, index};
                std::push_heap(heap.begin(), heap.end(), earlier);
            }
        }
    }
    std::sort_heap(heap.begin(), heap.end(), earlier);
    std::vector<TaskReminderCandidate> kept;
    kept.reserve(heap.size());
    for (const Kept& entry : heap) {
        kept.push_back({DateTime::fromMicrosecondsSinceEpoch(entry.fireUs, true), entry.offset, entry.index});
    }
    return kept;
}

TaskReminderPass::TaskReminderPass(ProviderContainer& container)
    : m_container(&container) {}

QCoro::Task<> TaskReminderPass::run() {
    co_await m_gate.run([this] { return reschedule(); });
}

QCoro::Task<> TaskReminderPass::reschedule() {
    ProviderContainer& container = *m_container;
    const std::shared_ptr<NotificationService> service = container.read(notificationServiceProvider);
    if (!service) {
        co_return;
    }
    const TaskReminderSettings settings = container.read(taskReminderSettingsProvider);
    if (!settings.enabled) {
        co_await service->cancelTaskReminders();
        co_return;
    }
    const auto& tasksState = container.read(tasksProvider);
    if (tasksState.isLoading() || !tasksState.hasValue()) {
        co_return;
    }
    // Copied: the list may change while the cancel and the plans wait.
    const QList<Task> tasks = *tasksState.valuePtr();
    const DateTime now = container.read(taskClockProvider)->nowUtc();
    co_await service->cancelTaskReminders();

    const std::vector<TaskReminderCandidate> kept =
        taskReminderCandidates(tasks, settings.defaultOffsets, now, maxReminders);
    QHash<QString, QString> projectNames;
    if (container.exists(projectsProvider)) {
        if (const QList<Project>* projects = container.read(projectsProvider).valuePtr()) {
            for (const Project& project : *projects) {
                projectNames.insert(project.id(), project.name());
            }
        }
    }
    const TimezoneService* zones = container.read(timezoneServiceProvider);
    for (const TaskReminderCandidate& candidate : kept) {
        const Task& task = tasks[candidate.taskIndex];
        try {
            ReminderTextInput text;
            text.offsetMinutes = candidate.offsetMinutes;
            text.hasDueTime = task.hasDueTime();
            text.due = task.dueDate();
            if (task.projectId()) {
                text.projectName = projectNames.value(*task.projectId());
            }
            const QString body = taskReminderBody(text, ReminderTextForm::full, zones);
            co_await service->scheduleTaskReminder(
                body, candidate.fireTime, task.id(), task.title(),
                notificationIdOf(taskReminderIdKey(task.id(), candidate.offsetMinutes)));
        } catch (const std::exception& error) {
            logLine(QStringLiteral("[Sync] Failed to schedule reminder for \"") + task.title() +
                    QStringLiteral("\" (offset=") + QString::number(candidate.offsetMinutes) + QStringLiteral("): ") +
                    errorText(error));
        }
    }
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<TaskReminderPass>> taskReminderPassProvider =
    Provider<std::shared_ptr<TaskReminderPass>>(
        [](Ref& ref) { return std::make_shared<TaskReminderPass>(ref.container()); });

} // namespace korvella
