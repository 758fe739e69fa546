#pragma once

#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "core/state/provider.h"
#include "data/models/task.h"

namespace korvella {

class ProviderContainer;

// Moves tasks between the Inbox, areas, projects and sections and changes their order.
class TaskOrganizationNotifier : public std::enable_shared_from_this<TaskOrganizationNotifier> {
public:
    explicit TaskOrganizationNotifier(ProviderContainer& container) : m_container(container) {}

    // Into the project (the Inbox when none), after the tasks already there.
    QCoro::Task<> moveTasksToProject(QList<Task> tasks, std::optional<QString> projectId);
    QCoro::Task<> moveTaskToArea(Task task, QString areaId);
    QCoro::Task<std::optional<Task>> moveTaskToSection(Task task, std::optional<QString> sectionId);
    // Sort orders 0, 1000, 2000 … in the given order; with a project argument (the empty text
    // meaning the Inbox) the tasks also move there.
    QCoro::Task<> reorderTasks(QList<Task> ordered, std::optional<QString> project);
    QCoro::Task<> reorderTaskInList(Task task, qsizetype newIndex, QList<Task> visible);
    QCoro::Task<> dropTaskIntoSection(Task task, QString sectionId, QList<Task> sectionTasks, qsizetype dropIndex);

    // The target's open tasks by sort order, then the moved ones by theirs.
    static QList<Task> buildMoveOrder(const QList<Task>& active, const QList<Task>& moved, const std::optional<QString>& projectId);

private:
    ProviderContainer& m_container;
};

inline const auto taskOrganizationProvider = Provider<std::shared_ptr<TaskOrganizationNotifier>>(
    [](Ref& ref) { return std::make_shared<TaskOrganizationNotifier>(ref.container()); }, {.autoDispose = true});

} // namespace korvella
