#pragma once

#include "core/state/future_provider.h"
#include "core/state/notifier.h"
#include "core/time/clock.h"
#include "shared/utils/bool_state_notifier.h"

namespace korvella {

// Knowledge patches the assistant proposed and the user has not reviewed yet.
struct PatchStats {
    int pending = 0;
    friend bool operator==(const PatchStats&, const PatchStats&) = default;
};

// The patch figures; none pending until the assistant feature loads them.
extern const FutureProvider<PatchStats> patchStatsProvider;

// Whether the assistant's side panel is open; closed at first.
extern const NotifierProvider<BoolStateNotifier> aiPanelProvider;

// "Now" for the assistant's cards (the age of a note); tests fix it.
extern const Provider<const Clock*> previewClockProvider;

} // namespace korvella
