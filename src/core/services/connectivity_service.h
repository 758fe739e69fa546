#pragma once

#include <QList>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {

enum class ConnectivityStatus { online, offline, unknown };

enum class ConnectionType { wifi, ethernet, mobile, vpn, bluetooth, other, none };

// The platform's report of the device's connections, behind an interface so tests can fake it.
class ConnectivityMonitor {
public:
    virtual ~ConnectivityMonitor() = default;
    // The current connections; nothing when the platform cannot tell.
    virtual QCoro::Task<std::optional<QList<ConnectionType>>> checkConnectivity() = 0;
    // Every later change; the callback runs on the UI thread.
    virtual void onChanged(std::function<void(const QList<ConnectionType>&)> callback) = 0;
};

// Tells the application whether the device has a network connection.
class ConnectivityService final : public QObject {
    Q_OBJECT
public:
    explicit ConnectivityService(std::unique_ptr<ConnectivityMonitor> monitor, QObject* parent = nullptr);
    ~ConnectivityService() override;

    // Applies the monitor's current answer, then follows its changes for the life of the service.
    QCoro::Task<> initialize();

    ConnectivityStatus status() const { return m_status; }

    // offline for an empty list or one holding none, else online.
    static ConnectivityStatus statusFor(const QList<ConnectionType>& types);

signals:
    // Only when the status differs from the previous one.
    void statusChanged(korvella::ConnectivityStatus status);

private:
    void apply(const QList<ConnectionType>& types);

    std::unique_ptr<ConnectivityMonitor> m_monitor;
    ConnectivityStatus m_status = ConnectivityStatus::unknown;
    bool m_initialized = false;
};

// The monitor over QNetworkInformation's reachability; it never reports when the
// platform has no backend, so the status stays unknown.
std::unique_ptr<ConnectivityMonitor> createPlatformConnectivityMonitor();

} // namespace korvella
