/*
 * Loads the habit list, keeps it current and derives the views the screens read from it.
 * HabitsNotifier reads through HabitRepository, leaves out habits whose delete is pending, merges
 * in queued creations and refreshes when the day or the user's zone changes. Its editing methods
 * set a whole new list as state, and the providers at the end follow from it: active habits, then
 * those due today and the count completed, with a detail lookup that asks the server when the list
 * lacks the habit. Day history and check-in records are read per habit, over a window ending
 * today.
 */
#include "features/habits/habit_providers.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "core/storage/storage_providers.h"
#include "data/session/session_providers.h"
#include "features/habits/habit_rules.h"
#include "features/tasks/task_days.h"
#include "shared/utils/pending_delete.h"

#include <QScopeGuard>

#include <algorithm>

namespace korvella {
namespace {

const QString kHabitsNotifierTag = QStringLiteral("[HabitsNotifier]");
// A refresh this recent is fresh enough for the Today screen's opening.
constexpr std::int64_t kHabitsStaleMicroseconds = 30'000'000;
// The detail page's windows, in calendar days back from today.
constexpr std::int64_t kCheckinWindowDays = 90;
// For 30 June 2025 the window starts at 31 December 2024.
constexpr std::int64_t kHistoryWindowDays = 181;

// None when nobody is signed in, which zoneChanged needs to tell a sign-in or sign-out from a move
// between zones.
std::optional<QString> signedInZone(const AuthState& state) {
    if (!state.user)
        return std::nullopt;
    return state.user->timezone();
}

// A reading can still hold a habit whose delete is pending; without this filter it would reappear
// in the list.
QList<Habit> withoutPendingDeletes(QList<Habit> habits, const QSet<QString>& taken) {
    if (!taken.isEmpty())
        habits.removeIf([&taken](const Habit& habit) { return taken.contains(habit.id()); });
    return habits;
}

// This and listedHabit wrap an answer already known in a task, so habitDetailFallbackProvider can
// return one type from all its branches.
QCoro::Task<std::optional<Habit>> noHabit() {
    co_return std::nullopt;
}

QCoro::Task<std::optional<Habit>> listedHabit(Habit habit) {
    co_return habit;
}

// The arguments are taken by value because the coroutine may go on after its caller has returned.
// A failed fetch is logged and answered with none.
QCoro::Task<std::optional<Habit>> fetchMissingHabit(std::shared_ptr<HabitRepository> repository, QString habitId,
                                                    std::shared_ptr<CancelToken> cancel) {
    try {
        auto reading = repository->getHabit(habitId, std::move(cancel));
        Habit habit = co_await reading;
        co_return habit;
    } catch (const CancelledError&) {
        // A cancelled fetch says nothing about whether the habit exists, so it must not end as
        // none or be logged as a failure.
        throw;
    } catch (const std::exception& error) {
        logError(QStringLiteral("[HabitDetailFallback]"), QStringLiteral("Failed to fetch habit ") + habitId, error);
        co_return std::nullopt;
    }
}

// Errors are not caught here, so a failed reading reaches whoever awaits the task instead of
// passing for an empty record list.
QCoro::Task<QList<HabitCheckin>> fetchHabitCheckins(std::shared_ptr<HabitRepository> repository, QString habitId,
                                                    Date today, std::shared_ptr<CancelToken> cancel) {
    auto reading =
        repository->getCheckinRecords(std::move(habitId), today.addDays(-kCheckinWindowDays), today, std::move(cancel));
    QList<HabitCheckin> records = co_await reading;
    co_return records;
}

} // namespace

// ---- the habit list ------------------------------------------------------------------------------

QCoro::Task<QList<Habit>> HabitsNotifier::build(Ref& ref) {
    // Holds the notifier alive across the co_await below. The listeners get only a weak pointer,
    // so they neither prolong its life nor use it once it is gone.
    auto self = shared_from_this();
    std::weak_ptr<HabitsNotifier> weak = std::static_pointer_cast<HabitsNotifier>(self);
    auto repository = ref.watch(habitRepositoryProvider);
    // The server counts "today" in the user's zone: a new day or another zone changes every figure.
    m_lastDay = ref.read(todayAnchorProvider);
    // Listened to rather than watched: a new day goes through dayChanged, which refreshes and
    // leaves the present list in place meanwhile.
    ref.listen(todayAnchorProvider, [weak](const Date& day) {
        if (auto notifier = weak.lock(); notifier && notifier->mounted())
            notifier->dayChanged(day);
    });
    m_lastZone = signedInZone(ref.read(authStateProvider));
    ref.listen(authStateProvider.select(&signedInZone), [weak](const std::optional<QString>& zone) {
        if (auto notifier = weak.lock(); notifier && notifier->mounted())
            notifier->zoneChanged(zone);
    });
    // The second flag allows the cache as a fallback, so the first load can show habits without
    // the server; refresh() passes false there.
    auto reading = repository->readHabits(true, true, ref.cancelToken());
    CachedListRead<Habit> read = co_await reading;
    if (!ref.mounted())
        co_return read.items; // stale: this build's outcome is dropped
    markRefreshed();
    co_return withQueuedHabits(withoutPendingDeletes(std::move(read.items), ref.read(pendingDeleteIdsProvider)));
}

// Hands the list now in state along with the new reading. The callback starts a refresh and holds
// the notifier weakly, so a waiting creation does not keep it alive.
QList<Habit> HabitsNotifier::withQueuedHabits(QList<Habit> read) {
    static const QString path = QStringLiteral("/habits");
    ProviderContainer& container = ref().container();
    return m_queuedCreates.listed(container, path, std::move(read), state().valuePtr(), [weak = weak_from_this()] {
        if (auto self = std::static_pointer_cast<HabitsNotifier>(weak.lock()))
            detach(self->refresh(), kHabitsNotifierTag);
    });
}

void HabitsNotifier::dayChanged(Date day) {
    // The new day is stored before the comparison, so a repeated notice of the same day does
    // nothing: 5 to 6 March refreshes, a second 6 March does not.
    const std::optional<Date> previous = std::exchange(m_lastDay, day);
    if (previous && *previous != day)
        detach(refresh(), kHabitsNotifierTag);
}

void HabitsNotifier::zoneChanged(const std::optional<QString>& zone) {
    const std::optional<QString> previous = std::exchange(m_lastZone, zone);
    // Only a change between two known zones refreshes. Europe/Paris to Asia/Tokyo does; none to
    // Europe/Paris, as at sign-in, does not.
    if (previous && zone && *previous != *zone)
        detach(refresh(), kHabitsNotifierTag);
}

void HabitsNotifier::markRefreshed() {
    m_lastRefreshedAt = ref().read(habitClockProvider)->nowUtc();
}

// Answers true only when a new reading went in. A call made while another refresh runs returns
// false at once and does not wait for it; failures are logged, not thrown.
QCoro::Task<bool> HabitsNotifier::refresh() {
    if (m_refreshing || !mounted())
        co_return false;
    auto self = shared_from_this();
    m_refreshing = true;
    // Clears the flag on every way out, or later refreshes would all be turned away. Declared
    // after self, it is destroyed first, so the notifier still exists when it runs.
    const auto clearFlag = qScopeGuard([this] { m_refreshing = false; });
    CachedListRead<Habit> read;
    try {
        // No cache fallback: a failed GET must fail the refresh, so the sync fetches the habit changes again.
        auto repository = ref().read(habitRepositoryProvider);
        auto reading = repository->readHabits(true, false, requestToken());
        read = co_await reading;
    } catch (const CancelledError&) {
        co_return false;
    } catch (const std::exception& error) {
        logError(kHabitsNotifierTag, QStringLiteral("Refresh failed"), error);
        co_return false;
    }
    // The notifier may have been unmounted during the wait, and its state must then be left alone.
    if (!mounted())
        co_return false;
    QList<Habit> fresh =
        withQueuedHabits(withoutPendingDeletes(std::move(read.items), ref().read(pendingDeleteIdsProvider)));
    const AsyncValue<QList<Habit>>& now = state();
    const QList<Habit>* current = now.valuePtr();
    // An equal list is not set again, which spares the watchers a needless update. A loading or
    // error state is replaced even when its list is equal, since the reading has settled it.
    if (!current || now.isLoading() || now.hasError() || *current != fresh)
        setState(AsyncValue<QList<Habit>>::data(std::move(fresh)));
    // Stamped even when nothing changed, because the age counts from the last good reading, not
    // the last difference.
    markRefreshed();
    co_return true;
}

QCoro::Task<> HabitsNotifier::refreshIfStale() {
    if (m_refreshing || !mounted())
        co_return;
    auto self = shared_from_this();
    if (m_lastRefreshedAt) {
        const std::int64_t since =
            ref().read(habitClockProvider)->nowMicroseconds() - m_lastRefreshedAt->microsecondsSinceEpoch();
        // 29,900,000 microseconds since the last reading returns here; exactly 30,000,000
        // refreshes. With no stamp yet, the check is passed over.
        if (since < kHabitsStaleMicroseconds)
            co_return;
    }
    auto refreshing = refresh();
    co_await refreshing;
}

bool HabitsNotifier::isRefreshing() const {
    return m_refreshing;
}

// Gives a copy that the editing methods can change and set back. A value kept during loading or
// after an error counts too, and no value gives an empty list.
QList<Habit> HabitsNotifier::currentList() const {
    if (!mounted() && stateVersion() == 0)
        return {};
    const QList<Habit>* list = state().valuePtr();
    return list ? *list : QList<Habit>{};
}

std::optional<Habit> HabitsNotifier::habitById(const QString& habitId) const {
    for (const Habit& habit : currentList())
        if (habit.id() == habitId)
            return habit;
    return std::nullopt;
}

// An id the list lacks changes nothing, so a late answer cannot bring back a habit removed in the
// meantime.
void HabitsNotifier::replaceHabit(const Habit& habit) {
    QList<Habit> next = currentList();
    bool found = false;
    for (Habit& entry : next)
        if (entry.id() == habit.id()) {
            entry = habit;
            found = true;
        }
    if (found)
        setHabits(std::move(next));
}

// Does not look for the id first: a habit already listed would appear twice.
void HabitsNotifier::addHabit(const Habit& habit) {
    QList<Habit> next = currentList();
    next.append(habit);
    setHabits(std::move(next));
}

void HabitsNotifier::removeHabit(const QString& habitId) {
    QList<Habit> next = currentList();
    next.removeIf([&habitId](const Habit& habit) { return habit.id() == habitId; });
    setHabits(std::move(next));
}

// Sets a data state, so an edit also ends any loading or error state the list was in.
void HabitsNotifier::setHabits(QList<Habit> habits) {
    setState(AsyncValue<QList<Habit>>::data(std::move(habits)));
}

// Puts an earlier copy back at once, then refreshes without waiting so the server's figures
// replace it. If the habit has left the list, only the refresh has an effect.
void HabitsNotifier::restoreHabit(const Habit& habit) {
    replaceHabit(habit);
    detach(refresh(), kHabitsNotifierTag);
}

// For a habit already taken out of the list, where replaceHabit would find nothing. It goes to the
// end; activeHabitsProvider sorts, so its place there is unaffected.
void HabitsNotifier::putBackHabit(const Habit& habit) {
    addHabit(habit);
    detach(refresh(), kHabitsNotifierTag);
}

// Stricter than currentList: while loading it gives an empty list even if an older value is still
// held.
QList<Habit> loadedHabitsOf(const AsyncValue<QList<Habit>>& value) {
    if (value.isLoading())
        return {};
    const QList<Habit>* habits = value.valuePtr();
    return habits ? *habits : QList<Habit>{};
}

// ---- touched ids and history ---------------------------------------------------------------------

void HabitsTouchedTodayNotifier::add(const QString& habitId) {
    // Edits a copy and sets it, so the change goes through setState and reaches the watchers.
    QSet<QString> next = state();
    next.insert(habitId);
    setState(std::move(next));
}

void HabitsTouchedTodayNotifier::remove(const QString& habitId) {
    QSet<QString> next = state();
    next.remove(habitId);
    setState(std::move(next));
}

QCoro::Task<QList<HabitDaySummary>> HabitHistoryNotifier::build(Ref& ref) {
    auto self = shared_from_this();
    auto repository = ref.watch(habitRepositoryProvider);
    // Watched, so a new day builds the history again with the window moved on.
    const Date today = ref.watch(todayAnchorProvider);
    auto reading = repository->getHistory(m_habitId, today.addDays(-kHistoryWindowDays), today, ref.cancelToken());
    HabitHistoryResponse history = co_await reading;
    co_return history.days();
}

void HabitHistoryNotifier::setDay(Date day, bool complete, double total) {
    if (!mounted())
        return;
    const AsyncValue<QList<HabitDaySummary>>& now = state();
    const QList<HabitDaySummary>* days = now.valuePtr();
    // With no history loaded there is no list to put the day into, so the change is dropped.
    if (!days)
        return;
    setState(AsyncValue<QList<HabitDaySummary>>::data(historyWithDay(*days, day, complete, total)));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// Both this and habitsProvider watch what they depend on, so a replaced API client leads to a new
// repository and a new list build.
extern const Provider<std::shared_ptr<HabitRepository>> habitRepositoryProvider =
    Provider<std::shared_ptr<HabitRepository>>([](Ref& ref) {
        return std::make_shared<HabitRepository>(ref.watch(apiClientProvider), ref.watch(entityCacheProvider),
                                                 ref.watch(connectivityServiceProvider));
    });

extern const Provider<const Clock*> habitClockProvider = Provider<const Clock*>([](Ref&) { return &Clock::system(); });

extern const AsyncNotifierProvider<HabitsNotifier> habitsProvider =
    AsyncNotifierProvider<HabitsNotifier>(ProviderOptions{.name = "habitsProvider"});

extern const Provider<QList<Habit>> activeHabitsProvider = Provider<QList<Habit>>(
    [](Ref& ref) {
        QList<Habit> active = loadedHabitsOf(ref.watch(habitsProvider));
        active.removeIf([](const Habit& habit) { return habit.archivedAt().has_value(); });
        // Title and then id settle equal sort orders, so the order does not depend on how the list
        // arrived: of two habits at 999, "Read" comes before "Run".
        std::stable_sort(active.begin(), active.end(), [](const Habit& a, const Habit& b) {
            if (a.sortOrder() != b.sortOrder())
                return a.sortOrder() < b.sortOrder();
            if (a.title() != b.title())
                return a.title() < b.title();
            return a.id() < b.id();
        });
        return active;
    },
    {.autoDispose = true, .name = "activeHabitsProvider"});

extern const Provider<int> completedTodayCountProvider = Provider<int>(
    [](Ref& ref) {
        const QList<Habit>& active = ref.watch(activeHabitsProvider);
        // A habit whose periodComplete is missing counts as not completed.
        return static_cast<int>(std::count_if(
            active.cbegin(), active.cend(), [](const Habit& habit) { return habit.periodComplete().value_or(false); }));
    },
    {.autoDispose = true, .name = "completedTodayCountProvider"});

extern const NotifierProvider<HabitsTouchedTodayNotifier> habitsTouchedTodayProvider =
    NotifierProvider<HabitsTouchedTodayNotifier>(ProviderOptions{.name = "habitsTouchedTodayProvider"});

extern const Provider<QList<Habit>> habitsDueTodayProvider = Provider<QList<Habit>>(
    [](Ref& ref) {
        const QSet<QString>& touched = ref.watch(habitsTouchedTodayProvider);
        QList<Habit> due = ref.watch(activeHabitsProvider);
        // A habit stays if it is expected today or was touched today, so one that stops being
        // expected after a check-in does not vanish from view. A missing isExpectedToday counts as
        // not expected.
        due.removeIf([&touched](const Habit& habit) {
            return !habit.isExpectedToday().value_or(false) && !touched.contains(habit.id());
        });
        return due;
    },
    {.autoDispose = true, .name = "habitsDueTodayProvider"});

extern const ProviderFamily<Provider<std::optional<Habit>>, QString> habitDetailProvider =
    Provider<std::optional<Habit>>::family<QString>(
        [](Ref& ref, const QString& habitId) -> std::optional<Habit> {
            // Searches the whole list, so an archived habit is found too. While the list loads the
            // answer is none.
            for (const Habit& habit : loadedHabitsOf(ref.watch(habitsProvider)))
                if (habit.id() == habitId)
                    return habit;
            return std::nullopt;
        },
        {.autoDispose = true, .name = "habitDetailProvider"});

extern const ProviderFamily<FutureProvider<std::optional<Habit>>, QString> habitDetailFallbackProvider =
    FutureProvider<std::optional<Habit>>::family<QString>(
        [](Ref& ref, const QString& habitId) -> QCoro::Task<std::optional<Habit>> {
            if (std::optional<Habit> listed = ref.watch(habitDetailProvider(habitId)))
                return listedHabit(*listed);
            // While its delete runs the habit is neither fetched back nor reported missing.
            if (ref.watch(pendingDeleteIdsProvider).contains(habitId))
                return noHabit();
            return fetchMissingHabit(ref.read(habitRepositoryProvider), habitId, ref.cancelToken());
        },
        {.autoDispose = true, .name = "habitDetailFallbackProvider"});

extern const ProviderFamily<FutureProvider<QList<HabitCheckin>>, QString> habitCheckinsProvider =
    FutureProvider<QList<HabitCheckin>>::family<QString>(
        [](Ref& ref, const QString& habitId) {
            // Watching the day moves the 90-day window along at midnight.
            return fetchHabitCheckins(ref.watch(habitRepositoryProvider), habitId, ref.watch(todayAnchorProvider),
                                      ref.cancelToken());
        },
        {.autoDispose = true, .name = "habitCheckinsProvider"});

extern const ProviderFamily<AsyncNotifierProvider<HabitHistoryNotifier>, QString> habitHistoryProvider =
    AsyncNotifierProvider<HabitHistoryNotifier>::family<QString>(
        ProviderOptions{.autoDispose = true, .name = "habitHistoryProvider"});

} // namespace korvella
