/*
 * Takes the calendar range providers through whole sequences of cache, connection, fetch, failure,
 * sign-out and consent, and checks both what a watching screen is shown and how many requests it
 * took. RangeEventsRig replaces the repositories with scripts over one shared server object, while
 * StaleRangeRig keeps the merging repository and scripts the HTTP answers below it. In both, the
 * container reaches the store, clock and zone of the rig by pointer, so they have to outlive it. A
 * test usually sets the script, listens to a provider, settles the rig and then compares.
 */
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "core/time/device_timezone.h"
#include "core/time/timezone_service.h"
#include "core/time/zone_provider.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/calendar_integration_actions.h"
#include "features/tasks/task_days.h"
#include "support/fake_transport.h"
#include "support/log_capture.h"
#include "support/manual_timers.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/user_zones.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace korvella {
namespace {

// The default times lie on 10 March 2025 in UTC, the day the default rig calls today, so an event
// made from an id alone falls into today's range.
GoogleCalendarEvent rangeTimedEvent(const QString& id, const char* start = "2025-03-10T09:00:00Z",
                                    const char* end = "2025-03-10T10:00:00Z") {
    return GoogleCalendarEvent(GoogleCalendarEvent::Fields{
        .id = id,
        .summary = id,
        .start = GoogleEventDateTime(GoogleEventDateTime::Fields{.dateTime = QString::fromLatin1(start)}),
        .end = GoogleEventDateTime(GoogleEventDateTime::Fields{.dateTime = QString::fromLatin1(end)})});
}

// The end date is the first day no longer covered: an event from 2025-03-08 to 2025-03-20 fills
// the days up to the 19th.
GoogleCalendarEvent rangeAllDayEvent(const QString& id, const char* first, const char* endExclusive) {
    return GoogleCalendarEvent(GoogleCalendarEvent::Fields{
        .id = id,
        .start = GoogleEventDateTime(GoogleEventDateTime::Fields{.date = QString::fromLatin1(first)}),
        .end = GoogleEventDateTime(GoogleEventDateTime::Fields{.date = QString::fromLatin1(endExclusive)})});
}

// Keeps the order of the events, so comparing the ids also checks how a list is sorted or merged.
QStringList rangeEventIds(const QList<GoogleCalendarEvent>& events) {
    QStringList ids;
    for (const GoogleCalendarEvent& event : events)
        ids.append(event.id());
    return ids;
}

// Accounts and merged lists from a script; a held fetch waits for the test.
class RangeScriptedRepository final : public GoogleCalendarRepository {
public:
    RangeScriptedRepository()
        : GoogleCalendarRepository(nullptr) {}

    std::optional<QList<GoogleAccount>> accounts;     // none: the request fails
    std::optional<QList<GoogleCalendarEvent>> events; // none: the fetch fails
    // Both held results belong to the test, which has to keep them alive while a request waits on
    // them. When one is set it takes precedence over the scripted list or failure.
    test::PendingResult<QList<GoogleCalendarEvent>>* held = nullptr;
    test::PendingResult<QList<GoogleAccount>>* heldAccounts = nullptr;
    int accountCalls = 0;
    int calendarCalls = 0;
    QList<CalendarRange> fetched;

    // The call is counted before it waits or fails, so a request still on its way is included in
    // accountCalls.
    QCoro::Task<QList<GoogleAccount>> getAccounts(std::shared_ptr<CancelToken>) override {
        ++accountCalls;
        if (heldAccounts)
            co_return co_await heldAccounts->wait();
        if (!accounts)
            throw ApiError(QStringLiteral("Unable to connect to server. Please check your connection."));
        // A copy: co_return moves from what it is given.
        QList<GoogleAccount> answer = *accounts;
        co_return answer;
    }
    // The calendars themselves play no part in these tests; the counter shows whether the list was
    // read again.
    QCoro::Task<QList<GoogleCalendar>> getCalendars(std::shared_ptr<CancelToken>) override {
        ++calendarCalls;
        co_return QList<GoogleCalendar>{};
    }
    QCoro::Task<CalendarRangeEvents> fetchRangeEvents(DateTime start, DateTime end,
                                                      std::shared_ptr<CancelToken>) override {
        // Recorded before the answer is known, so fetched holds the ranges that were asked for,
        // including those that fail or are still held.
        fetched.append({start, end});
        CalendarRangeEvents range;
        if (held)
            range.events = co_await held->wait();
        else if (!events)
            throw ApiError(QStringLiteral("Google Calendar needs you to reconnect"));
        else
            range.events = *events; // a copy: the script serves every fetch
        co_return range;
    }
};

// The settings side of the same script: its accounts are the repository's, its consent address fixed.
class RangeScriptedConnections final : public GoogleCalendarConnectionRepository {
public:
    // Both repositories lead to the same server object, so a change to its accounts is seen from
    // the settings and from the ranges alike, and accountCalls adds up the requests of both.
    explicit RangeScriptedConnections(std::shared_ptr<RangeScriptedRepository> server)
        : GoogleCalendarConnectionRepository(nullptr)
        , m_server(std::move(server)) {}
    QCoro::Task<QList<GoogleAccount>> getAccounts(std::shared_ptr<CancelToken> cancel) override {
        auto reading = m_server->getAccounts(std::move(cancel));
        co_return co_await reading;
    }
    // The flags are ignored and the address is constant, so the consent test can compare the text
    // that connect hands back.
    QCoro::Task<GoogleConnectResponse> getConnectUrl(bool, bool, std::shared_ptr<CancelToken>) override {
        co_return GoogleConnectResponse::fromJsonText(R"({"url":"https://accounts.example.com/consent?state=1"})");
    }

private:
    std::shared_ptr<RangeScriptedRepository> m_server;
};

// Marked as needing a new sign-in on purpose: such an account must still count as connected, and
// the tests that fetch with it depend on that.
GoogleAccount rangeAccount() {
    return GoogleAccount(GoogleAccount::Fields{
        .id = "a1", .email = "a1@example.org", .connectedAt = DateTime::utc(2025, 1, 1), .needsReauth = true});
}

// A container on a fixed today, a UTC zone for placing events, a real cache in a temporary store and a scripted
// repository. The connected flag comes from the real accounts provider.
struct RangeEventsRig {
    RangeEventsRig()
        : RangeEventsRig(QByteArrayLiteral("UTC"), Date::fromYmd(2025, 3, 10)) {}
    // The user and the machine in `zoneId`, on `day`.
    RangeEventsRig(const QByteArray& zoneId, Date day)
        : machine(zoneId)
        , today(day)
        , zone([zoneId] { return QString::fromLatin1(zoneId); })
        , container{appPreferencesProvider.overrideWithValue(&store),
                    googleCalendarEventsRepositoryProvider.overrideWithValue(
                        std::static_pointer_cast<GoogleCalendarRepository>(server)),
                    calendarEventCacheProvider.overrideWith(
                        [this](Ref&) { return std::make_shared<CalendarEventCache>(&store, &clock); }),
                    googleCalendarRepositoryProvider.overrideWithValue(
                        std::static_pointer_cast<GoogleCalendarConnectionRepository>(
                            std::make_shared<RangeScriptedConnections>(server))),
                    calendarConsentTimersProvider.overrideWithValue(&timers),
                    todayAnchorProvider.overrideWithValue(today),
                    timezoneServiceProvider.overrideWithValue(&zone)} {
        // The zone service has to be initialised before a provider places an event on a day. No
        // provider has been read yet at this point.
        runSync(zone.init());
    }

    // A new cache object over the rig's store and clock. The container has an object of its own,
    // and the two meet in the store, so a test can write an entry before a provider looks for it
    // and read back what the provider saved.
    CalendarEventCache cache() { return CalendarEventCache(&store, &clock); }
    // Alternates between the event loop and the container, because an answer delivered by one can
    // mark providers for rebuilding in the other, and that rebuild can send the next request. Five
    // rounds cover the steps from accounts to events in these tests.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            container.flush();
        }
    }
    // Records every data value the range shows, as a watching screen sees them.
    template <class P> Subscription record(const P& provider, QList<QStringList>& shown, int& errors) {
        // The list and the counter are captured by reference, so they must outlive the returned
        // subscription. The tests declare them first for that reason. The value present when
        // listening starts is reported as well.
        return container.listen(
            provider,
            [&shown, &errors](const auto& value) {
                // A value that is still loading is skipped even when it carries earlier data or an
                // error, so what is recorded is the settled states in the order they came.
                if (value.hasError() && !value.isLoading())
                    ++errors;
                else if (value.hasValue() && !value.isLoading())
                    shown.append(rangeEventIds(value.value()));
            },
            ListenOptions{.fireImmediately = true});
    }

    // The members are built in this order, and it matters. The machine's zone is set first,
    // because todayRange takes its local midnights from it, and the container comes last, because
    // its overrides point at the members above. Destruction runs the other way, so the container
    // goes while its store, clock and timers still exist.
    ScopedLocalZone machine;
    const Date today;
    const CalendarRange todayRange = calendarDayRange(today, 1);
    QTemporaryDir dir;
    PreferencesStore store{dir.path()};
    // Stamps cache entries and is independent of today, which the container gets as a fixed value.
    // Advancing the clock does not change the day.
    ManualClock clock{DateTime::utc(2025, 3, 10, 8)};
    TimezoneService zone;
    std::shared_ptr<RangeScriptedRepository> server = std::make_shared<RangeScriptedRepository>();
    ManualTimers timers;
    ProviderContainer container;
};

// Counts the lines that begin with the text, since the wording after it depends on the error.
int rangeLogLines(const test::ScopedLogCapture& log, const QString& start) {
    int n = 0;
    for (const QString& line : log.lines())
        n += line.startsWith(start) ? 1 : 0;
    return n;
}

TEST(CalendarDayRanges, AreLocalMidnightsOfCalendarDates) {
    // Seven dates from 28 March end at midnight on 4 April. Where the clocks go forward on 30
    // March 2025 those days hold 167 hours, so adding 7 x 24 hours would end the range at 01:00 on
    // 4 April.
    const CalendarRange week = calendarDayRange(Date::fromYmd(2025, 3, 28), 7);
    EXPECT_EQ(week.start, DateTime::localMidnight(Date::fromYmd(2025, 3, 28)));
    EXPECT_EQ(week.end, DateTime::localMidnight(Date::fromYmd(2025, 4, 4))) << "dates, never 7 x 24 h";
}

TEST(CalendarEventsSequence, OfflineFirstOpenShowsOneEmptyList) {
    RangeEventsRig rig;
    QList<QStringList> shown;
    int errors = 0;
    // The script has no accounts, so the request for them fails and the range is treated as not
    // connected. The screen gets one empty list and no error.
    auto listening = rig.record(googleCalendarEventsProvider(rig.todayRange), shown, errors);
    rig.settle();
    EXPECT_EQ(shown, QList<QStringList>({QStringList()}));
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(rig.server->fetched.isEmpty()) << "not connected: nothing fetched";
}

TEST(CalendarEventsSequence, CachedListFirstThenTheFreshOneWithItsTsRenewed) {
    RangeEventsRig rig;
    // Written at 08:00 by the rig's clock. The ten minutes added next make the time of the later
    // save differ from this one, so a renewed entry can be told from an untouched one.
    rig.cache().write(rig.todayRange.start, rig.todayRange.end, {rangeTimedEvent("old")});
    rig.clock.advanceSeconds(600);
    rig.server->accounts = QList<GoogleAccount>{rangeAccount()};
    rig.server->events = QList<GoogleCalendarEvent>{rangeTimedEvent("fresh")};
    QList<QStringList> shown;
    int errors = 0;
    auto listening = rig.record(googleCalendarEventsProvider(rig.todayRange), shown, errors);
    rig.settle();
    // Two values in this order: the cached list is shown without waiting for the server, and the
    // fetched list then replaces it.
    EXPECT_EQ(shown, QList<QStringList>({{"old"}, {"fresh"}}));
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(rig.server->fetched.size(), 1) << "an account that needs reconnection still counts as connected";
    const auto cached = rig.cache().read(rig.todayRange.start, rig.todayRange.end);
    ASSERT_TRUE(cached);
    EXPECT_EQ(rangeEventIds(*cached), QStringList({"fresh"}));
    // Reads the raw entry from the store: an object keyed by the text of the range, whose "ts" is
    // in milliseconds since the epoch.
    const Json stored = Json::parse(rig.store.getString(kCalendarEventCacheKey)->toStdString());
    EXPECT_EQ(stored[calendarRangeText(rig.todayRange).toStdString()]["ts"].get<qint64>(),
              rig.clock.nowUtc().millisecondsSinceEpoch());
}

// While the accounts are still on their way the range waits (or shows its cached list), then fetches once.
TEST(CalendarEventsSequence, WaitsForTheConnectionAndFetchesOnce) {
    for (const bool withCache : {false, true}) {
        RangeEventsRig rig;
        if (withCache)
            rig.cache().write(rig.todayRange.start, rig.todayRange.end, {rangeTimedEvent("old")});
        test::PendingResult<QList<GoogleAccount>> accounts;
        // Holds back the accounts, so whether the user is connected stays unknown until the test
        // resolves them.
        rig.server->heldAccounts = &accounts;
        rig.server->events = QList<GoogleCalendarEvent>{rangeTimedEvent("fresh")};
        QList<QStringList> shown;
        int errors = 0;
        auto listening = rig.record(googleCalendarEventsProvider(rig.todayRange), shown, errors);
        rig.settle();
        // With a cache its list is already shown. Without one nothing is recorded, as the range is
        // still loading, and an empty list here would wrongly tell the user that there are no
        // events.
        EXPECT_EQ(shown, withCache ? QList<QStringList>({{"old"}}) : QList<QStringList>()) << withCache;
        EXPECT_TRUE(rig.server->fetched.isEmpty()) << withCache;
        accounts.resolve(QList<GoogleAccount>{rangeAccount()});
        rig.settle();
        // Learning that the user is connected must lead to one request, not to one for the waiting
        // build and another for the rebuilt one.
        EXPECT_EQ(rig.server->fetched.size(), 1) << withCache;
        EXPECT_EQ(shown.last(), QStringList({"fresh"})) << withCache;
        EXPECT_EQ(errors, 0) << withCache;
        const auto& value = rig.container.read(googleCalendarEventsProvider(rig.todayRange));
        ASSERT_TRUE(value.hasValue());
        EXPECT_FALSE(value.isLoading());
    }
}

// A failing refresh: with a cached list that list stays (one log line, no error); without one the range is the
// error, which today's agenda shows as no events.
TEST(CalendarEventsSequence, AFailingRefreshKeepsTheCacheOrShowsTheError) {
    for (const bool withCache : {true, false}) {
        RangeEventsRig rig;
        if (withCache)
            rig.cache().write(rig.todayRange.start, rig.todayRange.end, {rangeTimedEvent("old")});
        // Connected, but with no events in the script, so each fetch throws. That sets this case
        // apart from the offline one, where nothing is fetched.
        rig.server->accounts = QList<GoogleAccount>{rangeAccount()};
        test::ScopedLogCapture log;
        QList<QStringList> shown;
        int errors = 0;
        auto listening = rig.record(googleCalendarEventsProvider(rig.todayRange), shown, errors);
        QList<QStringList> today;
        int todayErrors = 0;
        // The agenda is built on the same one-day range, which is why a single fetch is expected
        // below although two providers are watched.
        auto agenda = rig.record(todayEventsProvider, today, todayErrors);
        rig.settle();
        if (withCache) {
            EXPECT_EQ(shown, QList<QStringList>({{"old"}}));
            EXPECT_EQ(errors, 0);
            // The cached list hides the failure from the screen, so the log line is the trace that
            // it leaves.
            EXPECT_EQ(rangeLogLines(log, QStringLiteral("[GoogleCalendarEvents] Refresh failed; serving cached: ")), 1);
            EXPECT_EQ(today.last(), QStringList({"old"}));
        } else {
            EXPECT_TRUE(shown.isEmpty());
            EXPECT_EQ(errors, 1);
            EXPECT_TRUE(rig.container.read(googleCalendarEventsProvider(rig.todayRange)).hasError());
            // The range reports the error, while the agenda turns it into an empty list and logs
            // it, so its own error count stays at 0.
            EXPECT_EQ(today.last(), QStringList());
            EXPECT_EQ(todayErrors, 0);
            EXPECT_GE(rangeLogLines(log, QStringLiteral("[TodayEvents] Failed to fetch events: ")), 1);
        }
        EXPECT_EQ(rig.server->fetched.size(), 1) << withCache;
    }
}

TEST(CalendarEventsSequence, SignOutRemovesTheCacheAndAFetchOnItsWayStoresNothing) {
    RangeEventsRig rig;
    rig.cache().write(rig.todayRange.start, rig.todayRange.end, {rangeTimedEvent("old")});
    rig.server->accounts = QList<GoogleAccount>{rangeAccount()};
    test::PendingResult<QList<GoogleCalendarEvent>> held;
    rig.server->held = &held;
    QList<QStringList> shown;
    int errors = 0;
    auto listening = rig.record(googleCalendarEventsProvider(rig.todayRange), shown, errors);
    rig.settle();
    // The sign-out has to happen while this fetch is waiting; without a started fetch the rest of
    // the test would prove nothing.
    ASSERT_EQ(rig.server->fetched.size(), 1);
    const int accountCalls = rig.server->accountCalls;

    // Must come before the clearing, which causes the accounts to be asked for again. With the old
    // script in place the new request would find the user connected once more.
    rig.server->accounts.reset(); // signed out: the server no longer answers for the user
    clearCalendarAtSignOut(rig.container);
    EXPECT_FALSE(rig.store.contains(QString::fromLatin1(kCalendarEventCacheKey)));
    // The answer of the fetch started before the sign-out arrives now. It must neither be saved
    // nor shown, as it belongs to the earlier user.
    held.resolve(QList<GoogleCalendarEvent>{rangeTimedEvent("previous user's")});
    rig.settle();
    EXPECT_EQ(rig.server->accountCalls, accountCalls + 1) << "the accounts are asked again";
    EXPECT_FALSE(rig.store.contains(QString::fromLatin1(kCalendarEventCacheKey)));
    EXPECT_EQ(shown.last(), QStringList()) << "nothing of the earlier user shows";
}

TEST(CalendarFixedRanges, UpcomingGroupsByCoveredDaysAndDropsTheOthers) {
    RangeEventsRig rig;
    rig.server->accounts = QList<GoogleAccount>{rangeAccount()};
    // "long" covers 8 to 19 March and so reaches beyond the week on both sides. "night" runs from
    // 23:00 to 01:00 and belongs to two days. "undated" has neither start nor end and can be
    // placed on no day.
    rig.server->events =
        QList<GoogleCalendarEvent>{rangeAllDayEvent("long", "2025-03-08", "2025-03-20"),
                                   rangeTimedEvent("night", "2025-03-12T23:00:00Z", "2025-03-13T01:00:00Z"),
                                   GoogleCalendarEvent(GoogleCalendarEvent::Fields{.id = "undated"})};
    auto listening = rig.container.listen(upcomingEventsProvider, [](const auto&) {});
    rig.settle();
    ASSERT_EQ(rig.server->fetched.size(), 1);
    EXPECT_EQ(rig.server->fetched[0], calendarDayRange(rig.today, 7));
    const AsyncValue<QList<DayEvents>>& upcoming = rig.container.read(upcomingEventsProvider);
    ASSERT_TRUE(upcoming.hasValue());
    QList<Date> days;
    for (const DayEvents& entry : upcoming.value())
        days.append(entry.day);
    // The week runs from 10 to 16 March. "long" covers each of those days, so all seven appear,
    // and the days it has outside the week do not.
    QList<Date> expected;
    for (int n = 0; n < 7; ++n)
        expected.append(rig.today.addDays(n));
    EXPECT_EQ(days, expected);
    EXPECT_EQ(rangeEventIds(eventsOnDay(upcoming.value(), Date::fromYmd(2025, 3, 12))), QStringList({"long", "night"}));
    EXPECT_EQ(rangeEventIds(eventsOnDay(upcoming.value(), Date::fromYmd(2025, 3, 13))), QStringList({"long", "night"}));
    // "long" also covers 17 March, but that day lies just past the week that was asked for.
    EXPECT_TRUE(eventsOnDay(upcoming.value(), Date::fromYmd(2025, 3, 17)).isEmpty());
}

// An ISO instant of a wall time in `zone`.
QByteArray rangeWallInstant(const QTimeZone& zone, Date day, int hour, int minute) {
    // The zone fixes the offset for that very date, so summer time is taken into account. For
    // example, 23:30 in a zone two hours ahead of UTC becomes 21:30Z, and 00:15 becomes 22:15Z on
    // the day before.
    const QDateTime wall(QDate(int(day.year()), day.month(), day.day()), QTime(hour, minute), zone);
    return wall.toUTC().toString(Qt::ISODate).toLatin1();
}

// The fetch of a day's range also answers events of the neighbouring days that reach into it in UTC (an all-day
// event of a calendar in a zone ahead of the user's). Today's and tomorrow's agendas, the week and the month grid
// place each event on the days the user's zone gives it, so all of them agree, at every moment of the day.
TEST(CalendarFixedRanges, EveryAgendaPlacesAnEventOnItsOwnDays) {
    for (const test::ZoneInstant& at : test::userZoneInstants()) {
        SCOPED_TRACE(at.describe());
        const Date today = Date::fromYmd(at.year, at.month, at.day);
        const Date tomorrow = today.addDays(1);
        const QTimeZone tz = at.zone.zone();
        RangeEventsRig rig(at.zone.id(), today);
        const auto dateText = [](Date day) { return day.toString().toLatin1(); };
        // Takes wall times in the user's zone, so the same six events keep their meaning in each
        // zone while their instants differ. The byte arrays are named variables because the
        // pointers passed on have to stay valid during the call.
        const auto timed = [&](const char* id, Date from, int h1, int m1, Date to, int h2, int m2) {
            const QByteArray start = rangeWallInstant(tz, from, h1, m1);
            const QByteArray end = rangeWallInstant(tz, to, h2, m2);
            return rangeTimedEvent(QString::fromLatin1(id), start.constData(), end.constData());
        };
        const QByteArray d0 = dateText(today), d1 = dateText(tomorrow), d2 = dateText(today.addDays(2));
        // The events sit on both sides of midnight. "until midnight" ends at exactly 00:00 and
        // does not touch tomorrow, while "overnight" goes on to 01:00 and belongs to both days.
        // "early tomorrow" can fall on today's date in UTC and "late" on tomorrow's, depending on
        // the zone.
        const QList<GoogleCalendarEvent> events{
            rangeAllDayEvent("all-day today", d0.constData(), d1.constData()),
            rangeAllDayEvent("all-day tomorrow", d1.constData(), d2.constData()),
            timed("late", today, 23, 30, today, 23, 45),
            timed("until midnight", today, 22, 0, tomorrow, 0, 0),
            timed("overnight", today, 23, 0, tomorrow, 1, 0),
            timed("early tomorrow", tomorrow, 0, 15, tomorrow, 0, 45),
        };
        // The expected order is that of the server's list and not of the start times: "late"
        // starts at 23:30 and still stands before "until midnight", which starts at 22:00.
        const QStringList onToday{"all-day today", "late", "until midnight", "overnight"};
        const QStringList onTomorrow{"all-day tomorrow", "overnight", "early tomorrow"};
        // Each view on a rig of its own, as a screen opened first finds it; the server answers every range with
        // all the events.
        const auto shown = [&](const auto& provider) {
            RangeEventsRig rig(at.zone.id(), today);
            rig.server->accounts = QList<GoogleAccount>{rangeAccount()};
            rig.server->events = events;
            auto listening = rig.container.listen(provider, [](const auto&) {});
            rig.settle();
            // The lambda returns by value, so the result remains usable after this rig and its
            // container are gone.
            return rig.container.read(provider).valueOr({});
        };
        EXPECT_EQ(rangeEventIds(shown(todayEventsProvider)), onToday);
        EXPECT_EQ(rangeEventIds(shown(tomorrowEventsProvider)), onTomorrow);
        EXPECT_EQ(rangeEventIds(shown(googleEventsForDateProvider(tomorrow))), onTomorrow);
        const QList<DayEvents> week = shown(upcomingEventsProvider);
        EXPECT_EQ(rangeEventIds(eventsOnDay(week, today)), onToday);
        EXPECT_EQ(rangeEventIds(eventsOnDay(week, tomorrow)), onTomorrow);
        // Tomorrow may already belong to the next month. The grid still holds it: at most 6
        // leading days and 31 days of the month take up 37 of its 42 places.
        const QList<DayEvents> grid = shown(googleEventsByMonthProvider(today));
        EXPECT_EQ(rangeEventIds(eventsOnDay(grid, today)), onToday);
        EXPECT_EQ(rangeEventIds(eventsOnDay(grid, tomorrow)), onTomorrow);
    }
}

TEST(CalendarFixedRanges, EachAsksItsOwnRange) {
    ScopedLocalZone machine{QByteArrayLiteral("UTC")}; // the rigs' zone, for the expected ranges too
    struct Case {
        const char* name;
        // The providers have different types, so each row wraps its own listen call. The returned
        // subscription keeps the provider watched while the rig settles.
        std::function<Subscription(ProviderContainer&)> listen;
        CalendarRange range;
    };
    const Date today = Date::fromYmd(2025, 3, 10);
    // The grid starts on the Monday on or before the first of the month and holds six weeks. 1
    // June 2025 is a Sunday, so that grid begins on 26 May; 1 September 2025 is a Monday and
    // begins its own. The dates passed in are the 18th and the 30th, so any day can name its
    // month.
    const Case cases[] = {
        {"today", [](ProviderContainer& c) { return c.listen(todayEventsProvider, [](const auto&) {}); },
         calendarDayRange(today, 1)},
        {"tomorrow", [](ProviderContainer& c) { return c.listen(tomorrowEventsProvider, [](const auto&) {}); },
         calendarDayRange(today.addDays(1), 1)},
        {"a month starting on a Sunday",
         [](ProviderContainer& c) {
             return c.listen(googleEventsByMonthProvider(Date::fromYmd(2025, 6, 18)), [](const auto&) {});
         },
         calendarDayRange(Date::fromYmd(2025, 5, 26), 42)},
        {"a month starting on a Monday",
         [](ProviderContainer& c) {
             return c.listen(googleEventsByMonthProvider(Date::fromYmd(2025, 9, 30)), [](const auto&) {});
         },
         calendarDayRange(Date::fromYmd(2025, 9, 1), 42)},
        {"a date",
         [](ProviderContainer& c) {
             return c.listen(googleEventsForDateProvider(Date::fromYmd(2025, 3, 30)), [](const auto&) {});
         },
         calendarDayRange(Date::fromYmd(2025, 3, 30), 1)},
    };
    for (const Case& c : cases) {
        RangeEventsRig rig;
        rig.server->accounts = QList<GoogleAccount>{rangeAccount()};
        // Set to an empty list and not left unset, which the script would answer with an error.
        rig.server->events = QList<GoogleCalendarEvent>{};
        auto listening = c.listen(rig.container);
        rig.settle();
        ASSERT_EQ(rig.server->fetched.size(), 1) << c.name;
        EXPECT_EQ(rig.server->fetched[0], c.range) << c.name;
    }
}

TEST(CalendarFixedRanges, TheMonthAndTheDatePassTheErrorOn) {
    RangeEventsRig rig;
    rig.server->accounts = QList<GoogleAccount>{rangeAccount()};
    // The script has accounts but no events, so the fetches behind these three providers fail. The
    // month and the date hand that error on, while the upcoming list below turns it into a value
    // without entries.
    auto month = rig.container.listen(googleEventsByMonthProvider(rig.today), [](const auto&) {});
    auto date = rig.container.listen(googleEventsForDateProvider(rig.today), [](const auto&) {});
    auto upcoming = rig.container.listen(upcomingEventsProvider, [](const auto&) {});
    rig.settle();
    EXPECT_TRUE(rig.container.read(googleEventsByMonthProvider(rig.today)).hasError());
    EXPECT_TRUE(rig.container.read(googleEventsForDateProvider(rig.today)).hasError());
    const auto& grouped = rig.container.read(upcomingEventsProvider);
    ASSERT_TRUE(grouped.hasValue());
    EXPECT_TRUE(grouped.value().isEmpty());
}

TEST(CalendarAccountProviders, FailuresGiveEmptyListsAndNoConnection) {
    RangeEventsRig rig;
    test::ScopedLogCapture log;
    // The accounts are unset at first and the request fails. The provider answers with an empty
    // list instead of the error, and the connected flag follows from that list.
    EXPECT_TRUE(runSync(rig.container.future(googleCalendarAccountsProvider)).isEmpty());
    EXPECT_FALSE(runSync(rig.container.future(googleCalendarConnectedProvider)));
    EXPECT_TRUE(log.containsPart(QStringLiteral("[GoogleCalendarAccounts] Failed to fetch accounts: ")));
    rig.server->accounts = QList<GoogleAccount>{rangeAccount()};
    // Just the accounts are invalidated. The flag is derived from them, so it has to change
    // without being invalidated itself.
    rig.container.invalidate(googleCalendarAccountsProvider);
    EXPECT_TRUE(runSync(rig.container.future(googleCalendarConnectedProvider)));
}

// The sign-in ends in the browser: the accounts are read again until they change, and then the connection flag,
// the settings list and the calendars follow at once, so the range fetches without a restart.
TEST(CalendarConsent, AFinishedSignInBringsTheRangeAtOnce) {
    // Has the same id and email as the renewed account and differs in the connection time and the
    // need for a new sign-in. Comparing ids alone would miss that this sign-in has finished.
    const GoogleAccount revoked = rangeAccount();
    const GoogleAccount renewed(
        GoogleAccount::Fields{.id = "a1", .email = "a1@example.org", .connectedAt = DateTime::utc(2025, 3, 10, 8)});
    struct Case {
        const char* name;
        QList<GoogleAccount> before;
        QList<GoogleAccount> after;
    };
    const Case cases[] = {
        {"a first account", {}, {renewed}},
        {"a revoked account reconnected", {revoked}, {renewed}},
    };
    for (const Case& c : cases) {
        RangeEventsRig rig;
        rig.server->accounts = c.before;
        rig.server->events = QList<GoogleCalendarEvent>{rangeTimedEvent("standup")};
        QList<QStringList> shown;
        int errors = 0;
        auto agenda = rig.record(todayEventsProvider, shown, errors);
        auto settings = rig.container.listen(googleCalendarSettingsAccountsProvider, [](const auto&) {});
        auto calendars = rig.container.listen(googleCalendarsListProvider, [](const auto&) {});
        rig.settle();
        // Differs between the rows: without an account nothing has been fetched yet, while the
        // revoked one counts as connected and has already caused a fetch. The checks below are
        // therefore relative to this number.
        const qsizetype fetchedBefore = rig.server->fetched.size();

        CalendarIntegrationActions& actions = rig.container.read(calendarIntegrationActionsProvider.notifier());
        EXPECT_EQ(runSync(actions.connect(false, false)),
                  QStringLiteral("https://accounts.example.com/consent?state=1"));
        EXPECT_TRUE(actions.isAwaitingConsent()) << c.name;
        // The first poll finds the accounts as they were. It must leave the range alone, or each
        // poll would fetch the events again while the user is still in the browser.
        rig.timers.advance(CalendarIntegrationActions::consentPollInterval);
        rig.settle();
        EXPECT_EQ(rig.server->fetched.size(), fetchedBefore) << c.name << ": nothing changed yet";

        // Stands for the finished sign-in. Nothing tells the container about it; the next poll has
        // to notice the difference.
        rig.server->accounts = c.after;
        rig.timers.advance(CalendarIntegrationActions::consentPollInterval);
        rig.settle();
        EXPECT_FALSE(actions.isAwaitingConsent()) << c.name;
        EXPECT_EQ(rig.server->fetched.size(), fetchedBefore + 1) << c.name;
        EXPECT_EQ(shown.last(), QStringList({"standup"})) << c.name;
        EXPECT_EQ(errors, 0) << c.name;
        const auto& listed = rig.container.read(googleCalendarSettingsAccountsProvider);
        ASSERT_TRUE(listed.hasValue()) << c.name;
        // The settings read the accounts through a provider of their own, which has to show the
        // new state too.
        EXPECT_EQ(listed.value(), c.after) << c.name;
        // One read when the list was first watched and one after the accounts changed. The poll
        // that found no change added none.
        EXPECT_EQ(rig.server->calendarCalls, 2) << c.name << ": the calendar list was read again";
    }
}

// A sign-in that never ends stops the asking once its address has lapsed.
TEST(CalendarConsent, AnAbandonedSignInStopsAsking) {
    RangeEventsRig rig;
    // An empty list is a successful answer, so the polling here goes on because nothing changes
    // and not because requests fail.
    rig.server->accounts = QList<GoogleAccount>{};
    CalendarIntegrationActions& actions = rig.container.read(calendarIntegrationActionsProvider.notifier());
    (void)runSync(actions.connect(false, true));
    // Passes the whole waiting time in one step, after which the wait for consent has to be over.
    rig.timers.advance(CalendarIntegrationActions::consentWaitLimit);
    rig.settle();
    EXPECT_FALSE(actions.isAwaitingConsent());
    // Taken after the limit has passed and things have settled, so a single further poll during
    // the second waiting time would show as a difference.
    const int asked = rig.server->accountCalls;
    rig.timers.advance(CalendarIntegrationActions::consentWaitLimit);
    rig.settle();
    EXPECT_EQ(rig.server->accountCalls, asked);
}

// The real merge over a scripted server: two calendars, each answering its own events or failing.
struct StaleRangeRig {
    // The merging repository is real and talks through the fake transport, so the accounts,
    // preferences, calendars and events are separate requests here. The connected flag comes from
    // the same account answers.
    StaleRangeRig()
        : machine(QByteArrayLiteral("UTC"))
        , zone([] { return QStringLiteral("UTC"); })
        , container{appPreferencesProvider.overrideWithValue(&store),
                    googleCalendarEventsRepositoryProvider.overrideWithValue(std::make_shared<GoogleCalendarRepository>(
                        std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport))),
                    calendarEventCacheProvider.overrideWith(
                        [this](Ref&) { return std::make_shared<CalendarEventCache>(&store, &clock); }),
                    todayAnchorProvider.overrideWithValue(today), timezoneServiceProvider.overrideWithValue(&zone)} {
        runSync(zone.init());
        // The handler holds the rig's address, so the rig must stay where it was built. It is set
        // before a provider is read and therefore before the first request.
        transport->setHandler([this](const HttpRequest& request) { return answer(request); });
    }
    // Wraps a ready response in a task. That lets answer stay an ordinary function, which has
    // finished with its request reference by the time it returns.
    static QCoro::Task<HttpResponse> reply(HttpResponse response) { co_return response; }
    QCoro::Task<HttpResponse> answer(const HttpRequest& request) {
        using test::FakeTransport;
        const QString path = request.pathPart();
        if (path == QStringLiteral("/calendar/google/accounts"))
            return reply(FakeTransport::answer(
                200, Json::array(
                         {Json{{"id", "a1"}, {"email", "a1@example.org"}, {"connected_at", "2025-01-01T00:00:00Z"}}})));
        if (path == QStringLiteral("/calendar/preferences"))
            return reply(FakeTransport::answer(200, Json::array()));
        if (path == QStringLiteral("/calendar/google/calendars"))
            return reply(FakeTransport::answer(
                200, Json::array({Json{{"id", "work"}, {"summary", "Work"}, {"account_id", "a1"}},
                                  Json{{"id", "family"}, {"summary", "Family"}, {"account_id", "a1"}}})));
        // A path not matched above is taken for an events request, with the calendar named in its
        // query.
        const QString calendar = QUrlQuery(request.url()).queryItemValue(QStringLiteral("calendar_id"));
        // A calendar missing from the table fails with 500, while one that is present with no
        // events answers 200 and an empty list. The difference decides whether saved events are
        // kept or removed.
        if (!answering.contains(calendar))
            return reply(FakeTransport::answer(500, Json{{"error", "Google did not answer"}}));
        Json list = Json::array();
        // Start and end are the same instant, as only the start matters for the order checked
        // here.
        for (const auto& [id, start] : answering.value(calendar))
            list.push_back(Json{{"id", id.toStdString()},
                                {"start", Json{{"dateTime", start.toStdString()}}},
                                {"end", Json{{"dateTime", start.toStdString()}}}});
        return reply(FakeTransport::answer(200, list));
    }
    // Builds the range again (a new screen on it) and returns what it settles on.
    QStringList reopen() {
        // Invalidating makes the container build the range anew, while the store keeps what the
        // previous build saved. Eight rounds give the chain of accounts, calendars and events time
        // to finish.
        container.invalidate(googleCalendarEventsProvider(range));
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            container.flush();
        }
        const auto& value = container.read(googleCalendarEventsProvider(range));
        // The marker keeps a range without a value apart from one that settled on an empty list.
        return value.hasValue() ? rangeEventIds(value.value()) : QStringList({"<no value>"});
    }

    ScopedLocalZone machine;
    const Date today = Date::fromYmd(2025, 3, 10);
    // Declared after the machine's zone and today, since it is worked out from both. The container
    // again comes last and goes first.
    const CalendarRange range = calendarDayRange(today, 1);
    QTemporaryDir dir;
    PreferencesStore store{dir.path()};
    ManualClock clock{DateTime::utc(2025, 3, 10, 8)};
    TimezoneService zone;
    std::shared_ptr<test::FakeTransport> transport = std::make_shared<test::FakeTransport>();
    // By calendar id: its events (id, start); a calendar missing here fails.
    QHash<QString, QList<std::pair<QString, QString>>> answering;
    ProviderContainer container;
};

// One calendar of two failing keeps its earlier events beside the other's fresh ones, and says so; once it
// answers again its own events replace them and the notice goes.
TEST(CalendarStaleCalendars, AFailingCalendarKeepsItsSavedEventsUntilItAnswers) {
    StaleRangeRig rig;
    auto watching = rig.container.listen(googleCalendarEventsProvider(rig.range), [](const auto&) {});
    rig.answering = {{QStringLiteral("work"), {{QStringLiteral("w1"), QStringLiteral("2025-03-10T09:00:00Z")}}},
                     {QStringLiteral("family"), {{QStringLiteral("f1"), QStringLiteral("2025-03-10T10:00:00Z")}}}};
    // Merged by start time, w1 at 09:00 before f1 at 10:00. This first complete answer is also
    // what the cache holds when a calendar fails later.
    EXPECT_EQ(rig.reopen(), QStringList({"w1", "f1"}));
    EXPECT_TRUE(rig.container.read(staleCalendarsProvider).isEmpty());

    // Taking the entry out makes the family calendar fail. The work calendar gets a new event at
    // 11:00 at the same time, to show that a failure of one does not hold back the other.
    rig.answering.remove(QStringLiteral("family"));
    rig.answering[QStringLiteral("work")] = {{QStringLiteral("w2"), QStringLiteral("2025-03-10T11:00:00Z")}};
    test::ScopedLogCapture log;
    EXPECT_EQ(rig.reopen(), QStringList({"f1", "w2"})) << "the saved event keeps its place by start";
    EXPECT_TRUE(log.containsPart(QStringLiteral("Failed to fetch events for calendar family")));
    // The key joins the account id and the calendar id with "|", and the second part is the name
    // shown to the user.
    EXPECT_EQ(rig.container.read(staleCalendarsProvider),
              QList<StaleCalendar>({{QStringLiteral("a1|family"), QStringLiteral("Family")}}));
    // The merged list is what gets saved, with the kept event in it. If just the fresh part were
    // stored, f1 would be lost at the next failure.
    EXPECT_EQ(rangeEventIds(*CalendarEventCache(&rig.store, &rig.clock).read(rig.range.start, rig.range.end)),
              QStringList({"f1", "w2"}));
    // This time f1 comes from the entry saved by the partly failed fetch before, not from the
    // first complete one.
    EXPECT_EQ(rig.reopen(), QStringList({"f1", "w2"})) << "a second failure still keeps them";

    // Present again, but without events: a successful empty answer, which must clear f1 where the
    // failure kept it.
    rig.answering[QStringLiteral("family")] = {};
    EXPECT_EQ(rig.reopen(), QStringList({"w2"})) << "the calendar answered: its event was removed";
    EXPECT_TRUE(rig.container.read(staleCalendarsProvider).isEmpty());
}

TEST(CalendarStaleCalendars, TheNoticeNamesEveryCalendar) {
    const StaleCalendar work{QStringLiteral("a|w"), QStringLiteral("Work")};
    const StaleCalendar family{QStringLiteral("a|f"), QStringLiteral("Family")};
    const StaleCalendar club{QStringLiteral("b|c"), QStringLiteral("Club")};
    // The wording depends on the number of names: one takes "its", two are joined by "and", and
    // from three on commas come before the final "and". The quotation marks lie outside ASCII, so
    // the texts are read as UTF-8.
    const std::pair<QList<StaleCalendar>, const char*> cases[] = {
        {{}, ""},
        {{work}, "“Work” could not be refreshed; its saved events are shown."},
        {{work, family}, "“Work” and “Family” could not be refreshed; their saved events are shown."},
        {{work, family, club}, "“Work”, “Family” and “Club” could not be refreshed; their saved events are shown."},
    };
    for (const auto& [stale, text] : cases)
        EXPECT_EQ(staleCalendarsText(stale), QString::fromUtf8(text));
}

} // namespace
} // namespace korvella
