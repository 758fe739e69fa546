#pragma once

#include "core/state/provider.h"
#include "shared/utils/bool_state_notifier.h"

namespace korvella {

// Whether the assistant's panel is open; closed at first. The shell's openers and the assistant's views flip it.
extern const NotifierProvider<BoolStateNotifier> aiPanelProvider;

} // namespace korvella
