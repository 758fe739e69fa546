#pragma once

#include "core/state/future_provider.h"
#include "data/models/area.h"
#include "data/models/project.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"

#include <QHash>
#include <QList>

namespace korvella {

// The user's projects; an empty list until the projects feature loads them itself.
inline const auto projectsProvider =
    FutureProvider<QList<Project>>([](Ref&) -> QCoro::Task<QList<Project>> { co_return QList<Project>{}; });

// The areas with their project trees, as the sidebar shows them; empty until the projects feature loads them.
// Invalidating it is the retry of a failed load.
inline const auto areasWithProjectsProvider = FutureProvider<QList<AreaWithProjects>>(
    [](Ref&) -> QCoro::Task<QList<AreaWithProjects>> { co_return QList<AreaWithProjects>{}; });

// A project's (completed, total) task counts from the server; the task writes invalidate a project's member
// once one of its tasks changed state.
inline const auto projectProgressCountsProvider = FutureProvider<TaskCounts>::family<QString>(
    [](Ref& ref, const QString& projectId) -> QCoro::Task<TaskCounts> {
        auto repository = ref.watch(taskRepositoryProvider);
        co_return co_await repository->getTaskCounts(projectId, std::nullopt);
    },
    {.autoDispose = true});

// The projects outside any area: not archived, not a sub-project and without an area.
inline const auto standaloneProjectsProvider = Provider<QList<Project>>([](Ref& ref) {
    QList<Project> out;
    for (const Project& project : ref.watch(projectsProvider).valueOr({})) {
        const bool inArea = project.areaId() && !project.areaId()->isEmpty();
        const bool sub = project.parentProjectId() && !project.parentProjectId()->isEmpty();
        if (!project.archivedAt() && !inArea && !sub)
            out.append(project);
    }
    return out;
});

// Project id → the number of its open tasks, counted over the loaded task list.
inline const auto projectTaskCountsProvider = Provider<QHash<QString, int>>([](Ref& ref) {
    QHash<QString, int> counts;
    for (const Task& task : ref.watch(tasksProvider).valueOr({})) {
        if (task.projectId() && !task.completedAt())
            ++counts[*task.projectId()];
    }
    return counts;
});

} // namespace korvella
