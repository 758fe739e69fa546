#pragma once

#include "core/state/future_provider.h"
#include "core/state/notifier.h"
#include "core/time/clock.h"
#include "features/knowledge/knowledge_providers.h"
#include "shared/utils/ai_panel_state.h"

namespace korvella {

// patchStatsProvider: the knowledge patches waiting for review.

// "Now" for the assistant's cards (the age of a note); tests fix it.
extern const Provider<const Clock*> previewClockProvider;

} // namespace korvella
