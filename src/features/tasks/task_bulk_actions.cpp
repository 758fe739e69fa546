/*
 * Carries out bulk actions by starting one mutation per selected task and waiting for them
 * together; moves of open tasks go to the organization notifier as a whole. Completing, deleting
 * and moving clear the list's selection once the writes succeed, while setting a priority or due
 * date leaves it alone. Each coroutine holds a shared pointer to this object, and those that touch
 * the container after a wait first check that it is still mounted.
 */
#include "features/tasks/task_bulk_actions.h"

#include "core/async/await_all.h"
#include "core/async/cancelled_error.h"
#include "core/async/failure_of.h"
#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "data/repositories/due_date_wire.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_organization.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/utils/list_selection.h"

#include <QHash>

#include <exception>
#include <vector>

namespace korvella {

// The pointer sits in the coroutine's frame and keeps the object's memory valid across waits. It
// does not keep the notifier mounted, so unwindIfDisposed() is needed as well.
std::shared_ptr<TaskBulkActions> TaskBulkActions::keepAlive() {
    return std::static_pointer_cast<TaskBulkActions>(shared_from_this());
}

// Call it after a wait and before container(). Throwing ends the whole chain of awaiting callers,
// and CancelledError lets them tell this from a failed write.
void TaskBulkActions::unwindIfDisposed() const {
    if (!mounted())
        throw CancelledError("task bulk actions disposed while an action waited");
}

ProviderContainer& TaskBulkActions::container() const {
    return ref().container();
}

void TaskBulkActions::endSelection(const QString& listKey) {
    container().read(listSelectionsProvider.notifier()).clearSelection(listKey);
}

QCoro::Task<> TaskBulkActions::completeSelectedTasks(QString listKey, QStringList ids, bool completedList) {
    auto self = keepAlive();
    auto& mutations = container().read(taskMutationsProvider.notifier());
    std::vector<QCoro::Task<>> writes;
    for (const QString& id : ids)
        writes.push_back(completedList ? mutations.uncompleteTask(id) : mutations.completeTask(id));
    // All the writes were started in the loop, so they run side by side. If one fails, the
    // exception skips endSelection and the tasks stay selected.
    co_await awaitAll(std::move(writes));
    unwindIfDisposed();
    endSelection(listKey);
}

QCoro::Task<> TaskBulkActions::setPriority(QStringList ids, TaskPriority priority) {
    auto self = keepAlive();
    auto& mutations = container().read(taskMutationsProvider.notifier());
    std::vector<QCoro::Task<std::optional<Task>>> writes;
    for (const QString& id : ids)
        writes.push_back(mutations.updateTask(id, UpdateTaskRequest({.priority = priority})));
    co_await awaitAll(std::move(writes));
}

// Moves the day and keeps the time of day: a task due Mar 5 at 14:30 local time, given Mar 12,
// becomes due Mar 12 at 14:30. A task without a time, or without a due date, becomes an all-day
// task.
UpdateTaskRequest TaskBulkActions::dueDateUpdate(const Task& task, Date day, const TimezoneService& zone) {
    if (task.dueDate() && task.hasDueTime()) {
        // The request carries the wall time the user sees; the repository reads it in the user's zone.
        const DateTime::Wall wall = zone.toLocal(*task.dueDate()).wall();
        return UpdateTaskRequest(
            {.dueDate = DateTime::local(day.year(), day.month(), day.day(), wall.hour, wall.minute, wall.second),
             .hasDueTime = true});
    }
    return UpdateTaskRequest({.dueDate = allDayDueDate(day), .hasDueTime = false});
}

QCoro::Task<> TaskBulkActions::setDueDate(QStringList ids, Date day) {
    auto self = keepAlive();
    QHash<QString, Task> listed;
    // Completed tasks go in first and active ones second; insert() replaces an existing entry, so
    // the active version wins if an id is in both lists.
    for (const Task& t : container().read(completedTasksProvider.notifier()).items())
        listed.insert(t.id(), t);
    for (const Task& t : container().read(tasksProvider.notifier()).currentList())
        listed.insert(t.id(), t);
    const TimezoneService& zone = *container().read(timezoneServiceProvider);
    auto& mutations = container().read(taskMutationsProvider.notifier());
    std::vector<QCoro::Task<std::optional<Task>>> writes;
    for (const QString& id : ids) {
        const auto it = listed.constFind(id);
        // A task in no list keeps its own time flag (the mutation's rule for a request without one).
        const UpdateTaskRequest request = it != listed.constEnd() ? dueDateUpdate(*it, day, zone)
                                                                  : UpdateTaskRequest({.dueDate = allDayDueDate(day)});
        writes.push_back(mutations.updateTask(id, request));
    }
    co_await awaitAll(std::move(writes));
}

QCoro::Task<> TaskBulkActions::deleteSelectedTasks(QString listKey, QStringList ids) {
    auto self = keepAlive();
    auto& mutations = container().read(taskMutationsProvider.notifier());
    std::vector<QCoro::Task<>> writes;
    for (const QString& id : ids)
        writes.push_back(mutations.deleteTaskWithUndo(id));
    // The failure is caught as a value, because the deletes must be taken back before it goes on
    // to the caller.
    const Settled settled = co_await failureOf([&writes] { return awaitAll(std::move(writes)); });
    unwindIfDisposed();
    if (settled.failure) {
        // One failed delete brings back the whole selection, not just the task that failed.
        restoreDeletedTasks(ids);
        std::rethrow_exception(settled.failure);
    }
    endSelection(listKey);
}

// Returns for how many ids undoDelete reported success. It does not check mounted() itself:
// deleteSelectedTasks and the Undo toast do so before calling.
int TaskBulkActions::restoreDeletedTasks(const QStringList& ids) {
    auto& mutations = container().read(taskMutationsProvider.notifier());
    int restored = 0;
    for (const QString& id : ids)
        restored += mutations.undoDelete(id) ? 1 : 0;
    return restored;
}

QCoro::Task<> TaskBulkActions::moveSelectedTasks(QString listKey, QStringList ids, LocationChoice location,
                                                 bool completedList) {
    auto self = keepAlive();
    if (completedList) {
        // This path checks for disposal and clears the selection itself, so nothing is left to do
        // after it.
        co_await moveCompletedTasks(listKey, ids, location.areaId, location.projectId);
        co_return;
    }
    co_await container().read(taskOrganizationProvider.notifier()).moveSelectedTasks(ids, location);
    unwindIfDisposed();
    endSelection(listKey);
}

QCoro::Task<> TaskBulkActions::moveCompletedTasks(QString listKey, QStringList ids, std::optional<QString> areaId,
                                                  std::optional<QString> projectId) {
    auto self = keepAlive();
    QHash<QString, Task> listed;
    for (const Task& t : container().read(completedTasksProvider.notifier()).items())
        listed.insert(t.id(), t);
    auto& mutations = container().read(taskMutationsProvider.notifier());
    std::vector<QCoro::Task<std::optional<Task>>> writes;
    for (const QString& id : ids) {
        const auto it = listed.constFind(id);
        // Two missing values compare equal, so a task in no project counts as already there when
        // the target has none. An id that is not in the list is written anyway.
        if (it != listed.constEnd() && it->projectId() == projectId && it->areaId() == areaId)
            continue; // already there: its section stays
        UpdateTaskRequest::Fields f;
        f.areaId = areaId;
        f.projectId = projectId;
        // An unset field in a request means no change, so removing a value takes its own flag:
        // moving to an area without a project sends the area id and clearProjectId = true.
        f.clearAreaId = !areaId;
        f.clearProjectId = !projectId;
        // A section belongs to its project, so a task that changes project leaves its section.
        f.clearSectionId = true;
        writes.push_back(mutations.updateTask(id, UpdateTaskRequest(std::move(f))));
    }
    co_await awaitAll(std::move(writes));
    unwindIfDisposed();
    endSelection(listKey);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// A const at namespace scope is otherwise visible only in its own translation unit; extern lets
// others link to this one.
extern const NotifierProvider<TaskBulkActions> taskBulkActionsProvider =
    NotifierProvider<TaskBulkActions>(ProviderOptions{.name = "taskBulkActions"});

} // namespace korvella
