#pragma once

#include "core/state/future_provider.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/time/clock.h"
#include "core/time/date.h"
#include "core/time/date_time.h"
#include "data/models/habit.h"
#include "data/repositories/habit_repository.h"
#include "shared/utils/queued_create_lists.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace korvella {

// The habit repository over the main client, the entity cache and the connectivity service; a new one whenever
// one of them is replaced (another user signs in).
extern const Provider<std::shared_ptr<HabitRepository>> habitRepositoryProvider;

// "Now" for the habit writes and the staleness test; tests fix it.
extern const Provider<const Clock*> habitClockProvider;

// Every habit of the user, archived ones too, in the server's order. The first load answers from the cache while
// offline or when the server is out of reach; a silent refresh never does, so a failed GET reports false and
// the sync fetches the habit changes again. Reloads on a new day and when the user's zone changes, since the
// server counts today in that zone. The list edits are the writes' optimistic steps; none calls the server.
class HabitsNotifier : public AsyncNotifier<QList<Habit>> {
public:
    QCoro::Task<QList<Habit>> build(Ref& ref) override;

    // One at a time: while one runs another answers false at once and sends nothing. An equal list notifies
    // nobody. False when the reload failed (logged "[HabitsNotifier] Refresh failed: …", state kept).
    QCoro::Task<bool> refresh();
    // Refreshes unless one runs or the last ended less than 30 s ago.
    QCoro::Task<> refreshIfStale();
    bool isRefreshing() const;

    void replaceHabit(const Habit& habit);
    void addHabit(const Habit& habit);
    void removeHabit(const QString& habitId);
    void setHabits(QList<Habit> habits);
    // replaceHabit / addHabit, then a refresh that nobody awaits.
    void restoreHabit(const Habit& habit);
    void putBackHabit(const Habit& habit);

    std::optional<Habit> habitById(const QString& habitId) const;
    // The loaded list, empty while none is.
    QList<Habit> currentList() const;
    // When the last load or refresh succeeded (the injected clock's time).
    std::optional<DateTime> lastRefreshedAt() const { return m_lastRefreshedAt; }

private:
    // A read list with the held habits whose create still waits in the offline queue; follows the queue from the
    // first read, so a create that leaves it brings a refresh.
    QList<Habit> withQueuedHabits(QList<Habit> read);
    QueuedCreateWatch m_queuedCreates;
    void dayChanged(Date day);
    void zoneChanged(const std::optional<QString>& zone);
    void markRefreshed();

    bool m_refreshing = false;
    std::optional<DateTime> m_lastRefreshedAt;
    std::optional<Date> m_lastDay;
    std::optional<QString> m_lastZone;
};

extern const AsyncNotifierProvider<HabitsNotifier> habitsProvider;

// The habits of a list value: its loaded list, also after a failed reload; empty while it (re)loads.
QList<Habit> loadedHabitsOf(const AsyncValue<QList<Habit>>& value);

// The habits not archived, by sort order (then title, then id).
extern const Provider<QList<Habit>> activeHabitsProvider;
// Active habits whose period is complete.
extern const Provider<int> completedTodayCountProvider;

// The ids a due row keeps in the due list while it animates away; lives for one sign-in.
class HabitsTouchedTodayNotifier : public Notifier<QSet<QString>> {
public:
    QSet<QString> build(Ref&) override { return {}; }
    void add(const QString& habitId);
    void remove(const QString& habitId);
};
extern const NotifierProvider<HabitsTouchedTodayNotifier> habitsTouchedTodayProvider;

// Active habits, in active order, that today still expects or whose id is touched.
extern const Provider<QList<Habit>> habitsDueTodayProvider;
// The listed habit with that id (archived ones too); never asks the server.
extern const ProviderFamily<Provider<std::optional<Habit>>, QString> habitDetailProvider;
// The listed habit, else the server's copy; none when that fetch fails (logged "[HabitDetailFallback] Failed to
// fetch habit <id>: …") or while the habit's delete waits.
extern const ProviderFamily<FutureProvider<std::optional<Habit>>, QString> habitDetailFallbackProvider;

// The check-in records of the last 90 calendar days, newest first.
extern const ProviderFamily<FutureProvider<QList<HabitCheckin>>, QString> habitCheckinsProvider;

// One summary per day of the last 181 calendar days; `setDay` is the optimistic step of a past-day write.
class HabitHistoryNotifier : public AsyncNotifier<QList<HabitDaySummary>> {
public:
    explicit HabitHistoryNotifier(QString habitId)
        : m_habitId(std::move(habitId)) {}
    QCoro::Task<QList<HabitDaySummary>> build(Ref& ref) override;
    // Nothing while no history is loaded.
    void setDay(Date day, bool complete, double total);

private:
    QString m_habitId;
};
extern const ProviderFamily<AsyncNotifierProvider<HabitHistoryNotifier>, QString> habitHistoryProvider;

} // namespace korvella
