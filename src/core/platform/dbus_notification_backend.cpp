/*
 * Shows, replaces and closes desktop notifications over D-Bus and passes the server's clicks and
 * closings back under the caller's ids. connect() subscribes to the two signals and reads the
 * capabilities; until it has succeeded, show() sends no buttons. show() and close() send their
 * message and suspend in replyOf() until it is answered. Two hashes tie the ids together,
 * m_serverIdOf from ours to the server's and m_ourIdOf back. Signals can be handled while a call
 * is suspended, so show() and close() look at the hashes again after the reply.
 */
#include "core/platform/dbus_notification_backend.h"

#include "core/async/wait_list.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <memory>

namespace korvella {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Waits for a pending call without blocking the event loop; the call's own time-out bounds the wait.
QCoro::Task<QDBusMessage> replyOf(QDBusPendingCall call) {
    // A call that has already finished skips the wait, and its finished signal then comes after
    // this coroutine has ended; shared ownership keeps the lambda's open() valid.
    auto done = std::make_shared<WaitList>();
    auto* watcher = new QDBusPendingCallWatcher(call);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [done](QDBusPendingCallWatcher* self) {
        self->deleteLater();
        done->open();
    });
    if (!watcher->isFinished()) {
        co_await done->wait();
    }
    co_return call.reply();
}

QString errorOf(const QDBusMessage& reply) {
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

} // namespace

DBusNotificationBackend::DBusNotificationBackend(QDBusConnection bus, QString desktopEntry)
    : m_bus(std::move(bus))
    , m_desktopEntry(std::move(desktopEntry)) {}

DBusNotificationBackend::~DBusNotificationBackend() = default;

QCoro::Task<NotificationCallResult> DBusNotificationBackend::connect() {
    if (!m_bus.isConnected()) {
        co_return NotificationCallResult::failure(QStringLiteral("no session bus"));
    }
    // Done once per object, so a repeated connect() only asks for the capabilities again.
    if (!m_subscribed) {
        // Signals from whoever owns the name; ids not ours are dropped in the slots.
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                      SLOT(onActionInvoked(uint, QString)));
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                      SLOT(onNotificationClosed(uint, uint)));
        m_subscribed = true;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    const QDBusMessage reply = co_await replyOf(m_bus.asyncCall(ask, static_cast<int>(callTimeout.count())));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return NotificationCallResult::failure(errorOf(reply));
    }
    m_capabilities = reply.arguments().constFirst().toStringList();
    co_return NotificationCallResult{};
}

void DBusNotificationBackend::watchForServer(std::function<void()> appeared) {
    m_appeared = std::move(appeared);
    if (m_watcher || !m_bus.isConnected())
        return;
    m_watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    // The lambda reads m_appeared when the signal comes, so a later watchForServer() swaps the
    // callback without a second watcher.
    QObject::connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (m_appeared)
            m_appeared();
    });
}

QCoro::Task<NotificationCallResult> DBusNotificationBackend::show(DesktopNotification notification) {
    if (!m_bus.isConnected()) {
        co_return NotificationCallResult::failure(QStringLiteral("no session bus"));
    }
    QStringList actions;
    if (supportsActions()) {
        // A flat list of key and label pairs: two buttons give six strings, the first pair
        // standing for a click on the notification itself. The keys come back in
        // onActionInvoked().
        actions << QString::fromLatin1(defaultAction) << QStringLiteral("Open");
        for (const NotificationButton& button : notification.buttons) {
            actions << button.argument << button.label;
        }
    }
    QVariantMap hints;
    // The uchar matters: the specification wants a byte here, and an int would travel as another
    // D-Bus type. 2 is critical, 1 is normal.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(notification.urgent ? 2 : 1));
    hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);
    if (!notification.imagePath.isEmpty()) {
        hints.insert(QStringLiteral("image-path"), notification.imagePath);
    }
    // 0 asks the server for a new notification, a known id asks it to replace that one.
    const uint replaces = m_serverIdOf.value(notification.id, 0);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Reminders stay until the user acts on them.
    call << QStringLiteral("Korvella") << replaces << QString() << notification.title << notification.body << actions
         << hints << qint32(0);
    const QDBusMessage reply = co_await replyOf(m_bus.asyncCall(call, static_cast<int>(callTimeout.count())));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return NotificationCallResult::failure(errorOf(reply));
    }
    const uint serverId = reply.arguments().constFirst().toUInt();
    // The server may answer a replacement with a new id. If our 7 was 12 and is now 15, 12 is
    // dropped here, so a late closing of 12 is not reported as a closing of 7.
    if (const auto old = m_serverIdOf.constFind(notification.id); old != m_serverIdOf.cend() && *old != serverId) {
        m_ourIdOf.remove(*old);
    }
    m_serverIdOf.insert(notification.id, serverId);
    m_ourIdOf.insert(serverId, notification.id);
    co_return NotificationCallResult{};
}

QCoro::Task<NotificationCallResult> DBusNotificationBackend::close(int id) {
    // An id with no entry counts as already closed and succeeds without a call.
    const auto found = m_serverIdOf.constFind(id);
    if (found == m_serverIdOf.cend()) {
        co_return NotificationCallResult{};
    }
    // Copied before the co_await, because a signal or a show() handled meanwhile can change the
    // hash and invalidate the iterator.
    const uint serverId = *found;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << serverId;
    const QDBusMessage reply = co_await replyOf(m_bus.asyncCall(call, static_cast<int>(callTimeout.count())));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        co_return NotificationCallResult::failure(errorOf(reply));
    }
    // A show() during the wait may have given this id a new server id; that entry has to stay.
    if (m_serverIdOf.value(id) == serverId) {
        m_serverIdOf.remove(id);
    }
    m_ourIdOf.remove(serverId);
    co_return NotificationCallResult{};
}

void DBusNotificationBackend::onActionInvoked(uint serverId, const QString& actionKey) {
    const auto found = m_ourIdOf.constFind(serverId);
    if (found == m_ourIdOf.cend()) {
        return;
    }
    deliverActivation(*found, actionKey);
}

void DBusNotificationBackend::onNotificationClosed(uint serverId, uint) {
    const auto found = m_ourIdOf.constFind(serverId);
    if (found == m_ourIdOf.cend()) {
        return;
    }
    // Copied before erase(), which invalidates the iterator.
    const int id = *found;
    m_ourIdOf.erase(found);
    if (m_serverIdOf.value(id) == serverId) {
        m_serverIdOf.remove(id);
    }
    deliverClosed(id);
}

} // namespace korvella
