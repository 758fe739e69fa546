/*
 * Reduces the platform's network reports to online, offline or unknown and signals when that
 * status changes. The service asks its monitor once, then subscribes, and both ways lead through
 * apply. The platform monitor translates QNetworkInformation's reachability and transport into
 * connection types, and withholds unknown reachability so that it never alters the status.
 */
#include "core/services/connectivity_service.h"

#include "core/log/log.h"

#include <QNetworkInformation>
#include <QPointer>

namespace korvella {

ConnectivityService::ConnectivityService(std::unique_ptr<ConnectivityMonitor> monitor, QObject* parent)
    : QObject(parent)
    , m_monitor(std::move(monitor)) {}

ConnectivityService::~ConnectivityService() = default;

ConnectivityStatus ConnectivityService::statusFor(const QList<ConnectionType>& types) {
    if (types.isEmpty() || types.contains(ConnectionType::none)) {
        return ConnectivityStatus::offline;
    }
    return ConnectivityStatus::online;
}

QCoro::Task<> ConnectivityService::initialize() {
    if (m_initialized) {
        co_return;
    }
    // Set before the first suspension, so a second call made while the check is pending returns
    // instead of subscribing twice.
    m_initialized = true;
    // The service may be destroyed while the check is awaited; members are touched again only
    // after this pointer has been tested.
    QPointer self = this;
    const auto current = co_await m_monitor->checkConnectivity();
    if (!self) {
        co_return;
    }
    if (current) {
        apply(*current);
    }
    m_monitor->onChanged([self](const QList<ConnectionType>& types) {
        if (self) {
            self->apply(types);
        }
    });
}

// A move from wifi to ethernet emits nothing, since both are online. The status is stored before
// the signal, so a slot that reads status() sees the new value.
void ConnectivityService::apply(const QList<ConnectionType>& types) {
    const ConnectivityStatus next = statusFor(types);
    if (next == m_status) {
        return;
    }
    m_status = next;
    emit statusChanged(next);
}

namespace {

// Callers must rule out Unknown reachability first: it would pass the Disconnected test and come
// out as a connection, which statusFor counts as online. An unrecognised medium becomes other,
// which is online as well.
QList<ConnectionType> typesFor(QNetworkInformation* info) {
    using R = QNetworkInformation::Reachability;
    const R reachability = info->reachability();
    if (reachability == R::Disconnected) {
        return {ConnectionType::none};
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi:
        return {ConnectionType::wifi};
    case QNetworkInformation::TransportMedium::Ethernet:
        return {ConnectionType::ethernet};
    case QNetworkInformation::TransportMedium::Cellular:
        return {ConnectionType::mobile};
    case QNetworkInformation::TransportMedium::Bluetooth:
        return {ConnectionType::bluetooth};
    default:
        return {ConnectionType::other};
    }
}

class PlatformConnectivityMonitor final : public ConnectivityMonitor {
public:
    PlatformConnectivityMonitor() {
        if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
            m_info = QNetworkInformation::instance();
        } else {
            logLine(QStringLiteral("[Connectivity] no reachability backend; status stays unknown"));
        }
    }

    QCoro::Task<std::optional<QList<ConnectionType>>> checkConnectivity() override {
        if (!m_info || m_info->reachability() == QNetworkInformation::Reachability::Unknown) {
            co_return std::nullopt;
        }
        co_return typesFor(m_info);
    }

    void onChanged(std::function<void(const QList<ConnectionType>&)> callback) override {
        if (!m_info) {
            return;
        }
        // m_context ties the connection to the monitor's life: when the monitor is destroyed, Qt
        // disconnects the lambda and the callback is no longer called.
        QObject::connect(m_info, &QNetworkInformation::reachabilityChanged, &m_context,
                         [info = m_info, callback](QNetworkInformation::Reachability reachability) {
                             if (reachability != QNetworkInformation::Reachability::Unknown) {
                                 callback(typesFor(info));
                             }
                         });
    }

private:
    // Null when no backend was loaded, and becomes null if Qt destroys the instance, so both
    // methods test it before use.
    QPointer<QNetworkInformation> m_info;
    QObject m_context;
};

} // namespace

std::unique_ptr<ConnectivityMonitor> createPlatformConnectivityMonitor() {
    return std::make_unique<PlatformConnectivityMonitor>();
}

} // namespace korvella
