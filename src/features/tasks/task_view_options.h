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
extern const Provider<QMap<QString, TaskSortOption>> taskSortPreferencesProvider;
extern const Provider<QMap<QString, TaskPriorityFilter>> taskPriorityFilterPreferencesProvider;
extern const Provider<QMap<QString, bool>> showCompletedProvider;

// A list never configured sorts by priority and shows every priority.
extern const ProviderFamily<Provider<TaskSortOption>, QString> taskSortProvider;
extern const ProviderFamily<Provider<TaskPriorityFilter>, QString> taskPriorityFilterProvider;

void setTaskSort(ProviderContainer& container, const QString& listKey, TaskSortOption option);
void setTaskPriorityFilter(ProviderContainer& container, const QString& listKey, TaskPriorityFilter filter);
void toggleShowCompleted(ProviderContainer& container, const QString& listKey);

} // namespace korvella
