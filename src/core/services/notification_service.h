#pragma once

#include "core/async/timer.h"
#include "core/platform/notification_backend.h"
#include "core/services/realtime_service.h"
#include "core/time/clock.h"
#include "core/time/date_time.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace korvella {

class TimezoneService;

enum class NotificationPermissionStatus { granted, denied, unavailable };
// "NotificationPermissionStatus.granted" and so on.
QString toString(NotificationPermissionStatus status);

enum class NotificationKind { taskReminder, habitReminder, eventReminder, immediate };

// An activation: the pressed button's argument (none or empty for a click on the notification) and the payload
// the notification was made with.
struct NotificationResponse {
    std::optional<QString> actionId;
    std::optional<QString> payload;

    friend bool operator==(const NotificationResponse&, const NotificationResponse&) = default;
};

// A notification waiting for its time in this process.
struct PendingNotification {
    int id = 0;
    DateTime fireTime;
    NotificationKind kind = NotificationKind::taskReminder;
    QString title;
    QString body;
    std::optional<QString> payload;
};

// The stable id of an id key: FNV-1a (32 bits) over its UTF-8 bytes, masked to 31 bits, the same in every run.
int notificationIdOf(const QString& key);
// The id key of a task reminder at an offset: "<task id>_<minutes>".
QString taskReminderIdKey(const QString& taskId, qint64 offsetMinutes);
// Pending notifications with no payload, or one that is neither a habit's nor an event's, are task reminders.
bool isTaskPayload(const std::optional<QString>& payload);
bool isHabitPayload(const std::optional<QString>& payload);
bool isEventPayload(const std::optional<QString>& payload);
// The prefix of one task's dedupe keys (see reminderDedupKey in realtime_event.h): "task:<id>|".
QString taskReminderKeyPrefix(const QString& taskId);

// The buttons of a task reminder: complete, snooze 15 minutes, snooze an hour, each argument "<NAME>|<task id>".
QList<NotificationButton> taskReminderButtons(const QString& taskId);

// A reminder planned at a write says only how far off the due time is; one planned after a sync also names the
// time of a reminder a day before and the task's project.
enum class ReminderTextForm { brief, full };

struct ReminderTextInput {
    qint64 offsetMinutes = 0;
    bool hasDueTime = false;
    std::optional<DateTime> due;
    // Empty when the task has no project, or it is not known.
    QString projectName;
};

// "Due now", "Due in 15 minutes", "Due in 2 hours", "Due tomorrow" ("Due tomorrow at 9:00 AM" in the full form,
// in the user's zone), with " · <project>" in the full form.
QString taskReminderBody(const ReminderTextInput& input, ReminderTextForm form, const TimezoneService* zones);

// The one owner of the desktop notifications of this process. The desktop shows only at once, so the service
// keeps the scheduled ones (its pending map) and shows each when its time comes: one timer runs to the next fire
// time, at most an hour ahead, and the wall clock is looked at each minute and on resume, so a clock that jumped
// shows what fell due. Nothing outlives the process. No operation throws: failures are logged and the caller
// goes on. UI thread only.
class NotificationService {
public:
    using ResponseHandler = std::function<void(const NotificationResponse&)>;

    struct Options {
        std::shared_ptr<NotificationBackend> backend;
        const Clock* clock = &Clock::system();
        TimerFactory* timers = &systemTimers();
        // The configured zone, for the texts of a reminder a day ahead; may be null (the machine's zone).
        const TimezoneService* zones = nullptr;
        // The logo the desktop shows beside the text; empty for none.
        QString imagePath;
    };

    static constexpr std::chrono::minutes maxTimerWait{60};
    static constexpr std::chrono::minutes wallClockCheck{1};

    explicit NotificationService(Options options);
    ~NotificationService();
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    // Reaches the desktop's server once per process. A failure is logged and the service stays silent until a
    // server takes the bus name later; it then connects again and tells its availability listeners.
    QCoro::Task<> initialize();
    bool initialized() const { return m_initialized; }
    // Initialised with a server that answered.
    bool available() const { return m_initialized && m_available; }
    // Called each time the service becomes available (a server that answered only after start-up); the id removes it.
    int addAvailabilityListener(std::function<void()> listener);
    void removeAvailabilityListener(int id);
    NotificationPermissionStatus notificationPermissionStatus() const;

    // Shows at once under the id of `key` (urgent, no buttons); true once the desktop took it.
    QCoro::Task<bool> show(std::optional<QString> body, QString key, std::optional<QString> payload, QString title);
    // Schedules a task reminder: none for a fire time already past (now itself is scheduled). Without an id it
    // takes that of the task id alone (a snooze). Adds the reminder's dedupe key once accepted.
    QCoro::Task<> scheduleTaskReminder(std::optional<QString> body, DateTime fireTime, QString taskId, QString title,
                                       std::optional<int> id = std::nullopt);
    QCoro::Task<> scheduleHabitReminder(QString habitId, int id, DateTime fireTime, QString title);
    QCoro::Task<> scheduleEventReminder(QString body, QString eventId, int id, DateTime fireTime, QString title);

    // Cancels every pending notification whose payload passes `test`; those on screen stay.
    QCoro::Task<> cancelWhere(std::function<bool(const std::optional<QString>&)> test);
    // Cancels it, pending or on screen.
    QCoro::Task<> cancelId(int id);
    // Every task reminder; the scheduled keys are emptied whatever happens.
    QCoro::Task<> cancelTaskReminders();
    // Every reminder of one task, at any offset and a snoozed one, pending or on screen, and its keys; goes on
    // past one that fails.
    QCoro::Task<> cancelTaskReminders(QString taskId);
    QCoro::Task<> cancelHabitReminders();
    QCoro::Task<> cancelEventReminders();

    // The dedupe keys of the task reminders this process scheduled.
    const QSet<QString>& taskReminderKeys() const { return m_taskKeys; }
    // Pending notifications, earliest first.
    QList<PendingNotification> pending() const;
    const PendingNotification* pendingWith(int id) const;

    // The handler a click on the notification goes to, and the one a button goes to.
    void setTapHandler(ResponseHandler handler) { m_onTap = std::move(handler); }
    void setActionHandler(ResponseHandler handler) { m_onAction = std::move(handler); }

    // Shows what is due now and arms the timer again; the resume path calls it, as a suspended machine's timers
    // run late.
    void checkDue();

private:
    void connectAgain();
    void becomeAvailable();
    void place(PendingNotification entry);
    QCoro::Task<NotificationCallResult> cancelOne(int id);
    QCoro::Task<bool> present(PendingNotification entry);
    DesktopNotification desktopContent(const PendingNotification& entry) const;
    void fireDue();
    void arm();
    void onActivation(int id, const QString& actionKey);
    void onClosed(int id);

    Options m_options;
    bool m_initialized = false;
    bool m_available = false;
    bool m_connecting = false;
    int m_lastListenerId = 0;
    std::vector<std::pair<int, std::function<void()>>> m_availabilityListeners;
    QSet<QString> m_taskKeys;
    QHash<int, PendingNotification> m_pending;
    // Shown and not yet closed: the payload an activation hands on.
    QHash<int, std::optional<QString>> m_shownPayloads;
    std::unique_ptr<Timer> m_dueTimer;
    std::unique_ptr<Timer> m_clockTimer;
    ResponseHandler m_onTap;
    ResponseHandler m_onAction;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The realtime stream's notifier: a reminder the server pushed, shown at once under its dedupe key.
class ServiceReminderNotifier final : public ReminderNotifier {
public:
    explicit ServiceReminderNotifier(std::shared_ptr<NotificationService> service)
        : m_service(std::move(service)) {}
    void show(std::optional<QString> body, QString key, QString taskId, QString title) override;
    QSet<QString> scheduledTaskReminderKeys() const override;

private:
    std::shared_ptr<NotificationService> m_service;
};

} // namespace korvella
