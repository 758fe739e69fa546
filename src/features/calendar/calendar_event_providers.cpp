/*
 * Fetches calendar events by date range, keeps them in a range cache and derives the today,
 * tomorrow, upcoming, month and single-date values from them. A GoogleCalendarEventsNotifier per
 * range shows the cached list first and then replaces it with the fetched one; m_epoch, raised by
 * each build, tells a resumed coroutine that its range was rebuilt while it waited. The derived
 * providers watch that family and filter or group its list by days in the user's zone. Calendars
 * that did not answer a fetch are reported through staleCalendarsProvider. Sign-out has to close
 * the cache before invalidating it.
 */
#include "features/calendar/calendar_event_providers.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/storage/storage_providers.h"
#include "core/time/device_timezone.h"
#include "core/time/timezone_service.h"
#include "data/session/session_providers.h"
#include "features/tasks/task_days.h"

#include <QSet>

#include <exception>

namespace korvella {
namespace {

const QString kCalendarEventsSource = QStringLiteral("[GoogleCalendarEvents]");

using CalendarEventList = QList<GoogleCalendarEvent>;
using CalendarEventListValue = AsyncValue<CalendarEventList>;
using CalendarDaysValue = AsyncValue<QList<DayEvents>>;

// Today, tomorrow and upcoming show nothing rather than an error.
CalendarEventListValue calendarListOrEmpty(const CalendarEventListValue& value, const char* source) {
    // An error that is being reloaded passes through unchanged; only a settled one is logged and
    // replaced by the empty list.
    if (value.hasError() && !value.isLoading()) {
        logError(QString::fromLatin1(source), QStringLiteral("Failed to fetch events"), value.error());
        return CalendarEventListValue::data({});
    }
    return value;
}

// The same state with its list grouped by day (`keep` filters the days).
template <class Keep>
CalendarDaysValue calendarDaysValue(const CalendarEventListValue& value, const TimezoneService& zone, Keep keep) {
    const auto group = [&zone, &keep](const CalendarEventList& events) {
        QList<DayEvents> grouped = groupEventsByDay(events, zone);
        // Drops whole days, not events: an event reaching past the wanted days stays under those
        // that are kept.
        grouped.removeIf([&keep](const DayEvents& entry) { return !keep(entry.day); });
        return grouped;
    };
    // Tested before the list, so a settled error wins over a list the value still carries. That
    // list is not passed on here, whereas calendarDayValue keeps it as the previous value.
    if (value.hasError() && !value.isLoading())
        return CalendarDaysValue::error(value.error(), value.errorMessage());
    // During a reload the grouped list becomes the previous value of a loading state, so the days
    // stay available until the fetch answers.
    if (const CalendarEventList* events = value.valuePtr()) {
        CalendarDaysValue data = CalendarDaysValue::data(group(*events));
        return value.isLoading() ? CalendarDaysValue::loading().withPrevious(data) : data;
    }
    // Left over is a load that has no list to show yet.
    return CalendarDaysValue::loading();
}

// The same state with only the events that cover `day`: a range's fetch also answers events of a neighbouring day
// that only reach into it in UTC (an all-day event of a calendar in a zone ahead of the user's).
CalendarEventListValue calendarDayValue(const CalendarEventListValue& value, const TimezoneService& zone, Date day) {
    // An event is kept when any of its days is `day`, so one that began earlier and still runs
    // counts too.
    const auto covering = [&zone, day](const CalendarEventList& events) {
        CalendarEventList kept;
        for (const GoogleCalendarEvent& event : events)
            if (eventDays(event, zone).contains(day))
                kept.append(event);
        return kept;
    };
    const CalendarEventList* events = value.valuePtr();
    // Without a list there is nothing to filter; the loading or error state goes on as it is.
    if (!events)
        return value;
    const CalendarEventListValue data = CalendarEventListValue::data(covering(*events));
    // The filtered list replaces the unfiltered one in the error state too, otherwise events of a
    // neighbouring day would show up as soon as a fetch fails.
    if (value.hasError() && !value.isLoading())
        return CalendarEventListValue::error(value.error(), value.errorMessage()).withPrevious(data);
    return value.isLoading() ? CalendarEventListValue::loading().withPrevious(data) : data;
}

// The cached events of the calendars that did not answer join the fresh list, so one failing calendar never
// empties its part of a range that showed it.
void keepStaleCalendars(CalendarRangeEvents& fresh, const std::optional<CalendarRangeEvents>& cached) {
    // `sources` runs parallel to `events`, one key for each event. Lists of different length
    // cannot be matched by index, so nothing is carried over then.
    if (!cached || cached->sources.size() != cached->events.size() || fresh.sources.size() != fresh.events.size())
        return;
    // The keys have to be built the same way as those in `sources`, or no cached event would
    // match. A missing account id counts as an empty one.
    QSet<QString> failed;
    for (const GoogleCalendar& calendar : fresh.failed)
        failed.insert(calendarSourceKey(calendar.accountId().value_or(QString()), calendar.id()));
    bool kept = false;
    // With cached events of A, B, B and only B failed, both B events are added to the fresh list;
    // the cached A event is dropped, because A's answer is already in it.
    for (qsizetype i = 0; i < cached->events.size(); ++i) {
        if (!failed.contains(cached->sources[i]))
            continue;
        fresh.events.append(cached->events[i]);
        fresh.sources.append(cached->sources[i]);
        kept = true;
    }
    // The kept events were appended behind the fresh ones, which breaks the order of the list.
    // Without them the list stays as it was fetched.
    if (kept)
        sortCalendarRangeEvents(fresh);
}

} // namespace

// Replaces the whole list on each call instead of merging into it, so a fetch without failures
// clears the earlier entries.
void StaleCalendarsNotifier::record(const CalendarRangeEvents& fetched) {
    // Every fetch asks every visible calendar: one it did not fail was refreshed, hidden or removed, and is
    // not stale any more.
    QList<StaleCalendar> stale;
    for (const GoogleCalendar& calendar : fetched.failed)
        stale.append({calendarSourceKey(calendar.accountId().value_or(QString()), calendar.id()),
                      calendar.summary().value_or(calendar.id())});
    setState(std::move(stale));
}

QString staleCalendarsText(const QList<StaleCalendar>& stale) {
    // Has to return before the joining below, since last() needs at least one name.
    if (stale.isEmpty())
        return {};
    QStringList names;
    for (const StaleCalendar& entry : stale)
        names.append(QStringLiteral("“") + entry.name + QStringLiteral("”"));
    // All names but the last are joined with commas, then the last with "and": A, B and C give
    // “A”, “B” and “C”, while a single name stands alone.
    const QString joined = names.size() == 1 ? names.first()
                                             : names.mid(0, names.size() - 1).join(QStringLiteral(", ")) +
                                                   QStringLiteral(" and ") + names.last();
    return joined + (stale.size() == 1 ? QStringLiteral(" could not be refreshed; its saved events are shown.")
                                       : QStringLiteral(" could not be refreshed; their saved events are shown."));
}

// Both ends are local midnights taken from dates, so a range across a clock change still begins
// and ends at midnight though one of its days has 23 or 25 hours. With `days` 1 the range ends at
// the next date's midnight. The same date and count give an equal range, so callers share one
// notifier of the family.
CalendarRange calendarDayRange(Date first, int days) {
    return {DateTime::localMidnight(first), DateTime::localMidnight(first.addDays(days))};
}

QCoro::Task<CalendarEventList> GoogleCalendarEventsNotifier::build(Ref& ref) {
    // Everything the range depends on is watched before the first co_await, so a new cache,
    // repository or connected flag rebuilds it. The shared pointers keep cache and repository
    // alive for a fetch that outlasts this build.
    std::shared_ptr<CalendarEventCache> cache = ref.watch(calendarEventCacheProvider);
    std::shared_ptr<GoogleCalendarRepository> repository = ref.watch(googleCalendarEventsRepositoryProvider);
    const AsyncValue<bool> flag = ref.watch(googleCalendarConnectedProvider);
    // Raised before the first suspension: a coroutine left over from an earlier build holds a
    // smaller number and stops at its next current() check.
    const std::uint64_t epoch = ++m_epoch;
    std::shared_ptr<CancelToken> cancel = ref.cancelToken();
    // A null cache counts as nothing cached.
    const std::optional<CalendarEventList> cached = cache ? cache->read(m_range.start, m_range.end) : std::nullopt;

    if (flag.isLoading()) {
        // The flag's answer rebuilds this range; the cached list shows until then.
        if (cached)
            co_return *cached;
        // With nothing cached the build waits for the flag. Answering with an empty list now would
        // show a range without events before it is known whether an account is connected.
        auto settling = waitForConnection(epoch);
        co_await settling;
    }
    // `flag` is a copy from before the wait and still says loading, so the settled answer is read
    // again. A flag without a value counts as not connected.
    const bool connected =
        flag.isLoading() ? ref.read(googleCalendarConnectedProvider).valueOr(false) : flag.valueOr(false);
    if (!connected)
        co_return cached.value_or(CalendarEventList{});
    if (cached) {
        // The refresh starts once this build has returned, so a quick answer is not overwritten by the cached list.
        afterBuild<GoogleCalendarEventsNotifier>(
            ref, [epoch, repository, cache, cancel](GoogleCalendarEventsNotifier& self) {
                // Runs beside the finished build with the epoch, repository, cache and token of
                // that build, so a later build cannot change them under it.
                detach(self.refreshAfterCache(epoch, repository, cache, cancel), kCalendarEventsSource);
            });
        co_return *cached;
    }
    // Nothing to show meanwhile: a failure is the range's error.
    auto fetching = fetchAndStore(epoch, std::move(repository), std::move(cache), std::move(cancel));
    co_return co_await fetching;
}

QCoro::Task<> GoogleCalendarEventsNotifier::waitForConnection(std::uint64_t epoch) {
    // Holds the notifier alive while the coroutine is suspended; without it, a disposal during the
    // wait could leave `this` dangling.
    auto self = shared_from_this();
    try {
        // Taken from the container rather than watched, because the build has already registered
        // the flag as a dependency.
        auto settled = ref().container().future(googleCalendarConnectedProvider);
        co_await settled;
    } catch (const std::exception&) {
        // The connected flag never fails; a disposed one ends this build below.
    }
    // A rebuild or disposal during the wait ends the old build here, before it reads or fetches
    // anything more.
    if (!current(epoch))
        throw CancelledError("the range was rebuilt");
    // The flag this build watched has changed: the range is stale, and building it again now lets this build end
    // instead of fetching a second time beside its successor.
    (void)state();
    // Reading state() may have run a newer build. Waiting with epoch 4, for example, the successor
    // sets m_epoch to 5 and this check ends the old build. If no newer build started, this one
    // goes on and does the fetch itself.
    if (!current(epoch))
        throw CancelledError("the range was rebuilt");
}

// Serves both the first load and the refresh behind a cached list. There is a single co_await, and
// after it nothing suspends, so one epoch check covers the merge, the stale record and the cache
// write. A failed request leaves by exception before any of them, and the caller decides whether
// that is an error or only a log entry.
QCoro::Task<CalendarEventList>
GoogleCalendarEventsNotifier::fetchAndStore(std::uint64_t epoch, std::shared_ptr<GoogleCalendarRepository> repository,
                                            std::shared_ptr<CalendarEventCache> cache,
                                            std::shared_ptr<CancelToken> cancel) {
    auto self = shared_from_this();
    auto fetching = repository->fetchRangeEvents(m_range.start, m_range.end, std::move(cancel));
    CalendarRangeEvents fresh = co_await fetching;
    // A range rebuilt meanwhile (a sign-out among the reasons) leaves the cache to its successor.
    if (!current(epoch))
        throw CancelledError("the range was rebuilt");
    // The old entry is read before the write below replaces it. Kept events are stored again along
    // with the fresh ones, so a calendar that fails several fetches in a row does not lose them.
    if (!fresh.failed.isEmpty() && cache)
        keepStaleCalendars(fresh, cache->readEntry(m_range.start, m_range.end));
    // Called even when nothing failed, because that is what clears entries of an earlier fetch.
    ref().container().read(staleCalendarsProvider.notifier()).record(fresh);
    // Has to come before the return, which moves the events out of `fresh`. Events and sources are
    // stored together, since keepStaleCalendars ignores an entry whose two lists differ in length.
    if (cache)
        cache->write(m_range.start, m_range.end, fresh.events, fresh.sources);
    co_return std::move(fresh.events);
}

QCoro::Task<> GoogleCalendarEventsNotifier::refreshAfterCache(std::uint64_t epoch,
                                                              std::shared_ptr<GoogleCalendarRepository> repository,
                                                              std::shared_ptr<CalendarEventCache> cache,
                                                              std::shared_ptr<CancelToken> cancel) {
    auto self = shared_from_this();
    // The range may have been rebuilt or disposed between the build's return and this start.
    if (!current(epoch))
        co_return;
    CalendarEventList fresh;
    try {
        auto fetching = fetchAndStore(epoch, std::move(repository), std::move(cache), std::move(cancel));
        fresh = co_await fetching;
    } catch (const CancelledError&) {
        // A range that was rebuilt or cancelled is no failure: nothing is logged, and the state is
        // left to the successor.
        co_return;
    } catch (const std::exception& error) {
        logError(kCalendarEventsSource, QStringLiteral("Refresh failed; serving cached"), error);
        co_return;
    }
    // Tested again because listeners of the stale record, and the return through the inner
    // coroutine, run after the check in fetchAndStore.
    if (current(epoch))
        setState(CalendarEventListValue::data(std::move(fresh)));
}

// groupEventsByDay makes one entry per day, so the first match already holds all events of `day`.
QList<GoogleCalendarEvent> eventsOnDay(const QList<DayEvents>& grouped, Date day) {
    for (const DayEvents& entry : grouped)
        if (entry.day == day)
            return entry.events;
    return {};
}

void clearCalendarAtSignOut(ProviderContainer& container) {
    // Asked first, since reading the provider would otherwise create a cache only to close it.
    if (container.exists(calendarEventCacheProvider)) {
        // A fetch still on its way holds this cache object: it must not store the signed-out user's events.
        if (const auto& cache = container.read(calendarEventCacheProvider))
            cache->close();
        // Comes after close(): once invalidated, the provider no longer leads to the object that a
        // running fetch still holds.
        container.invalidate(calendarEventCacheProvider);
    }
    // Works on the preferences directly, so the stored ranges go away even when no cache object
    // exists.
    CalendarEventCache::clearStored(container.read(appPreferencesProvider));
    // The connected flag follows the accounts and the ranges watch the flag, so this rebuilds the
    // ranges in use. It comes after the clearing, so that they find no saved events of the
    // signed-out user.
    container.invalidate(googleCalendarAccountsProvider);
    container.invalidate(staleCalendarsProvider);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// A new API client gives a new repository, and thereby rebuilds the ranges that watch this
// provider.
extern const Provider<std::shared_ptr<GoogleCalendarRepository>> googleCalendarEventsRepositoryProvider =
    Provider<std::shared_ptr<GoogleCalendarRepository>>(
        [](Ref& ref) { return std::make_shared<GoogleCalendarRepository>(ref.watch(apiClientProvider)); },
        ProviderOptions{.autoDispose = true, .name = "googleCalendarEventsRepositoryProvider"});
extern const Provider<std::shared_ptr<GoogleCalendarConnectionRepository>> googleCalendarRepositoryProvider =
    Provider<std::shared_ptr<GoogleCalendarConnectionRepository>>(
        [](Ref& ref) { return std::make_shared<GoogleCalendarConnectionRepository>(ref.watch(apiClientProvider)); },
        ProviderOptions{.autoDispose = true, .name = "googleCalendarRepositoryProvider"});
extern const Provider<std::shared_ptr<CalendarEventCache>> calendarEventCacheProvider =
    Provider<std::shared_ptr<CalendarEventCache>>(
        [](Ref& ref) { return std::make_shared<CalendarEventCache>(ref.watch(appPreferencesProvider)); },
        ProviderOptions{.autoDispose = true, .name = "calendarEventCacheProvider"});

// The one provider here without autoDispose: record() reaches it through the container, and what
// it sets has to last while nobody listens.
extern const NotifierProvider<StaleCalendarsNotifier> staleCalendarsProvider =
    NotifierProvider<StaleCalendarsNotifier>(ProviderOptions{.name = "staleCalendarsProvider"});

// One notifier per range: equal ranges share their fetch, cached list and state.
extern const ProviderFamily<AsyncNotifierProvider<GoogleCalendarEventsNotifier>, CalendarRange>
    googleCalendarEventsProvider = AsyncNotifierProvider<GoogleCalendarEventsNotifier>::family<CalendarRange>(
        ProviderOptions{.autoDispose = true, .name = "googleCalendarEventsProvider"});

extern const FutureProvider<QList<GoogleAccount>> googleCalendarAccountsProvider = FutureProvider<QList<GoogleAccount>>(
    [](Ref& ref) -> QCoro::Task<QList<GoogleAccount>> {
        try {
            auto getting = ref.watch(googleCalendarEventsRepositoryProvider)->getAccounts(ref.cancelToken());
            co_return co_await getting;
        } catch (const CancelledError&) {
            // A cancelled load says nothing about the accounts. Turned into an empty list, it
            // would read as not connected.
            throw;
        } catch (const std::exception& error) {
            logError(QStringLiteral("[GoogleCalendarAccounts]"), QStringLiteral("Failed to fetch accounts"), error);
        }
        co_return QList<GoogleAccount>{};
    },
    ProviderOptions{.autoDispose = true, .name = "googleCalendarAccountsProvider"});

extern const FutureProvider<bool> googleCalendarConnectedProvider = FutureProvider<bool>(
    [](Ref& ref) -> QCoro::Task<bool> {
        try {
            auto accounts = ref.watchFuture(googleCalendarAccountsProvider);
            // Connected means at least one account. A failed account fetch arrives here as an
            // empty list, so it also reads as not connected, and the ranges then show only what is
            // cached.
            co_return !(co_await accounts).isEmpty();
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception& error) {
            logError(QStringLiteral("[GoogleCalendarConnected]"), QStringLiteral("Failed to check connection"), error);
        }
        co_return false;
    },
    ProviderOptions{.autoDispose = true, .name = "googleCalendarConnectedProvider"});

// Asks the connection repository instead of the events one. The connected flag follows
// googleCalendarAccountsProvider, so reloading this list does not rebuild the ranges.
extern const FutureProvider<QList<GoogleAccount>> googleCalendarSettingsAccountsProvider =
    FutureProvider<QList<GoogleAccount>>(
        [](Ref& ref) -> QCoro::Task<QList<GoogleAccount>> {
            try {
                auto getting = ref.watch(googleCalendarRepositoryProvider)->getAccounts(ref.cancelToken());
                co_return co_await getting;
            } catch (const CancelledError&) {
                throw;
            } catch (const std::exception& error) {
                logError(QStringLiteral("[GoogleCalendarSettingsAccounts]"), QStringLiteral("Failed to fetch accounts"),
                         error);
            }
            co_return QList<GoogleAccount>{};
        },
        ProviderOptions{.autoDispose = true, .name = "googleCalendarSettingsAccountsProvider"});

extern const FutureProvider<QList<GoogleCalendar>> googleCalendarsListProvider = FutureProvider<QList<GoogleCalendar>>(
    [](Ref& ref) -> QCoro::Task<QList<GoogleCalendar>> {
        try {
            auto getting = ref.watch(googleCalendarEventsRepositoryProvider)->getCalendars(ref.cancelToken());
            co_return co_await getting;
        } catch (const CancelledError&) {
            // As with the accounts, a cancelled load stays cancelled instead of passing for an
            // empty list.
            throw;
        } catch (const std::exception& error) {
            logError(QStringLiteral("[GoogleCalendarsList]"), QStringLiteral("Failed to fetch calendars"), error);
        }
        co_return QList<GoogleCalendar>{};
    },
    ProviderOptions{.autoDispose = true, .name = "googleCalendarsListProvider"});

extern const Provider<AsyncValue<QList<GoogleCalendarEvent>>> todayEventsProvider =
    Provider<AsyncValue<QList<GoogleCalendarEvent>>>(
        [](Ref& ref) {
            const Date today = ref.watch(todayAnchorProvider);
            const TimezoneService* zone = ref.watch(timezoneServiceProvider);
            // The error is emptied first and the day filter comes second, so calendarDayValue
            // meets no settled error here.
            return calendarDayValue(
                calendarListOrEmpty(ref.watch(googleCalendarEventsProvider(calendarDayRange(today, 1))),
                                    "[TodayEvents]"),
                *zone, today);
        },
        ProviderOptions{.autoDispose = true, .name = "todayEventsProvider"});

extern const Provider<AsyncValue<QList<GoogleCalendarEvent>>> tomorrowEventsProvider =
    Provider<AsyncValue<QList<GoogleCalendarEvent>>>(
        [](Ref& ref) {
            // A step of one date, not of 24 hours, so it stays right across a clock change.
            const Date tomorrow = ref.watch(todayAnchorProvider).addDays(1);
            const TimezoneService* zone = ref.watch(timezoneServiceProvider);
            return calendarDayValue(
                calendarListOrEmpty(ref.watch(googleCalendarEventsProvider(calendarDayRange(tomorrow, 1))),
                                    "[TomorrowEvents]"),
                *zone, tomorrow);
        },
        ProviderOptions{.autoDispose = true, .name = "tomorrowEventsProvider"});

extern const Provider<AsyncValue<QList<DayEvents>>> upcomingEventsProvider = Provider<AsyncValue<QList<DayEvents>>>(
    [](Ref& ref) {
        const Date today = ref.watch(todayAnchorProvider);
        // Exclusive: with today the 10th, `end` is the 17th and the 10th to the 16th are kept. The
        // filter is needed because grouping lists a long event under its days before today and
        // after the 16th as well.
        const Date end = today.addDays(7);
        const TimezoneService* zone = ref.watch(timezoneServiceProvider);
        const CalendarEventListValue events = calendarListOrEmpty(
            ref.watch(googleCalendarEventsProvider(calendarDayRange(today, 7))), "[UpcomingEvents]");
        return calendarDaysValue(events, *zone, [today, end](Date day) { return day >= today && day < end; });
    },
    ProviderOptions{.autoDispose = true, .name = "upcomingEventsProvider"});

extern const ProviderFamily<Provider<AsyncValue<QList<DayEvents>>>, Date> googleEventsByMonthProvider =
    Provider<AsyncValue<QList<DayEvents>>>::family<Date>(
        [](Ref& ref, const Date& month) {
            const TimezoneService* zone = ref.watch(timezoneServiceProvider);
            // Each date of a month leads to the same grid start, so keys within one month share a
            // single fetch.
            const auto& events = ref.watch(googleCalendarEventsProvider(calendarDayRange(monthGridStart(month), 42)));
            // Days of long events beyond the grid stay: the grid's own cells pick theirs.
            return calendarDaysValue(events, *zone, [](Date) { return true; });
        },
        ProviderOptions{.autoDispose = true, .name = "googleEventsByMonthProvider"});

extern const ProviderFamily<Provider<AsyncValue<QList<GoogleCalendarEvent>>>, Date> googleEventsForDateProvider =
    Provider<AsyncValue<QList<GoogleCalendarEvent>>>::family<Date>(
        [](Ref& ref, const Date& date) {
            const TimezoneService* zone = ref.watch(timezoneServiceProvider);
            // Not passed through calendarListOrEmpty, so a failed fetch reaches the caller as an
            // error, together with the day's events if the range still has a list.
            return calendarDayValue(ref.watch(googleCalendarEventsProvider(calendarDayRange(date, 1))), *zone, date);
        },
        ProviderOptions{.autoDispose = true, .name = "googleEventsForDateProvider"});

} // namespace korvella
