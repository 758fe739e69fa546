#pragma once

#include "core/async/cancel_token.h"
#include "core/async/timer.h"
#include "core/async/wait_list.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/models/schedule_result.h"
#include "data/models/task.h"
#include "data/models/xp_award.h"
#include "data/writes/create_attempt.h"
#include "data/writes/optimistic_write.h"
#include "shared/utils/quit_saves.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace korvella {

class ProviderContainer;
class TaskRepository;
class TaskReminderPlanner;
class TimezoneService;
struct TaskCompletionResult;

// The award of the last completion that levelled the user up or earned achievements.
extern const StateProvider<std::optional<XpAwardResult>> pendingXpAwardProvider;

// The write flows of single tasks: each edits the lists first, then tells the server, then
// takes its answer; a failure restores the lists unless the write was queued offline.
// Owned by the container like any notifier: a flow that resumes after its container went unwinds with a
// CancelledError instead of reaching into it.
class TaskMutations : public Notifier<std::monostate> {
public:
    static constexpr std::chrono::milliseconds kUndoDeleteWindow{4000};

    std::monostate build(Ref&) override { return {}; }

    // Where a task is: (completed, task), from the lists or else from the server.
    QCoro::Task<std::optional<std::pair<bool, Task>>> findTask(QString id);

    QCoro::Task<> completeTask(QString id);
    // Takes a completion back. While the task's completion is still on its way, this and undoRecurringCompletion
    // show it open at once and send the take-back once the completion has ended.
    QCoro::Task<> uncompleteTask(QString id);
    // `attempt`: the dialog's create, kept across the user's retries (its id and key go with every send).
    QCoro::Task<std::optional<Task>> createTask(CreateTaskRequest request,
                                                std::shared_ptr<CreateAttempt> attempt = nullptr);
    QCoro::Task<> deleteTask(QString id);
    // Removes the task from the lists at once and sends the delete only when the Undo window has
    // passed; undoDelete within it puts the very same task back.
    QCoro::Task<> deleteTaskWithUndo(QString id);
    bool undoDelete(const QString& id);
    QCoro::Task<> completeWithSubtasks(QString id);
    // A completion whose mark the caller took (CompletingTaskIds::tryBegin) when its own feedback began, with the
    // open subtasks first when asked. Never fails: a failure other than a cancellation is logged and shown as the
    // error toast, which takes the place of the caller's "Task completed".
    QCoro::Task<> completeMarked(QString id, bool withSubtasks);
    QCoro::Task<std::optional<Task>> skipOccurrence(QString id);
    QCoro::Task<> undoRecurringCompletion(QString id);

    // Writes to one task run one after another; each carries the version the previous answer gave.
    QCoro::Task<std::optional<Task>> updateTask(QString id, UpdateTaskRequest request);
    QCoro::Task<std::optional<Task>> setRecurrence(QString id, SetRecurrenceRequest rule);
    QCoro::Task<std::optional<Task>> clearRecurrence(QString id);
    QCoro::Task<> clearSchedule(Task task);
    QCoro::Task<> applyScheduleResult(Task task, ScheduleResult result);

    // An update that plans the reminders again only when asked; the organisation notifier's moves leave them alone.
    QCoro::Task<std::optional<Task>> writeUpdate(QString id, UpdateTaskRequest request, bool replanReminders);

    // Takes the task back to an earlier version on the server (never queued offline) and shows the answer in the
    // list it belongs to: the completed one when it has a completion time, else the active one; a list that does
    // not hold it is left alone. No optimistic step, so a failure (thrown) changes nothing; reminders stay as
    // they are.
    QCoro::Task<Task> restoreVersion(QString taskId, QString versionId);

    // Marks the project's progress counts and the parent's subtask counts stale, each when given.
    void invalidateProgress(const std::optional<QString>& parentId, const std::optional<QString>& projectId);

    // The optimistic copy of an update.
    static Task applyUpdateToTask(const Task& task, const UpdateTaskRequest& request, const DateTime& now);
    // The update a schedule panel result makes of `task`: only the due date, duration and reminders that differ
    // from it, an all-day date as allDayDueDate of the chosen day; empty when nothing differs.
    static UpdateTaskRequest scheduleUpdate(const Task& task, const ScheduleResult& result,
                                            const QList<qint64>& defaultOffsets, const TimezoneService& zone);

private:
    struct PendingWrite {
        quint64 id = 0;
        UpdateTaskRequest request;
    };
    struct TaskWrites {
        bool completed = false;
        Task base; // the last copy the server confirmed (or the one found)
        QList<PendingWrite> pending;
        bool busy = false;
        std::deque<std::coroutine_handle<>> waiting; // writes queued behind the running one
    };
    struct DeferredDelete {
        Task task;
        bool completed = false;
        QList<Task> subtasks;
        std::shared_ptr<Timer> timer;
    };
    // A completion on its way. An uncompletion or Undo of the task that comes meanwhile marks it taken back and
    // waits for its end, then takes back what the server did: the two requests never cross on the wire, and the
    // answer of the completion no longer puts the task into the completed list.
    struct CompletionFlight {
        std::optional<Task> found; // the task as it was before, once the completion showed it completed
        bool takenBack = false;
        bool accepted = false;        // the server completed it, or the completion was queued offline
        std::optional<Task> answered; // the server's task and completed occurrence, once it answered
        std::optional<Task> instance;
        WaitList ended;
    };

    // Held by every flow while it runs, so the object outlives a disposal while suspended.
    std::shared_ptr<TaskMutations> keepAlive();
    // Called after every suspension: a flow whose container went meanwhile unwinds here.
    void unwindIfDisposed() const;
    ProviderContainer& container() const;
    // The steps every write shares: its liveness check.
    template <class T> OptimisticWrite<T> write();
    // Shows `copy` in place of `found`; the server's answer replaces it, a failure puts `found` back. The caller adds
    // the commit.
    OptimisticWrite<Task> replaceWrite(Task found, Task copy);

    std::shared_ptr<TaskRepository> repository() const;
    // The task wherever findTask finds it, completed or not.
    QCoro::Task<std::optional<Task>> locateTask(QString id);
    std::shared_ptr<TaskReminderPlanner> reminders() const;
    DateTime now() const;
    void showWrites(const QString& id, TaskWrites& writes);
    void endWrite(const QString& id, const std::shared_ptr<TaskWrites>& writes, quint64 pendingId);
    void release(const QString& id, const std::shared_ptr<TaskWrites>& writes);
    QList<Task> detachSubtasks(const QString& parentId);
    QCoro::Task<> sendDelete(Task task, bool completed, QList<Task> subtasks);
    // The delete of a window that ended without Undo; a failure brings the task back and says so.
    QCoro::Task<> sendDeferredDelete(DeferredDelete pending);
    // A quit inside the Undo window sends the waiting deletes at once instead of dropping them.
    static QCoro::Task<> sendWaitingDeletesOf(std::weak_ptr<TaskMutations> weak);
    QCoro::Task<> sendWaitingDeletesNow();
    void releaseQuitFlushWhenIdle();
    // The completion itself, under a mark already taken; the mark ends with it.
    QCoro::Task<> runCompletion(QString id);
    std::shared_ptr<CompletionFlight> flightOf(const QString& id);
    void endFlight(const QString& id, const std::shared_ptr<CompletionFlight>& flight);
    QCoro::Task<> completeInFlight(QString id, std::shared_ptr<CompletionFlight> flight);
    // Shows the task open again at once, waits for the completion's end and then sends what takes it back.
    QCoro::Task<> takeBackCompletion(QString id, std::shared_ptr<CompletionFlight> flight);
    // The lists as the completion left them, for a take-back the server refused.
    void showCompletion(const QString& id, const CompletionFlight& flight);
    QCoro::Task<> completeOpenSubtasks(QString parentId);
    QCoro::Task<> scheduleFor(Task task);
    // Cancels the task's reminders, then sends its completion.
    static QCoro::Task<TaskCompletionResult> sendCompletion(std::shared_ptr<TaskReminderPlanner> planner,
                                                            std::shared_ptr<TaskRepository> repo, QString id,
                                                            std::optional<DateTime> dueDate,
                                                            std::shared_ptr<CancelToken> cancel);
    void adoptCompletion(const QString& id, const Task& found, const TaskCompletionResult& result, bool takenBack);
    QCoro::Task<> replanAfterCompletion(TaskCompletionResult result, bool takenBack);
    QCoro::Task<> replanReminders(QString id, Task server);

    QHash<QString, std::shared_ptr<TaskWrites>> m_writes;
    QHash<QString, DeferredDelete> m_deferredDeletes;
    QuitSaves::Registration m_quitFlush;
    QHash<QString, std::shared_ptr<CompletionFlight>> m_completions;
    quint64 m_nextWriteId = 0;
};

extern const NotifierProvider<TaskMutations> taskMutationsProvider;

// The create request of a copy: a new top-level task without recurrence.
CreateTaskRequest duplicateTaskRequest(const Task& task, bool withSuffix = true);

} // namespace korvella
