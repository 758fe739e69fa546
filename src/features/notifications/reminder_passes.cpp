/*
 * Carries out the overdue alerts and the habit and event reminder passes, and the cancelling at
 * sign-out. A pass reads its preference, data and clock from the container, lets the planning
 * functions decide what is due, then hands the result to the notification service.
 * LocalReminderRescheduler is the entry point: it looks the container up when a pass starts, sends
 * habit, overdue and event passes through one gate per kind, and logs what they throw. The
 * container can disappear during a wait, so the passes hold it in a QPointer and check that before
 * using it again.
 */
#include "features/notifications/reminder_passes.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/services/notification_service.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "core/time/device_timezone.h"
#include "data/repositories/habit_repository.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/habits/habit_providers.h"
#include "features/notifications/notification_preferences.h"
#include "features/notifications/reminder_plans.h"
#include "features/settings/synced_toggles.h"
#include "features/tasks/task_days.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/task_reminder_pass.h"
#include "features/tasks/tasks_notifier.h"

#include <QPointer>

namespace korvella {

namespace {

// The result refers to the provider's clock when there is one, so callers read the time from it at
// once instead of keeping the reference across a wait.
const Clock& reminderClockOf(ProviderContainer& container) {
    const Clock* clock = container.read(taskClockProvider);
    return clock ? *clock : Clock::system();
}

// A null service ends at the same fallback as a lookup that throws. This zone only shapes the time
// of day in the alert text; whether a task is overdue is decided on UTC instants.
QTimeZone overdueZoneOf(ProviderContainer& container) {
    try {
        if (TimezoneService* zones = container.read(timezoneServiceProvider))
            return zones->location();
    } catch (const std::exception&) {
        // The machine's zone stands in for one the database does not know.
    }
    return QTimeZone::systemTimeZone();
}

// "now" as the machine's wall clock, for the habit times.
QDateTime habitNowOf(ProviderContainer& container) {
    // The zone set here is the one nextHabitReminderTime keeps, so a habit time of 07:30 means
    // 07:30 on this machine. Anything finer than a millisecond is dropped.
    return QDateTime::fromMSecsSinceEpoch(reminderClockOf(container).nowUtc().millisecondsSinceEpoch(),
                                          QTimeZone::systemTimeZone());
}

} // namespace

// ---- overdue alerts

void OverdueAlerts::loadKeys(PreferencesStore* store) {
    // The flag is raised before the read, so even a failed read is not repeated and m_keys is from
    // then on the list that counts. Reading again later could bring back keys a check has already
    // pruned.
    if (std::exchange(m_loaded, true))
        return;
    try {
        // A missing store is turned into an exception so that it takes the same logging path as a
        // failed read.
        if (!store)
            throw std::runtime_error("no preferences store");
        for (const QString& key : store->getStringList(QString::fromLatin1(keysPreference)).value_or(QStringList{})) {
            if (!m_keys.contains(key))
                m_keys.append(key);
        }
    } catch (const std::exception& error) {
        logError(QStringLiteral("[Sync]"), QStringLiteral("Failed to load alerted overdue keys"), error);
    }
}

// Writes the whole list over the stored one. A failure is only logged: m_keys still holds the
// keys, so this process does not announce those tasks again.
void OverdueAlerts::persistKeys(PreferencesStore* store) {
    if (!store || !store->setStringList(QString::fromLatin1(keysPreference), m_keys))
        logLine(QStringLiteral("[Sync] Failed to persist alerted overdue keys: the preferences could not be written"));
}

// With a null store only the keys in memory are cleared, and nothing is logged.
void OverdueAlerts::reset(PreferencesStore* store) {
    m_keys.clear();
    // Nothing to read back: the stored keys go too.
    m_loaded = true;
    if (store && !store->remove(QString::fromLatin1(keysPreference)))
        logLine(QStringLiteral("[Sync] Failed to persist alerted overdue keys: the preferences could not be written"));
}

// Loads the stored keys on first use, plans against the current tasks, shows at most one
// notification for all new ones and records their keys afterwards. Leaving before loadKeys while
// alerts are off keeps both the stored and the remembered keys untouched.
QCoro::Task<> OverdueAlerts::check(ProviderContainer& container) {
    if (!container.read(overdueTaskAlertsProvider))
        co_return;
    PreferencesStore* store = container.read(appPreferencesProvider);
    loadKeys(store);
    const AsyncValue<QList<Task>>& list = container.read(tasksProvider);
    if (!list.hasValue())
        co_return;
    // Taken as a list of its own, because the value behind the reference belongs to the provider.
    const QList<Task> tasks = *list.valuePtr();
    const OverduePlan plan = planOverdueAlerts(tasks, m_keys, reminderClockOf(container).nowUtc());
    // The kept keys are a subset of the old ones, so a smaller count means something was dropped.
    // With keys for tasks A and B, moving B's due time leaves one key of two, and the shorter list
    // is stored even if nothing new is overdue.
    const bool pruned = plan.keptKeys.size() < m_keys.size();
    m_keys = plan.keptKeys;
    if (plan.newlyOverdue.isEmpty()) {
        if (pruned)
            persistKeys(store);
        co_return;
    }
    const OverdueAlertContent content = overdueAlertContent(plan.newlyOverdue, overdueZoneOf(container));
    const std::shared_ptr<NotificationService> service = container.read(notificationServiceProvider);
    QPointer<ProviderContainer> guard(&container);
    auto showing = service->show(content.body, QStringLiteral("overdue_alert"), content.payload, content.title);
    const bool shown = co_await showing;
    // Only a shown alert counts: one that failed is tried again at the next check.
    if (shown) {
        // Dereferencing the key is valid because planOverdueAlerts puts only tasks that have one
        // into newlyOverdue.
        for (const Task& task : plan.newlyOverdue)
            m_keys.append(*overdueAlertKey(task));
    }
    if (!guard)
        co_return;
    // The store is read again through the guard, since the pointer taken before the wait may have
    // gone with the old container.
    if (shown || pruned)
        persistKeys(guard->read(appPreferencesProvider));
}

// ---- habit reminders

QCoro::Task<> rescheduleHabitRemindersIn(ProviderContainer& container) {
    // The guard turns null when the container is destroyed, while the shared pointer keeps the
    // service alive for the calls still to come.
    QPointer<ProviderContainer> guard(&container);
    const std::shared_ptr<NotificationService> service = container.read(notificationServiceProvider);
    if (!container.read(habitTrackingProvider)) {
        auto cancelling = service->cancelHabitReminders();
        co_await cancelling;
        co_return;
    }
    QList<Habit> habits;
    try {
        auto fetching = container.read(habitRepositoryProvider)->getHabits();
        // Fetching comes before cancelling. In the other order, a failed fetch would leave the
        // user with no habit reminders at all.
        habits = co_await fetching;
    } catch (const std::exception& error) {
        logError(QStringLiteral("[Sync]"), QStringLiteral("habit reminder reschedule fetch failed"), error);
        co_return;
    }
    if (!guard)
        co_return;
    auto cancelling = service->cancelHabitReminders();
    co_await cancelling;
    if (!guard)
        co_return;
    // The plans are computed once, before the first wait of the loop. From there on only the plans
    // and the service are used, so the container needs no further check.
    for (const HabitReminderPlan& plan : planHabitReminders(habits, habitNowOf(*guard))) {
        auto scheduling = service->scheduleHabitReminder(plan.habitId, notificationIdOf(plan.idKey),
                                                         instantOf(plan.fireAt), plan.title);
        co_await scheduling;
    }
}

// ---- event reminders

QCoro::Task<> EventReminderPass::reschedule(ProviderContainer& container, bool force) {
    // Works in a fixed order: preference, throttle, fetch, cancel, plan. The time and the offset
    // are read once before the first wait, so all reminders of a run share them even if the
    // preference changes meanwhile.
    QPointer<ProviderContainer> guard(&container);
    const std::shared_ptr<NotificationService> service = container.read(notificationServiceProvider);
    if (!container.read(eventReminderNotificationsProvider)) {
        // Always: the reminders of an earlier run of the pass may be pending whatever this run remembers.
        m_scheduled = false;
        auto cancelling = service->cancelEventReminders();
        co_await cancelling;
        co_return;
    }
    const DateTime now = reminderClockOf(container).nowUtc();
    // After a run at 12:00 an ordinary one at 12:04 returns here, and one at 12:05 goes ahead
    // because the comparison is strict.
    if (!force && m_lastRun &&
        now.microsecondsSinceEpoch() - m_lastRun->microsecondsSinceEpoch() < throttleMicroseconds)
        co_return;
    // Stamped before the fetch, so a run whose fetch fails also starts the five minutes. Clearing
    // the stamp or forcing a run gets past it.
    m_lastRun = now;
    const qint64 offset = container.read(eventReminderOffsetProvider);
    const auto range = calendarDayRange(container.read(todayAnchorProvider), 7);
    QList<GoogleCalendarEvent> events;
    try {
        // Held while it loads, so the range is not dropped before its first value.
        Subscription keep = container.listen(googleCalendarEventsProvider(range), [](const auto&) {});
        auto loading = container.future(googleCalendarEventsProvider(range));
        events = co_await loading;
    } catch (const std::exception& error) {
        logError(QStringLiteral("[Sync]"), QStringLiteral("event reminder reschedule fetch failed"), error);
        co_return;
    }
    if (!guard)
        co_return;
    auto cancelling = service->cancelEventReminders();
    co_await cancelling;
    if (!guard)
        co_return;
    const QList<EventReminderPlan> plans = eventReminderSchedule(events, offset, now);
    // Tells that there was something to plan, not that the service accepted it: it is set before
    // the first scheduling call.
    m_scheduled = !plans.isEmpty();
    for (const EventReminderPlan& plan : plans) {
        const QString title = eventReminderTitle(plan.event);
        // Caught per event, so one reminder that cannot be scheduled does not keep the later ones
        // from being planned.
        try {
            // Event "e1" with an offset of 10 gives the key "e1_10", from which the notification
            // id is derived.
            const QString key = plan.event.id() + QLatin1Char('_') + QString::number(offset);
            auto scheduling = service->scheduleEventReminder(eventReminderBody(plan.event, offset), plan.event.id(),
                                                             notificationIdOf(key), plan.fireAt, title);
            co_await scheduling;
        } catch (const std::exception& error) {
            logLine(QStringLiteral("[Sync] Failed to schedule event reminder for \"") + title + QStringLiteral("\": ") +
                    errorText(error));
        }
    }
}

// ---- the reminder object

namespace {

// These helpers take what they need as parameters, which a coroutine copies into its own frame.
// The lambdas that call them are ordinary functions; if they were coroutines themselves, their
// captures would last only as long as the lambda object.
QCoro::Task<> runTaskPassOn(TaskReminderPass* pass) {
    auto running = pass->run();
    co_await running;
}

QCoro::Task<> runHabitPassOn(std::function<ProviderContainer*()> container) {
    // Asked for when the pass starts rather than when it was requested, so a pass that waited at
    // the gate works on the container of that moment, or does nothing if there is none.
    if (ProviderContainer* c = container()) {
        auto running = rescheduleHabitRemindersIn(*c);
        co_await running;
    }
}

// The alerts pointer leads into the rescheduler, which has to outlive the run.
QCoro::Task<> runOverdueCheckOn(std::function<ProviderContainer*()> container, OverdueAlerts* alerts) {
    if (ProviderContainer* c = container()) {
        auto running = alerts->check(*c);
        co_await running;
    }
}

QCoro::Task<> runEventPassOn(std::function<ProviderContainer*()> container, EventReminderPass* pass, bool force) {
    if (ProviderContainer* c = container()) {
        auto running = pass->reschedule(*c, force);
        co_await running;
    }
}

// A pass that throws is logged, never handed to the gate that runs it.
template <typename Start> QCoro::Task<> runLogged(Start start) {
    // The call to start lies inside the try as well, so an exception thrown before the first wait
    // is logged too. Only std::exception and its subclasses are caught.
    try {
        auto running = start();
        co_await running;
    } catch (const std::exception& error) {
        logError(QStringLiteral("[Sync]"), QStringLiteral("Reminder pass failed"), error);
    }
}

} // namespace

LocalReminderRescheduler::LocalReminderRescheduler(std::function<ProviderContainer*()> container)
    : m_container(std::move(container)) {}

// Defined here because the header only declares TaskReminderPass, and the unique_ptr needs the
// full type to delete it.
LocalReminderRescheduler::~LocalReminderRescheduler() = default;

QCoro::Task<> LocalReminderRescheduler::rescheduleTaskReminders() {
    ProviderContainer* container = m_container ? m_container() : nullptr;
    if (!container)
        co_return;
    // A TaskReminderPass is bound to one container. It is reused while that container stays the
    // same, keeping whatever state it holds, and replaced when another one appears.
    if (!m_taskPass || m_taskPassContainer != container) {
        m_taskPass = std::make_unique<TaskReminderPass>(*container);
        m_taskPassContainer = container;
    }
    auto running = runLogged([pass = m_taskPass.get()] { return runTaskPassOn(pass); });
    co_await running;
}

QCoro::Task<> LocalReminderRescheduler::rescheduleHabitReminders() {
    auto running = m_habitGate.run(
        [container = m_container] { return runLogged([container] { return runHabitPassOn(container); }); });
    co_await running;
}

QCoro::Task<> LocalReminderRescheduler::runOverdueAlerts() {
    auto running = m_overdueGate.run([container = m_container, alerts = &m_overdue] {
        return runLogged([container, alerts] { return runOverdueCheckOn(container, alerts); });
    });
    co_await running;
}

QCoro::Task<> LocalReminderRescheduler::rescheduleEventReminders(bool force) {
    // A forced run waits for one under way and then runs; an ordinary one asked for meanwhile is held back.
    if (!force && m_eventGate.running())
        co_return;
    auto running = m_eventGate.run([container = m_container, events = &m_events, force] {
        return runLogged([container, events, force] { return runEventPassOn(container, events, force); });
    });
    co_await running;
}

// With no last run on record, the next ordinary event pass is not throttled.
void LocalReminderRescheduler::clearLastEventReschedule() {
    m_events.clearLastRun();
}

void LocalReminderRescheduler::resetOverdueAlerts() {
    ProviderContainer* container = m_container ? m_container() : nullptr;
    m_overdue.reset(container ? container->read(appPreferencesProvider) : nullptr);
}

// ---- sign-out

namespace {

// Takes the shared pointer by value, so the service lives until the last cancel has finished even
// though the caller returned long before.
QCoro::Task<> cancelEveryReminder(std::shared_ptr<NotificationService> service) {
    auto tasks = service->cancelTaskReminders();
    co_await tasks;
    auto habits = service->cancelHabitReminders();
    co_await habits;
    auto events = service->cancelEventReminders();
    co_await events;
}

} // namespace

// Removes the stored keys only; those an OverdueAlerts object holds in memory are cleared by its
// reset.
void cancelRemindersAtSignOut(ProviderContainer& container) {
    if (auto* store = container.read(appPreferencesProvider))
        store->remove(QString::fromLatin1(OverdueAlerts::keysPreference));
    // The service is read out before the detached work starts, so that work never touches the
    // container.
    detach(cancelEveryReminder(container.read(notificationServiceProvider)), QStringLiteral("[Sync]"));
}

} // namespace korvella
