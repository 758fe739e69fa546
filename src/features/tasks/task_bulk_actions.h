#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/time/date.h"
#include "data/models/enumerations.h"
#include "data/models/location_choice.h"
#include "data/models/task.h"

#include <QCoroTask>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace korvella {

class ProviderContainer;
class TimezoneService;

// The writes of the multi-select bar's task actions. Every write of one action starts at once and the action
// waits for all of them; when any fails the action fails with the first failure and the selection stays, else
// Complete, Uncomplete, Move and Delete end the selection of their list. Set priority and Set due date keep it.
// Owned by the container: an action that resumes after its container went unwinds with a CancelledError.
class TaskBulkActions : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // Completes every task, or reopens every one in the completed list.
    QCoro::Task<> completeSelectedTasks(QString listKey, QStringList ids, bool completedList);
    QCoro::Task<> setPriority(QStringList ids, TaskPriority priority);
    // Moves every task's due date to `day`: an all-day or undated task becomes all-day on that day, a timed task
    // keeps its time of day (in the user's zone).
    QCoro::Task<> setDueDate(QStringList ids, Date day);
    // Takes every task out of the lists and holds its delete back through the Undo window. When one cannot be
    // taken out, those already taken out come back and the action fails.
    QCoro::Task<> deleteSelectedTasks(QString listKey, QStringList ids);
    // Undo of a bulk delete: puts back the very tasks whose deletes are still held back (same ids, subtasks,
    // completion). Returns how many came back.
    int restoreDeletedTasks(const QStringList& ids);
    // Moves every task to `location`: active ones as the organisation notifier moves them, completed ones (the
    // completed list) by an update of their area and project.
    QCoro::Task<> moveSelectedTasks(QString listKey, QStringList ids, LocationChoice location, bool completedList);
    // A completed task is moved by an update of its area and project (it is in no active list to reorder).
    QCoro::Task<> moveCompletedTasks(QString listKey, QStringList ids, std::optional<QString> areaId,
                                     std::optional<QString> projectId);

    // The update that moves `task`'s due date to `day` as setDueDate does.
    static UpdateTaskRequest dueDateUpdate(const Task& task, Date day, const TimezoneService& zone);

private:
    std::shared_ptr<TaskBulkActions> keepAlive();
    void unwindIfDisposed() const;
    ProviderContainer& container() const;
    void endSelection(const QString& listKey);
};

extern const NotifierProvider<TaskBulkActions> taskBulkActionsProvider;

} // namespace korvella
