/*
 * Works out how many tasks of each project are done and how many there are. One helper tallies the
 * active and the completed list separately, a third provider merges both tallies into pairs, and
 * the family at the end prefers the server's counts over that merged result. Each step watches the
 * one before, so a change in a task list flows through to the project shown.
 */
#include "features/projects/project_progress.h"

#include "features/projects/project_providers.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/tasks_notifier.h"

// Providers declared in the header, defined once here.
namespace korvella {

namespace {

// Top-level tasks per project; `open` picks the active list's tasks or the completed list's.
QHash<QString, int> topLevelTasksByProject(const QList<Task>* tasks, bool open) {
    QHash<QString, int> counts;
    if (!tasks)
        return counts;
    for (const Task& task : *tasks) {
        const std::optional<QString>& project = task.projectId();
        if (!project || project->isEmpty() || task.parentId())
            continue;
        // With `open` true a task counts when it has no completion time, with false when it has
        // one, so a finished task still in the active list is not tallied as open.
        if (open == !task.completedAt())
            ++counts[*project];
    }
    return counts;
}

} // namespace

// The AsyncValue keeps its last list while a reload or an error is pending, so the tallies keep their counts.
extern const Provider<QHash<QString, int>> projectTaskCountsProvider = Provider<QHash<QString, int>>(
    [](Ref& ref) { return topLevelTasksByProject(ref.watch(tasksProvider).valuePtr(), true); }, {.autoDispose = true});

extern const Provider<QHash<QString, int>> completedProjectTallyProvider = Provider<QHash<QString, int>>(
    [](Ref& ref) { return topLevelTasksByProject(ref.watch(completedTasksProvider).valuePtr(), false); },
    {.autoDispose = true});

extern const Provider<QHash<QString, TaskCounts>> projectTaskProgressProvider = Provider<QHash<QString, TaskCounts>>(
    [](Ref& ref) {
        QHash<QString, TaskCounts> progress;
        const QHash<QString, int>& open = ref.watch(projectTaskCountsProvider);
        for (auto it = open.cbegin(); it != open.cend(); ++it)
            progress.insert(it.key(), TaskCounts{0, it.value()});
        const QHash<QString, int>& completed = ref.watch(completedProjectTallyProvider);
        for (auto it = completed.cbegin(); it != completed.cend(); ++it) {
            // Adds an entry for a project that has completed tasks only. With 3 open and 2
            // completed the pair ends as 2 completed of 5 in total.
            TaskCounts& pair = progress[it.key()];
            pair.completed += it.value();
            pair.total += it.value();
        }
        return progress;
    },
    {.autoDispose = true});

extern const ProviderFamily<Provider<TaskCounts>, QString> shownProjectProgressProvider =
    Provider<TaskCounts>::family<QString>(
        [](Ref& ref, const QString& projectId) {
            if (const TaskCounts* server = ref.watch(projectProgressCountsProvider(projectId)).valuePtr())
                return *server;
            // Reached only while the server's counts have no value. The select limits updates to
            // changes of this project's own pair, and a project without tallied tasks gets a
            // default pair.
            return ref.watch(projectTaskProgressProvider.select(
                [projectId](const QHash<QString, TaskCounts>& all) { return all.value(projectId); }));
        },
        {.autoDispose = true});

} // namespace korvella
