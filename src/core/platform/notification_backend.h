#pragma once

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace korvella {

// One button of a notification: the argument that comes back when it is pressed, and its label.
struct NotificationButton {
    QString argument;
    QString label;

    friend bool operator==(const NotificationButton&, const NotificationButton&) = default;
};

// What the desktop shows at once. `id` is ours; the backend maps it to the desktop's own id.
struct DesktopNotification {
    int id = 0;
    QString title;
    QString body;
    bool urgent = false;
    QList<NotificationButton> buttons;
    QString imagePath;

    friend bool operator==(const DesktopNotification&, const DesktopNotification&) = default;
};

// The outcome of one call to the desktop; `error` says why when it failed.
struct NotificationCallResult {
    bool ok = true;
    QString error;

    static NotificationCallResult failure(QString why) { return {false, std::move(why)}; }
};

// The desktop's notification server. It only shows at once; scheduling is the service's. Calls never throw and
// never hang: a missing server is a failed result.
class NotificationBackend {
public:
    // "default" when the notification itself was clicked, else the pressed button's argument.
    using ActivationHandler = std::function<void(int id, const QString& actionKey)>;
    using ClosedHandler = std::function<void(int id)>;

    static constexpr const char* defaultAction = "default";

    virtual ~NotificationBackend() = default;

    // Reaches the server and reads its capabilities.
    virtual QCoro::Task<NotificationCallResult> connect() = 0;
    // Whether the server shows buttons; without it notifications carry none.
    virtual bool supportsActions() const = 0;
    // Shows, or replaces the one shown under the same id.
    virtual QCoro::Task<NotificationCallResult> show(DesktopNotification notification) = 0;
    // Closes the one shown under `id`; an id never shown is not an error.
    virtual QCoro::Task<NotificationCallResult> close(int id) = 0;

    // Calls `appeared` whenever a server takes the bus name later (a session's daemon that starts after the
    // application); the service then connects again. A backend that cannot watch never calls it.
    virtual void watchForServer(std::function<void()> appeared) { (void)appeared; }

    // Only activations and closes of this process's own notifications arrive.
    void setActivationHandler(ActivationHandler handler) { m_onActivation = std::move(handler); }
    void setClosedHandler(ClosedHandler handler) { m_onClosed = std::move(handler); }

protected:
    void deliverActivation(int id, const QString& actionKey) {
        if (m_onActivation) {
            m_onActivation(id, actionKey);
        }
    }
    void deliverClosed(int id) {
        if (m_onClosed) {
            m_onClosed(id);
        }
    }

private:
    ActivationHandler m_onActivation;
    ClosedHandler m_onClosed;
};

} // namespace korvella
