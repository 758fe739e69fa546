/*
 * Holds reminders in a map until their time, then hands them to the desktop backend and routes
 * clicks and button presses back to the application. Scheduling puts an entry in the pending map
 * and arms the timers; fireDue takes out what is due and passes it to present, which records the
 * payload of each notification the backend accepted so that onActivation can find it by id.
 * Scheduling, showing and firing do nothing until initialize, or a later reconnect, has made the
 * service available. Coroutines that touch members after a wait first check a weak pointer to
 * `m_alive`, because the service may have been destroyed in the meantime.
 */
#include "core/services/notification_service.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/services/realtime_event.h"
#include "core/time/timezone_service.h"

#include <QByteArray>

#include <algorithm>
#include <array>

namespace korvella {

namespace {

const QString kHabitPrefix = QStringLiteral("habit:");
const QString kEventPrefix = QStringLiteral("event:");
constexpr std::array<qint64, 5> kOfferedOffsets{0, 15, 30, 60, 1440};

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString hourMinute(const DateTime& instant, const TimezoneService* zones) {
    // Without a timezone service the machine's own zone is used.
    const DateTime::Wall w = zones ? zones->toLocal(instant).wall() : instant.toLocal().wall();
    // Hours 0 and 12 both read as 12: 00:05 gives "12:05 AM" and 13:30 gives "1:30 PM".
    const int hour12 = w.hour % 12 == 0 ? 12 : w.hour % 12;
    return QString::number(hour12) + QLatin1Char(':') + QString::number(w.minute).rightJustified(2, QLatin1Char('0')) +
           (w.hour < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

} // namespace

QString toString(NotificationPermissionStatus status) {
    switch (status) {
    case NotificationPermissionStatus::granted:
        return QStringLiteral("NotificationPermissionStatus.granted");
    case NotificationPermissionStatus::denied:
        return QStringLiteral("NotificationPermissionStatus.denied");
    case NotificationPermissionStatus::unavailable:
        break;
    }
    return QStringLiteral("NotificationPermissionStatus.unavailable");
}

int notificationIdOf(const QString& key) {
    std::uint32_t hash = 2166136261u;
    const QByteArray bytes = key.toUtf8();
    for (const char byte : bytes) {
        // The cast matters for non-ASCII text: where char is signed, a byte such as 0xC3 would
        // otherwise widen to 0xFFFFFFC3 and change the hash. The multiplication wraps in unsigned
        // arithmetic, which is well defined.
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 16777619u;
    }
    return static_cast<int>(hash & 0x7fffffffu);
}

QString taskReminderIdKey(const QString& taskId, qint64 offsetMinutes) {
    return taskId + QLatin1Char('_') + QString::number(offsetMinutes);
}

bool isHabitPayload(const std::optional<QString>& payload) {
    return payload && payload->startsWith(kHabitPrefix);
}

bool isEventPayload(const std::optional<QString>& payload) {
    return payload && payload->startsWith(kEventPrefix);
}

bool isTaskPayload(const std::optional<QString>& payload) {
    // A task's payload is its bare id, without a prefix, so tasks are recognised by what they are
    // not.
    return !isHabitPayload(payload) && !isEventPayload(payload);
}

QString taskReminderKeyPrefix(const QString& taskId) {
    return QStringLiteral("task:") + taskId + QLatin1Char('|');
}

QList<NotificationButton> taskReminderButtons(const QString& taskId) {
    const QString bar = QStringLiteral("|");
    return {
        {QStringLiteral("COMPLETE_TASK") + bar + taskId, QStringLiteral("✓ Complete")},
        {QStringLiteral("SNOOZE_15_MIN") + bar + taskId, QStringLiteral("Snooze 15m")},
        {QStringLiteral("SNOOZE_1_HOUR") + bar + taskId, QStringLiteral("Snooze 1h")},
    };
}

QString taskReminderBody(const ReminderTextInput& input, ReminderTextForm form, const TimezoneService* zones) {
    const qint64 offset = input.offsetMinutes;
    QString text;
    if (offset == 0) {
        text = QStringLiteral("Due now");
    } else if (offset == 1440) {
        text = QStringLiteral("Due tomorrow");
        if (form == ReminderTextForm::full && input.hasDueTime && input.due) {
            text += QStringLiteral(" at ") + hourMinute(*input.due, zones);
        }
    } else if (offset < 60) {
        text = QStringLiteral("Due in ") + QString::number(offset) + QStringLiteral(" minutes");
    } else {
        // 60 gives "1 hour" and 120 gives "2 hours"; the plural starts at 120.
        text = QStringLiteral("Due in ") + QString::number(offset / 60) + QStringLiteral(" hour") +
               (offset >= 120 ? QStringLiteral("s") : QString());
    }
    if (form == ReminderTextForm::full && !input.projectName.isEmpty()) {
        text += QStringLiteral(" · ") + input.projectName;
    }
    return text;
}

NotificationService::NotificationService(Options options)
    : m_options(std::move(options)) {
    // Both timers only exist from here on; arm starts them. They share one callback, which is
    // harmless because fireDue shows nothing that is not due.
    m_dueTimer = m_options.timers->createTimer([this] { fireDue(); });
    m_clockTimer = m_options.timers->createTimer([this] { fireDue(); }, TimerMode::Repeating);
}

NotificationService::~NotificationService() {
    *m_alive = false;
    // The backend is shared and may outlive this object, while its handlers hold a raw `this`.
    if (m_options.backend) {
        m_options.backend->setActivationHandler({});
        m_options.backend->setClosedHandler({});
    }
}

QCoro::Task<> NotificationService::initialize() {
    if (m_initialized) {
        co_return;
    }
    // Set before the wait, so a second call returns at once even while the first is still
    // connecting.
    m_initialized = true;
    if (!m_options.backend) {
        logLine(QStringLiteral("NotificationService: initialization failed: no notification server"));
        co_return;
    }
    std::weak_ptr<bool> alive = m_alive;
    const NotificationCallResult connected = co_await m_options.backend->connect();
    if (alive.expired()) {
        co_return;
    }
    if (!connected.ok) {
        logLine(QStringLiteral("NotificationService: initialization failed: ") + connected.error);
        // A session's daemon may come up after the application: try again when one takes the name.
        m_options.backend->watchForServer([this, alive] {
            if (!alive.expired())
                connectAgain();
        });
        co_return;
    }
    becomeAvailable();
}

void NotificationService::connectAgain() {
    // A server that appears while one is connected or being tried is ignored.
    if (m_available || m_connecting)
        return;
    m_connecting = true;
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine's frame, while captures would live in the closure, which is gone once connectAgain
    // returns.
    auto run = [](NotificationService* self, std::weak_ptr<bool> alive) -> QCoro::Task<> {
        auto connecting = self->m_options.backend->connect();
        const NotificationCallResult connected = co_await connecting;
        if (alive.expired())
            co_return;
        // Cleared before the result is looked at, so a failed attempt does not block the next one.
        self->m_connecting = false;
        if (!connected.ok) {
            logLine(QStringLiteral("NotificationService: a notification server appeared but did not answer: ") +
                    connected.error);
            co_return;
        }
        logLine(QStringLiteral("NotificationService: a notification server appeared; reminders are on"));
        self->becomeAvailable();
    };
    detach(run(this, m_alive), QStringLiteral("[NotificationService]"));
}

void NotificationService::becomeAvailable() {
    m_options.backend->setActivationHandler([this](int id, const QString& key) { onActivation(id, key); });
    m_options.backend->setClosedHandler([this](int id) { onClosed(id); });
    // Must come before arm, which stops the timers while the service is unavailable, and before
    // the listeners, whose scheduling calls would otherwise be ignored.
    m_available = true;
    arm();
    // Copied: a listener may add or remove listeners.
    const auto listeners = m_availabilityListeners;
    for (const auto& [id, listener] : listeners)
        listener();
}

int NotificationService::addAvailabilityListener(std::function<void()> listener) {
    // Ids start at 1 and are not reused, so a stale id cannot remove someone else's listener.
    const int id = ++m_lastListenerId;
    m_availabilityListeners.emplace_back(id, std::move(listener));
    return id;
}

void NotificationService::removeAvailabilityListener(int id) {
    // An unknown id changes nothing. A listener removed during a round of calls is still called in
    // that round, since becomeAvailable walks a copy.
    std::erase_if(m_availabilityListeners, [id](const auto& entry) { return entry.first == id; });
}

NotificationPermissionStatus NotificationService::notificationPermissionStatus() const {
    // `denied` is never the answer here; a server that has not answered counts as unavailable.
    return available() ? NotificationPermissionStatus::granted : NotificationPermissionStatus::unavailable;
}

QCoro::Task<bool> NotificationService::show(std::optional<QString> body, QString key, std::optional<QString> payload,
                                            QString title) {
    if (!available()) {
        co_return false;
    }
    // Goes straight to present and never enters the pending map, so the timers and the pending
    // list do not see it.
    PendingNotification entry;
    entry.id = notificationIdOf(key);
    entry.fireTime = m_options.clock->nowUtc();
    entry.kind = NotificationKind::immediate;
    entry.title = std::move(title);
    entry.body = body.value_or(QString());
    entry.payload = std::move(payload);
    co_return co_await present(std::move(entry));
}

QCoro::Task<> NotificationService::scheduleTaskReminder(std::optional<QString> body, DateTime fireTime, QString taskId,
                                                        QString title, std::optional<int> id) {
    // The caller is not told when a reminder is skipped here; the task simply completes.
    if (!available() || fireTime.isBefore(m_options.clock->nowUtc())) {
        co_return;
    }
    PendingNotification entry;
    entry.id = id ? *id : notificationIdOf(taskId);
    entry.fireTime = fireTime;
    entry.kind = NotificationKind::taskReminder;
    entry.title = std::move(title);
    entry.body = body && !body->isEmpty() ? *body : QStringLiteral("Tap to view task");
    // The bare task id is what cancelTaskReminders matches and what the buttons carry in their
    // arguments.
    entry.payload = taskId;
    place(std::move(entry));
    // The key stays after the reminder has fired, and cancelId and cancelWhere leave it too; the
    // two cancelTaskReminders calls remove keys.
    m_taskKeys.insert(reminderDedupKey(QStringLiteral("task"), taskId, fireTime));
    co_return;
}

QCoro::Task<> NotificationService::scheduleHabitReminder(QString habitId, int id, DateTime fireTime, QString title) {
    if (!available() || fireTime.isBefore(m_options.clock->nowUtc())) {
        co_return;
    }
    PendingNotification entry;
    entry.id = id;
    entry.fireTime = fireTime;
    entry.kind = NotificationKind::habitReminder;
    entry.title = std::move(title);
    entry.body = QStringLiteral("Time to check in");
    // The prefix lets cancelHabitReminders pick these out among all pending entries.
    entry.payload = kHabitPrefix + habitId;
    place(std::move(entry));
    co_return;
}

QCoro::Task<> NotificationService::scheduleEventReminder(QString body, QString eventId, int id, DateTime fireTime,
                                                         QString title) {
    if (!available() || fireTime.isBefore(m_options.clock->nowUtc())) {
        co_return;
    }
    PendingNotification entry;
    entry.id = id;
    entry.fireTime = fireTime;
    entry.kind = NotificationKind::eventReminder;
    entry.title = std::move(title);
    entry.body = std::move(body);
    entry.payload = kEventPrefix + eventId;
    place(std::move(entry));
    co_return;
}

QCoro::Task<> NotificationService::cancelWhere(std::function<bool(const std::optional<QString>&)> test) {
    if (!available()) {
        co_return;
    }
    QList<int> ids;
    // pending() returns a sorted copy, so `test` runs against a list that does not change under
    // it. The timers are armed once, after all removals.
    for (const PendingNotification& entry : pending()) {
        if (test(entry.payload)) {
            ids.push_back(entry.id);
        }
    }
    // Only what waits for its time: a reminder already on screen stays there when the list is laid out again.
    for (const int id : ids) {
        m_pending.remove(id);
    }
    arm();
    co_return;
}

QCoro::Task<> NotificationService::cancelId(int id) {
    if (!available()) {
        co_return;
    }
    const NotificationCallResult result = co_await cancelOne(id);
    if (!result.ok) {
        logLine(QStringLiteral("NotificationService: failed to cancel reminder: ") + result.error);
    }
}

QCoro::Task<> NotificationService::cancelTaskReminders() {
    std::weak_ptr<bool> alive = m_alive;
    // cancelWhere does nothing while the service is unavailable, but the keys are still cleared
    // afterwards.
    co_await cancelWhere(&isTaskPayload);
    if (!alive.expired()) {
        m_taskKeys.clear();
    }
}

QCoro::Task<> NotificationService::cancelTaskReminders(QString taskId) {
    if (!available()) {
        co_return;
    }
    std::weak_ptr<bool> alive = m_alive;
    // By payload, so a reminder at any offset and a snoozed one go too; the offered offsets' ids cover a
    // notification the desktop still shows though this process no longer tracks it.
    QList<int> ids;
    for (const PendingNotification& entry : pending()) {
        // An entry without a payload never equals a task id, and neither does a prefixed habit or
        // event payload of another id.
        if (entry.payload == taskId) {
            ids.push_back(entry.id);
        }
    }
    for (auto it = m_shownPayloads.cbegin(); it != m_shownPayloads.cend(); ++it) {
        // One id can be both pending and on screen, as when a snooze is scheduled while the
        // earlier notification is still showing; cancelOne handles both sides, so the id is listed
        // once.
        if (it.value() == taskId && !ids.contains(it.key())) {
            ids.push_back(it.key());
        }
    }
    for (const qint64 offset : kOfferedOffsets) {
        const int id = notificationIdOf(taskReminderIdKey(taskId, offset));
        if (!ids.contains(id)) {
            ids.push_back(id);
        }
    }
    if (const int bare = notificationIdOf(taskId); !ids.contains(bare)) {
        ids.push_back(bare);
    }
    // The ids are gathered before the first wait, as the maps may change while a close is under
    // way.
    for (const int id : ids) {
        const NotificationCallResult result = co_await cancelOne(id);
        if (alive.expired()) {
            co_return;
        }
        if (!result.ok) {
            logLine(QStringLiteral("NotificationService: failed to cancel reminder: ") + result.error);
        }
    }
    // The closing bar in the prefix keeps task "12" from removing the keys of task "123".
    const QString prefix = taskReminderKeyPrefix(taskId);
    m_taskKeys.removeIf([&prefix](const QString& key) { return key.startsWith(prefix); });
}

QCoro::Task<> NotificationService::cancelHabitReminders() {
    co_await cancelWhere(&isHabitPayload);
}

QCoro::Task<> NotificationService::cancelEventReminders() {
    co_await cancelWhere(&isEventPayload);
}

QList<PendingNotification> NotificationService::pending() const {
    QList<PendingNotification> list = m_pending.values();
    // The hash has no order of its own; the id breaks ties, so equal times list the same way on
    // each call.
    std::sort(list.begin(), list.end(), [](const PendingNotification& a, const PendingNotification& b) {
        if (const int order = a.fireTime.compareInstant(b.fireTime); order != 0) {
            return order < 0;
        }
        return a.id < b.id;
    });
    return list;
}

const PendingNotification* NotificationService::pendingWith(int id) const {
    const auto it = m_pending.constFind(id);
    // The pointer leads into the map: use it before the next change to the pending entries, which
    // may move or remove what it points to.
    return it == m_pending.cend() ? nullptr : &it.value();
}

void NotificationService::checkDue() {
    fireDue();
}

void NotificationService::place(PendingNotification entry) {
    const int id = entry.id;
    // An entry with the same id is replaced, so scheduling again under one id moves the reminder
    // instead of adding a second. The id is read out first because the entry is moved from here.
    m_pending.insert(id, std::move(entry));
    arm();
}

QCoro::Task<NotificationCallResult> NotificationService::cancelOne(int id) {
    m_pending.remove(id);
    arm();
    // The backend is asked to close only what it is known to be showing.
    if (!m_shownPayloads.contains(id)) {
        co_return NotificationCallResult{};
    }
    std::weak_ptr<bool> alive = m_alive;
    const NotificationCallResult result = co_await m_options.backend->close(id);
    // After a failed close the payload is kept, so a click still finds it and a later cancel can
    // try again.
    if (!alive.expired() && result.ok) {
        m_shownPayloads.remove(id);
    }
    co_return result;
}

DesktopNotification NotificationService::desktopContent(const PendingNotification& entry) const {
    DesktopNotification content;
    content.id = entry.id;
    content.title = entry.title;
    content.body = entry.body;
    content.urgent = entry.kind == NotificationKind::immediate;
    content.imagePath = m_options.imagePath;
    // Habit, event and immediate notifications get no buttons, nor does a backend without action
    // support. The payload is the task id here.
    if (entry.kind == NotificationKind::taskReminder && entry.payload && m_options.backend->supportsActions()) {
        content.buttons = taskReminderButtons(*entry.payload);
    }
    return content;
}

QCoro::Task<bool> NotificationService::present(PendingNotification entry) {
    std::weak_ptr<bool> alive = m_alive;
    // The entry was passed by value and lives in the coroutine's frame, so it is still valid after
    // the wait.
    const NotificationCallResult result = co_await m_options.backend->show(desktopContent(entry));
    if (alive.expired()) {
        co_return false;
    }
    if (!result.ok) {
        if (entry.kind == NotificationKind::immediate) {
            logLine(QStringLiteral("NotificationService: failed to show notification: ") + result.error);
        } else {
            logLine(QStringLiteral("NotificationService: failed to show reminder ") + quoted(entry.title) +
                    QStringLiteral(" (id=") + QString::number(entry.id) + QStringLiteral("): ") + result.error);
        }
        co_return false;
    }
    // Recorded only on success. A reminder that failed is not put back among the pending ones, so
    // it is not tried again.
    m_shownPayloads.insert(entry.id, entry.payload);
    co_return true;
}

void NotificationService::fireDue() {
    if (!available()) {
        return;
    }
    const DateTime now = m_options.clock->nowUtc();
    QList<PendingNotification> due;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        // A fire time equal to now counts as due. Entries leave the map before they are shown, so
        // a second call cannot show them twice.
        if (!it.value().fireTime.isAfter(now)) {
            due.push_back(std::move(it.value()));
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    // Several can be due together after a sleep: waking at 9:15 with reminders for 9:00 and 9:10
    // shows the 9:00 one first.
    std::sort(due.begin(), due.end(), [](const PendingNotification& a, const PendingNotification& b) {
        return a.fireTime.isBefore(b.fireTime);
    });
    // Armed after the due entries are out, so the wait is measured to the next one still pending.
    arm();
    for (PendingNotification& entry : due) {
        detach(present(std::move(entry)), QStringLiteral("NotificationService:"));
    }
}

void NotificationService::arm() {
    // With nothing to wait for, both timers rest; the next placed entry starts them again.
    if (!available() || m_pending.isEmpty()) {
        m_dueTimer->stop();
        m_clockTimer->stop();
        return;
    }
    std::int64_t next = m_pending.cbegin().value().fireTime.microsecondsSinceEpoch();
    for (const PendingNotification& entry : m_pending) {
        next = std::min(next, entry.fireTime.microsecondsSinceEpoch());
    }
    // A time already past gives a wait of zero, not a negative one.
    const std::int64_t waitUs = std::max<std::int64_t>(0, next - m_options.clock->nowMicroseconds());
    // Rounded up, so the timer never fires a moment before the time it waits for.
    const auto wait =
        std::min<std::chrono::milliseconds>(std::chrono::milliseconds((waitUs + 999) / 1000),
                                            std::chrono::duration_cast<std::chrono::milliseconds>(maxTimerWait));
    m_dueTimer->start(wait);
    // Left running when active: restarting it on each change would keep pushing the minute check
    // back.
    if (!m_clockTimer->isActive()) {
        m_clockTimer->start(std::chrono::duration_cast<std::chrono::milliseconds>(wallClockCheck));
    }
}

void NotificationService::onActivation(int id, const QString& actionKey) {
    NotificationResponse response;
    // An id that is not recorded gives an empty payload, and the handler is still called.
    response.payload = m_shownPayloads.value(id);
    if (actionKey != QLatin1String(NotificationBackend::defaultAction)) {
        response.actionId = actionKey;
    }
    // A button press without an action handler is dropped and does not fall through to the tap
    // handler. An empty action key counts as a tap.
    if (response.actionId && !response.actionId->isEmpty()) {
        if (m_onAction) {
            m_onAction(response);
        }
    } else if (m_onTap) {
        m_onTap(response);
    }
}

void NotificationService::onClosed(int id) {
    // An activation arriving after this carries no payload.
    m_shownPayloads.remove(id);
}

void ServiceReminderNotifier::show(std::optional<QString> body, QString key, QString taskId, QString title) {
    // The outcome is not reported to the caller. The task id becomes the payload, so
    // cancelTaskReminders for that task also closes this notification.
    detach(m_service->show(std::move(body), std::move(key), std::move(taskId), std::move(title)),
           QStringLiteral("NotificationService:"));
}

QSet<QString> ServiceReminderNotifier::scheduledTaskReminderKeys() const {
    // Returns a copy of the set as it stands now; reminders scheduled later do not appear in it.
    return m_service->taskReminderKeys();
}

} // namespace korvella
