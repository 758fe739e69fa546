#pragma once

#include "core/async/rerun_gate.h"
#include "core/services/reminder_rescheduler.h"
#include "core/time/date_time.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class PreferencesStore;
class ProviderContainer;
class TaskReminderPass;

// The overdue-task alerts: one immediate "overdue_alert" notification for the open timed tasks that passed their
// due time by more than 10 minutes since the last check, each announced once for each due time. The alerted keys
// are kept under "notif_alerted_overdue_keys".
class OverdueAlerts {
public:
    static constexpr const char* keysPreference = "notif_alerted_overdue_keys";

    // Nothing while alerts are off (the keys stay as stored) or while the task list holds no value (the keys stay
    // too, so a failed load announces nothing twice). A task's key is kept only once its alert was shown.
    QCoro::Task<> check(ProviderContainer& container);
    // Forgets the alerted tasks here and in the store (sign-out).
    void reset(PreferencesStore* store);
    const QStringList& alertedKeys() const { return m_keys; }

private:
    void loadKeys(PreferencesStore* store);
    void persistKeys(PreferencesStore* store);

    QStringList m_keys;
    bool m_loaded = false;
};

// The habit reminder pass: with habit tracking on, every pending habit reminder is cancelled and the next time of
// each reminder (per weekday on a weekday schedule) planned again, at most 60; off, they are all cancelled. A failed
// fetch leaves them as they are.
QCoro::Task<> rescheduleHabitRemindersIn(ProviderContainer& container);

// The event reminder pass: with event reminders on, the next seven days' calendar events fetched, every pending event
// reminder cancelled and the 20 earliest planned; off, they are all cancelled. An ordinary run is held back for 5
// minutes after the last one that passed; a forced one never.
class EventReminderPass {
public:
    static constexpr qint64 throttleMicroseconds = 5LL * 60 * 1'000'000;

    QCoro::Task<> reschedule(ProviderContainer& container, bool force);
    void clearLastRun() { m_lastRun.reset(); }
    bool scheduled() const { return m_scheduled; }

private:
    std::optional<DateTime> m_lastRun;
    bool m_scheduled = false;
};

// The reminder object the sync service keeps for the process: every pass runs on it, each kind one at a time (a pass
// asked for while its kind runs waits and then runs once more), and nothing runs while the container is gone.
class LocalReminderRescheduler final : public ReminderRescheduler {
public:
    explicit LocalReminderRescheduler(std::function<ProviderContainer*()> container);
    ~LocalReminderRescheduler() override;

    QCoro::Task<> rescheduleEventReminders(bool force) override;
    QCoro::Task<> rescheduleTaskReminders() override;
    QCoro::Task<> rescheduleHabitReminders() override;
    QCoro::Task<> runOverdueAlerts() override;
    void clearLastEventReschedule() override;
    void resetOverdueAlerts() override;

    OverdueAlerts& overdueAlerts() { return m_overdue; }

private:
    std::function<ProviderContainer*()> m_container;
    std::unique_ptr<TaskReminderPass> m_taskPass;
    ProviderContainer* m_taskPassContainer = nullptr;
    OverdueAlerts m_overdue;
    EventReminderPass m_events;
    RerunGate m_habitGate;
    RerunGate m_overdueGate;
    RerunGate m_eventGate;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Sign-out: every task, habit and event reminder cancelled and the alerted overdue keys forgotten, so nothing of one
// user reaches the next. Starts the cancelling and returns before its first wait.
void cancelRemindersAtSignOut(ProviderContainer& container);

} // namespace korvella
