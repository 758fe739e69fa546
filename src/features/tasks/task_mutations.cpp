/*
 * Carries out changes to tasks: completing, reopening, creating, deleting, editing, scheduling and
 * repeating. Most writes follow one path: the active and completed lists change first, an
 * OptimisticWrite sends the request, and its hooks adopt the server's answer, keep the local copy
 * when the write is queued, or put the old state back. Three maps sort out overlapping actions on
 * one task: m_completions lets an undo meet a completion on its way, m_writes lines up edits, and
 * m_deferredDeletes holds deletes inside their undo window. Code that goes on after a wait relies
 * on keepAlive() to hold the object and on unwindIfDisposed() to stop once the container is gone.
 */
#include "features/tasks/task_mutations.h"

#include "core/async/await_all.h"
#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/app_failure.h"
#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "data/repositories/due_date_wire.h"
#include "data/repositories/task_repository.h"
#include "features/projects/project_providers.h"
#include "features/statistics/gamification_providers.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/completing_task_ids.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_reminder_planner.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/utils/pending_delete.h"

namespace korvella {
namespace {

// Gives back a copy, so the result stays valid when the list it came from changes, and nullopt
// when no task has the id.
std::optional<Task> findIn(const QList<Task>& list, const QString& id) {
    for (const Task& t : list)
        if (t.id() == id)
            return t;
    return std::nullopt;
}

QList<Task> completedList(ProviderContainer& c) {
    return c.read(completedTasksProvider.notifier()).items();
}

// An update's member either clears the field, sets it, or leaves it alone.
template <class T, class V> void clearOrSet(std::optional<T>& field, bool clear, const V& value) {
    // The clear flag wins when a request carries both it and a value; with neither the field stays
    // as it was.
    if (clear)
        field.reset();
    else if (value)
        field = value;
}

} // namespace

// The base class hands out a pointer to itself, hence the cast. Coroutines keep the result in a
// local and hooks capture it, so the object outlives a suspension even if its provider lets go of
// it meanwhile.
std::shared_ptr<TaskMutations> TaskMutations::keepAlive() {
    return std::static_pointer_cast<TaskMutations>(shared_from_this());
}

// Throws instead of returning a flag, so the whole chain of awaiting callers stops before it
// touches the container. completeMarked, sendDeferredDelete and restoreVersion catch
// CancelledError apart from real failures and pass it on without a toast.
void TaskMutations::unwindIfDisposed() const {
    if (!mounted())
        throw CancelledError("task mutations disposed while a write waited");
}

ProviderContainer& TaskMutations::container() const {
    return ref().container();
}

// Starts a write with only its `alive` check filled in; the caller adds the hooks it needs. The
// check holds the object strongly, so it can be asked for as long as the write exists and answers
// false once the provider is disposed.
template <class T> OptimisticWrite<T> TaskMutations::write() {
    OptimisticWrite<T> steps;
    steps.alive = [self = keepAlive()] { return self->mounted(); };
    return steps;
}

std::shared_ptr<TaskRepository> TaskMutations::repository() const {
    return container().read(taskRepositoryProvider);
}
std::shared_ptr<TaskReminderPlanner> TaskMutations::reminders() const {
    return container().read(taskReminderPlannerProvider);
}
DateTime TaskMutations::now() const {
    return container().read(taskClockProvider)->nowUtc();
}

// Settings and planner are read before the wait, so nothing after it touches the container. A
// failure is logged and goes no further: planning reminders is follow-up work, and letting its
// error out would make a task write that has already succeeded look failed.
QCoro::Task<> TaskMutations::scheduleFor(Task task) {
    const TaskReminderSettings settings = container().read(taskReminderSettingsProvider);
    auto planner = reminders();
    try {
        co_await planner->scheduleReminders(std::move(task), settings.defaultOffsets, settings.enabled);
    } catch (const std::exception& error) {
        logError(QStringLiteral("TaskMutations:"), QStringLiteral("schedule reminders failed"), error);
    }
}

// Either id may be absent and its part is then skipped. writeUpdate uses this when a task changes
// project: it passes no parent and calls once for the old project and once for the new one.
void TaskMutations::invalidateProgress(const std::optional<QString>& parentId,
                                       const std::optional<QString>& projectId) {
    if (projectId)
        container().invalidate(projectProgressCountsProvider(*projectId));
    if (parentId)
        container().invalidate(parentTaskCountsProvider(*parentId));
}

// Looks in the active list, then in the completed list, and only then asks the repository, so a
// task already loaded costs no request. The bool tells whether the task is completed, and so which
// list it belongs to. A failed fetch is logged and gives nullopt like an unknown id, so callers
// treat both as nothing to do.
QCoro::Task<std::optional<std::pair<bool, Task>>> TaskMutations::findTask(QString id) {
    if (auto active = findIn(container().read(tasksProvider.notifier()).currentList(), id))
        co_return std::pair<bool, Task>{false, *active};
    if (auto done = findIn(completedList(container()), id))
        co_return std::pair<bool, Task>{true, *done};
    auto self = keepAlive();
    auto repo = repository();
    std::optional<Task> fetched;
    try {
        fetched = co_await repo->getTask(id, requestToken());
    } catch (const std::exception& error) {
        logError(QStringLiteral("[TaskMutations]"), QStringLiteral("Fallback task fetch failed"), error);
    }
    // Comes after the catch, so a container that went during the fetch ends the flow as cancelled
    // even when the fetch itself failed.
    unwindIfDisposed();
    if (!fetched)
        co_return std::nullopt;
    // A fetched task was found in neither list, so its own completedAt decides the flag.
    co_return std::pair<bool, Task>{fetched->completedAt().has_value(), *fetched};
}

// Takes all it needs as parameters by value and uses no member, so the suspended coroutine does
// not depend on the object that started it.
QCoro::Task<TaskCompletionResult> TaskMutations::sendCompletion(std::shared_ptr<TaskReminderPlanner> planner,
                                                                std::shared_ptr<TaskRepository> repo, QString id,
                                                                std::optional<DateTime> dueDate,
                                                                std::shared_ptr<CancelToken> cancel) {
    // Reminders are cancelled before the request, so none fires while the completion is on its
    // way. A failed cancel is only logged, as it must not keep the task from being completed.
    try {
        co_await planner->cancelReminders(id);
    } catch (const std::exception& error) {
        logError(QStringLiteral("TaskMutations:"),
                 QStringLiteral("cancel reminder failed (") + id + QStringLiteral(")"), error);
    }
    co_return co_await repo->completeTask(id, dueDate, cancel);
}

// Puts the server's answer to a completion into the lists. A plain task ends up in the completed
// list. A recurring one comes back as two tasks: completedInstance, the occurrence just done, goes
// to the completed list, while the task itself stays active on its next occurrence. The award and
// the progress counts are handled even after a take-back, because the server did accept the
// completion.
void TaskMutations::adoptCompletion(const QString& id, const Task& found, const TaskCompletionResult& result,
                                    bool takenBack) {
    // A completion taken back meanwhile leaves the lists to the take-back, which shows the task open already.
    if (!takenBack) {
        auto& done = container().read(completedTasksProvider.notifier());
        auto& active = container().read(tasksProvider.notifier());
        // The optimistic copy sits here under the task's own id, while a completedInstance may
        // carry another one, so the copy is removed by `id` before the answer is added.
        done.removeById(id);
        if (result.completedInstance) {
            done.prepend(*result.completedInstance);
            active.upsertTask(result.task);
        } else {
            done.prepend(result.task);
            // A reload may have brought the task back meanwhile.
            active.removeById(id);
        }
    }
    // The award is published only when it brings a new level or an achievement; any other award
    // just refreshes the standing below.
    if (result.award) {
        if (result.award->leveledUp() || !result.award->newAchievements().isEmpty())
            container().read(pendingXpAwardProvider.notifier()).setState(result.award);
        // Every award changes the standing, a level-up or not.
        container().invalidate(gamificationProgressProvider);
    }
    invalidateProgress(found.parentId(), found.projectId());
}

QCoro::Task<> TaskMutations::replanAfterCompletion(TaskCompletionResult result, bool takenBack) {
    // Only a recurring task stays open, on its next occurrence; a take-back plans what it brings back.
    if (result.completedInstance && !takenBack)
        co_await scheduleFor(result.task);
}

// tryBegin refuses an id that is already marked as completing, so a second tap, or a parent's
// completion reaching the same subtask, starts no second request. runCompletion takes the mark off
// again. Failures are thrown to the caller.
QCoro::Task<> TaskMutations::completeTask(QString id) {
    auto self = keepAlive();
    if (!container().read(completingTaskIdsProvider.notifier()).tryBegin(id))
        co_return;
    co_await runCompletion(id);
}

// For a caller that has already marked the id in completingTaskIdsProvider, so there is no
// tryBegin here. Unlike completeTask it ends failures itself, with a log entry and a toast; only a
// cancellation is passed on.
QCoro::Task<> TaskMutations::completeMarked(QString id, bool withSubtasks) {
    auto self = keepAlive();
    // On its way from the first subtask on, so an Undo while the subtasks complete keeps the task open.
    const std::shared_ptr<CompletionFlight> flight = flightOf(id);
    std::exception_ptr failure;
    // Decides who cleans up. Until runCompletion starts, the flight and the completing mark are
    // this method's to end; from then on runCompletion ends them.
    bool started = false;
    try {
        if (withSubtasks)
            co_await completeOpenSubtasks(id);
        unwindIfDisposed();
        started = true;
        co_await runCompletion(id);
    } catch (const CancelledError&) {
        // Ends the flight so that a take-back waiting on it wakes up. A flight that runCompletion
        // took over has been ended there.
        if (!started)
            endFlight(id, flight);
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // A subtask failed before the task's own completion began: its mark ends here.
    if (!started) {
        container().read(completingTaskIdsProvider.notifier()).finish(id);
        endFlight(id, flight);
    }
    logError(QStringLiteral("[TaskMutations]"), QStringLiteral("completeTask failed"), failure);
    showErrorToast(ToastTarget(container()), AppFailure::from(failure).message());
}

// Joins the flight already registered for the id or starts one. completeMarked registers it before
// the subtasks and runCompletion later gets the same object, so a takenBack set in between is seen
// by completeInFlight.
std::shared_ptr<TaskMutations::CompletionFlight> TaskMutations::flightOf(const QString& id) {
    std::shared_ptr<CompletionFlight> flight = m_completions.value(id);
    if (!flight) {
        flight = std::make_shared<CompletionFlight>();
        m_completions.insert(id, flight);
    }
    return flight;
}

// The entry is removed only while it is still this flight, so that a late end cannot drop the
// flight of a newer completion. `ended` opens in either case, since a waiter holds the flight
// itself and not the map entry.
void TaskMutations::endFlight(const QString& id, const std::shared_ptr<CompletionFlight>& flight) {
    if (m_completions.value(id) == flight)
        m_completions.remove(id);
    flight->ended.open(); // a take-back waiting for it goes on now
}

QCoro::Task<> TaskMutations::runCompletion(QString id) {
    auto self = keepAlive();
    std::shared_ptr<CompletionFlight> flight = flightOf(id);
    std::exception_ptr failure;
    try {
        auto completing = completeInFlight(id, flight);
        co_await completing;
    } catch (...) {
        failure = std::current_exception();
    }
    // The flight ends before the disposal check, because a waiting take-back must wake even when
    // the container is gone. The completing mark lives in the container, so it is taken off only
    // after the check.
    endFlight(id, flight);
    unwindIfDisposed();
    container().read(completingTaskIdsProvider.notifier()).finish(id);
    if (!failure)
        co_return;
    // The user took the completion back: the task is open, as asked, so its failure is nobody's news.
    if (flight->takenBack) {
        logError(QStringLiteral("[TaskMutations]"), QStringLiteral("completion taken back failed"), failure);
        co_return;
    }
    std::rethrow_exception(failure);
}

// Moves the task to the completed list at once and sends the completion. The flight is filled in
// along the way: `found` before anything is shown, then `accepted`, `answered` and `instance` as
// the outcome arrives. takeBackCompletion and showCompletion read these to know what there is to
// reverse or to show again.
QCoro::Task<> TaskMutations::completeInFlight(QString id, std::shared_ptr<CompletionFlight> flight) {
    auto self = keepAlive();
    std::optional<Task> found = findIn(container().read(tasksProvider.notifier()).currentList(), id);
    if (!found) {
        auto located = co_await findTask(id);
        unwindIfDisposed();
        // A task that is already completed is never completed again.
        if (located && !located->first)
            found = located->second;
    }
    // Nothing to complete, or taken back before anything was shown or sent.
    if (!found || flight->takenBack)
        co_return;
    const Task task = *found;
    // Set before the optimistic step, so a take-back from here on can show the task as it was
    // before the completion.
    flight->found = task;
    const Task copy = task.copyWith({.updatedAt = now(), .completedAt = now()});
    OptimisticWrite<TaskCompletionResult> steps = write<TaskCompletionResult>();
    steps.apply = [self, id, copy] {
        self->container().read(tasksProvider.notifier()).removeById(id);
        self->container().read(completedTasksProvider.notifier()).prepend(copy);
    };
    // Repository, planner, due date and token are captured now, so the request reads nothing from
    // the container later. The due date sent is the one the task had when it was completed.
    steps.commit = [planner = reminders(), repo = repository(), id, due = task.dueDate(), token = requestToken()] {
        return sendCompletion(planner, repo, id, due, token);
    };
    steps.onSuccess = [self, id, task, flight](const TaskCompletionResult& result) {
        flight->accepted = true;
        flight->answered = result.task;
        flight->instance = result.completedInstance;
        self->adoptCompletion(id, task, result, flight->takenBack);
    };
    // takenBack is read when the hook runs and not when it is built, since the user may take the
    // completion back between the answer and this follow-up work.
    steps.afterSuccess = [self, flight](const TaskCompletionResult& result) {
        return self->replanAfterCompletion(result, flight->takenBack);
    };
    // Queued offline the task stays completed and its reminders stay cancelled.
    steps.onQueued = [flight, copy] {
        // A queued completion counts as accepted, so a take-back has to send its own reversal.
        // There is no answer yet, which is why `answered` stays empty and showCompletion has a
        // branch for that.
        flight->accepted = true;
        return TaskCompletionResult{copy, {}, {}};
    };
    steps.rollback = [self, id, task, flight] {
        if (flight->takenBack)
            return; // shown open already
        self->container().read(completedTasksProvider.notifier()).removeById(id);
        self->container().read(tasksProvider.notifier()).appendTask(task);
    };
    // sendCompletion cancelled the reminders before its request, so a refused completion plans
    // them again. This also serves a completion that was taken back and then refused, where
    // takeBackCompletion returns without planning.
    steps.afterRollback = [self, task] { return self->scheduleFor(task); };
    auto run = runOptimisticWrite<TaskCompletionResult>(std::move(steps));
    co_await run;
}

// Shows the completion again after the server refused to take it back. For a series the done
// occurrence returns to the completed list and the task to its next occurrence. Otherwise the task
// leaves the active list, and the completed list gets the server's answer or, when the completion
// was only queued, a copy of `found` stamped with the present time.
void TaskMutations::showCompletion(const QString& id, const CompletionFlight& flight) {
    auto& done = container().read(completedTasksProvider.notifier());
    auto& active = container().read(tasksProvider.notifier());
    if (flight.instance) {
        done.prepend(*flight.instance);
        // `answered` is set in the same step as `instance`, so it is present whenever this branch
        // is taken.
        active.upsertTask(*flight.answered);
        return;
    }
    active.removeById(id);
    if (flight.answered)
        done.prepend(*flight.answered);
    else if (flight.found)
        done.prepend(flight.found->copyWith({.updatedAt = now(), .completedAt = now()}));
}

// Undoes a completion that is still on its way. The task is shown open at once; then the method
// waits for the flight to end, as only the outcome tells whether there is anything to reverse on
// the server. An accepted completion is reversed with a second request, a refused one needs none.
QCoro::Task<> TaskMutations::takeBackCompletion(QString id, std::shared_ptr<CompletionFlight> flight) {
    auto self = keepAlive();
    // Set before the lists change and before the wait. The completion's hooks read it and leave
    // the lists alone from now on, and uncompleteTask and undoRecurringCompletion read it to
    // ignore a second undo.
    flight->takenBack = true;
    auto& done = container().read(completedTasksProvider.notifier());
    done.removeById(id);
    if (flight->instance) // answered already, while its follow-up work ran
        done.removeById(flight->instance->id());
    // Without `found` the completion has not shown anything yet, so there is nothing to put back.
    // Upsert rather than append, because an answered series is already in the active list, on its
    // next occurrence.
    if (flight->found)
        container().read(tasksProvider.notifier()).upsertTask(flight->found->copyWith({.updatedAt = now()}));
    co_await flight->ended.wait();
    unwindIfDisposed();
    // Refused or never sent: the server never completed it, and the task is open already.
    if (!flight->accepted || !flight->found)
        co_return;
    const Task found = *flight->found;
    const Task open = found.copyWith({.updatedAt = now()});
    // A series goes back to the occurrence it was on, as the Undo of its completion does; a task is reopened.
    const bool series = found.isRecurring();
    // There is no apply step, as the lists were changed before the wait; only a refusal changes
    // them back, through showCompletion.
    OptimisticWrite<Task> steps = write<Task>();
    auto repo = repository();
    auto token = requestToken();
    if (series)
        steps.commit = [repo, id, token] { return repo->unAdvanceTask(id, token); };
    else
        steps.commit = [repo, id, token] { return repo->uncompleteTask(id, token); };
    steps.onSuccess = [self](const Task& server) {
        self->container().read(tasksProvider.notifier()).upsertTask(server);
        self->invalidateProgress(server.parentId(), server.projectId());
    };
    steps.onQueued = [open] { return open; };
    steps.rollback = [self, id, flight] { self->showCompletion(id, *flight); };
    auto run = runOptimisticWrite<Task>(std::move(steps));
    Task adopted = co_await run;
    unwindIfDisposed();
    // Completing cancelled the reminders; taking it back plans them again.
    co_await scheduleFor(adopted);
}

// Reopens a completed task. While its completion is still on its way the flight is taken back
// instead, and a repeated call during that time returns without doing anything. Otherwise the task
// comes from the completed list or, failing that, from findTask; if neither has it, nothing
// happens.
QCoro::Task<> TaskMutations::uncompleteTask(QString id) {
    auto self = keepAlive();
    if (std::shared_ptr<CompletionFlight> flight = m_completions.value(id)) {
        if (!flight->takenBack)
            co_await takeBackCompletion(id, flight);
        co_return;
    }
    std::optional<Task> found = findIn(completedList(container()), id);
    if (!found) {
        auto located = co_await findTask(id);
        unwindIfDisposed();
        if (located)
            found = located->second;
    }
    if (!found)
        co_return;
    const Task task = *found;
    container().read(completedTasksProvider.notifier()).removeById(id);
    const Task copy = task.copyWith({.updatedAt = now(), .completedAt = cleared});
    // A done occurrence of a series open here: the server takes the series back to that occurrence rather than
    // opening the occurrence beside it, so its answer (the series) replaces the series in place.
    std::optional<Task> series;
    if (task.recurringParentId())
        series = findIn(container().read(tasksProvider.notifier()).currentList(), *task.recurringParentId());
    OptimisticWrite<Task> steps = write<Task>();
    steps.apply = [self, copy, series] {
        if (!series)
            self->container().read(tasksProvider.notifier()).appendTask(copy);
    };
    steps.commit = [repo = repository(), id, token = requestToken()] { return repo->uncompleteTask(id, token); };
    steps.onSuccess = [self, id](const Task& server) {
        auto& active = self->container().read(tasksProvider.notifier());
        // The answer can be the series and so carry another id. The optimistic copy is therefore
        // removed under the id it was added with, and the upsert then replaces the series or adds
        // the reopened task.
        active.removeById(id);
        active.upsertTask(server);
        self->invalidateProgress(server.parentId(), server.projectId());
    };
    // The result is what the list shows as open while the write is queued: the series when it is
    // listed, otherwise the reopened copy. The reminders below are planned for that task.
    steps.onQueued = [copy, series] { return series.value_or(copy); };
    steps.rollback = [self, id, task] {
        self->container().read(tasksProvider.notifier()).removeById(id);
        self->container().read(completedTasksProvider.notifier()).prepend(task);
    };
    auto run = runOptimisticWrite<Task>(std::move(steps));
    Task adopted = co_await run;
    unwindIfDisposed();
    // Completing cancelled the reminders; taking it back plans them again.
    co_await scheduleFor(adopted);
}

// Adds the task to the active list at once and then sends it. The id is chosen on this side and
// goes into both the optimistic task and the request, so the hooks can find the row, and the task
// can be looked up by id even when no answer to the create was received. A refused create removes
// the row again.
QCoro::Task<std::optional<Task>> TaskMutations::createTask(CreateTaskRequest request,
                                                           std::shared_ptr<CreateAttempt> attempt) {
    auto self = keepAlive();
    // An all-day date goes out and shows as the server will hold it, whatever form the caller made it in.
    if (request.dueDate() && !request.hasDueTime())
        request = request.copyWith({.dueDate = allDayDueDateOf(*request.dueDate())});
    CreateSend send = CreateSend::begin(attempt);
    const QString id = send.id;
    const DateTime at = now();
    Task::Fields f;
    f.id = id;
    f.title = request.title();
    f.description = request.description();
    f.descriptionDelta = request.descriptionDelta();
    f.dueDate = request.dueDate();
    f.hasDueTime = request.hasDueTime();
    f.durationMinutes = request.durationMinutes();
    f.startDate = request.startDate();
    f.priority = request.priority();
    f.areaId = request.areaId();
    f.projectId = request.projectId();
    f.sectionId = request.sectionId();
    f.reminderOffsets = request.reminderOffsets();
    f.deadline = request.deadline();
    f.parentId = request.parentId();
    f.goalId = request.goalId();
    // Sort order, timestamps and version are provisional; onSuccess replaces the whole row with
    // the server's task.
    f.sortOrder = 0;
    f.createdAt = at;
    f.updatedAt = at;
    f.version = 1;
    const Task optimistic(std::move(f));
    OptimisticWrite<Task> steps = write<Task>();
    steps.apply = [self, optimistic] { self->container().read(tasksProvider.notifier()).appendTask(optimistic); };
    const CreateTaskRequest sent = request.copyWith({.id = id});
    // Called with the request exactly as it goes out, id and normalized date included, and before
    // idempotencyKey is copied into the send function below.
    send.keyFor(sent.toJson());
    steps.onSuccess = [self, id](const Task& server) {
        auto& active = self->container().read(tasksProvider.notifier());
        active.removeById(id);
        active.appendTask(server);
        self->invalidateProgress(server.parentId(), server.projectId());
    };
    steps.afterSuccess = [self](const Task& server) { return self->scheduleFor(server); };
    steps.onQueued = [optimistic] { return optimistic; };
    steps.rollback = [self, id] { self->container().read(tasksProvider.notifier()).removeById(id); };
    steps = withCreateSend<Task>(
        std::move(steps), send,
        [repo = repository(), sent, key = send.idempotencyKey, token = requestToken()] {
            return repo->createTask(sent, token, key);
        },
        [repo = repository(), id, token = requestToken()] { return repo->getTask(id, token); });
    auto run = runOptimisticWrite<Task>(std::move(steps));
    Task result = co_await run;
    co_return result;
}

// Clears the parent of a task's active subtasks before that task leaves the list, so they stay
// visible on their own instead of pointing at a missing parent. Returns them as they were, parent
// included, which is what a rollback or an undo hands to replaceTasks. This changes the local list
// only, and completed subtasks are not touched.
QList<Task> TaskMutations::detachSubtasks(const QString& parentId) {
    auto& active = container().read(tasksProvider.notifier());
    QList<Task> subtasks;
    for (const Task& t : active.currentList())
        if (t.parentId() == parentId)
            subtasks.append(t);
    if (!subtasks.isEmpty()) {
        QList<Task> detached;
        for (const Task& t : subtasks)
            detached.append(t.copyWith({.parentId = cleared}));
        active.replaceTasks(detached);
    }
    return subtasks;
}

// Only sends the delete. The caller has already removed the task, detached its subtasks and
// cancelled its reminders, so there is no apply step. A refusal reverses all three: the task
// returns to the list that `completed` names, the subtasks get their parent back, and the
// reminders are planned again.
QCoro::Task<> TaskMutations::sendDelete(Task task, bool completed, QList<Task> subtasks) {
    auto self = keepAlive();
    // A deferred delete whose container went before its window ended is never sent.
    if (!mounted())
        co_return;
    OptimisticWrite<void> steps = write<void>();
    steps.commit = [repo = repository(), id = task.id(), token = requestToken()] {
        return repo->deleteTask(id, token);
    };
    steps.onSuccess = [self, task, reload = !subtasks.isEmpty()] {
        // The server's view of the detached subtasks replaces the local copies; the delete does not wait for it.
        if (reload)
            detach(self->container().read(tasksProvider.notifier()).silentRefresh(), QStringLiteral("[TaskMutations]"));
        self->invalidateProgress(task.parentId(), task.projectId());
    };
    steps.rollback = [self, task, completed, subtasks] {
        if (completed)
            self->container().read(completedTasksProvider.notifier()).prepend(task);
        else
            self->container().read(tasksProvider.notifier()).appendTask(task);
        self->container().read(tasksProvider.notifier()).replaceTasks(subtasks);
    };
    steps.afterRollback = [self, task] { return self->scheduleFor(task); };
    auto run = runOptimisticWrite<void>(std::move(steps));
    co_await run;
}

// Deletes without an undo window. The lists change before the reminders are cancelled and the
// request goes out, so the row disappears without waiting for either.
QCoro::Task<> TaskMutations::deleteTask(QString id) {
    auto self = keepAlive();
    auto located = co_await findTask(id);
    unwindIfDisposed();
    if (!located)
        co_return;
    const auto [completed, task] = *located;
    QList<Task> subtasks = detachSubtasks(id);
    if (completed)
        container().read(completedTasksProvider.notifier()).removeById(id);
    else
        container().read(tasksProvider.notifier()).removeById(id);
    auto planner = reminders();
    co_await planner->cancelReminders(id);
    unwindIfDisposed();
    co_await sendDelete(task, completed, std::move(subtasks));
}

// Sends a delete whose undo window is over. It runs detached or as part of quitting, where no
// caller is left to report a failure, so the failure is logged and shown here.
QCoro::Task<> TaskMutations::sendDeferredDelete(DeferredDelete pending) {
    auto self = keepAlive();
    const QString id = pending.task.id();
    std::exception_ptr failure;
    try {
        co_await sendDelete(pending.task, pending.completed, pending.subtasks);
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    unwindIfDisposed();
    // Done after success and failure alike: either the task is gone or the rollback has brought it
    // back, and in both cases it is no longer pending.
    container().read(pendingDeleteIdsProvider.notifier()).remove(id);
    if (!failure)
        co_return;
    // The toast said "Task deleted"; the rollback brought the task back, so the user is told.
    logError(QStringLiteral("[TaskMutations]"), QStringLiteral("deleteTask failed"), failure);
    showErrorToast(ToastTarget(container()), QStringLiteral("Could not delete task. Please try again."));
}

// Hides the task now but holds the request back for kUndoDeleteWindow, so undoDelete can restore
// everything without a request. The delete goes out when the timer fires or when the quit saves
// run, whichever comes first.
QCoro::Task<> TaskMutations::deleteTaskWithUndo(QString id) {
    auto self = keepAlive();
    auto located = co_await findTask(id);
    unwindIfDisposed();
    // An id that is already waiting is left alone. A second entry would hold an empty subtask
    // list, since the first call has detached the subtasks already, and an undo could not give
    // them their parent back.
    if (!located || m_deferredDeletes.contains(id))
        co_return;
    const auto [completed, task] = *located;
    DeferredDelete pending{task, completed, detachSubtasks(id), nullptr};
    if (completed)
        container().read(completedTasksProvider.notifier()).removeById(id);
    else
        container().read(tasksProvider.notifier()).removeById(id);
    auto planner = reminders();
    co_await planner->cancelReminders(id);
    unwindIfDisposed();
    // The timer belongs to an entry of m_deferredDeletes, so a strong pointer in its callback
    // would make a cycle and keep the object alive as long as the entry stays. The quit hook takes
    // the same weak pointer.
    std::weak_ptr<TaskMutations> weak = self;
    pending.timer = std::shared_ptr<Timer>(container().read(taskTimersProvider)->createTimer([weak, id] {
        auto me = weak.lock();
        if (!me)
            return;
        auto it = me->m_deferredDeletes.find(id);
        if (it == me->m_deferredDeletes.end())
            return;
        // Taken out of the map before sending, so from here on undoDelete returns false and the
        // quit flush cannot send the delete again. The copy shares ownership of the timer, so
        // erasing the entry does not destroy the timer inside its own callback.
        DeferredDelete due = *it;
        me->m_deferredDeletes.erase(it);
        me->releaseQuitFlushWhenIdle();
        detach(me->sendDeferredDelete(std::move(due)), QStringLiteral("[TaskMutations]"));
    }));
    pending.timer->start(kUndoDeleteWindow);
    m_deferredDeletes.insert(id, std::move(pending));
    // Detail views show the task as going while its delete can still be undone or is on the wire.
    container().read(pendingDeleteIdsProvider.notifier()).add(id);
    // One registration serves all waiting deletes. It is made with the first one and dropped by
    // releaseQuitFlushWhenIdle when the map is empty.
    if (!m_quitFlush)
        m_quitFlush = container().read(quitSavesProvider)->add([weak] { return sendWaitingDeletesOf(weak); });
}

// Turns the quit hook's weak pointer into a strong one that lives in this coroutine for the whole
// send. An object that is gone or disposed sends nothing.
QCoro::Task<> TaskMutations::sendWaitingDeletesOf(std::weak_ptr<TaskMutations> weak) {
    auto me = weak.lock();
    if (!me || !me->mounted())
        co_return;
    auto sending = me->sendWaitingDeletesNow();
    co_await sending;
}

// Sends the waiting deletes without letting their timers run out, and returns when all of them
// have ended. The timers are stopped and the map is cleared before the first send, so no delete
// goes out twice and none can be undone halfway.
QCoro::Task<> TaskMutations::sendWaitingDeletesNow() {
    auto self = keepAlive();
    QList<DeferredDelete> due;
    for (auto it = m_deferredDeletes.begin(); it != m_deferredDeletes.end(); ++it) {
        it->timer->stop();
        due.append(*it);
    }
    m_deferredDeletes.clear();
    releaseQuitFlushWhenIdle();
    std::vector<QCoro::Task<>> sends;
    for (DeferredDelete& pending : due)
        sends.push_back(sendDeferredDelete(std::move(pending)));
    auto sending = awaitAll(std::move(sends));
    co_await sending;
}

void TaskMutations::releaseQuitFlushWhenIdle() {
    if (m_deferredDeletes.isEmpty())
        m_quitFlush.reset();
}

// Brings back a task whose delete is still waiting. Returns false when none is waiting for the id,
// which includes a delete already handed over for sending. Everything is reversed locally: the
// pending mark, the list the task was in, the parent of its subtasks and its reminders.
bool TaskMutations::undoDelete(const QString& id) {
    auto it = m_deferredDeletes.find(id);
    if (it == m_deferredDeletes.end())
        return false;
    DeferredDelete pending = *it;
    m_deferredDeletes.erase(it);
    // `pending` shares ownership of the timer, so it can still be stopped after the entry is
    // erased.
    pending.timer->stop();
    releaseQuitFlushWhenIdle();
    container().read(pendingDeleteIdsProvider.notifier()).remove(id);
    if (pending.completed)
        container().read(completedTasksProvider.notifier()).prepend(pending.task);
    else
        container().read(tasksProvider.notifier()).appendTask(pending.task);
    container().read(tasksProvider.notifier()).replaceTasks(pending.subtasks);
    // Detached because this method is not a coroutine and its caller needs the answer at once.
    detach(scheduleFor(pending.task), QStringLiteral("[TaskMutations]"));
    return true;
}

// The ids are collected before the first wait, because each completion takes a task out of the
// list being walked. The subtasks are completed one after another, and the first failure ends the
// loop and reaches the caller. Only direct children in the active list are covered, not the
// children of those children.
QCoro::Task<> TaskMutations::completeOpenSubtasks(QString parentId) {
    auto self = keepAlive();
    QStringList children;
    for (const Task& t : container().read(tasksProvider.notifier()).currentList())
        if (t.parentId() == parentId && !t.completedAt())
            children << t.id();
    for (const QString& child : children) {
        co_await completeTask(child);
        unwindIfDisposed();
    }
}

// Subtasks come first, so a failing one leaves the parent open. Unlike in completeMarked, the
// parent's mark and flight begin only when the subtasks are done, and errors go to the caller.
QCoro::Task<> TaskMutations::completeWithSubtasks(QString id) {
    auto self = keepAlive();
    co_await completeOpenSubtasks(id);
    unwindIfDisposed();
    co_await completeTask(id);
}

// Goes straight to the repository without an OptimisticWrite. Only the id of the old version is
// known here, so there is nothing to show before the answer, and a failure has nothing to roll
// back.
QCoro::Task<Task> TaskMutations::restoreVersion(QString taskId, QString versionId) {
    auto self = keepAlive();
    std::optional<Task> answered;
    std::exception_ptr failure;
    try {
        auto restoring = repository()->restoreTaskVersion(std::move(taskId), std::move(versionId), requestToken());
        answered = co_await restoring;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // A flow whose container went while it waited unwinds as cancelled, whatever the server said.
    unwindIfDisposed();
    if (failure)
        std::rethrow_exception(failure);
    const Task restored = *answered;
    // The exists() checks keep this from reading a list provider that is not in use just to
    // replace one row in it.
    ProviderContainer& c = container();
    if (restored.completedAt()) {
        if (c.exists(completedTasksProvider))
            c.read(completedTasksProvider.notifier()).replaceTask(restored);
    } else if (c.exists(tasksProvider)) {
        c.read(tasksProvider.notifier()).replaceTask(restored);
    }
    co_return restored;
}

// Moves a recurring task on without completing it. Gives nullopt when the task cannot be found,
// and the task as it is, without a request, when it does not repeat.
QCoro::Task<std::optional<Task>> TaskMutations::skipOccurrence(QString id) {
    auto self = keepAlive();
    auto locating = locateTask(id);
    std::optional<Task> task = co_await locating;
    unwindIfDisposed();
    if (!task)
        co_return std::nullopt;
    if (!task->isRecurring())
        co_return task;
    // No optimistic step: the next occurrence is the server's to compute.
    OptimisticWrite<Task> steps = write<Task>();
    steps.commit = [repo = repository(), id, token = requestToken()] { return repo->skipOccurrence(id, token); };
    steps.onSuccess = [self](const Task& next) { self->container().read(tasksProvider.notifier()).replaceTask(next); };
    // While the request is queued the next occurrence is unknown, so the result is the task as
    // found and the row stays as it is.
    steps.onQueued = [found = *task] { return found; };
    auto run = runOptimisticWrite<Task>(std::move(steps));
    Task next = co_await run;
    co_return next;
}

// Takes a series back by one occurrence; `id` is the id of the series. A completion still on its
// way is taken back through its flight. Otherwise the last done occurrence leaves the completed
// list at once, and the series in the active list changes only when the server answers with its
// new state.
QCoro::Task<> TaskMutations::undoRecurringCompletion(QString id) {
    auto self = keepAlive();
    if (std::shared_ptr<CompletionFlight> flight = m_completions.value(id)) {
        if (!flight->takenBack)
            co_await takeBackCompletion(id, flight);
        co_return;
    }
    const QList<Task> done = completedList(container());
    std::optional<Task> instance;
    // Keeps the latest completion whatever the order of the list: of two occurrences done on the
    // 1st and the 8th, the one of the 8th ends up as `instance`.
    for (const Task& t : done)
        if (t.recurringParentId() == id && t.completedAt() &&
            (!instance || t.completedAt()->isAfter(*instance->completedAt())))
            instance = t;
    QList<Task> takenBack;
    if (instance)
        takenBack.append(*instance);
    // A completed entry under the series' own id goes too, since the answer shows that id in the
    // active list.
    for (const Task& t : done)
        if (t.id() == id)
            takenBack.append(t);
    OptimisticWrite<Task> steps = write<Task>();
    steps.apply = [self, takenBack] {
        auto& completed = self->container().read(completedTasksProvider.notifier());
        for (const Task& t : takenBack)
            completed.removeById(t.id());
    };
    steps.commit = [repo = repository(), id, token = requestToken()] { return repo->unAdvanceTask(id, token); };
    steps.onSuccess = [self](const Task& answer) {
        self->container().read(tasksProvider.notifier()).upsertTask(answer);
        self->invalidateProgress(answer.parentId(), answer.projectId());
    };
    steps.rollback = [self, takenBack] {
        auto& completed = self->container().read(completedTasksProvider.notifier());
        for (const Task& t : takenBack)
            completed.prepend(t);
    };
    auto run = runOptimisticWrite<Task>(std::move(steps));
    co_await run;
}

// ---- updates ----------------------------------------------------------------------------------

Task TaskMutations::applyUpdateToTask(const Task& task, const UpdateTaskRequest& r, const DateTime& at) {
    // Works on a copy of the fields and sends nothing, so showWrites can lay the same request over
    // a base as often as it needs to.
    Task::Fields f = task.fields();
    if (r.title())
        f.title = *r.title();
    clearOrSet(f.description, r.clearDescription(), r.description());
    clearOrSet(f.descriptionDelta, r.clearDescriptionDelta(), r.descriptionDelta());
    clearOrSet(f.dueDate, r.clearDueDate(), r.dueDate());
    // Must come before the all-day rule below, which goes by the flag as it will be after the
    // request. A request with only a date leaves the task's own flag in force.
    if (r.hasDueTime())
        f.hasDueTime = *r.hasDueTime();
    // An all-day date shows as the server will hold it (UTC midnight of its day), never as a local midnight, which
    // east of UTC is the day before: the copy lands in the right list before the answer and while queued offline.
    if (r.dueDate() && !r.clearDueDate() && !f.hasDueTime)
        f.dueDate = allDayDueDateOf(*r.dueDate());
    clearOrSet(f.durationMinutes, r.clearDuration(), r.durationMinutes());
    clearOrSet(f.startDate, r.clearStartDate(), r.startDate());
    if (r.priority())
        f.priority = *r.priority();
    clearOrSet(f.areaId, r.clearAreaId(), r.areaId());
    clearOrSet(f.projectId, r.clearProjectId(), r.projectId());
    clearOrSet(f.sectionId, r.clearSectionId(), r.sectionId());
    if (r.sortOrder())
        f.sortOrder = *r.sortOrder();
    if (r.reminderOffsets())
        f.reminderOffsets = ReminderOffsets::exactly(*r.reminderOffsets()); // an empty list sent means none
    clearOrSet(f.deadline, r.clearDeadline(), r.deadline());
    clearOrSet(f.parentId, r.clearParentId(), r.parentId());
    clearOrSet(f.goalId, r.clearGoalId(), r.goalId());
    // The version stays that of the base. Only a task from the server brings a new one, and
    // writeUpdate sends the base's version as the one it expects.
    f.updatedAt = at;
    return Task(std::move(f));
}

// Builds the row from `base` with the pending edits laid over it in the order they were made.
// Starting from the base each time lets a refused edit drop out without disturbing the others:
// with title A as the base and pending edits to title B and then to a duration of 30, refusing the
// first leaves title A with a duration of 30.
void TaskMutations::showWrites(const QString&, TaskWrites& writes) {
    Task shown = writes.base;
    for (const PendingWrite& p : writes.pending)
        shown = applyUpdateToTask(shown, p.request, now());
    // `completed` tells which list the task belonged to when its writes began.
    if (writes.completed)
        container().read(completedTasksProvider.notifier()).replaceTask(shown);
    else
        container().read(tasksProvider.notifier()).replaceTask(shown);
}

// Takes one edit out of the pending ones and redraws the row. A caller that has a new base sets it
// before this call, as the row would otherwise fall back to the old value of an edit that was
// accepted.
void TaskMutations::endWrite(const QString& id, const std::shared_ptr<TaskWrites>& writes, quint64 pendingId) {
    writes->pending.removeIf([pendingId](const PendingWrite& p) { return p.id == pendingId; });
    showWrites(id, *writes);
}

namespace {
// Waits for the turn of one task's writes; holds a plain pointer, as GCC 12 copies awaiters bitwise.
template <class Writes> struct TurnAwaiter {
    // Points into the TaskWrites that the awaiting coroutine holds by shared_ptr, so it stays
    // valid through the wait.
    Writes* writes;
    // Suspends unconditionally; writeUpdate looks at `busy` first and awaits this only when
    // another write holds the turn.
    bool await_ready() const noexcept { return false; }
    // Handles join at the back and release() resumes from the front, so waiting writes go out in
    // the order they were made.
    void await_suspend(std::coroutine_handle<> handle) { writes->waiting.push_back(handle); }
    void await_resume() const noexcept {}
};
} // namespace

// Hands the turn to the next waiting write or, when there is none, ends it. `busy` stays true
// across a hand-over, so a write arriving in between queues up instead of running beside the next
// one. The map entry is dropped only when nothing is pending and it is still this object; a later
// edit then looks the task up afresh.
void TaskMutations::release(const QString& id, const std::shared_ptr<TaskWrites>& writes) {
    if (!writes->waiting.empty()) {
        const std::coroutine_handle<> next = writes->waiting.front();
        // Taken off the queue before resume(), which runs the next write right here until it
        // suspends or ends, and that write may itself call release().
        writes->waiting.pop_front();
        next.resume(); // the next write now holds the turn
        return;
    }
    writes->busy = false;
    if (writes->pending.isEmpty() && m_writes.value(id) == writes)
        m_writes.remove(id);
}

QCoro::Task<std::optional<Task>> TaskMutations::updateTask(QString id, UpdateTaskRequest request) {
    co_return co_await writeUpdate(std::move(id), std::move(request), true);
}

// An edit may have moved or removed the due date, so the old reminders are cancelled before new
// ones are planned from the server's task. A failed cancel is logged and the planning goes ahead.
QCoro::Task<> TaskMutations::replanReminders(QString id, Task server) {
    auto planner = reminders();
    try {
        co_await planner->cancelReminders(id);
    } catch (const std::exception& error) {
        logError(QStringLiteral("TaskMutations:"),
                 QStringLiteral("cancel reminder failed (") + id + QStringLiteral(")"), error);
    }
    unwindIfDisposed();
    co_await scheduleFor(std::move(server));
}

// Shows an edit at once but sends the edits of one task one at a time. They share one TaskWrites:
// `base` is what has been settled so far, `pending` the edits still open. The turns matter because
// each request names the version it expects: with a base of version 3 and a first answer of
// version 4, the second edit goes out expecting 4, while sent together both would expect 3.
QCoro::Task<std::optional<Task>> TaskMutations::writeUpdate(QString id, UpdateTaskRequest request,
                                                            bool replanReminders) {
    auto self = keepAlive();
    std::shared_ptr<TaskWrites> writes = m_writes.value(id);
    if (!writes) {
        auto located = co_await findTask(id);
        unwindIfDisposed();
        if (!located)
            co_return std::nullopt;
        writes = m_writes.value(id); // another write may have started while we looked
        if (!writes) {
            writes = std::make_shared<TaskWrites>(TaskWrites{located->first, located->second, {}, false, {}});
            m_writes.insert(id, writes);
        }
    }
    // A date without a time flag keeps the task's own flag, so an all-day date is not sent as a
    // local midnight instant (a day early east of UTC).
    if (request.dueDate() && !request.hasDueTime()) {
        // The flag comes from the task with its pending edits applied, not from the base alone. If
        // an earlier edit still waiting gave the task a time, a date sent after it stays timed.
        Task shown = writes->base;
        for (const PendingWrite& p : writes->pending)
            shown = applyUpdateToTask(shown, p.request, now());
        request = request.copyWith({.hasDueTime = shown.hasDueTime()});
    }
    // The edit is registered and shown before the turn is waited for, so the row changes
    // immediately. Its own number lets endWrite remove exactly this edit later, even when another
    // has the same content.
    const quint64 pendingId = ++m_nextWriteId;
    writes->pending.append({pendingId, request});
    showWrites(id, *writes);

    if (writes->busy)
        co_await TurnAwaiter<TaskWrites>{writes.get()};
    else
        writes->busy = true;
    // This write holds the turn now and hands it on however it ends.
    std::exception_ptr failure;
    std::optional<Task> result;
    try {
        // Inside the try, so a write that wakes after disposal still reaches release() and the
        // writes queued behind it are woken too.
        unwindIfDisposed();
        // Read only now that the turn is held, when the base carries the version left by the write
        // before. A version given by the caller is kept.
        if (!request.expectedVersion())
            request = request.copyWith({.expectedVersion = writes->base.version()});
        auto repo = repository();
        auto token = requestToken();
        OptimisticWrite<Task> steps = write<Task>();
        steps.commit = [repo, id, request, token] { return repo->updateTask(id, request, token); };
        steps.onSuccess = [self, writes, id, pendingId](const Task& server) {
            // A task that changed project moves one task between the two projects' counts.
            if (const std::optional<QString> before = writes->base.projectId(); before != server.projectId()) {
                self->invalidateProgress(std::nullopt, before);
                self->invalidateProgress(std::nullopt, server.projectId());
            }
            // Replaced only after the comparison above, which needs the project the task had
            // before this edit.
            writes->base = server;
            self->endWrite(id, writes, pendingId);
        };
        if (replanReminders)
            steps.afterSuccess = [self, id](const Task& server) { return self->replanReminders(id, server); };
        steps.onQueued = [self, writes, id, pendingId, request] {
            // The edit stays, folded into what later writes start from.
            writes->base = applyUpdateToTask(writes->base, request, self->now());
            self->endWrite(id, writes, pendingId);
            return writes->base;
        };
        // The base never contained this edit, so removing it from the pending ones is the whole
        // rollback, and edits made after it stay on screen.
        steps.rollback = [self, writes, id, pendingId] { self->endWrite(id, writes, pendingId); };
        steps.refetch = [repo, id, token] { return repo->getTask(id, token); };
        // The server's present task becomes the base and this edit is dropped. Edits still waiting
        // are laid over the new base and expect its version unless they bring their own.
        steps.onConflict = [self, writes, id, pendingId](const Task& current) {
            writes->base = current;
            self->endWrite(id, writes, pendingId);
        };
        auto run = runOptimisticWrite<Task>(std::move(steps));
        result = co_await run;
    } catch (...) {
        failure = std::current_exception();
    }
    // Stands after the catch, so success, failure and cancellation all pass the turn on before the
    // result or the error goes to the caller.
    release(id, writes);
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

// Shows the new rule at once and then sends it. The result is the server's task, the local copy
// when the write is queued, or nullopt when the task cannot be found.
QCoro::Task<std::optional<Task>> TaskMutations::setRecurrence(QString id, SetRecurrenceRequest rule) {
    auto self = keepAlive();
    auto locating = locateTask(id);
    std::optional<Task> task = co_await locating;
    unwindIfDisposed();
    if (!task)
        co_return std::nullopt;
    const Task found = *task;
    const Task copy = found.copyWith({.updatedAt = now(),
                                      .isRecurring = true,
                                      .recurrenceFrequency = rule.frequency(),
                                      .recurrenceInterval = rule.interval(),
                                      .recurrenceScheduleType = rule.scheduleType(),
                                      .recurrenceWeekdays = rule.weekdays(),
                                      .recurrenceMonthDay = rule.monthDay(),
                                      .recurrenceEndDate = rule.endDate(),
                                      .recurrenceEndCount = rule.endCount()});
    OptimisticWrite<Task> steps = replaceWrite(found, copy);
    steps.commit = [repo = repository(), id, rule, token = requestToken()] {
        return repo->setRecurrence(id, rule, token);
    };
    auto run = runOptimisticWrite<Task>(std::move(steps));
    Task result = co_await run;
    co_return result;
}

QCoro::Task<std::optional<Task>> TaskMutations::clearRecurrence(QString id) {
    auto self = keepAlive();
    auto locating = locateTask(id);
    std::optional<Task> task = co_await locating;
    unwindIfDisposed();
    if (!task)
        co_return std::nullopt;
    const Task found = *task;
    // Each rule field has to be given as `cleared`, because copyWith keeps the value of a field
    // that is left out.
    const Task copy = found.copyWith({.updatedAt = now(),
                                      .isRecurring = false,
                                      .recurrenceFrequency = cleared,
                                      .recurrenceInterval = cleared,
                                      .recurrenceScheduleType = cleared,
                                      .recurrenceWeekdays = cleared,
                                      .recurrenceMonthDay = cleared,
                                      .recurrenceEndDate = cleared,
                                      .recurrenceEndCount = cleared});
    OptimisticWrite<Task> steps = replaceWrite(found, copy);
    steps.commit = [repo = repository(), id, token = requestToken()] { return repo->clearRecurrence(id, token); };
    auto run = runOptimisticWrite<Task>(std::move(steps));
    Task result = co_await run;
    co_return result;
}

// findTask for callers that do not need to know which list the task belongs to.
QCoro::Task<std::optional<Task>> TaskMutations::locateTask(QString id) {
    auto self = keepAlive();
    auto finding = findTask(id);
    auto located = co_await finding;
    unwindIfDisposed();
    if (!located)
        co_return std::nullopt;
    co_return located->second;
}

// The hooks shared by writes that swap a task in the active list for an edited copy: the copy
// shows while the request is on its way or queued, the server's task replaces it on success, and
// `found` returns on a refusal. The caller still has to set `commit`.
OptimisticWrite<Task> TaskMutations::replaceWrite(Task found, Task copy) {
    auto self = keepAlive();
    OptimisticWrite<Task> steps = write<Task>();
    steps.apply = [self, copy] { self->container().read(tasksProvider.notifier()).replaceTask(copy); };
    steps.onSuccess = [self](const Task& server) {
        self->container().read(tasksProvider.notifier()).replaceTask(server);
    };
    steps.onQueued = [copy] { return copy; };
    steps.rollback = [self, found] { self->container().read(tasksProvider.notifier()).replaceTask(found); };
    return steps;
}

// Date, duration and reminders go in one update; the repeat rule has its own request, sent only
// after the update has gone through. The empty offsets list asks for no reminders at all, where
// leaving it out would keep the present ones.
QCoro::Task<> TaskMutations::clearSchedule(Task task) {
    auto self = keepAlive();
    // Named, not built inside the co_await: this compiler destroys an aggregate temporary there twice.
    UpdateTaskRequest cleared({.reminderOffsets = QList<qint64>{}, .clearDueDate = true, .clearDuration = true});
    co_await updateTask(task.id(), std::move(cleared));
    unwindIfDisposed();
    if (task.isRecurring())
        co_await clearRecurrence(task.id());
}

namespace {

// The instant a due date stands for: an all-day date its day's UTC midnight; a timed one the stored instant, or for
// a wall time (the panel's result, an optimistic copy) its instant in the user's zone, as the repository sends it.
DateTime scheduleDueInstant(const DateTime& value, bool hasTime, const TimezoneService& zone) {
    if (!hasTime)
        return allDayDueDateOf(value);
    return value.isUtc() ? value : userZoneToUtc(value, zone);
}

// Compares instants and not the stored values, so a wall time from the panel can equal the UTC
// instant on the task: 09:00 in a zone two hours ahead of UTC is the same due time as 07:00 UTC.
// Two missing dates are equal whatever their flags say, and with two dates a differing time flag
// alone counts as a change.
bool sameScheduleDue(const std::optional<DateTime>& a, bool aHasTime, const std::optional<DateTime>& b, bool bHasTime,
                     const TimezoneService& zone) {
    if (!a || !b)
        return !a && !b;
    return aHasTime == bHasTime &&
           scheduleDueInstant(*a, aHasTime, zone).compareInstant(scheduleDueInstant(*b, bHasTime, zone)) == 0;
}

} // namespace

UpdateTaskRequest TaskMutations::scheduleUpdate(const Task& task, const ScheduleResult& result,
                                                const QList<qint64>& defaultOffsets, const TimezoneService& zone) {
    // Only the members that differ from the task: each one sent again would cost a write and a version.
    UpdateTaskRequest::Fields f;
    // Date and time flag are sent together even when only one of them changed, so the date is
    // never read under the wrong flag.
    if (!sameScheduleDue(result.date, result.hasTime, task.dueDate(), task.hasDueTime(), zone)) {
        if (result.date) {
            f.dueDate = result.hasTime ? *result.date : allDayDueDateOf(*result.date);
            f.hasDueTime = result.hasTime;
        } else {
            f.clearDueDate = true;
        }
    }
    // Going from 60 minutes to none has to set clearDuration, since an unset durationMinutes means
    // leave it alone.
    if (result.durationMinutes != task.durationMinutes()) {
        if (result.durationMinutes)
            f.durationMinutes = result.durationMinutes;
        else
            f.clearDuration = true;
    }
    // Against what the panel showed: a timed task that follows the defaults showed them.
    const QList<qint64>& shown =
        task.hasDueTime() ? task.reminderOffsets().orDefaults(defaultOffsets) : task.reminderOffsets().list();
    // Comparing with the offsets shown keeps a task on the defaults. If the user changes only the
    // date, the result carries the same default offsets, nothing is sent for them, and the task is
    // not pinned to a fixed list.
    if (result.reminderOffsets != shown)
        f.reminderOffsets = result.reminderOffsets;
    return UpdateTaskRequest(std::move(f));
}

// Applies the panel's result in at most two steps, the update first and the repeat rule after it,
// each only when something differs. An update that fails throws, so the rule is then left as it
// was.
QCoro::Task<> TaskMutations::applyScheduleResult(Task task, ScheduleResult result) {
    auto self = keepAlive();
    if (result.cleared) {
        co_await clearSchedule(task);
        co_return;
    }
    UpdateTaskRequest request =
        scheduleUpdate(task, result, container().read(taskReminderSettingsProvider).defaultOffsets,
                       *container().read(timezoneServiceProvider));
    // A request equal to a default-built one has no member set, so there is nothing to send.
    if (request != UpdateTaskRequest()) {
        co_await updateTask(task.id(), std::move(request));
        unwindIfDisposed();
    }
    // The rule is compared with the one the task came in with, so leaving the repeat setting
    // untouched sends nothing. For a task that does not repeat `current` is empty, which differs
    // from any chosen rule.
    const std::optional<SetRecurrenceRequest> current = task.isRecurring() ? recurrenceOf(task) : std::nullopt;
    if (result.rule && result.rule != current)
        co_await setRecurrence(task.id(), *result.rule);
    else if (!result.rule && task.isRecurring())
        co_await clearRecurrence(task.id());
}

// Copies what describes the task, while the id is left for createTask to choose. Parent and repeat
// rule are not carried over, so the copy of a subtask stands on its own and the copy of a
// recurring task is a single task.
CreateTaskRequest duplicateTaskRequest(const Task& task, bool withSuffix) {
    CreateTaskRequest::Fields f;
    f.title = withSuffix ? task.title() + QStringLiteral(" (copy)") : task.title();
    f.description = task.description();
    f.descriptionDelta = task.descriptionDelta();
    f.dueDate = task.dueDate();
    f.hasDueTime = task.hasDueTime();
    f.durationMinutes = task.durationMinutes();
    f.startDate = task.startDate();
    f.priority = task.priority();
    f.areaId = task.areaId();
    f.projectId = task.projectId();
    f.sectionId = task.sectionId();
    f.reminderOffsets = task.reminderOffsets();
    f.deadline = task.deadline();
    f.goalId = task.goalId();
    return CreateTaskRequest(std::move(f));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// Empty until adoptCompletion sets an award with a new level or achievement. A const at namespace
// scope has internal linkage by default; `extern` on the definition makes this the one object that
// other translation units refer to.
extern const StateProvider<std::optional<XpAwardResult>> pendingXpAwardProvider =
    StateProvider<std::optional<XpAwardResult>>([](Ref&) { return std::optional<XpAwardResult>{}; });

extern const NotifierProvider<TaskMutations> taskMutationsProvider =
    NotifierProvider<TaskMutations>(ProviderOptions{.name = "taskMutations"});

} // namespace korvella
