#include "features/tasks/task_location_name.h"

#include "core/state/provider_container.h"
#include "features/projects/project_providers.h"

namespace korvella {

QString locationDisplayName(ProviderContainer& container, const std::optional<QString>& areaId,
                            const std::optional<QString>& projectId) {
    if (projectId) {
        if (const QList<Project>* projects = container.read(projectsProvider).valuePtr())
            for (const Project& project : *projects)
                if (project.id() == *projectId)
                    return project.name();
    }
    if (!areaId)
        return QStringLiteral("Inbox");
    if (const QList<AreaWithProjects>* areas = container.read(areasWithProjectsProvider).valuePtr())
        for (const AreaWithProjects& area : *areas)
            if (area.id() == *areaId)
                return area.name();
    return QStringLiteral("Inbox");
}

} // namespace korvella
