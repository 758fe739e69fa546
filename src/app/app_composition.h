#pragma once

#include "core/state/provider_handle.h"

namespace korvella {

class ProviderContainer;

// Puts together what the app's parts contribute to one container: the screens of the
// routes, the lists the change feed refreshes and invalidates, and the providers a change
// of user resets. Start-up
// calls it once for the app's container; tests call it for a container of their own.
// Nothing registers itself anywhere else.
void composeApp(ProviderContainer& container);

// Sign-out's hooks with what the features add to them (a user's recent searches go with the user); start-up binds
// it, since a hook is a value the session reads and composeApp runs after the container is made.
ProviderOverride appSignOutHooksOverride();

} // namespace korvella
