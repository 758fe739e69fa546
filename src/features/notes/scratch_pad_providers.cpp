/*
 * Defines the scratch pad's shared visibility state and its focus counter, with the helper that
 * raises the counter.
 */
#include "features/notes/scratch_pad_providers.h"

namespace korvella {

void requestScratchPadFocus(ProviderContainer& container) {
    auto& requests = container.read(scratchPadFocusRequestProvider.notifier());
    // Two requests in a row take it from 0 to 2, so each is a change and nobody has to reset it.
    requests.setState(requests.state() + 1);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const NotifierProvider<BoolStateNotifier> scratchPadVisibilityProvider =
    NotifierProvider<BoolStateNotifier>(ProviderOptions{.name = "scratchPadVisibilityProvider"});

extern const StateProvider<int> scratchPadFocusRequestProvider =
    StateProvider<int>([](Ref&) { return 0; }, {.name = "scratchPadFocusRequestProvider"});

} // namespace korvella
