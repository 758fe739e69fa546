/*
 * Defines the derived task lists, their counts and the subtask lookups as providers that watch the
 * loaded tasks and recompute from them. Lists of active tasks come either from the shared
 * TaskListPicks or from a filter run over the active tasks; lists of completed tasks filter the
 * completed ones. Views that depend on the day also watch today's date and the time zone service,
 * and several watch the archived project ids. Counts read the finished lists instead of filtering
 * again, so a count and its list cannot disagree.
 */
#include "features/tasks/task_lists.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<PickedTaskList> inboxTasksProvider =
    detail::pickedListProvider<false, &TaskListPicks::inbox>();

// Today's list is made of two picks, the overdue tasks and those due today, so todayCountProvider
// counts both.
extern const NotifierProvider<PickedTaskList> todayTasksProvider =
    detail::pickedListProvider<false, &TaskListPicks::overdueBySortOrder, &TaskListPicks::dueToday>();

extern const NotifierProvider<PickedTaskList> tomorrowTasksProvider =
    detail::pickedListProvider<false, &TaskListPicks::tomorrow>();

extern const NotifierProvider<PickedTaskList> overdueTasksProvider =
    detail::pickedListProvider<true, &TaskListPicks::overdueByDue>();

extern const Provider<QList<Task>> somedayTasksProvider = Provider<QList<Task>>(
    [](Ref& ref) { return selectSomeday(detail::activeTasksOf(ref), ref.watch(archivedProjectIdsProvider)); },
    kDerivedTaskList);

extern const NotifierProvider<PickedNext7Days> next7DaysTasksByDateProvider =
    NotifierProvider<PickedNext7Days>([] { return std::make_shared<PickedNext7Days>(); }, kDerivedTaskList);

// Archived projects are not filtered out here, so a project that is archived still lists its own
// tasks when asked for by id. A task without a project matches no id.
extern const ProviderFamily<Provider<QList<Task>>, QString> projectTasksProvider =
    Provider<QList<Task>>::family<QString>(
        [](Ref& ref, const QString& projectId) {
            return selectTasks(detail::activeTasksOf(ref),
                               [&projectId](const Task& t) { return t.projectId() == projectId; }, bySortOrder,
                               {.topLevelOnly = true}, {});
        },
        kDerivedTaskList);

// The key is the project id first, then the section id, and a task must match both. Swapping the
// two compiles just as well but finds nothing.
extern const ProviderFamily<Provider<QList<Task>>, std::pair<QString, QString>> sectionTasksProvider =
    Provider<QList<Task>>::family<std::pair<QString, QString>>(
        [](Ref& ref, const std::pair<QString, QString>& key) {
            return selectTasks(
                detail::activeTasksOf(ref),
                [&key](const Task& t) { return t.projectId() == key.first && t.sectionId() == key.second; },
                bySortOrder, {.topLevelOnly = true}, {});
        },
        kDerivedTaskList);

// Complements sectionTasksProvider: a top-level active task of the project is here when it has no
// section, and otherwise in the list of its section.
extern const ProviderFamily<Provider<QList<Task>>, QString> unsectionedProjectTasksProvider =
    Provider<QList<Task>>::family<QString>(
        [](Ref& ref, const QString& projectId) {
            return selectTasks(detail::activeTasksOf(ref),
                               [&projectId](const Task& t) { return t.projectId() == projectId && !t.sectionId(); },
                               bySortOrder, {.topLevelOnly = true}, {});
        },
        kDerivedTaskList);

extern const ProviderFamily<Provider<QList<Task>>, QString> subtasksForProvider =
    Provider<QList<Task>>::family<QString>(
        [](Ref& ref, const QString& parentId) {
            // Finds direct children only, not their own subtasks. topLevelOnly must stay off,
            // since each match has a parent and would be dropped.
            return selectTasks(detail::activeTasksOf(ref),
                               [&parentId](const Task& t) { return t.parentId() == parentId; }, bySortOrder, {}, {});
        },
        kDerivedTaskList);

extern const Provider<QList<Task>> filteredCompletedTasksProvider = Provider<QList<Task>>(
    [](Ref& ref) {
        const auto& archived = ref.watch(archivedProjectIdsProvider);
        QList<Task> out;
        // A plain filter that keeps the order of completedTasksOf; the other completed lists go
        // through selectCompleted.
        for (const Task& t : detail::completedTasksOf(ref))
            if (!isInArchivedProject(t.projectId(), archived))
                out.append(t);
        return out;
    },
    kDerivedTaskList);

extern const Provider<QList<Task>> completedTodayTasksProvider = Provider<QList<Task>>(
    [](Ref& ref) {
        const Date today = ref.watch(todayAnchorProvider);
        const auto& archived = ref.watch(archivedProjectIdsProvider);
        const TimezoneService& zone = *ref.watch(timezoneServiceProvider);
        return detail::selectCompleted(detail::completedTasksOf(ref), [&](const Task& t) {
            // The completion time is checked before it is dereferenced. Its day is taken in the
            // user's zone: a task completed at 23:30 UTC on the 4th belongs to the 5th at UTC+2.
            return t.completedAt() && !isInArchivedProject(t.projectId(), archived) &&
                   localDayOf(*t.completedAt(), zone) == today;
        });
    },
    kDerivedTaskList);

extern const Provider<QList<Task>> completedInboxTasksProvider = Provider<QList<Task>>(
    [](Ref& ref) {
        // No archived check is needed, because a task without a project cannot be in an archived
        // one.
        return detail::selectCompleted(detail::completedTasksOf(ref),
                                       [](const Task& t) { return !t.areaId() && !t.projectId(); });
    },
    kDerivedTaskList);

extern const Provider<QList<Task>> completedTomorrowTasksProvider = Provider<QList<Task>>(
    [](Ref& ref) {
        const Date today = ref.watch(todayAnchorProvider);
        const auto& archived = ref.watch(archivedProjectIdsProvider);
        const TimezoneService& zone = *ref.watch(timezoneServiceProvider);
        return detail::selectCompleted(detail::completedTasksOf(ref), [&](const Task& t) {
            // The due day decides here, not the day of completion: a task due tomorrow but
            // completed today is in this list and in completedTodayTasksProvider's as well.
            return isDueTomorrow(t, today, zone) && !isInArchivedProject(t.projectId(), archived);
        });
    },
    kDerivedTaskList);

extern const Provider<QList<Task>> completedNext7DaysTasksProvider = Provider<QList<Task>>(
    [](Ref& ref) {
        const Date today = ref.watch(todayAnchorProvider);
        const auto& archived = ref.watch(archivedProjectIdsProvider);
        const TimezoneService& zone = *ref.watch(timezoneServiceProvider);
        return detail::selectCompleted(detail::completedTasksOf(ref), [&](const Task& t) {
            // As for tomorrow, the due day decides and the completion time plays no part.
            return isDueWithinNext7Days(t, today, zone) && !isInArchivedProject(t.projectId(), archived);
        });
    },
    kDerivedTaskList);

extern const ProviderFamily<Provider<QList<Task>>, QString> completedProjectTasksProvider =
    Provider<QList<Task>>::family<QString>(
        [](Ref& ref, const QString& projectId) {
            // Like projectTasksProvider, this does not look at the archived ids, so an archived
            // project keeps its completed tasks.
            return detail::selectCompleted(detail::completedTasksOf(ref),
                                           [&projectId](const Task& t) { return t.projectId() == projectId; });
        },
        kDerivedTaskList);

extern const ProviderFamily<Provider<QList<Task>>, QString> completedSubtasksForProvider =
    Provider<QList<Task>>::family<QString>(
        [](Ref& ref, const QString& parentId) {
            return detail::selectCompleted(detail::completedTasksOf(ref),
                                           [&parentId](const Task& t) { return t.parentId() == parentId; });
        },
        kDerivedTaskList);

namespace {

// The parent ids of the tasks a list value holds; none while it holds no list (first load, or a failed one).
QSet<QString> subtaskParentsOf(const AsyncValue<QList<Task>>& value) {
    // A set, so siblings add their parent once: tasks with the parents A, A, none and B give A and
    // B. One pass over the list then answers the question for all parents.
    QSet<QString> parents;
    if (const QList<Task>* list = value.valuePtr())
        for (const Task& task : *list)
            if (const auto& parent = task.parentId())
                parents.insert(*parent);
    return parents;
}

} // namespace

extern const Provider<QSet<QString>> activeSubtaskParentsProvider =
    Provider<QSet<QString>>([](Ref& ref) { return subtaskParentsOf(ref.watch(tasksProvider)); }, kDerivedTaskList);

extern const Provider<QSet<QString>> completedSubtaskParentsProvider = Provider<QSet<QString>>(
    [](Ref& ref) { return subtaskParentsOf(ref.watch(completedTasksProvider)); }, kDerivedTaskList);

extern const ProviderFamily<Provider<bool>, QString> hasSubtasksProvider = Provider<bool>::family<QString>(
    [](Ref& ref, const QString& parentId) {
        // Captures the id by value, because the selector can be kept and run again after this call
        // has returned.
        const auto hasChild = [parentId](const QSet<QString>& parents) { return parents.contains(parentId); };
        // Selecting a yes or no for this one parent means that changes to other parents' subtasks
        // do not recompute it. The completed set is asked only when there is no active subtask;
        // when the last active one goes, this answer flips and the provider runs again.
        if (ref.watch(activeSubtaskParentsProvider.select(hasChild)))
            return true;
        return ref.watch(completedSubtaskParentsProvider.select(hasChild));
    },
    kDerivedTaskList);

// The Inbox holds notes as well as tasks: 4 tasks and 3 notes count as 7.
extern const Provider<qsizetype> inboxCountProvider = Provider<qsizetype>(
    [](Ref& ref) { return ref.watch(inboxTasksProvider).size() + ref.watch(inboxNotesCountProvider); },
    kDerivedTaskList);

extern const Provider<qsizetype> todayCountProvider =
    Provider<qsizetype>([](Ref& ref) { return ref.watch(todayTasksProvider).size(); }, kDerivedTaskList);

extern const Provider<qsizetype> tomorrowCountProvider =
    Provider<qsizetype>([](Ref& ref) { return ref.watch(tomorrowTasksProvider).size(); }, kDerivedTaskList);

extern const Provider<qsizetype> next7DaysCountProvider = Provider<qsizetype>(
    [](Ref& ref) {
        qsizetype n = 0;
        // The list is grouped by date, so its own size would count groups, not tasks: groups of 2,
        // 0 and 3 tasks give 5.
        for (const auto& group : ref.watch(next7DaysTasksByDateProvider))
            n += group.size();
        return n;
    },
    kDerivedTaskList);

} // namespace korvella
