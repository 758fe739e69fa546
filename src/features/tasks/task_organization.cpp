#include "features/tasks/task_organization.h"

#include <QSet>

#include <algorithm>

#include "core/state/provider_container.h"
#include "data/repositories/task_repository.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_selection.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/utils/optimistic_mutation.h"

namespace korvella {

QList<Task> TaskOrganizationNotifier::buildMoveOrder(const QList<Task>& active, const QList<Task>& moved,
                                                     const std::optional<QString>& projectId) {
    QSet<QString> movedIds;
    for (const Task& t : moved)
        movedIds.insert(t.id());
    QList<Task> target;
    for (const Task& t : active) {
        if (t.completedAt() || movedIds.contains(t.id()))
            continue;
        const bool belongs = projectId ? t.projectId() == projectId : (!t.areaId() && !t.projectId());
        if (belongs)
            target.append(t);
    }
    std::stable_sort(target.begin(), target.end(), bySortOrder);
    QList<Task> movedSorted = moved;
    std::stable_sort(movedSorted.begin(), movedSorted.end(), bySortOrder);
    return target + movedSorted;
}

QCoro::Task<> TaskOrganizationNotifier::moveTasksToProject(QList<Task> tasks, std::optional<QString> projectId) {
    if (tasks.isEmpty())
        co_return;
    auto self = shared_from_this();
    const QList<Task> order =
        buildMoveOrder(m_container.read(tasksProvider.notifier()).currentList(), tasks, projectId);
    co_await reorderTasks(order, projectId.value_or(QString()));
}

QCoro::Task<> TaskOrganizationNotifier::reorderTasks(QList<Task> ordered, std::optional<QString> project) {
    auto self = shared_from_this();
    // Only the reordered tasks' placement is taken back on failure, so other changes made meanwhile survive.
    QList<Task> before;
    QList<Task> after;
    QStringList ids;
    const auto current = m_container.read(tasksProvider.notifier()).currentList();
    QHash<QString, Task> currentById;
    for (const Task& t : current)
        currentById.insert(t.id(), t);
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        const Task& t = currentById.value(ordered[i].id(), ordered[i]);
        before.append(t);
        ids << t.id();
        Task::Patch patch;
        patch.sortOrder = i * 1000;
        if (project) {
            const std::optional<QString> target = project->isEmpty() ? std::nullopt : std::optional<QString>(*project);
            // A task leaving its project leaves that project's section too.
            if (t.projectId() != target)
                patch.sectionId = cleared;
            patch.projectId = target;
            patch.areaId = cleared;
        }
        after.append(t.copyWith(std::move(patch)));
    }
    auto repo = m_container.read(taskRepositoryProvider);
    ProviderContainer* c = &m_container;
    // Named locals: GCC 12 may destroy a temporary awaited in place twice.
    OptimisticMutation<void> steps{
        .apply = [c, after] { c->read(tasksProvider.notifier()).replaceTasks(after); },
        .commit = [repo, ids, project] { return repo->reorderTasks(ids, project); },
        .rollback =
            [c, before] {
                auto& tasks = c->read(tasksProvider.notifier());
                QHash<QString, const Task*> old;
                for (const Task& t : before)
                    old.insert(t.id(), &t);
                QList<Task> restored;
                for (const Task& t : tasks.currentList())
                    if (const auto it = old.constFind(t.id()); it != old.cend())
                        restored.append(t.copyWith({.areaId = (*it)->areaId(),
                                                    .projectId = (*it)->projectId(),
                                                    .sectionId = (*it)->sectionId(),
                                                    .sortOrder = (*it)->sortOrder()}));
                tasks.replaceTasks(restored);
            },
    };
    auto run = runOptimisticMutation<void>(std::move(steps));
    co_await run;
}

QCoro::Task<> TaskOrganizationNotifier::moveTaskToArea(Task task, QString areaId) {
    auto self = shared_from_this();
    auto mutations = m_container.read(taskMutationsProvider);
    co_await mutations->writeUpdate(task.id(),
                                    UpdateTaskRequest({.areaId = areaId, .clearProjectId = true}),
                                    false);
}

QCoro::Task<std::optional<Task>> TaskOrganizationNotifier::moveTaskToSection(Task task, std::optional<QString> sectionId) {
    auto self = shared_from_this();
    auto mutations = m_container.read(taskMutationsProvider);
    UpdateTaskRequest::Fields f;
    if (sectionId)
        f.sectionId = sectionId;
    else
        f.clearSectionId = true;
    co_return co_await mutations->writeUpdate(task.id(), UpdateTaskRequest(std::move(f)), false);
}

QCoro::Task<> TaskOrganizationNotifier::reorderTaskInList(Task task, qsizetype newIndex, QList<Task> visible) {
    auto self = shared_from_this();
    const auto at = std::find_if(visible.begin(), visible.end(), [&](const Task& t) { return t.id() == task.id(); });
    if (at == visible.end())
        co_return;
    const qsizetype old = at - visible.begin();
    if (old < newIndex)
        --newIndex;
    if (newIndex == old)
        co_return;
    Task moving = visible.takeAt(old);
    visible.insert(std::clamp<qsizetype>(newIndex, 0, visible.size()), moving);
    co_await reorderTasks(visible, std::nullopt);
}

QCoro::Task<> TaskOrganizationNotifier::dropTaskIntoSection(Task task, QString sectionId, QList<Task> sectionTasks,
                                                            qsizetype dropIndex) {
    auto self = shared_from_this();
    if (task.sectionId() == sectionId) {
        co_await reorderTaskInList(task, dropIndex, sectionTasks);
        co_return;
    }
    std::optional<Task> moved = co_await moveTaskToSection(task, sectionId);
    const Task placed = moved.value_or(task);
    sectionTasks.removeIf([&](const Task& t) { return t.id() == placed.id(); });
    sectionTasks.insert(std::clamp<qsizetype>(dropIndex, 0, sectionTasks.size()), placed);
    co_await reorderTasks(sectionTasks, std::nullopt);
}

} // namespace korvella
