/*
 * Turns clicks on notifications and on their buttons into actions in the app. The constructor puts
 * two handlers on the notification service: a tap goes to onTap, which raises the window and
 * navigates, and a button goes to onAction, which splits the action id and awaits complete or
 * snooze. Those three log a standard exception instead of passing it on to the service. The
 * handlers hold a plain pointer to this object, so the destructor takes them off again.
 */
#include "features/notifications/notification_actions.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "features/tasks/task_mutations.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"
#include "shared/utils/text_utils.h"

#include <exception>

namespace korvella {

// Only the first bar splits: "COMPLETE_TASK|a|b" gives the name COMPLETE_TASK and the id "a|b". A
// bar with nothing after it gives an empty id, not the payload, and onAction then does nothing.
NotificationAction splitNotificationAction(const NotificationResponse& response) {
    NotificationAction action;
    action.name = response.actionId.value_or(QString());
    action.taskId = response.payload;
    const qsizetype bar = action.name.indexOf(QLatin1Char('|'));
    if (bar >= 0) {
        // The id has to be copied out before truncate cuts it off the name.
        action.taskId = action.name.mid(bar + 1);
        action.name.truncate(bar);
    }
    return action;
}

QString notificationRoute(const QString& payload) {
    const qsizetype colon = payload.indexOf(QLatin1Char(':'));
    // Covers both no colon (-1) and a colon in first place (0); the whole payload is then the task
    // id, so ":5" leads to "/tasks/:5".
    if (colon <= 0) {
        return QStringLiteral("/tasks/") + payload;
    }
    const QStringView kind = QStringView(payload).left(colon);
    const QString id = payload.mid(colon + 1);
    if (kind == QLatin1String("habit")) {
        return QStringLiteral("/habits/") + id;
    }
    if (kind == QLatin1String("event")) {
        return QStringLiteral("/calendar");
    }
    return QStringLiteral("/tasks/") + id;
}

NotificationActions::NotificationActions(ProviderContainer& container, std::shared_ptr<NotificationService> service,
                                         Hooks hooks)
    : m_container(&container)
    , m_service(std::move(service))
    , m_hooks(std::move(hooks)) {
    // Without a service there is nothing to register on; the methods can still be called directly.
    if (!m_service) {
        return;
    }
    m_service->setTapHandler([this](const NotificationResponse& response) { onTap(response); });
    m_service->setActionHandler([this](const NotificationResponse& response) {
        // The service expects a plain callback, so the coroutine is detached. onAction takes the
        // response by value, which keeps it valid after this handler has returned.
        detach(onAction(response), QStringLiteral("NotificationHandler:"));
    });
}

NotificationActions::~NotificationActions() {
    *m_alive = false;
    // The service is shared and may live on, so empty handlers replace the ones that point to this
    // object.
    if (m_service) {
        m_service->setTapHandler({});
        m_service->setActionHandler({});
    }
}

QCoro::Task<> NotificationActions::onAction(NotificationResponse response) {
    const NotificationAction action = splitNotificationAction(response);
    if (!action.taskId || action.taskId->isEmpty()) {
        co_return;
    }
    // A name that matches none of these branches ends the coroutine without an effect or a log
    // line.
    if (action.name == QLatin1String("COMPLETE_TASK")) {
        co_await complete(*action.taskId);
    } else if (action.name == QLatin1String("SNOOZE_15_MIN")) {
        co_await snooze(*action.taskId, std::chrono::minutes(15));
    } else if (action.name == QLatin1String("SNOOZE_30_MIN")) {
        co_await snooze(*action.taskId, std::chrono::minutes(30));
    } else if (action.name == QLatin1String("SNOOZE_1_HOUR")) {
        co_await snooze(*action.taskId, std::chrono::minutes(60));
    }
}

void NotificationActions::onTap(const NotificationResponse& response) {
    if (!response.payload || response.payload->isEmpty()) {
        return;
    }
    try {
        // The window comes up before the route changes. If raising it throws, navigation is
        // skipped too and the log line below covers both.
        if (m_hooks.raiseWindow) {
            m_hooks.raiseWindow();
        }
        if (m_hooks.navigate) {
            m_hooks.navigate(notificationRoute(*response.payload));
        }
    } catch (const std::exception& error) {
        logLine(QStringLiteral("NotificationHandler: tap navigation failed (") + *response.payload +
                QStringLiteral("): ") + errorText(error));
    }
}

QCoro::Task<> NotificationActions::complete(QString taskId) {
    try {
        co_await m_container->read(taskMutationsProvider.notifier()).completeTask(taskId);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("NotificationHandler: complete action failed (") + taskId + QStringLiteral("): ") +
                errorText(error));
    }
}

QCoro::Task<> NotificationActions::snooze(QString taskId, std::chrono::minutes delay) {
    std::weak_ptr<bool> alive = m_alive;
    try {
        std::optional<Task> task;
        // A null pointer means there is no task list to search; the snooze then ends as if the
        // task were gone.
        if (const QList<Task>* tasks = m_container->read(tasksProvider).valuePtr()) {
            for (const Task& candidate : *tasks) {
                if (candidate.id() == taskId) {
                    // A copy, because the list may change while the calls below are awaited.
                    task = candidate;
                    break;
                }
            }
        }
        if (!task) {
            logLine(QStringLiteral("NotificationHandler: snooze skipped — task ") + taskId +
                    QStringLiteral(" no longer exists"));
            co_return;
        }
        // Service and clock are fetched before the first wait, and the steps after it use only
        // locals.
        const std::shared_ptr<NotificationService> service = m_service;
        const Clock* clock = m_container->read(taskClockProvider);
        // The cancel goes by the same task id the new reminder is scheduled under, so it has to
        // run first.
        co_await service->cancelTaskReminders(taskId);
        std::optional<QString> body;
        if (task->description()) {
            // Descriptions are markdown; the desktop shows plain text.
            const QString plain = stripMarkdownForPreview(NotePreviewSource{std::nullopt, task->description()});
            // A description that is blank once its markup is stripped leaves the body unset.
            if (hasNonBlankText(plain)) {
                body = plain.trimmed();
            }
        }
        // Counts from now, not from the time of the old reminder: 15 minutes adds 900 seconds.
        const DateTime fire =
            clock->nowUtc().addSeconds(std::chrono::duration_cast<std::chrono::seconds>(delay).count());
        co_await service->scheduleTaskReminder(body, fire, taskId, task->title());
    } catch (const std::exception& error) {
        logLine(QStringLiteral("NotificationHandler: snooze action failed (") + taskId + QStringLiteral("): ") +
                errorText(error));
    }
    (void)alive;
}

} // namespace korvella
