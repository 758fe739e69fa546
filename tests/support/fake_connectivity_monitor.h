#pragma once

#include "core/services/connectivity_service.h"

#include <functional>
#include <optional>

namespace korvella::test {

// A connectivity monitor a test switches by hand; answers at once.
class FakeConnectivityMonitor final : public ConnectivityMonitor {
public:
    explicit FakeConnectivityMonitor(std::optional<QList<ConnectionType>> initial = std::nullopt)
        : m_current(std::move(initial)) {}

    QCoro::Task<std::optional<QList<ConnectionType>>> checkConnectivity() override { co_return m_current; }
    void onChanged(std::function<void(const QList<ConnectionType>&)> callback) override {
        m_callback = std::move(callback);
    }

    // Reports a change to the service (once it has been initialised).
    void set(const QList<ConnectionType>& types) {
        m_current = types;
        if (m_callback) {
            m_callback(types);
        }
    }

private:
    std::optional<QList<ConnectionType>> m_current;
    std::function<void(const QList<ConnectionType>&)> m_callback;
};

} // namespace korvella::test
