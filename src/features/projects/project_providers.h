#pragma once

#include "core/state/future_provider.h"
#include "data/models/area.h"
#include "data/models/project.h"
#include "data/repositories/area_repository.h"
#include "data/repositories/project_repository.h"
#include "data/repositories/section_repository.h"
#include "features/projects/project_list_notifiers.h"
#include "features/projects/project_progress.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace korvella {

// The repositories over the main client; areas and projects also over the entity cache and the connectivity
// service.
extern const Provider<std::shared_ptr<AreaRepository>> areaRepositoryProvider;
extern const Provider<std::shared_ptr<ProjectRepository>> projectRepositoryProvider;
extern const Provider<std::shared_ptr<SectionRepository>> sectionRepositoryProvider;

// Every project, archived ones included (ProjectsNotifier).
extern const AsyncNotifierProvider<ProjectsNotifier> projectsProvider;

// The areas with their project trees, as the sidebar shows them (AreasNotifier). Invalidating it, or
// AreasNotifier::refresh, is the retry of a failed load.
extern const AsyncNotifierProvider<AreasNotifier> areasWithProjectsProvider;

// A project's (completed, total) task counts from the server; the task writes invalidate a project's member
// once one of its tasks changed state.
extern const ProviderFamily<FutureProvider<TaskCounts>, QString> projectProgressCountsProvider;

// The projects outside any area: not archived, not a sub-project and without an area, by sort order.
extern const Provider<QList<Project>> standaloneProjectsProvider;

// The projects whose area is `areaId` (sub-projects included) and that are not archived, by sort order.
extern const ProviderFamily<Provider<QList<Project>>, QString> projectsByAreaProvider;

// The archived projects, most recently archived first.
extern const Provider<QList<Project>> archivedProjectsProvider;

// A project's view mode, "list" while the project is not in the list.
extern const ProviderFamily<Provider<QString>, QString> projectViewModeProvider;

// Every area as a plain record, read once (GET /areas through the cache).
extern const FutureProvider<QList<Area>> allAreasProvider;

// Open tasks (subtasks included) filed directly in the area without a project, or in one of its active projects.
extern const ProviderFamily<Provider<QList<Task>>, QString> areaTasksProvider;
// Completed tasks under the same rule, newest completion first.
extern const ProviderFamily<Provider<QList<Task>>, QString> completedAreaTasksProvider;
// The area screen's task order: its tasks sorted and filtered by the list key "area_<id>", then, when that key
// shows completed tasks, the completed ones.
extern const ProviderFamily<Provider<QList<Task>>, QString> areaListOrderedTasksProvider;

// The list key of an area's or a project's screen ("area_<id>", "project_<id>").
QString areaListKey(const QString& areaId);
QString projectListKey(const QString& projectId);

} // namespace korvella
