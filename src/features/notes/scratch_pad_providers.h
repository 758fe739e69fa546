#pragma once

#include "core/state/provider.h"
#include "shared/utils/bool_state_notifier.h"

namespace korvella {

class ProviderContainer;

// Whether the main window shows the scratch pad overlay (its toggles, the hotkey, the close action and the quit
// sequence change it). Not one user's data: sign-out leaves it.
extern const NotifierProvider<BoolStateNotifier> scratchPadVisibilityProvider;

// Goes up by one with every request to focus the scratch pad's editor; the panel focuses on each change.
extern const StateProvider<int> scratchPadFocusRequestProvider;

// Adds one to scratchPadFocusRequestProvider.
void requestScratchPadFocus(ProviderContainer& container);

} // namespace korvella
