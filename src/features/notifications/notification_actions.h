#pragma once

#include "core/services/notification_service.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class ProviderContainer;

// A button's action name and the task it is about: "<NAME>|<task id>" (the id may hold "|" itself), or a bare
// name whose task is the notification's payload.
struct NotificationAction {
    QString name;
    std::optional<QString> taskId;

    friend bool operator==(const NotificationAction&, const NotificationAction&) = default;
};
NotificationAction splitNotificationAction(const NotificationResponse& response);

// Where a click on a notification leads: "habit:<id>" its habit, "event:<id>" the calendar, anything else a task.
QString notificationRoute(const QString& payload);

// What the notifications' buttons and clicks do: complete a task, snooze its reminder (15 minutes, an hour) or
// open what it is about and bring the window up. Handlers stay on the service for as long as this lives.
class NotificationActions {
public:
    struct Hooks {
        // Goes to a location, replacing the current one.
        std::function<void(const QString& location)> navigate;
        // Shows the main window (out of the tray too) and raises it.
        std::function<void()> raiseWindow;
    };

    NotificationActions(ProviderContainer& container, std::shared_ptr<NotificationService> service, Hooks hooks);
    ~NotificationActions();
    NotificationActions(const NotificationActions&) = delete;
    NotificationActions& operator=(const NotificationActions&) = delete;

    QCoro::Task<> onAction(NotificationResponse response);
    void onTap(const NotificationResponse& response);
    QCoro::Task<> complete(QString taskId);
    // A new reminder `delay` from now under the id of the task alone, with the description as plain text.
    QCoro::Task<> snooze(QString taskId, std::chrono::minutes delay);

private:
    ProviderContainer* m_container;
    std::shared_ptr<NotificationService> m_service;
    Hooks m_hooks;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace korvella
