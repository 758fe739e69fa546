#include "features/projects/project_providers.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const FutureProvider<QList<Project>> projectsProvider =
    FutureProvider<QList<Project>>([](Ref&) -> QCoro::Task<QList<Project>> { co_return QList<Project>{}; });

extern const FutureProvider<QList<AreaWithProjects>> areasWithProjectsProvider =
    FutureProvider<QList<AreaWithProjects>>(
        [](Ref&) -> QCoro::Task<QList<AreaWithProjects>> { co_return QList<AreaWithProjects>{}; });

extern const ProviderFamily<FutureProvider<TaskCounts>, QString> projectProgressCountsProvider =
    FutureProvider<TaskCounts>::family<QString>(
        [](Ref& ref, const QString& projectId) -> QCoro::Task<TaskCounts> {
            auto repository = ref.watch(taskRepositoryProvider);
            co_return co_await repository->getTaskCounts(projectId, std::nullopt, ref.cancelToken());
        },
        {.autoDispose = true});

extern const Provider<QList<Project>> standaloneProjectsProvider = Provider<QList<Project>>([](Ref& ref) {
    QList<Project> out;
    for (const Project& project : ref.watch(projectsProvider).valueOr({})) {
        const bool inArea = project.areaId() && !project.areaId()->isEmpty();
        const bool sub = project.parentProjectId() && !project.parentProjectId()->isEmpty();
        if (!project.archivedAt() && !inArea && !sub)
            out.append(project);
    }
    return out;
});

} // namespace korvella
