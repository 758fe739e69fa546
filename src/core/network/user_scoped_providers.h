#pragma once

#include <QString>

#include <functional>

namespace korvella {

class ProviderContainer;

// Registers a provider that holds one user's data; sign-out and every sign-in
// invalidate all of them, in `order` (the place in the sign-out table).
void registerUserScopedProvider(int order, QString name, std::function<void(ProviderContainer&)> invalidate);

// The names registered so far, in invalidation order.
QStringList userScopedProviderNames();

// Invalidates every registered user-scoped provider (each on its own: one failing
// does not stop the others), then resets the process-wide default circuit breaker.
void resetUserScopedProviders(ProviderContainer& container);

} // namespace korvella
