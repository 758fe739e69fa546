#pragma once

#include "core/state/provider.h"

#include <QSet>
#include <QString>

namespace korvella {

// Ids of archived projects; empty until the projects feature overrides it with its own list.
inline const auto archivedProjectIdsProvider = Provider<QSet<QString>>([](Ref&) { return QSet<QString>{}; });

// How many notes sit in the Inbox; zero until the notes feature overrides it.
inline const auto inboxNotesCountProvider = Provider<qsizetype>([](Ref&) { return qsizetype{0}; });

} // namespace korvella
