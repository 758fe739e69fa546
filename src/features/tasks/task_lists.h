#pragma once

#include "core/state/provider.h"
#include "core/time/device_timezone.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_days.h"
#include "features/tasks/task_due_days.h"
#include "features/tasks/task_list_sources.h"
#include "features/tasks/task_selection.h"
#include "features/tasks/tasks_notifier.h"

#include <QList>
#include <QMap>
#include <QSet>

#include <memory>
#include <span>
#include <type_traits>
#include <utility>

namespace korvella {

namespace detail {
inline const QList<Task>& completedTasksOf(Ref& ref) {
    static const QList<Task> none;
    const QList<Task>* list = ref.watch(completedTasksProvider).valuePtr();
    return list ? *list : none;
}
// Completed tasks passing `keep`, newest completion first.
template <class F> QList<Task> selectCompleted(const QList<Task>& tasks, F keep) {
    QList<Task> out;
    for (const Task& t : tasks)
        if (keep(t))
            out.append(t);
    std::stable_sort(out.begin(), out.end(), byCompletedAtDesc);
    return out;
}
} // namespace detail

constexpr ProviderOptions kDerivedTaskList{.autoDispose = true};

namespace detail {
template <auto Part, auto Second = nullptr> PickedTaskList::Parts pickedParts(const TaskListPicks& picks) {
    if constexpr (std::is_null_pointer_v<decltype(Second)>)
        return {std::span<const std::uint32_t>(picks.*Part), {}};
    else
        return {std::span<const std::uint32_t>(picks.*Part), std::span<const std::uint32_t>(picks.*Second)};
}
template <bool ByDueInstant, auto... Parts> auto pickedListProvider() {
    return NotifierProvider<PickedTaskList>(
        [] { return std::make_shared<PickedTaskList>(&pickedParts<Parts...>, ByDueInstant); }, kDerivedTaskList);
}
} // namespace detail

// Top-level tasks without area or project.
extern const NotifierProvider<PickedTaskList> inboxTasksProvider;

// Due today or overdue, overdue first.
extern const NotifierProvider<PickedTaskList> todayTasksProvider;

extern const NotifierProvider<PickedTaskList> tomorrowTasksProvider;

// Overdue, earliest due instant first.
extern const NotifierProvider<PickedTaskList> overdueTasksProvider;

// Top-level tasks without a due date.
extern const Provider<QList<Task>> somedayTasksProvider;

// Today and the seven days after it, by due day in ascending order; days without tasks have no entry.
extern const NotifierProvider<PickedNext7Days> next7DaysTasksByDateProvider;

extern const ProviderFamily<Provider<QList<Task>>, QString> projectTasksProvider;

extern const ProviderFamily<Provider<QList<Task>>, std::pair<QString, QString>> sectionTasksProvider;

extern const ProviderFamily<Provider<QList<Task>>, QString> unsectionedProjectTasksProvider;

extern const ProviderFamily<Provider<QList<Task>>, QString> subtasksForProvider;

extern const Provider<QList<Task>> filteredCompletedTasksProvider;

extern const Provider<QList<Task>> completedTodayTasksProvider;

extern const Provider<QList<Task>> completedInboxTasksProvider;

extern const Provider<QList<Task>> completedTomorrowTasksProvider;

extern const Provider<QList<Task>> completedNext7DaysTasksProvider;

extern const ProviderFamily<Provider<QList<Task>>, QString> completedProjectTasksProvider;

extern const ProviderFamily<Provider<QList<Task>>, QString> completedSubtasksForProvider;

// The ids that some active (or loaded completed) task names as its parent: one pass per change of that list, so
// each row's question below is one look-up.
extern const Provider<QSet<QString>> activeSubtaskParentsProvider;
extern const Provider<QSet<QString>> completedSubtaskParentsProvider;

// Whether any task names this parent; watches only that yes-or-no answer of each index, and the completed one only
// while no active task does.
extern const ProviderFamily<Provider<bool>, QString> hasSubtasksProvider;

extern const Provider<qsizetype> inboxCountProvider;
extern const Provider<qsizetype> todayCountProvider;
extern const Provider<qsizetype> tomorrowCountProvider;
extern const Provider<qsizetype> next7DaysCountProvider;

} // namespace korvella
