#include "features/tasks/task_mutations.h"

#include <QUuid>

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/app_failure.h"
#include "core/state/provider_container.h"
#include "data/repositories/task_repository.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/completing_task_ids.h"
#include "features/tasks/task_lookups.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_reminder_planner.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/utils/optimistic_mutation.h"
#include "shared/utils/optimistic_update.h"

namespace korvella {
namespace {

std::optional<Task> findIn(const QList<Task>& list, const QString& id) {
    for (const Task& t : list)
        if (t.id() == id)
            return t;
    return std::nullopt;
}

QList<Task> completedList(ProviderContainer& c) { return c.read(completedTasksProvider.notifier()).items(); }

// An update's member either clears the field, sets it, or leaves it alone.
template <class T, class V>
void clearOrSet(std::optional<T>& field, bool clear, const V& value) {
    if (clear)
        field.reset();
    else if (value)
        field = value;
}

} // namespace

TaskMutations::TaskMutations(ProviderContainer& container) : m_container(container) {}

std::shared_ptr<TaskRepository> TaskMutations::repository() const { return m_container.read(taskRepositoryProvider); }
std::shared_ptr<TaskReminderPlanner> TaskMutations::reminders() const { return m_container.read(taskReminderPlannerProvider); }
DateTime TaskMutations::now() const { return m_container.read(taskClockProvider)->nowUtc(); }

QCoro::Task<> TaskMutations::scheduleFor(Task task) {
    const TaskReminderSettings settings = m_container.read(taskReminderSettingsProvider);
    auto planner = reminders();
    try {
        co_await planner->scheduleReminders(std::move(task), settings.defaultOffsets, settings.enabled);
    } catch (const std::exception& error) {
        logError(QStringLiteral("TaskMutations:"), QStringLiteral("schedule reminders failed"), error);
    }
}

void TaskMutations::invalidateProgress(const std::optional<QString>& parentId, const std::optional<QString>&) {
    if (parentId)
        m_container.invalidate(parentTaskCountsProvider(*parentId));
}

QCoro::Task<std::optional<std::pair<bool, Task>>> TaskMutations::findTask(QString id) {
    if (auto active = findIn(m_container.read(tasksProvider.notifier()).currentList(), id))
        co_return std::pair<bool, Task>{false, *active};
    if (auto done = findIn(completedList(m_container), id))
        co_return std::pair<bool, Task>{true, *done};
    auto self = shared_from_this();
    auto repo = repository();
    try {
        Task fetched = co_await repo->getTask(id);
        co_return std::pair<bool, Task>{fetched.completedAt().has_value(), fetched};
    } catch (const std::exception& error) {
        logError(QStringLiteral("[TaskMutations]"), QStringLiteral("Fallback task fetch failed"), error);
        co_return std::nullopt;
    }
}

QCoro::Task<> TaskMutations::completeTask(QString id) {
    auto self = shared_from_this();
    auto& marks = m_container.read(completingTaskIdsProvider.notifier());
    if (!marks.tryBegin(id))
        co_return;
    auto& tasks = m_container.read(tasksProvider.notifier());
    std::optional<Task> found = findIn(tasks.currentList(), id);
    if (!found) {
        auto located = co_await findTask(id);
        // A task that is already completed is never completed again.
        if (located && !located->first)
            found = located->second;
    }
    if (!found) {
        m_container.read(completingTaskIdsProvider.notifier()).finish(id);
        co_return;
    }
    const Task task = *found;
    auto repo = repository();
    auto planner = reminders();
    auto& completed = m_container.read(completedTasksProvider.notifier());
    tasks.removeById(id);
    completed.prepend(task.copyWith({.updatedAt = now(), .completedAt = now()}));
    try {
        co_await planner->cancelReminders(id);
    } catch (const std::exception& error) {
        logError(QStringLiteral("TaskMutations:"), QStringLiteral("cancel reminder failed (") + id + QStringLiteral(")"), error);
    }
    std::exception_ptr failure;
    try {
        TaskCompletionResult result = co_await repo->completeTask(id, task.dueDate());
        auto& done = m_container.read(completedTasksProvider.notifier());
        auto& active = m_container.read(tasksProvider.notifier());
        done.removeById(id);
        if (result.completedInstance) {
            done.prepend(*result.completedInstance);
            active.upsertTask(result.task);
            co_await scheduleFor(result.task);
        } else {
            done.prepend(result.task);
            active.removeById(id);
        }
        if (result.award && (result.award->leveledUp() || !result.award->newAchievements().isEmpty()))
            m_container.read(pendingXpAwardProvider.notifier()).setState(result.award);
        invalidateProgress(task.parentId(), task.projectId());
    } catch (...) {
        failure = std::current_exception();
    }
    m_container.read(completingTaskIdsProvider.notifier()).finish(id);
    if (!failure || isOfflineQueuedError(failure))
        co_return;
    m_container.read(completedTasksProvider.notifier()).removeById(id);
    m_container.read(tasksProvider.notifier()).appendTask(task);
    co_await scheduleFor(task);
    std::rethrow_exception(failure);
}

QCoro::Task<> TaskMutations::uncompleteTask(QString id) {
    auto self = shared_from_this();
    std::optional<Task> found = findIn(completedList(m_container), id);
    if (!found) {
        auto located = co_await findTask(id);
        if (located)
            found = located->second;
    }
    if (!found)
        co_return;
    const Task task = *found;
    m_container.read(completedTasksProvider.notifier()).removeById(id);
    const Task copy = task.copyWith({.updatedAt = now(), .completedAt = cleared});
    auto repo = repository();
    ProviderContainer* c = &m_container;
    // Named locals: GCC 12 may destroy a temporary awaited in place twice.
    OptimisticMutation<Task> steps{
        .apply = [c, copy] { c->read(tasksProvider.notifier()).appendTask(copy); },
        .commit = [repo, id] { return repo->uncompleteTask(id); },
        .onSuccess = [self, c, id](const Task& server) {
            auto& active = c->read(tasksProvider.notifier());
            active.removeById(id);
            active.appendTask(server);
            self->invalidateProgress(server.parentId(), server.projectId());
        },
        .rollback =
            [c, id, task] {
                c->read(tasksProvider.notifier()).removeById(id);
                c->read(completedTasksProvider.notifier()).prepend(task);
            },
        .onQueued = [copy] { return copy; },
    };
    auto run = runOptimisticMutation<Task>(std::move(steps));
    Task adopted = co_await run;
    // Completing cancelled the reminders; taking it back plans them again.
    co_await scheduleFor(adopted);
}

QCoro::Task<std::optional<Task>> TaskMutations::createTask(CreateTaskRequest request) {
    auto self = shared_from_this();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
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
    f.sortOrder = 0;
    f.createdAt = at;
    f.updatedAt = at;
    f.version = 1;
    const Task optimistic(std::move(f));
    const CreateTaskRequest sent = request.copyWith({.id = id});
    auto repo = repository();
    ProviderContainer* c = &m_container;
    // Named locals: GCC 12 may destroy a temporary awaited in place twice.
    OptimisticMutation<Task> steps{
        .apply = [c, optimistic] { c->read(tasksProvider.notifier()).appendTask(optimistic); },
        .commit = [repo, sent] { return repo->createTask(sent); },
        .onSuccess = [self, c, id](const Task& server) -> QCoro::Task<> {
            auto& active = c->read(tasksProvider.notifier());
            active.removeById(id);
            active.appendTask(server);
            self->invalidateProgress(server.parentId(), server.projectId());
            co_await self->scheduleFor(server);
        },
        .rollback = [c, id] { c->read(tasksProvider.notifier()).removeById(id); },
        .onQueued = [optimistic] { return optimistic; },
    };
    auto run = runOptimisticMutation<Task>(std::move(steps));
    Task result = co_await run;
    co_return result;
}

QList<Task> TaskMutations::detachSubtasks(const QString& parentId) {
    auto& active = m_container.read(tasksProvider.notifier());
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

QCoro::Task<> TaskMutations::sendDelete(Task task, bool completed, QList<Task> subtasks) {
    auto self = shared_from_this();
    auto repo = repository();
    std::exception_ptr failure;
    try {
        co_await repo->deleteTask(task.id());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (!subtasks.isEmpty())
            detach(m_container.read(tasksProvider.notifier()).silentRefresh(), QStringLiteral("[TaskMutations]"));
        invalidateProgress(task.parentId(), task.projectId());
        co_return;
    }
    if (isOfflineQueuedError(failure))
        co_return;
    if (completed)
        m_container.read(completedTasksProvider.notifier()).prepend(task);
    else
        m_container.read(tasksProvider.notifier()).appendTask(task);
    m_container.read(tasksProvider.notifier()).replaceTasks(subtasks);
    co_await scheduleFor(task);
    std::rethrow_exception(failure);
}

QCoro::Task<> TaskMutations::deleteTask(QString id) {
    auto self = shared_from_this();
    auto located = co_await findTask(id);
    if (!located)
        co_return;
    const auto [completed, task] = *located;
    QList<Task> subtasks = detachSubtasks(id);
    if (completed)
        m_container.read(completedTasksProvider.notifier()).removeById(id);
    else
        m_container.read(tasksProvider.notifier()).removeById(id);
    auto planner = reminders();
    co_await planner->cancelReminders(id);
    co_await sendDelete(task, completed, std::move(subtasks));
}

QCoro::Task<> TaskMutations::deleteTaskWithUndo(QString id) {
    auto self = shared_from_this();
    auto located = co_await findTask(id);
    if (!located || m_deferredDeletes.contains(id))
        co_return;
    const auto [completed, task] = *located;
    DeferredDelete pending{task, completed, detachSubtasks(id), nullptr};
    if (completed)
        m_container.read(completedTasksProvider.notifier()).removeById(id);
    else
        m_container.read(tasksProvider.notifier()).removeById(id);
    auto planner = reminders();
    co_await planner->cancelReminders(id);
    std::weak_ptr<TaskMutations> weak = self;
    pending.timer = std::shared_ptr<Timer>(m_container.read(taskTimersProvider)->createTimer([weak, id] {
        auto me = weak.lock();
        if (!me)
            return;
        auto it = me->m_deferredDeletes.find(id);
        if (it == me->m_deferredDeletes.end())
            return;
        DeferredDelete due = *it;
        me->m_deferredDeletes.erase(it);
        detach(me->sendDelete(due.task, due.completed, due.subtasks), QStringLiteral("[TaskMutations]"));
    }));
    pending.timer->start(kUndoDeleteWindow);
    m_deferredDeletes.insert(id, std::move(pending));
}

bool TaskMutations::undoDelete(const QString& id) {
    auto it = m_deferredDeletes.find(id);
    if (it == m_deferredDeletes.end())
        return false;
    DeferredDelete pending = *it;
    m_deferredDeletes.erase(it);
    pending.timer->stop();
    if (pending.completed)
        m_container.read(completedTasksProvider.notifier()).prepend(pending.task);
    else
        m_container.read(tasksProvider.notifier()).appendTask(pending.task);
    m_container.read(tasksProvider.notifier()).replaceTasks(pending.subtasks);
    detach(scheduleFor(pending.task), QStringLiteral("[TaskMutations]"));
    return true;
}

QCoro::Task<> TaskMutations::completeWithSubtasks(QString id) {
    auto self = shared_from_this();
    QStringList children;
    for (const Task& t : m_container.read(tasksProvider.notifier()).currentList())
        if (t.parentId() == id && !t.completedAt())
            children << t.id();
    for (const QString& child : children)
        co_await completeTask(child);
    co_await completeTask(id);
}

QCoro::Task<std::optional<Task>> TaskMutations::skipOccurrence(QString id) {
    auto self = shared_from_this();
    auto locating = locateTask(id);
    std::optional<Task> task = co_await locating;
    if (!task)
        co_return std::nullopt;
    if (!task->isRecurring())
        co_return task;
    auto repo = repository();
    Task next = co_await repo->skipOccurrence(id);
    m_container.read(tasksProvider.notifier()).replaceTask(next);
    co_return next;
}

QCoro::Task<> TaskMutations::undoRecurringCompletion(QString id) {
    auto self = shared_from_this();
    const QList<Task> done = completedList(m_container);
    std::optional<Task> instance;
    for (const Task& t : done)
        if (t.recurringParentId() == id && t.completedAt() &&
            (!instance || t.completedAt()->isAfter(*instance->completedAt())))
            instance = t;
    QList<Task> takenBack;
    if (instance)
        takenBack.append(*instance);
    for (const Task& t : done)
        if (t.id() == id)
            takenBack.append(t);
    auto& completed = m_container.read(completedTasksProvider.notifier());
    for (const Task& t : takenBack)
        completed.removeById(t.id());
    auto repo = repository();
    std::exception_ptr failure;
    try {
        Task answer = co_await repo->unAdvanceTask(id);
        m_container.read(tasksProvider.notifier()).upsertTask(answer);
        invalidateProgress(answer.parentId(), answer.projectId());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || isOfflineQueuedError(failure))
        co_return;
    for (const Task& t : takenBack)
        m_container.read(completedTasksProvider.notifier()).prepend(t);
    std::rethrow_exception(failure);
}

// ---- updates ----------------------------------------------------------------------------------

Task TaskMutations::applyUpdateToTask(const Task& task, const UpdateTaskRequest& r, const DateTime& at) {
    Task::Fields f = task.fields();
    if (r.title())
        f.title = *r.title();
    clearOrSet(f.description, r.clearDescription(), r.description());
    clearOrSet(f.descriptionDelta, r.clearDescriptionDelta(), r.descriptionDelta());
    clearOrSet(f.dueDate, r.clearDueDate(), r.dueDate());
    if (r.hasDueTime())
        f.hasDueTime = *r.hasDueTime();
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
        f.reminderOffsets = *r.reminderOffsets();
    clearOrSet(f.deadline, r.clearDeadline(), r.deadline());
    clearOrSet(f.parentId, r.clearParentId(), r.parentId());
    clearOrSet(f.goalId, r.clearGoalId(), r.goalId());
    f.updatedAt = at;
    return Task(std::move(f));
}

void TaskMutations::showWrites(const QString&, TaskWrites& writes) {
    Task shown = writes.base;
    for (const PendingWrite& p : writes.pending)
        shown = applyUpdateToTask(shown, p.request, now());
    if (writes.completed)
        m_container.read(completedTasksProvider.notifier()).replaceTask(shown);
    else
        m_container.read(tasksProvider.notifier()).replaceTask(shown);
}

void TaskMutations::endWrite(const QString& id, const std::shared_ptr<TaskWrites>& writes, quint64 pendingId) {
    writes->pending.removeIf([pendingId](const PendingWrite& p) { return p.id == pendingId; });
    showWrites(id, *writes);
}

namespace {
// Waits for the turn of one task's writes; holds a plain pointer, as GCC 12 copies awaiters bitwise.
template <class Writes>
struct TurnAwaiter {
    Writes* writes;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { writes->waiting.push_back(handle); }
    void await_resume() const noexcept {}
};
} // namespace

void TaskMutations::release(const QString& id, const std::shared_ptr<TaskWrites>& writes) {
    if (!writes->waiting.empty()) {
        const std::coroutine_handle<> next = writes->waiting.front();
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

QCoro::Task<std::optional<Task>> TaskMutations::writeUpdate(QString id, UpdateTaskRequest request, bool replanReminders) {
    auto self = shared_from_this();
    std::shared_ptr<TaskWrites> writes = m_writes.value(id);
    if (!writes) {
        auto located = co_await findTask(id);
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
        Task shown = writes->base;
        for (const PendingWrite& p : writes->pending)
            shown = applyUpdateToTask(shown, p.request, now());
        request = request.copyWith({.hasDueTime = shown.hasDueTime()});
    }
    const quint64 pendingId = ++m_nextWriteId;
    writes->pending.append({pendingId, request});
    showWrites(id, *writes);

    if (writes->busy)
        co_await TurnAwaiter<TaskWrites>{writes.get()};
    else
        writes->busy = true;
    if (!request.expectedVersion())
        request = request.copyWith({.expectedVersion = writes->base.version()});
    auto repo = repository();
    auto planner = reminders();
    std::exception_ptr failure;
    std::optional<Task> result;
    try {
        // Named locals: GCC 12 may destroy a temporary awaited in place twice.
        OptimisticUpdate<Task> steps{
            .apply = nullptr,
            .commit = [repo, id, request] { return repo->updateTask(id, request); },
            .onSuccess = [self, writes, id, pendingId, replanReminders, planner](const Task& server) -> QCoro::Task<> {
                writes->base = server;
                self->endWrite(id, writes, pendingId);
                if (!replanReminders)
                    co_return;
                try {
                    co_await planner->cancelReminders(id);
                } catch (const std::exception& error) {
                    logError(QStringLiteral("TaskMutations:"), QStringLiteral("cancel reminder failed (") + id + QStringLiteral(")"),
                             error);
                }
                co_await self->scheduleFor(server);
            },
            .fallback = [self, writes, id, pendingId, request]() {
                // Queued offline: the edit stays, folded into what later writes start from.
                writes->base = applyUpdateToTask(writes->base, request, self->now());
                self->endWrite(id, writes, pendingId);
                return writes->base;
            },
            .refetch = [repo, id] { return repo->getTask(id); },
            .rollback = [self, writes, id, pendingId] { self->endWrite(id, writes, pendingId); },
            .conflictApply =
                [self, writes, id, pendingId](const Task& current) {
                    writes->base = current;
                    self->endWrite(id, writes, pendingId);
                },
        };
        auto run = runOptimisticUpdate<Task>(std::move(steps));
        result = co_await run;
    } catch (...) {
        failure = std::current_exception();
    }
    release(id, writes);
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<std::optional<Task>> TaskMutations::setRecurrence(QString id, SetRecurrenceRequest rule) {
    auto self = shared_from_this();
    auto locating = locateTask(id);
    std::optional<Task> task = co_await locating;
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
    auto repo = repository();
    auto run = replaceOptimistically(found, copy, [repo, id, rule] { return repo->setRecurrence(id, rule); });
    Task result = co_await run;
    co_return result;
}

QCoro::Task<std::optional<Task>> TaskMutations::clearRecurrence(QString id) {
    auto self = shared_from_this();
    auto locating = locateTask(id);
    std::optional<Task> task = co_await locating;
    if (!task)
        co_return std::nullopt;
    const Task found = *task;
    const Task copy = found.copyWith({.updatedAt = now(),
                                      .isRecurring = false,
                                      .recurrenceFrequency = cleared,
                                      .recurrenceInterval = cleared,
                                      .recurrenceScheduleType = cleared,
                                      .recurrenceWeekdays = cleared,
                                      .recurrenceMonthDay = cleared,
                                      .recurrenceEndDate = cleared,
                                      .recurrenceEndCount = cleared});
    auto repo = repository();
    auto run = replaceOptimistically(found, copy, [repo, id] { return repo->clearRecurrence(id); });
    Task result = co_await run;
    co_return result;
}

QCoro::Task<std::optional<Task>> TaskMutations::locateTask(QString id) {
    auto self = shared_from_this();
    auto finding = findTask(id);
    auto located = co_await finding;
    if (!located)
        co_return std::nullopt;
    co_return located->second;
}

QCoro::Task<Task> TaskMutations::replaceOptimistically(Task found, Task copy, std::function<QCoro::Task<Task>()> commit) {
    auto self = shared_from_this();
    ProviderContainer* c = &m_container;
    // Named locals: GCC 12 may destroy a temporary awaited in place twice.
    OptimisticMutation<Task> steps{
        .apply = [c, copy] { c->read(tasksProvider.notifier()).replaceTask(copy); },
        .commit = std::move(commit),
        .onSuccess = [c](const Task& server) { c->read(tasksProvider.notifier()).replaceTask(server); },
        .rollback = [c, found] { c->read(tasksProvider.notifier()).replaceTask(found); },
        .onQueued = [copy] { return copy; },
    };
    auto run = runOptimisticMutation<Task>(std::move(steps));
    Task result = co_await run;
    co_return result;
}

QCoro::Task<> TaskMutations::clearSchedule(Task task) {
    auto self = shared_from_this();
    co_await updateTask(task.id(), UpdateTaskRequest({.reminderOffsets = QList<qint64>{}, .clearDueDate = true, .clearDuration = true}));
    if (task.isRecurring())
        co_await clearRecurrence(task.id());
}

QCoro::Task<> TaskMutations::applyScheduleResult(Task task, ScheduleResult result) {
    auto self = shared_from_this();
    if (result.cleared) {
        co_await clearSchedule(task);
        co_return;
    }
    const bool scheduleChanged = !(result.date == task.dueDate() && result.hasTime == task.hasDueTime() &&
                                   result.durationMinutes == task.durationMinutes());
    const bool remindersChanged = result.reminderOffsets != task.reminderOffsets();
    if (scheduleChanged || remindersChanged) {
        UpdateTaskRequest::Fields f;
        if (scheduleChanged) {
            f.dueDate = result.date;
            f.hasDueTime = result.hasTime;
            f.durationMinutes = result.durationMinutes;
            f.clearDueDate = !result.date && task.dueDate();
            f.clearDuration = !result.durationMinutes && task.durationMinutes();
        }
        if (remindersChanged)
            f.reminderOffsets = result.reminderOffsets;
        co_await updateTask(task.id(), UpdateTaskRequest(std::move(f)));
    }
    const std::optional<SetRecurrenceRequest> current = task.isRecurring() ? recurrenceOf(task) : std::nullopt;
    if (result.rule && result.rule != current)
        co_await setRecurrence(task.id(), *result.rule);
    else if (!result.rule && task.isRecurring())
        co_await clearRecurrence(task.id());
}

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
