#pragma once

#include "core/platform/notification_backend.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>

namespace korvella {

// org.freedesktop.Notifications on the session bus. Every call is asynchronous with a time-out, so a missing or
// stuck server is a failed result. The server's ids are its own: shown ones are replaced and closed by theirs,
// and its signals are taken only for ids this process was given.
class DBusNotificationBackend final : public QObject, public NotificationBackend {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds callTimeout{5000};

    // `desktopEntry` names the .desktop file (without the suffix) the server may take the icon and name from.
    explicit DBusNotificationBackend(QDBusConnection bus = QDBusConnection::sessionBus(),
                                     QString desktopEntry = QStringLiteral("korvella"));
    ~DBusNotificationBackend() override;

    QCoro::Task<NotificationCallResult> connect() override;
    bool supportsActions() const override { return m_capabilities.contains(QStringLiteral("actions")); }
    QCoro::Task<NotificationCallResult> show(DesktopNotification notification) override;
    QCoro::Task<NotificationCallResult> close(int id) override;
    // Follows the name's owner on the bus (NameOwnerChanged), so a server that starts later is found.
    void watchForServer(std::function<void()> appeared) override;

    const QStringList& capabilities() const { return m_capabilities; }

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString& actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    std::function<void()> m_appeared;
    QString m_desktopEntry;
    QStringList m_capabilities;
    bool m_subscribed = false;
    QHash<int, uint> m_serverIdOf;
    QHash<uint, int> m_ourIdOf;
};

} // namespace korvella
