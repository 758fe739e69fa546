/*
 * Keeps two pieces of calendar state: the per-calendar preferences, fetched from and sent to a
 * repository, and the event ids dismissed today, held in the local preferences store. A preference
 * change is shown first, then sent, and the earlier list is put back if sending fails. The
 * dismissed set starts empty on each build and load fills it from the store afterwards. Until that
 * read succeeds, dismiss and restore may already change the set, so load and persist both merge
 * their side with the other instead of overwriting it.
 */
#include "features/calendar/calendar_preferences.h"

#include "core/async/cancelled_error.h"
#include "core/log/log.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "data/writes/optimistic_write.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/tasks/task_days.h"

#include <QStringList>

#include <exception>
#include <stdexcept>

namespace korvella {
namespace {

const QString kCalendarPreferencesSource = QStringLiteral("[CalendarPreferences]");
const QString kDismissedEventsSource = QStringLiteral("[DismissedEvents]");
// Shared by dismissedEventsKey, which appends a date, and pruneEarlierDays, which finds keys by it
// and parses the rest. Changing it would leave the keys already stored both unread and unpruned.
const QString kDismissedEventsPrefix = QStringLiteral("dismissed_events_");

// A settled error counts as an empty list, while an error that is loading again gives the value it
// still carries, if it has one. Both setters start from this result, so after a failed fetch the
// new list holds just the changed calendar.
QList<CalendarPreference> calendarPreferencesNow(const AsyncValue<QList<CalendarPreference>>& value) {
    if (value.hasError() && !value.isLoading())
        return {};
    return value.valueOr({});
}

// The arguments are taken by value so that the coroutine's own frame keeps them alive while the
// request is suspended.
QCoro::Task<> sendCalendarPreference(std::shared_ptr<GoogleCalendarRepository> repository,
                                     CalendarPreference preference, std::shared_ptr<CancelToken> cancel) {
    auto sending = repository->updatePreference(preference.accountId(), preference.calendarId(), preference.color(),
                                                preference.visible(), std::move(cancel));
    co_await sending;
}

QStringList dismissedIdList(const QSet<QString>& ids) {
    QStringList list(ids.cbegin(), ids.cend());
    // A QSet has no dependable iteration order; sorting makes equal sets give equal stored lists.
    list.sort();
    return list;
}

} // namespace

QCoro::Task<QList<CalendarPreference>> CalendarPreferences::build(Ref& ref) {
    // Watched rather than read, so that a replaced repository leads to a new fetch.
    auto getting = ref.watch(googleCalendarEventsRepositoryProvider)->getPreferences(ref.cancelToken());
    co_return co_await getting;
}

QCoro::Task<> CalendarPreferences::toggleVisibility(QString accountId, QString calendarId) {
    const QList<CalendarPreference> before = calendarPreferencesNow(state());
    const std::optional<CalendarPreference> found = findCalendarPreference(before, accountId, calendarId);
    // A calendar without an entry counts as visible with automatic colour, so its first toggle
    // stores visible as false. The present colour is copied along because the whole preference is
    // sent, and leaving it out would reset it.
    CalendarPreference next(CalendarPreference::Fields{.accountId = accountId,
                                                       .calendarId = calendarId,
                                                       .visible = found ? !found->visible() : false,
                                                       .color = found ? found->color() : std::nullopt});
    auto updating = update(before, std::move(next));
    co_await updating;
}

QCoro::Task<> CalendarPreferences::setColor(QString accountId, QString calendarId, std::optional<QString> color) {
    const QList<CalendarPreference> before = calendarPreferencesNow(state());
    const std::optional<CalendarPreference> found = findCalendarPreference(before, accountId, calendarId);
    // Visibility is carried over unchanged, and a calendar without an entry stays visible, the
    // same default that toggleVisibility assumes.
    CalendarPreference next(CalendarPreference::Fields{.accountId = accountId,
                                                       .calendarId = calendarId,
                                                       .visible = found ? found->visible() : true,
                                                       .color = std::move(color)});
    auto updating = update(before, std::move(next));
    co_await updating;
}

// The list passed as before serves twice: the changed list is built from it, and rollback returns
// to it. It must therefore be the list as it stood before this change.
QCoro::Task<> CalendarPreferences::update(QList<CalendarPreference> before, CalendarPreference preference) {
    // The callbacks below capture a bare this; the shared pointer in the coroutine frame keeps the
    // notifier in existence until the write has ended.
    auto self = shared_from_this();
    QList<CalendarPreference> after = before;
    bool replaced = false;
    for (CalendarPreference& existing : after) {
        if (existing.accountId() == preference.accountId() && existing.calendarId() == preference.calendarId()) {
            existing = preference;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        after.append(preference);

    std::shared_ptr<GoogleCalendarRepository> repository = ref().read(googleCalendarEventsRepositoryProvider);
    std::shared_ptr<CancelToken> cancel = requestToken();
    OptimisticWrite<> write;
    write.apply = [this, after] { setState(AsyncValue<QList<CalendarPreference>>::data(after)); };
    write.commit = [repository, preference, cancel] { return sendCalendarPreference(repository, preference, cancel); };
    write.rollback = [this, before] { setState(AsyncValue<QList<CalendarPreference>>::data(before)); };
    // Being kept in memory by self does not mean being in use, so the write asks separately
    // whether the notifier is still mounted.
    write.alive = [this] { return mounted(); };
    try {
        auto writing = runOptimisticWrite(std::move(write));
        co_await writing;
    } catch (const CancelledError&) {
        // Cancellation is no failure to report. This handler stands first so that it never reaches
        // the logging one.
        co_return;
    } catch (const std::exception& error) {
        // Undone already; the settings screen shows the list as it was, with no message.
        logError(kCalendarPreferencesSource, QStringLiteral("Failed to update preference"), error);
    }
}

std::optional<CalendarPreference> findCalendarPreference(const QList<CalendarPreference>& preferences,
                                                         const QString& accountId, const QString& calendarId) {
    for (const CalendarPreference& preference : preferences)
        if (preference.accountId() == accountId && preference.calendarId() == calendarId)
            return preference;
    return std::nullopt;
}

QString dismissedEventsKey(Date day) {
    return kDismissedEventsPrefix + day.toString();
}

QSet<QString> DismissedEvents::build(Ref& ref) {
    const Date today = ref.watch(todayAnchorProvider);
    m_store = ref.watch(appPreferencesProvider);
    // A rebuild for a new date must not inherit the previous day's flag or its early restores.
    m_loaded = false;
    m_restoredEarly.clear();
    // Loading waits until build has returned, because load reads and replaces the state that build
    // supplies. The date is captured by value, so the day read is the one this build was made for.
    afterBuild<DismissedEvents>(ref, [today](DismissedEvents& self) {
        if (self.mounted())
            self.load(today);
    });
    return {};
}

void DismissedEvents::load(Date today) {
    if (!m_store)
        return;
    QSet<QString> ids;
    try {
        const std::optional<QStringList> stored = m_store->getStringList(dismissedEventsKey(today));
        if (stored)
            ids = QSet<QString>(stored->cbegin(), stored->cend());
    } catch (const std::exception& error) {
        logError(kDismissedEventsSource, QStringLiteral("Failed to load dismissed events"), error);
        // m_loaded stays false here, so later persists go on merging with the stored ids that
        // could not be read.
        return;
    }
    pruneEarlierDays(today);
    // What the user dismissed or restored before the day's ids arrived stands over them.
    if (!m_loaded && mounted()) {
        // With a and b stored, c dismissed early and a restored early, the union is a, b, c and
        // the loop below leaves b and c.
        ids.unite(state());
        for (const QString& id : std::as_const(m_restoredEarly))
            ids.remove(id);
    }
    m_loaded = true;
    m_restoredEarly.clear();
    // Nothing is written back: an early dismiss or restore has already gone through its own
    // persist.
    setState(ids);
}

void DismissedEvents::pruneEarlierDays(Date today) {
    const QStringList keys = m_store->keys();
    for (const QString& key : keys) {
        if (!key.startsWith(kDismissedEventsPrefix))
            continue;
        // A key whose remainder is no date is left alone, as are today's key and later ones. A
        // failed removal is logged and the loop goes on.
        const std::optional<Date> day = Date::parse(QStringView(key).mid(kDismissedEventsPrefix.size()).toString());
        if (day && *day < today && !m_store->remove(key))
            logLine(kDismissedEventsSource +
                    QStringLiteral(" Failed to prune dismissed events: the preferences file could not be written"));
    }
}

void DismissedEvents::dismiss(const QString& eventId) {
    QSet<QString> next = state();
    next.insert(eventId);
    // The latest action wins. Left in m_restoredEarly, the id would be taken out again by persist
    // or load.
    m_restoredEarly.remove(eventId);
    setState(next);
    persist(next);
}

void DismissedEvents::restore(const QString& eventId) {
    QSet<QString> next = state();
    next.remove(eventId);
    // Once the day has been read, removing the id from the state is enough. Before that the stored
    // list may still hold it, so the restore has to be remembered.
    if (!m_loaded)
        m_restoredEarly.insert(eventId);
    setState(next);
    persist(next);
}

void DismissedEvents::persist(const QSet<QString>& ids) {
    if (!m_store || !mounted())
        return;
    try {
        const QString key = dismissedEventsKey(ref().read(todayAnchorProvider));
        QSet<QString> stored = ids;
        if (!m_loaded) {
            // The day's ids have not been read yet: keep them beside this change instead of writing over them.
            if (const std::optional<QStringList> earlier = m_store->getStringList(key))
                stored.unite(QSet<QString>(earlier->cbegin(), earlier->cend()));
            // Has to follow the union, which may just have brought a restored id back from the
            // store.
            for (const QString& id : std::as_const(m_restoredEarly))
                stored.remove(id);
        }
        // Throwing sends a refused write to the same handler as a store exception. The state was
        // set before this call, so the change stays in effect for the session even when it is not
        // saved.
        if (!m_store->setStringList(key, dismissedIdList(stored)))
            throw std::runtime_error("the preferences file could not be written");
    } catch (const std::exception& error) {
        logError(kDismissedEventsSource, QStringLiteral("Failed to persist dismissed state"), error);
    }
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const AsyncNotifierProvider<CalendarPreferences> calendarPreferencesProvider =
    AsyncNotifierProvider<CalendarPreferences>(ProviderOptions{.name = "calendarPreferencesProvider"});

extern const NotifierProvider<DismissedEvents> dismissedEventsProvider =
    NotifierProvider<DismissedEvents>(ProviderOptions{.name = "dismissedEventsProvider"});

} // namespace korvella
