#pragma once

#include "core/state/provider.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace korvella {

class ProviderContainer;

// The providers that hold one user's data; sign-out and every sign-in invalidate all of
// them in the order they were added. The app's composition function adds them.
class UserScopedProviders {
public:
    struct Entry {
        QString label;
        detail::ProviderId key;
        std::function<void(ProviderContainer&)> invalidate;
        // Builds the provider (a family: the member of a default key) and gives its id,
        // so a check can see that a reset marked it stale.
        std::function<detail::ProviderId(ProviderContainer&)> sample;
    };

    // Adding a provider again moves it to the end.
    template <detail::ProviderLike P> void add(const P& provider, QString label) {
        put(Entry{std::move(label), provider.id(), [provider](ProviderContainer& c) { c.invalidate(provider); },
                  [provider](ProviderContainer& c) {
                      (void)c.read(provider);
                      return provider.id();
                  }});
    }
    template <class P, class Key> void add(const ProviderFamily<P, Key>& family, QString label) {
        put(Entry{std::move(label), detail::ProviderId(family.origin(), nullptr),
                  [family](ProviderContainer& c) { c.invalidate(family); },
                  [family](ProviderContainer& c) {
                      const auto member = family(Key{});
                      (void)c.read(member);
                      return member.id();
                  }});
    }

    const std::vector<Entry>& entries() const { return m_entries; }
    QStringList labels() const;

    // Invalidates every entry, each on its own: one failing does not stop the others.
    void invalidateAll(ProviderContainer& container) const;

private:
    void put(Entry entry);

    std::vector<Entry> m_entries;
};

// The user-scoped providers of one container.
extern const Provider<std::shared_ptr<UserScopedProviders>> userScopedProvidersProvider;

// Invalidates every user-scoped provider of the container, then resets the process-wide
// default circuit breaker.
void resetUserScopedProviders(ProviderContainer& container);

} // namespace korvella
