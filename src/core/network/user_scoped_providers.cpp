#include "core/network/user_scoped_providers.h"

#include "core/log/log.h"
#include "core/network/circuit_breaker.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace korvella {

namespace {
struct Entry {
    int order;
    QString name;
    std::function<void(ProviderContainer&)> invalidate;
};
std::vector<Entry>& registry() {
    static std::vector<Entry> entries;
    return entries;
}
} // namespace

void registerUserScopedProvider(int order, QString name, std::function<void(ProviderContainer&)> invalidate) {
    auto& entries = registry();
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; }),
                  entries.end());
    const auto at = std::upper_bound(entries.begin(), entries.end(), order,
                                     [](int value, const Entry& e) { return value < e.order; });
    entries.insert(at, Entry{order, std::move(name), std::move(invalidate)});
}

QStringList userScopedProviderNames() {
    QStringList names;
    for (const auto& entry : registry()) {
        names.append(entry.name);
    }
    return names;
}

void resetUserScopedProviders(ProviderContainer& container) {
    for (const auto& entry : registry()) {
        try {
            entry.invalidate(container);
        } catch (const std::exception& error) {
            logError(QStringLiteral("[AuthStateNotifier]"), QStringLiteral("Could not invalidate ") + entry.name, error);
        } catch (...) {
        }
    }
    defaultCircuitBreaker().reset();
}

} // namespace korvella
