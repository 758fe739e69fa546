#include "features/calendar/calendar_event_providers.h"

#include "core/state/provider_container.h"
#include "data/session/session_providers.h"

// Placeholder bodies: empty values until the event providers are filled in.
namespace korvella {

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
        [](Ref&) { return std::make_shared<CalendarEventCache>(nullptr); },
        ProviderOptions{.autoDispose = true, .name = "calendarEventCacheProvider"});

CalendarRange calendarDayRange(Date first, int days) {
    return {DateTime::localMidnight(first), DateTime::localMidnight(first.addDays(days))};
}

QCoro::Task<QList<GoogleCalendarEvent>> GoogleCalendarEventsNotifier::build(Ref&) {
    co_return {};
}

extern const ProviderFamily<AsyncNotifierProvider<GoogleCalendarEventsNotifier>, CalendarRange>
    googleCalendarEventsProvider = AsyncNotifierProvider<GoogleCalendarEventsNotifier>::family<CalendarRange>(
        ProviderOptions{.autoDispose = true, .name = "googleCalendarEventsProvider"});

extern const FutureProvider<QList<GoogleAccount>> googleCalendarAccountsProvider = FutureProvider<QList<GoogleAccount>>(
    [](Ref&) -> QCoro::Task<QList<GoogleAccount>> { co_return {}; },
    ProviderOptions{.autoDispose = true, .name = "googleCalendarAccountsProvider"});
extern const FutureProvider<bool> googleCalendarConnectedProvider =
    FutureProvider<bool>([](Ref&) -> QCoro::Task<bool> { co_return false; },
                         ProviderOptions{.autoDispose = true, .name = "googleCalendarConnectedProvider"});
extern const FutureProvider<QList<GoogleAccount>> googleCalendarSettingsAccountsProvider =
    FutureProvider<QList<GoogleAccount>>(
        [](Ref&) -> QCoro::Task<QList<GoogleAccount>> { co_return {}; },
        ProviderOptions{.autoDispose = true, .name = "googleCalendarSettingsAccountsProvider"});
extern const FutureProvider<QList<GoogleCalendar>> googleCalendarsListProvider =
    FutureProvider<QList<GoogleCalendar>>([](Ref&) -> QCoro::Task<QList<GoogleCalendar>> { co_return {}; },
                                          ProviderOptions{.autoDispose = true, .name = "googleCalendarsListProvider"});

extern const Provider<AsyncValue<QList<GoogleCalendarEvent>>> todayEventsProvider =
    Provider<AsyncValue<QList<GoogleCalendarEvent>>>(
        [](Ref&) { return AsyncValue<QList<GoogleCalendarEvent>>::data({}); },
        ProviderOptions{.autoDispose = true, .name = "todayEventsProvider"});
extern const Provider<AsyncValue<QList<GoogleCalendarEvent>>> tomorrowEventsProvider =
    Provider<AsyncValue<QList<GoogleCalendarEvent>>>(
        [](Ref&) { return AsyncValue<QList<GoogleCalendarEvent>>::data({}); },
        ProviderOptions{.autoDispose = true, .name = "tomorrowEventsProvider"});
extern const Provider<AsyncValue<QList<DayEvents>>> upcomingEventsProvider =
    Provider<AsyncValue<QList<DayEvents>>>([](Ref&) { return AsyncValue<QList<DayEvents>>::data({}); },
                                           ProviderOptions{.autoDispose = true, .name = "upcomingEventsProvider"});
extern const ProviderFamily<Provider<AsyncValue<QList<DayEvents>>>, Date> googleEventsByMonthProvider =
    Provider<AsyncValue<QList<DayEvents>>>::family<Date>(
        [](Ref&, const Date&) { return AsyncValue<QList<DayEvents>>::data({}); },
        ProviderOptions{.autoDispose = true, .name = "googleEventsByMonthProvider"});
extern const ProviderFamily<Provider<AsyncValue<QList<GoogleCalendarEvent>>>, Date> googleEventsForDateProvider =
    Provider<AsyncValue<QList<GoogleCalendarEvent>>>::family<Date>(
        [](Ref&, const Date&) { return AsyncValue<QList<GoogleCalendarEvent>>::data({}); },
        ProviderOptions{.autoDispose = true, .name = "googleEventsForDateProvider"});

QList<GoogleCalendarEvent> eventsOnDay(const QList<DayEvents>& grouped, Date day) {
    for (const DayEvents& entry : grouped)
        if (entry.day == day)
            return entry.events;
    return {};
}

void clearCalendarAtSignOut(ProviderContainer&) {}

} // namespace korvella
