#pragma once

#include "core/services/change_dispatch.h"

#include <QStringList>

#include <functional>

namespace korvella::test {

// Every list the dispatch table refreshes, each once, in the order of a full resync.
inline QStringList everyRefreshedList() {
    QStringList names;
    for (const auto& kind : ChangeDispatch::allKinds()) {
        for (const auto& name : ChangeDispatch::refreshedProviders(kind)) {
            if (!names.contains(name)) {
                names.append(name);
            }
        }
    }
    return names;
}

// Registers `refresh` (given the provider name) for every list of the table.
inline void registerEveryList(ChangeDispatch& dispatch, std::function<QCoro::Task<bool>(QString name)> refresh) {
    for (const auto& name : everyRefreshedList()) {
        dispatch.registerRefresh(name, [refresh, name](ProviderContainer&) { return refresh(name); });
    }
}

} // namespace korvella::test
