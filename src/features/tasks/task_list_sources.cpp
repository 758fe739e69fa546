#include "features/tasks/task_list_sources.h"

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<QSet<QString>> archivedProjectIdsProvider =
    Provider<QSet<QString>>([](Ref&) { return QSet<QString>{}; });

extern const Provider<qsizetype> inboxNotesCountProvider = Provider<qsizetype>([](Ref&) { return qsizetype{0}; });

} // namespace korvella
