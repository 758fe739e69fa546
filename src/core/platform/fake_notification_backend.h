#pragma once

#include "core/platform/notification_backend.h"

#include <QList>
#include <QSet>
#include <QString>

namespace korvella {

// The notification server in memory, for tests: it records what is shown and closed, can refuse calls and hands
// the service the clicks a test makes.
class FakeNotificationBackend final : public NotificationBackend {
public:
    QCoro::Task<NotificationCallResult> connect() override;
    bool supportsActions() const override { return actions; }
    QCoro::Task<NotificationCallResult> show(DesktopNotification notification) override;
    QCoro::Task<NotificationCallResult> close(int id) override;

    // A click on the notification (actionKey "default") or on one of its buttons.
    void activate(int id, const QString& actionKey = QString::fromLatin1(defaultAction));
    // The desktop closed it (expired or dismissed).
    void dismiss(int id);

    // Shown and not closed since, by our id; the latest content of each.
    QList<DesktopNotification> visible() const;
    const DesktopNotification* visibleWith(int id) const;

    bool actions = true;
    // The server is missing: connect fails with this text.
    QString connectError;
    // Calls about these ids fail.
    QSet<int> failShowIds;
    QSet<int> failCloseIds;
    // Every call in order.
    QList<DesktopNotification> shown;
    QList<int> closed;
    int connectCalls = 0;

private:
    QList<DesktopNotification> m_visible;
};

} // namespace korvella
