#include "core/network/user_scoped_providers.h"

#include "core/log/log.h"
#include "core/network/circuit_breaker.h"

#include <algorithm>

namespace korvella {

void UserScopedProviders::put(Entry entry) {
    std::erase_if(m_entries, [&entry](const Entry& e) { return e.key == entry.key; });
    m_entries.push_back(std::move(entry));
}

QStringList UserScopedProviders::labels() const {
    QStringList names;
    for (const auto& entry : m_entries) {
        names.append(entry.label);
    }
    return names;
}

void UserScopedProviders::invalidateAll(ProviderContainer& container) const {
    // A copy: an invalidation may rebuild a provider that adds entries.
    const auto entries = m_entries;
    for (const auto& entry : entries) {
        try {
            entry.invalidate(container);
        } catch (const std::exception& error) {
            logError(QStringLiteral("[AuthStateNotifier]"), QStringLiteral("Could not invalidate ") + entry.label,
                     error);
        } catch (...) {
        }
    }
}

void resetUserScopedProviders(ProviderContainer& container) {
    try {
        const auto registry = container.read(userScopedProvidersProvider);
        registry->invalidateAll(container);
    } catch (const std::exception& error) {
        logError(QStringLiteral("[AuthStateNotifier]"), QStringLiteral("Could not reset the user's providers"), error);
    }
    defaultCircuitBreaker().reset();
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<UserScopedProviders>> userScopedProvidersProvider =
    Provider<std::shared_ptr<UserScopedProviders>>([](Ref&) { return std::make_shared<UserScopedProviders>(); },
                                                   {.name = "userScopedProvidersProvider"});

} // namespace korvella
