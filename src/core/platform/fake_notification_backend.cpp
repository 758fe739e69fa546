/*
 * Keeps two views of the notifications: shown and closed log the accepted calls, while m_visible
 * holds what would be on screen now. show() and close() feed both; dismiss() changes only
 * m_visible and tells the service, and activate() only tells it.
 */
#include "core/platform/fake_notification_backend.h"

namespace korvella {

QCoro::Task<NotificationCallResult> FakeNotificationBackend::connect() {
    ++connectCalls;
    if (!connectError.isEmpty()) {
        co_return NotificationCallResult::failure(connectError);
    }
    co_return NotificationCallResult{};
}

QCoro::Task<NotificationCallResult> FakeNotificationBackend::show(DesktopNotification notification) {
    // A refused call returns before the log, so neither shown nor m_visible changes.
    if (failShowIds.contains(notification.id)) {
        co_return NotificationCallResult::failure(QStringLiteral("show refused"));
    }
    shown.push_back(notification);
    for (auto& entry : m_visible) {
        if (entry.id == notification.id) {
            // Replaced in place, so the entry keeps its position and each id appears once.
            entry = std::move(notification);
            co_return NotificationCallResult{};
        }
    }
    m_visible.push_back(std::move(notification));
    co_return NotificationCallResult{};
}

QCoro::Task<NotificationCallResult> FakeNotificationBackend::close(int id) {
    if (failCloseIds.contains(id)) {
        co_return NotificationCallResult::failure(QStringLiteral("close refused"));
    }
    // Logged even if nothing with this id is visible.
    closed.push_back(id);
    m_visible.removeIf([id](const DesktopNotification& entry) { return entry.id == id; });
    co_return NotificationCallResult{};
}

void FakeNotificationBackend::activate(int id, const QString& actionKey) {
    deliverActivation(id, actionKey);
}

void FakeNotificationBackend::dismiss(int id) {
    // Removed first, so code reached through deliverClosed() already finds it gone.
    m_visible.removeIf([id](const DesktopNotification& entry) { return entry.id == id; });
    deliverClosed(id);
}

QList<DesktopNotification> FakeNotificationBackend::visible() const {
    return m_visible;
}

// The pointer goes into m_visible and holds only until that list next changes.
const DesktopNotification* FakeNotificationBackend::visibleWith(int id) const {
    for (const auto& entry : m_visible) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace korvella
