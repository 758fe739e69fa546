#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/models/location_choice.h"
#include "data/models/task.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace korvella {

class ProviderContainer;

// Moves tasks between the Inbox, areas, projects and sections and changes their order. Owned by the container;
// a move that resumes after its container went unwinds with a CancelledError.
class TaskOrganizationNotifier : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // Into the project (the Inbox when none), after the tasks already there.
    QCoro::Task<> moveTasksToProject(QList<Task> tasks, std::optional<QString> projectId);
    QCoro::Task<> moveTaskToArea(Task task, QString areaId);
    // The multi-select Move of active tasks: into the project (the Inbox when none) after its tasks, or, for an
    // area alone, every task into the area at once. Ids of tasks not in the active list are skipped.
    QCoro::Task<> moveSelectedTasks(QStringList ids, LocationChoice location);
    QCoro::Task<std::optional<Task>> moveTaskToSection(Task task, std::optional<QString> sectionId);
    // Sort orders 0, 1000, 2000 … in the given order; with a project argument (the empty text
    // meaning the Inbox) the tasks also move there.
    QCoro::Task<> reorderTasks(QList<Task> ordered, std::optional<QString> project);
    QCoro::Task<> reorderTaskInList(Task task, qsizetype newIndex, QList<Task> visible);
    QCoro::Task<> dropTaskIntoSection(Task task, QString sectionId, QList<Task> sectionTasks, qsizetype dropIndex);

    // The target's open tasks by sort order, then the moved ones by theirs.
    static QList<Task> buildMoveOrder(const QList<Task>& active, const QList<Task>& moved,
                                      const std::optional<QString>& projectId);

private:
    std::shared_ptr<TaskOrganizationNotifier> keepAlive();
    // Called after every suspension: a move whose container went meanwhile unwinds here.
    void unwindIfDisposed() const;
    ProviderContainer& container() const { return ref().container(); }
};

// Lives as long as its container, so a move in flight is never dropped by an auto-dispose.
extern const NotifierProvider<TaskOrganizationNotifier> taskOrganizationProvider;

} // namespace korvella
