#pragma once

#include "core/state/provider.h"
#include "features/quick_add/quick_add_parser.h"
#include "shared/utils/bool_state_notifier.h"

#include <QString>

#include <functional>

namespace korvella {

class ProviderContainer;

// Counts the requests of the global quick add (hotkey, tray); the root view opens the modal when it changes to 1
// or more while someone is signed in.
extern const StateProvider<int> quickAddTaskTriggerProvider;

// True while a quick-add modal shows; a trigger opens no second one meanwhile.
extern const NotifierProvider<BoolStateNotifier> quickAddModalVisibilityProvider;

// Adds one request to the quick-add trigger.
void requestQuickAdd(ProviderContainer& container);

// The title parser of the modal: `parseQuickAdd` at the task clock's now, in the zone local values are shown in.
std::function<QuickAddParseResult(const QString& text)> quickAddParserFor(ProviderContainer& container);

} // namespace korvella
