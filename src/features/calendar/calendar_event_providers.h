#pragma once

#include "core/state/future_provider.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "core/time/clock.h"
#include "core/time/date.h"
#include "data/models/google_calendar.h"
#include "data/repositories/google_calendar_repository.h"
#include "features/calendar/calendar_days.h"

#include <QCoroTask>
#include <QList>

#include <cstdint>
#include <memory>

namespace korvella {

class ProviderContainer;

// The repositories and the range cache; tests override them with fakes.
extern const Provider<std::shared_ptr<GoogleCalendarRepository>> googleCalendarEventsRepositoryProvider;
extern const Provider<std::shared_ptr<GoogleCalendarConnectionRepository>> googleCalendarRepositoryProvider;
extern const Provider<std::shared_ptr<CalendarEventCache>> calendarEventCacheProvider;

// The machine-clock instants of `days` calendar dates from `first`'s local midnight (day steps are dates).
CalendarRange calendarDayRange(Date first, int days);

// A calendar whose events the latest fetch that asked it could not get: what the range shows of it are the
// events it had before.
struct StaleCalendar {
    QString key;  // calendarSourceKey
    QString name; // its summary, else its id
    friend bool operator==(const StaleCalendar&, const StaleCalendar&) = default;
};

// The calendars the latest fetch could not refresh, in list order.
class StaleCalendarsNotifier : public Notifier<QList<StaleCalendar>> {
public:
    QList<StaleCalendar> build(Ref&) override { return {}; }
    void record(const CalendarRangeEvents& fetched);
};
extern const NotifierProvider<StaleCalendarsNotifier> staleCalendarsProvider;

// "“Work” could not be refreshed; its saved events are shown." (several names joined with "and"); empty for none.
QString staleCalendarsText(const QList<StaleCalendar>& stale);

// One range's events: the cached list at once, then the server's list while connected (written to the cache
// first). A failing refresh keeps the cached list (logged); without one the value is the error. Offline without
// a cache the value is an empty list.
class GoogleCalendarEventsNotifier : public AsyncNotifier<QList<GoogleCalendarEvent>> {
public:
    explicit GoogleCalendarEventsNotifier(CalendarRange range)
        : m_range(range) {}
    QCoro::Task<QList<GoogleCalendarEvent>> build(Ref& ref) override;

private:
    // Waits for the connected flag that was loading when the build began; ends the build (CancelledError) once
    // its successor runs.
    QCoro::Task<> waitForConnection(std::uint64_t epoch);
    // Fetches the range and writes it to the cache, unless the range was rebuilt or disposed meanwhile. A calendar
    // that did not answer keeps the events the cache held of it (marked stale in staleCalendarsProvider).
    QCoro::Task<QList<GoogleCalendarEvent>> fetchAndStore(std::uint64_t epoch,
                                                          std::shared_ptr<GoogleCalendarRepository> repository,
                                                          std::shared_ptr<CalendarEventCache> cache,
                                                          std::shared_ptr<CancelToken> cancel);
    // After the cached list was shown: the fresh list replaces it; a failure keeps it (logged).
    QCoro::Task<> refreshAfterCache(std::uint64_t epoch, std::shared_ptr<GoogleCalendarRepository> repository,
                                    std::shared_ptr<CalendarEventCache> cache, std::shared_ptr<CancelToken> cancel);
    bool current(std::uint64_t epoch) const { return mounted() && epoch == m_epoch; }

    CalendarRange m_range;
    std::uint64_t m_epoch = 0;
};

extern const ProviderFamily<AsyncNotifierProvider<GoogleCalendarEventsNotifier>, CalendarRange>
    googleCalendarEventsProvider;

// Empty (logged) on failure; the connected flag is false then.
extern const FutureProvider<QList<GoogleAccount>> googleCalendarAccountsProvider;
extern const FutureProvider<bool> googleCalendarConnectedProvider;
extern const FutureProvider<QList<GoogleAccount>> googleCalendarSettingsAccountsProvider;
// Every calendar of every account, hidden ones included; empty (logged) on failure.
extern const FutureProvider<QList<GoogleCalendar>> googleCalendarsListProvider;

// Fixed ranges over the family above, from today's date (todayAnchorProvider). Today, tomorrow and upcoming
// turn an error into an empty value (logged); the month grid and the date pass it on.
extern const Provider<AsyncValue<QList<GoogleCalendarEvent>>> todayEventsProvider;
extern const Provider<AsyncValue<QList<GoogleCalendarEvent>>> tomorrowEventsProvider;
// Today and the six following days; days outside them removed.
extern const Provider<AsyncValue<QList<DayEvents>>> upcomingEventsProvider;
// The 42-day grid of the month of the key (any date in it).
extern const ProviderFamily<Provider<AsyncValue<QList<DayEvents>>>, Date> googleEventsByMonthProvider;
extern const ProviderFamily<Provider<AsyncValue<QList<GoogleCalendarEvent>>>, Date> googleEventsForDateProvider;

// The events listed under `day` in a grouped value; empty when the day has none.
QList<GoogleCalendarEvent> eventsOnDay(const QList<DayEvents>& grouped, Date day);

// Sign-out: removes the range cache and invalidates the accounts.
void clearCalendarAtSignOut(ProviderContainer& container);

} // namespace korvella
