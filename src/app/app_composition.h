#pragma once

namespace korvella {

class ProviderContainer;

// Puts together what the app's parts contribute to one container: the screens of the
// routes, the lists the change feed refreshes and invalidates, and the providers a change
// of user resets. Start-up
// calls it once for the app's container; tests call it for a container of their own.
// Nothing registers itself anywhere else.
void composeApp(ProviderContainer& container);

} // namespace korvella
