#pragma once

#include "core/state/provider.h"

#include <QSet>
#include <QString>

namespace korvella {

// Ids of the archived projects of the projects list; the task lists hide their tasks.
extern const Provider<QSet<QString>> archivedProjectIdsProvider;

// How many notes sit in the Inbox (inboxNotesProvider).
extern const Provider<qsizetype> inboxNotesCountProvider;

} // namespace korvella
