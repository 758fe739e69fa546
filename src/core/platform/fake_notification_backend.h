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
    void watchForServer(std::function<void()> appeared) override { m_appeared = std::move(appeared); }
    bool watching() const { return static_cast<bool>(m_appeared); }
    // A server takes the name and the watcher hears of it; one that `answers` lets connect succeed from now on.
    void serverAppears(bool answers = true) {
        if (answers)
            connectError.clear();
        if (m_appeared)
            m_appeared();
    }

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
    std::function<void()> m_appeared;
};

} // namespace korvella
