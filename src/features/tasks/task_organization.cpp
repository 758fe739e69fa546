#include "features/tasks/task_organization.h"

#include "core/async/await_all.h"
#include "core/async/cancelled_error.h"
#include "core/state/provider_container.h"
#include "data/repositories/task_repository.h"
#include "data/writes/optimistic_write.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_selection.h"
#include "features/tasks/tasks_notifier.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace korvella {

std::shared_ptr<TaskOrganizationNotifier> TaskOrganizationNotifier::keepAlive() {
    return std::static_pointer_cast<TaskOrganizationNotifier>(shared_from_this());
}

void TaskOrganizationNotifier::unwindIfDisposed() const {
    if (!mounted())
        throw CancelledError("task organization disposed while a move waited");
}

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
    auto self = keepAlive();
    const QList<Task> order =
        buildMoveOrder(container().read(tasksProvider.notifier()).currentList(), tasks, projectId);
    co_await reorderTasks(order, projectId.value_or(QString()));
}

QCoro::Task<> TaskOrganizationNotifier::reorderTasks(QList<Task> ordered, std::optional<QString> project) {
    auto self = keepAlive();
    // Only the reordered tasks' placement is taken back on failure, so other changes made meanwhile survive.
    QList<Task> before;
    QList<Task> after;
    QStringList ids;
    const auto current = container().read(tasksProvider.notifier()).currentList();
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
    // Tasks that left a project and the project they joined are counted again once the server has them.
    QSet<QString> recounted;
    if (project) {
        for (qsizetype i = 0; i < before.size(); ++i)
            if (before[i].projectId() != after[i].projectId()) {
                if (before[i].projectId())
                    recounted.insert(*before[i].projectId());
                if (after[i].projectId())
                    recounted.insert(*after[i].projectId());
            }
    }
    auto repo = container().read(taskRepositoryProvider);
    auto run = runOptimisticWrite<void>({
        .apply = [self, after] { self->container().read(tasksProvider.notifier()).replaceTasks(after); },
        .commit = [repo, ids, project, token = requestToken()] { return repo->reorderTasks(ids, project, token); },
        .onSuccess =
            [self, recounted] {
                for (const QString& id : recounted)
                    self->container().invalidate(projectProgressCountsProvider(id));
            },
        .rollback =
            [self, before] {
                auto& tasks = self->container().read(tasksProvider.notifier());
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
        .alive = [self] { return self->mounted(); },
    });
    co_await run;
}

QCoro::Task<> TaskOrganizationNotifier::moveTaskToArea(Task task, QString areaId) {
    auto self = keepAlive();
    // The write holds its own notifier alive while it runs.
    auto move = container()
                    .read(taskMutationsProvider.notifier())
                    .writeUpdate(
                        task.id(),
                        // A section belongs to its project, so the task leaves it with the project.
                        UpdateTaskRequest(
                            {.areaId = areaId, .clearProjectId = true, .clearSectionId = task.sectionId().has_value()}),
                        false);
    co_await move;
}

QCoro::Task<> TaskOrganizationNotifier::moveSelectedTasks(QStringList ids, LocationChoice location) {
    auto self = keepAlive();
    QHash<QString, Task> active;
    for (const Task& t : container().read(tasksProvider.notifier()).currentList())
        active.insert(t.id(), t);
    QList<Task> found;
    for (const QString& id : ids)
        if (const auto it = active.constFind(id); it != active.constEnd())
            found.append(*it);
    if (!location.areaId || location.projectId) {
        co_await moveTasksToProject(found, location.projectId);
        co_return;
    }
    std::vector<QCoro::Task<>> moves;
    for (const Task& task : found)
        moves.push_back(moveTaskToArea(task, *location.areaId));
    co_await awaitAll(std::move(moves));
}

QCoro::Task<std::optional<Task>> TaskOrganizationNotifier::moveTaskToSection(Task task,
                                                                             std::optional<QString> sectionId) {
    auto self = keepAlive();
    UpdateTaskRequest::Fields f;
    if (sectionId)
        f.sectionId = sectionId;
    else
        f.clearSectionId = true;
    auto move = container()
                    .read(taskMutationsProvider.notifier())
                    .writeUpdate(task.id(), UpdateTaskRequest(std::move(f)), false);
    std::optional<Task> moved = co_await move;
    co_return moved;
}

QCoro::Task<> TaskOrganizationNotifier::reorderTaskInList(Task task, qsizetype newIndex, QList<Task> visible) {
    auto self = keepAlive();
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
    auto self = keepAlive();
    if (task.sectionId() == sectionId) {
        co_await reorderTaskInList(task, dropIndex, sectionTasks);
        co_return;
    }
    std::optional<Task> moved = co_await moveTaskToSection(task, sectionId);
    unwindIfDisposed();
    const Task placed = moved.value_or(task);
    sectionTasks.removeIf([&](const Task& t) { return t.id() == placed.id(); });
    sectionTasks.insert(std::clamp<qsizetype>(dropIndex, 0, sectionTasks.size()), placed);
    co_await reorderTasks(sectionTasks, std::nullopt);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<TaskOrganizationNotifier> taskOrganizationProvider =
    NotifierProvider<TaskOrganizationNotifier>(ProviderOptions{.name = "taskOrganization"});

} // namespace korvella
