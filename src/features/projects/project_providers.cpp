/*
 * Wires the data behind the project and area screens: repositories at the bottom, the loaded
 * project and area lists above them, and derived selections on top. The project selections go
 * through watchedProjects, so they follow projectsProvider and are empty until it has a value.
 * Area task lists build in steps: the area's active projects give a set of ids, isAreaTask filters
 * the open or completed tasks by it, and areaListOrderedTasksProvider then sorts, filters and
 * joins the results. Nothing here writes; a change reaches the screens because each step watches
 * the one below it.
 */
#include "features/projects/project_providers.h"

#include "core/services/service_providers.h"
#include "core/storage/storage_providers.h"
#include "data/session/session_providers.h"
#include "features/tasks/task_lists.h"
#include "features/tasks/task_view_options.h"

#include <algorithm>

namespace korvella {

// The prefix keeps an area and a project with the same id apart in the per-list settings: id "7"
// gives "area_7" here and "project_7" in projectListKey.
QString areaListKey(const QString& areaId) {
    return QStringLiteral("area_") + areaId;
}

QString projectListKey(const QString& projectId) {
    return QStringLiteral("project_") + projectId;
}

namespace {

// An empty string counts as no value, so a project whose area id is "" is treated like one without
// an area.
bool projectFieldHasText(const std::optional<QString>& value) {
    return value && !value->isEmpty();
}

// Drops archived projects before asking keep, so callers state only their own rule. The sort is
// stable: projects with equal sortOrder stay in the order of the incoming list, so they do not
// swap places between runs.
QList<Project> activeProjectsWhere(const QList<Project>& projects, const std::function<bool(const Project&)>& keep) {
    QList<Project> out;
    for (const Project& project : projects)
        if (!project.archivedAt() && keep(project))
            out.append(project);
    std::stable_sort(out.begin(), out.end(),
                     [](const Project& a, const Project& b) { return a.sortOrder() < b.sortOrder(); });
    return out;
}

// Gives an empty list while projectsProvider has no value, so callers need no loading case. The
// static list exists because the result is a reference and must outlive the call.
const QList<Project>& watchedProjects(Ref& ref) {
    static const QList<Project> none;
    const QList<Project>* list = ref.watch(projectsProvider).valuePtr();
    return list ? *list : none;
}

// The ids of the area's active projects: the area rule of its task selections.
QSet<QString> areaProjectIds(Ref& ref, const QString& areaId) {
    // Built as a set because isAreaTask looks it up once for each task that has a project.
    QSet<QString> ids;
    for (const Project& project : ref.watch(projectsByAreaProvider(areaId)))
        ids.insert(project.id());
    return ids;
}

// The project decides first: a task in a project belongs to the area only through that project,
// even if its own areaId matches. A task with areaId "a1" in an archived project of a1 is
// therefore left out, since areaProjectIds holds active projects only.
bool isAreaTask(const Task& task, const QString& areaId, const QSet<QString>& projectIds) {
    if (task.projectId())
        return projectIds.contains(*task.projectId());
    return task.areaId() == areaId;
}

} // namespace

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<AreaRepository>> areaRepositoryProvider =
    Provider<std::shared_ptr<AreaRepository>>([](Ref& ref) {
        return std::make_shared<AreaRepository>(ref.watch(apiClientProvider), ref.watch(entityCacheProvider),
                                                ref.watch(connectivityServiceProvider));
    });

extern const Provider<std::shared_ptr<ProjectRepository>> projectRepositoryProvider =
    Provider<std::shared_ptr<ProjectRepository>>([](Ref& ref) {
        return std::make_shared<ProjectRepository>(ref.watch(apiClientProvider), ref.watch(entityCacheProvider),
                                                   ref.watch(connectivityServiceProvider));
    });

extern const Provider<std::shared_ptr<SectionRepository>> sectionRepositoryProvider =
    Provider<std::shared_ptr<SectionRepository>>(
        [](Ref& ref) { return std::make_shared<SectionRepository>(ref.watch(apiClientProvider)); });

extern const AsyncNotifierProvider<ProjectsNotifier> projectsProvider =
    AsyncNotifierProvider<ProjectsNotifier>(ProviderOptions{.name = "projectsProvider"});

extern const AsyncNotifierProvider<AreasNotifier> areasWithProjectsProvider =
    AsyncNotifierProvider<AreasNotifier>(ProviderOptions{.name = "areasWithProjectsProvider"});

extern const ProviderFamily<FutureProvider<TaskCounts>, QString> projectProgressCountsProvider =
    FutureProvider<TaskCounts>::family<QString>(
        [](Ref& ref, const QString& projectId) -> QCoro::Task<TaskCounts> {
            // The shared pointer is held in the coroutine, so the repository stays alive across
            // the await even if its provider is rebuilt meanwhile. The cancel token ties the
            // request to this provider's run.
            auto repository = ref.watch(taskRepositoryProvider);
            co_return co_await repository->getTaskCounts(projectId, std::nullopt, ref.cancelToken());
        },
        {.autoDispose = true});

// Having a parent excludes a project even when it has no area, so sub-projects do not appear
// beside the top-level ones.
extern const Provider<QList<Project>> standaloneProjectsProvider = Provider<QList<Project>>([](Ref& ref) {
    return activeProjectsWhere(watchedProjects(ref), [](const Project& project) {
        return !projectFieldHasText(project.areaId()) && !projectFieldHasText(project.parentProjectId());
    });
});

// Unlike standaloneProjectsProvider this does not look at the parent, so sub-projects are listed
// flat among the others.
extern const ProviderFamily<Provider<QList<Project>>, QString> projectsByAreaProvider =
    Provider<QList<Project>>::family<QString>(
        [](Ref& ref, const QString& areaId) {
            return activeProjectsWhere(watchedProjects(ref),
                                       [&areaId](const Project& project) { return project.areaId() == areaId; });
        },
        {.autoDispose = true});

extern const Provider<QList<Project>> archivedProjectsProvider = Provider<QList<Project>>([](Ref& ref) {
    QList<Project> out;
    for (const Project& project : watchedProjects(ref))
        if (project.archivedAt())
            out.append(project);
    // Comparing b with a puts the latest archivedAt first. Dereferencing is valid because the loop
    // above kept only projects that have the date.
    std::stable_sort(out.begin(), out.end(),
                     [](const Project& a, const Project& b) { return b.archivedAt()->isBefore(*a.archivedAt()); });
    return out;
});

// Scans the whole list, archived projects included, and returns the stored mode unchanged; a
// caller must cope with values other than "list" and "board".
extern const ProviderFamily<Provider<QString>, QString> projectViewModeProvider = Provider<QString>::family<QString>(
    [](Ref& ref, const QString& projectId) {
        for (const Project& project : watchedProjects(ref))
            if (project.id() == projectId)
                return project.viewMode();
        return QStringLiteral("list");
    },
    {.autoDispose = true});

extern const FutureProvider<QList<Area>> allAreasProvider =
    FutureProvider<QList<Area>>([](Ref& ref) -> QCoro::Task<QList<Area>> {
        auto repository = ref.watch(areaRepositoryProvider);
        auto reading = repository->getAreas(ref.cancelToken());
        QList<Area> areas = co_await reading;
        co_return areas;
    });

// The id set is computed once per run and shared by the filter. Watching it means that moving or
// archiving a project also recomputes the area's tasks.
extern const ProviderFamily<Provider<QList<Task>>, QString> areaTasksProvider = Provider<QList<Task>>::family<QString>(
    [](Ref& ref, const QString& areaId) {
        const QSet<QString> projectIds = areaProjectIds(ref, areaId);
        return selectTasks(detail::activeTasksOf(ref),
                           [&](const Task& task) { return isAreaTask(task, areaId, projectIds); }, bySortOrder, {}, {});
    },
    kDerivedTaskList);

// Uses the same isAreaTask rule as areaTasksProvider, so completing a task moves it from one list
// to the other without changing its area.
extern const ProviderFamily<Provider<QList<Task>>, QString> completedAreaTasksProvider =
    Provider<QList<Task>>::family<QString>(
        [](Ref& ref, const QString& areaId) {
            const QSet<QString> projectIds = areaProjectIds(ref, areaId);
            return detail::selectCompleted(detail::completedTasksOf(ref),
                                           [&](const Task& task) { return isAreaTask(task, areaId, projectIds); });
        },
        kDerivedTaskList);

extern const ProviderFamily<Provider<QList<Task>>, QString> areaListOrderedTasksProvider =
    Provider<QList<Task>>::family<QString>(
        [](Ref& ref, const QString& areaId) {
            const QString key = areaListKey(areaId);
            const TaskSortOption sort = ref.watch(taskSortProvider(key));
            const TaskPriorityFilter filter = ref.watch(taskPriorityFilterProvider(key));
            // The priority filter runs before the sort, so only the tasks that remain are ordered.
            QList<Task> out = sortTasks(filterByPriority(ref.watch(areaTasksProvider(areaId)), filter), sort);
            // Completed tasks go after the sorted ones in their own order; the key's sort and
            // priority filter do not touch them. They are watched only while shown, so with the
            // option off their changes do not rebuild this list.
            if (ref.watch(showCompletedProvider).value(key, false))
                out.append(ref.watch(completedAreaTasksProvider(areaId)));
            return out;
        },
        kDerivedTaskList);

} // namespace korvella
