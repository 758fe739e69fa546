/*
 * Derives a set of project ids and a note count from other features' providers, for the task lists
 * to watch.
 */
#include "features/tasks/task_list_sources.h"

#include "features/notes/note_providers.h"
#include "features/projects/project_providers.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<QSet<QString>> archivedProjectIdsProvider = Provider<QSet<QString>>([](Ref& ref) {
    QSet<QString> ids;
    // Without a loaded list the pointer is null and the set stays empty, so no project counts as
    // archived yet.
    if (const QList<Project>* projects = ref.watch(projectsProvider).valuePtr())
        for (const Project& project : *projects)
            if (project.archivedAt())
                ids.insert(project.id());
    return ids;
});

extern const Provider<qsizetype> inboxNotesCountProvider =
    Provider<qsizetype>([](Ref& ref) { return ref.watch(inboxNotesProvider).size(); });

} // namespace korvella
