#pragma once

#include "core/state/future_provider.h"
#include "data/models/area.h"
#include "data/models/project.h"
#include "features/projects/project_progress.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"

#include <QHash>
#include <QList>

namespace korvella {

// The user's projects; an empty list until the projects feature loads them itself.
extern const FutureProvider<QList<Project>> projectsProvider;

// The areas with their project trees, as the sidebar shows them; empty until the projects feature loads them.
// Invalidating it is the retry of a failed load.
extern const FutureProvider<QList<AreaWithProjects>> areasWithProjectsProvider;

// A project's (completed, total) task counts from the server; the task writes invalidate a project's member
// once one of its tasks changed state.
extern const ProviderFamily<FutureProvider<TaskCounts>, QString> projectProgressCountsProvider;

// The projects outside any area: not archived, not a sub-project and without an area.
extern const Provider<QList<Project>> standaloneProjectsProvider;

} // namespace korvella
