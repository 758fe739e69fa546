#pragma once

#include "core/state/provider.h"
#include "data/models/task.h"
#include "data/preferences/list_preferences.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace korvella {

// How a task list is sorted, in menu order.
enum class TaskSortOption {
    manual,
    dueDate,
    dueDateDesc,
    priority,
    priorityAsc,
    alphabetical,
    alphabeticalDesc,
    dateCreated,
    dateCreatedAsc
};
// Which priority a task list shows.
enum class TaskPriorityFilter { all, high, medium, low };

QString taskSortOptionName(TaskSortOption option);
std::optional<TaskSortOption> taskSortOptionFromName(const QString& name);
QString taskPriorityFilterName(TaskPriorityFilter filter);
std::optional<TaskPriorityFilter> taskPriorityFilterFromName(const QString& name);

// A sorted copy; ties fall back to the manual order.
QList<Task> sortTasks(const QList<Task>& tasks, TaskSortOption option);
QList<Task> filterByPriority(const QList<Task>& tasks, TaskPriorityFilter filter);

// Whether a list's choices differ from manual order, every priority and completed hidden.
bool hasNonDefaultViewOptions(TaskSortOption sort, TaskPriorityFilter filter, bool showCompleted);
// The menu entry: "Show Completed", or with a count of one or more "Show Completed (3)".
QString showCompletedLabel(std::optional<qint64> completedCount);

// List key -> choice, from the list preferences.
inline const auto taskSortPreferencesProvider = Provider<QMap<QString, TaskSortOption>>([](Ref& ref) {
    QMap<QString, TaskSortOption> out;
    const QString prefix = QStringLiteral("task_sort_");
    const auto& prefs = ref.watch(listPreferencesProvider);
    for (auto it = prefs.cbegin(); it != prefs.cend(); ++it)
        if (it.key().startsWith(prefix) && std::holds_alternative<QString>(*it))
            if (auto option = taskSortOptionFromName(std::get<QString>(*it)))
                out.insert(it.key().mid(prefix.size()), *option);
    return out;
});
inline const auto taskPriorityFilterPreferencesProvider = Provider<QMap<QString, TaskPriorityFilter>>([](Ref& ref) {
    QMap<QString, TaskPriorityFilter> out;
    const QString prefix = QStringLiteral("task_priority_filter_");
    const auto& prefs = ref.watch(listPreferencesProvider);
    for (auto it = prefs.cbegin(); it != prefs.cend(); ++it)
        if (it.key().startsWith(prefix) && std::holds_alternative<QString>(*it))
            if (auto filter = taskPriorityFilterFromName(std::get<QString>(*it)))
                out.insert(it.key().mid(prefix.size()), *filter);
    return out;
});
inline const auto showCompletedProvider = Provider<QMap<QString, bool>>([](Ref& ref) {
    QMap<QString, bool> out;
    const QString prefix = QStringLiteral("show_completed_");
    const auto& prefs = ref.watch(listPreferencesProvider);
    for (auto it = prefs.cbegin(); it != prefs.cend(); ++it)
        if (it.key().startsWith(prefix) && std::holds_alternative<bool>(*it))
            out.insert(it.key().mid(prefix.size()), std::get<bool>(*it));
    return out;
});

// A list never configured sorts by priority and shows every priority.
inline const auto taskSortProvider = Provider<TaskSortOption>::family<QString>(
    [](Ref& ref, const QString& listKey) {
        return ref.watch(taskSortPreferencesProvider).value(listKey, TaskSortOption::priority);
    },
    {.autoDispose = true});
inline const auto taskPriorityFilterProvider = Provider<TaskPriorityFilter>::family<QString>(
    [](Ref& ref, const QString& listKey) {
        return ref.watch(taskPriorityFilterPreferencesProvider).value(listKey, TaskPriorityFilter::all);
    },
    {.autoDispose = true});

void setTaskSort(ProviderContainer& container, const QString& listKey, TaskSortOption option);
void setTaskPriorityFilter(ProviderContainer& container, const QString& listKey, TaskPriorityFilter filter);
void toggleShowCompleted(ProviderContainer& container, const QString& listKey);

} // namespace korvella
