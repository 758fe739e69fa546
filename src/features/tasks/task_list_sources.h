#pragma once

#include "core/state/provider.h"

#include <QSet>
#include <QString>

namespace korvella {

// Ids of archived projects; empty until the projects feature overrides it with its own list.
extern const Provider<QSet<QString>> archivedProjectIdsProvider;

// How many notes sit in the Inbox; zero until the notes feature overrides it.
extern const Provider<qsizetype> inboxNotesCountProvider;

} // namespace korvella
