#pragma once

#include "core/state/subscription.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace korvella {

class NotificationActions;
class ProviderContainer;

// What the desktop notifications and the launcher badge need of the main window's view: the notifications'
// buttons and clicks acted on (a click raises the window and opens what it is about), and the Today count on the
// badge while someone is signed in (0 otherwise), sent again on resume. Lives as long as the root view.
class NotificationHost : public QObject {
public:
    NotificationHost(ProviderContainer& container, QWidget* view);
    ~NotificationHost() override;

    // The window came back (resume, out of the tray): the badge goes out again and what fell due shows.
    void resumed();

private:
    void updateBadge();

    ProviderContainer& m_container;
    QPointer<QWidget> m_view;
    std::unique_ptr<NotificationActions> m_actions;
    Subscription m_auth;
    Subscription m_today;
};

// The hooks of the notifications: the realtime reminders through the service, the badge cleared at sign-out,
// sent again on resume.
void composeNotifications(ProviderContainer& container);

} // namespace korvella
