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
inline const auto inboxTasksProvider = detail::pickedListProvider<false, &TaskListPicks::inbox>();

// Due today or overdue, overdue first.
inline const auto todayTasksProvider =
    detail::pickedListProvider<false, &TaskListPicks::overdueBySortOrder, &TaskListPicks::dueToday>();

inline const auto tomorrowTasksProvider = detail::pickedListProvider<false, &TaskListPicks::tomorrow>();

// Overdue, earliest due instant first.
inline const auto overdueTasksProvider = detail::pickedListProvider<true, &TaskListPicks::overdueByDue>();

// Top-level tasks without a due date.
inline const auto somedayTasksProvider = Provider<QList<Task>>(
    [](Ref& ref) { return selectSomeday(detail::activeTasksOf(ref), ref.watch(archivedProjectIdsProvider)); },
    kDerivedTaskList);

// Today and the seven days after it, by due day in ascending order; days without tasks have no entry.
inline const auto next7DaysTasksByDateProvider =
    NotifierProvider<PickedNext7Days>([] { return std::make_shared<PickedNext7Days>(); }, kDerivedTaskList);

inline const auto projectTasksProvider = Provider<QList<Task>>::family<QString>(
    [](Ref& ref, const QString& projectId) {
        return selectTasks(detail::activeTasksOf(ref),
                           [&projectId](const Task& t) { return t.projectId() == projectId; }, bySortOrder,
                           {.topLevelOnly = true}, {});
    },
    kDerivedTaskList);

inline const auto sectionTasksProvider = Provider<QList<Task>>::family<std::pair<QString, QString>>(
    [](Ref& ref, const std::pair<QString, QString>& key) {
        return selectTasks(detail::activeTasksOf(ref),
                           [&key](const Task& t) { return t.projectId() == key.first && t.sectionId() == key.second; },
                           bySortOrder, {.topLevelOnly = true}, {});
    },
    kDerivedTaskList);

inline const auto unsectionedProjectTasksProvider = Provider<QList<Task>>::family<QString>(
    [](Ref& ref, const QString& projectId) {
        return selectTasks(detail::activeTasksOf(ref),
                           [&projectId](const Task& t) { return t.projectId() == projectId && !t.sectionId(); },
                           bySortOrder, {.topLevelOnly = true}, {});
    },
    kDerivedTaskList);

inline const auto subtasksForProvider = Provider<QList<Task>>::family<QString>(
    [](Ref& ref, const QString& parentId) {
        return selectTasks(detail::activeTasksOf(ref), [&parentId](const Task& t) { return t.parentId() == parentId; },
                           bySortOrder, {}, {});
    },
    kDerivedTaskList);

inline const auto filteredCompletedTasksProvider = Provider<QList<Task>>(
    [](Ref& ref) {
        const auto& archived = ref.watch(archivedProjectIdsProvider);
        QList<Task> out;
        for (const Task& t : detail::completedTasksOf(ref))
            if (!isInArchivedProject(t.projectId(), archived))
                out.append(t);
        return out;
    },
    kDerivedTaskList);

inline const auto completedTodayTasksProvider = Provider<QList<Task>>(
    [](Ref& ref) {
        const Date today = ref.watch(todayAnchorProvider);
        const auto& archived = ref.watch(archivedProjectIdsProvider);
        const TimezoneService& zone = *ref.watch(timezoneServiceProvider);
        return detail::selectCompleted(detail::completedTasksOf(ref), [&](const Task& t) {
            return t.completedAt() && !isInArchivedProject(t.projectId(), archived) &&
                   localDayOf(*t.completedAt(), zone) == today;
        });
    },
    kDerivedTaskList);

inline const auto completedInboxTasksProvider = Provider<QList<Task>>(
    [](Ref& ref) {
        return detail::selectCompleted(detail::completedTasksOf(ref),
                                       [](const Task& t) { return !t.areaId() && !t.projectId(); });
    },
    kDerivedTaskList);

inline const auto completedTomorrowTasksProvider = Provider<QList<Task>>(
    [](Ref& ref) {
        const Date today = ref.watch(todayAnchorProvider);
        const auto& archived = ref.watch(archivedProjectIdsProvider);
        const TimezoneService& zone = *ref.watch(timezoneServiceProvider);
        return detail::selectCompleted(detail::completedTasksOf(ref), [&](const Task& t) {
            return isDueTomorrow(t, today, zone) && !isInArchivedProject(t.projectId(), archived);
        });
    },
    kDerivedTaskList);

inline const auto completedNext7DaysTasksProvider = Provider<QList<Task>>(
    [](Ref& ref) {
        const Date today = ref.watch(todayAnchorProvider);
        const auto& archived = ref.watch(archivedProjectIdsProvider);
        const TimezoneService& zone = *ref.watch(timezoneServiceProvider);
        return detail::selectCompleted(detail::completedTasksOf(ref), [&](const Task& t) {
            return isDueWithinNext7Days(t, today, zone) && !isInArchivedProject(t.projectId(), archived);
        });
    },
    kDerivedTaskList);

inline const auto completedProjectTasksProvider = Provider<QList<Task>>::family<QString>(
    [](Ref& ref, const QString& projectId) {
        return detail::selectCompleted(detail::completedTasksOf(ref),
                                       [&projectId](const Task& t) { return t.projectId() == projectId; });
    },
    kDerivedTaskList);

inline const auto completedSubtasksForProvider = Provider<QList<Task>>::family<QString>(
    [](Ref& ref, const QString& parentId) {
        return detail::selectCompleted(detail::completedTasksOf(ref),
                                       [&parentId](const Task& t) { return t.parentId() == parentId; });
    },
    kDerivedTaskList);

// Whether any task names this parent; watches only that yes-or-no answer of each list.
inline const auto hasSubtasksProvider = Provider<bool>::family<QString>(
    [](Ref& ref, const QString& parentId) {
        const auto hasChild = [parentId](const AsyncValue<QList<Task>>& value) {
            const QList<Task>* list = value.valuePtr();
            return list &&
                   std::any_of(list->begin(), list->end(), [&](const Task& t) { return t.parentId() == parentId; });
        };
        if (ref.watch(tasksProvider.select(hasChild)))
            return true;
        return ref.watch(completedTasksProvider.select(hasChild));
    },
    kDerivedTaskList);

inline const auto inboxCountProvider = Provider<qsizetype>(
    [](Ref& ref) { return ref.watch(inboxTasksProvider).size() + ref.watch(inboxNotesCountProvider); },
    kDerivedTaskList);
inline const auto todayCountProvider =
    Provider<qsizetype>([](Ref& ref) { return ref.watch(todayTasksProvider).size(); }, kDerivedTaskList);
inline const auto tomorrowCountProvider =
    Provider<qsizetype>([](Ref& ref) { return ref.watch(tomorrowTasksProvider).size(); }, kDerivedTaskList);
inline const auto next7DaysCountProvider = Provider<qsizetype>(
    [](Ref& ref) {
        qsizetype n = 0;
        for (const auto& group : ref.watch(next7DaysTasksByDateProvider))
            n += group.size();
        return n;
    },
    kDerivedTaskList);

} // namespace korvella
