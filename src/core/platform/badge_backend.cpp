#include "core/platform/badge_backend.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace korvella {

LauncherEntryBadgeBackend::LauncherEntryBadgeBackend(QDBusConnection bus)
    : m_bus(std::move(bus)) {}

QCoro::Task<NotificationCallResult> LauncherEntryBadgeBackend::setCount(int count) {
    if (!m_bus.isConnected()) {
        co_return NotificationCallResult::failure(QStringLiteral("no session bus"));
    }
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(objectPath),
                                                     QString::fromLatin1(interfaceName), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(count));
    properties.insert(QStringLiteral("count-visible"), count > 0);
    signal << QString::fromLatin1(appUri) << properties;
    if (!m_bus.send(signal)) {
        co_return NotificationCallResult::failure(m_bus.lastError().message());
    }
    co_return NotificationCallResult{};
}

QCoro::Task<NotificationCallResult> FakeBadgeBackend::setCount(int count) {
    sent.push_back(count);
    if (fail) {
        co_return NotificationCallResult::failure(QStringLiteral("no receiver"));
    }
    co_return NotificationCallResult{};
}

} // namespace korvella
