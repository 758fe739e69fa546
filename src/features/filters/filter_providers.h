#pragma once

#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "data/models/note.h"
#include "data/models/pinned_filter.h"

#include <QList>

namespace korvella {

// The notes a saved filter's criteria match, in display order. The saved filters have no note matching yet, so
// every member is empty for now: a notes screen on a saved filter shows its empty page rather than an error.
extern const ProviderFamily<Provider<QList<Note>>, FilterCriteria> filterResultsNotesProvider;

} // namespace korvella
