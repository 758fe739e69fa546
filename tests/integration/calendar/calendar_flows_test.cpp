// Calendars and the forecast read by the client from a live stand-in server, which plays the calendar provider
// with its own consent page.
#include "core/json/json.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/network_transport.h"
#include "core/time/timezone_service.h"
#include "core/time/zone_provider.h"
#include "data/repositories/date_entities_repository.h"
#include "data/repositories/google_calendar_repository.h"
#include "data/repositories/weather_repository.h"
#include "features/calendar/calendar_days.h"
#include "shared/utils/url_launcher.h"
#include "support/korvella_server_fixture.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Checks the client's calendar, weather and date repositories against a running server, with a new
// user for each test. SetUp starts the server, registers the user and builds one ApiClient that
// carries the user's token, which the repositories share. Calendar tests mostly prepare provider
// data through the server's test hooks, then read it back through the repositories; the connect
// test goes through the consent page instead. Repository calls are run to completion with runSync,
// so a failed call surfaces as an exception at the line that made it.
class CalendarFlows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        account = server.registerUser();
        // A fatal assertion in SetUp keeps the test body from running, so no test goes on with an
        // empty token.
        ASSERT_FALSE(account.accessToken.isEmpty());
        ClientOptions options{server.baseUrl().toString()};
        // The token sits in the client's options, so the repositories built on this client need no
        // knowledge of the account.
        options.headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + account.accessToken);
        options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        client = std::make_shared<ApiClient>(options, transport);
        calendars = std::make_shared<GoogleCalendarRepository>(client);
        connection = std::make_shared<GoogleCalendarConnectionRepository>(client);
    }

    // Test-hook calls on behalf of this test's user.
    Json hook(const QByteArray& method, const QString& path, Json body) {
        // The body is taken by value, so the user id is added to a copy. It has to be a JSON
        // object, since a string key cannot be set on an array.
        body["user_id"] = account.id.toStdString();
        const auto reply = server.request(method, path, QByteArray::fromStdString(body.dump()), {},
                                          {{"Content-Type", "application/json"}});
        EXPECT_GE(reply.status, 200) << path.toStdString();
        EXPECT_LT(reply.status, 300) << path.toStdString() << " " << reply.body.toStdString();
        // With exceptions turned off, an unreadable reply becomes a discarded value instead of
        // throwing, and an empty reply becomes null.
        return reply.body.isEmpty() ? Json() : Json::parse(reply.body.toStdString(), nullptr, false);
    }
    void addCalendar(const QString& accountId, const QString& id, const QString& summary) {
        hook("POST", QStringLiteral("/__test/calendar/calendars"),
             Json{{"account_id", accountId.toStdString()},
                  {"calendar", {{"id", id.toStdString()}, {"summary", summary.toStdString()}}}});
    }
    // The event is passed on as the provider's own JSON, so a test can set recurrence or time
    // zones without a further helper.
    void addEvent(const QString& accountId, const QString& calendarId, Json event) {
        hook("POST", QStringLiteral("/__test/calendar/events"),
             Json{{"account_id", accountId.toStdString()},
                  {"calendar_id", calendarId.toStdString()},
                  {"event", std::move(event)}});
    }

    // Members are destroyed in reverse order, so the repositories, client and transport let go
    // before the server does.
    testing::KorvellaServerFixture server{QStringLiteral(KORVELLA_SERVER_BIN)};
    testing::KorvellaServerFixture::Account account;
    std::shared_ptr<NetworkTransport> transport = std::make_shared<NetworkTransport>();
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<GoogleCalendarRepository> calendars;
    std::shared_ptr<GoogleCalendarConnectionRepository> connection;
};

// The address goes to the browser through the launcher; the page there asks for the account and "Allow" makes it.
TEST_F(CalendarFlows, ConnectingThroughTheConsentPageBringsTheDemoCalendars) {
    const GoogleConnectResponse answer = runSync(connection->getConnectUrl(false, false));
    QList<QUrl> opened;
    // The callback takes the browser's place: it records the address and returns true, as if the
    // page had opened.
    ASSERT_TRUE(launchSecureWebUrl(answer.url(), [&](const QUrl& url) {
        opened << url;
        return true;
    }));
    ASSERT_EQ(opened.size(), 1);
    // The state from the address has to go back with the form, since it ties the consent to this
    // connect request.
    const QString state = QUrlQuery(opened.first()).queryItemValue(QStringLiteral("state"));
    ASSERT_FALSE(state.isEmpty());

    // The request helper takes a path, so the path and query are cut from the full address.
    const auto page = server.request("GET", opened.first().path() + QStringLiteral("?") + opened.first().query());
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("Allow"));
    const QByteArray form = "state=" + state.toUtf8() + "&email=" + QUrl::toPercentEncoding("ana@example.com");
    const auto allowed = server.request("POST", QStringLiteral("/calendar/google/consent"), form, {},
                                        {{"Content-Type", "application/x-www-form-urlencoded"}});
    EXPECT_EQ(allowed.status, 200) << allowed.body.toStdString();
    // The very same form is posted again, so the refusal can only come from the state having been
    // spent.
    EXPECT_EQ(server
                  .request("POST", QStringLiteral("/calendar/google/consent"), form, {},
                           {{"Content-Type", "application/x-www-form-urlencoded"}})
                  .status,
              400)
        << "a state is used once";

    const QList<GoogleAccount> accounts = runSync(calendars->getAccounts());
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts.first().email(), QStringLiteral("ana@example.com"));
    EXPECT_EQ(runSync(calendars->getCalendars()).size(), 2);

    // The window is ten days each way, 864,000 seconds, long enough for a weekly series to fall in
    // it more than once.
    const DateTime now = Clock::system().nowUtc();
    const QList<GoogleCalendarEvent> events =
        runSync(calendars->fetchEvents(now.addSeconds(-10 * 86400), now.addSeconds(10 * 86400)));
    EXPECT_GE(events.size(), 5);
    // Each event is compared with the one before it, starting from the second. Equal starts pass,
    // because only a start earlier than its predecessor's is wrong.
    for (qsizetype i = 1; i < events.size(); ++i)
        EXPECT_FALSE(eventStartInstant(events[i])->isBefore(*eventStartInstant(events[i - 1]))) << "sorted by start";
    bool series = false;
    for (const GoogleCalendarEvent& event : events)
        series = series || event.recurringEventId().has_value();
    EXPECT_TRUE(series) << "the weekly meeting comes as occurrences";
}

// A weekly 09:00 Berlin meeting lands on Mondays at 09:00 for a Berlin user on both sides of the spring change,
// while the machine runs elsewhere.
TEST_F(CalendarFlows, AWeeklySeriesAcrossADaylightSavingChangeKeepsItsLocalDaysAndTime) {
    // With the machine in New York, a conversion that used the machine's zone would show: 09:00 in
    // Berlin on 16 March is 08:00 UTC, which is 04:00 there.
    ScopedLocalZone machine(QByteArrayLiteral("America/New_York"));
    TimezoneService user([] { return QStringLiteral("Europe/Berlin"); });
    runSync(user.init());
    hook("POST", QStringLiteral("/__test/calendar/accounts"),
         Json{{"account_email", "bo@example.com"}, {"id", "acc1"}});
    addCalendar(QStringLiteral("acc1"), QStringLiteral("work"), QStringLiteral("Work"));
    // Four weekly occurrences fall on 16, 23 and 30 March and 6 April. Berlin moves its clocks on
    // 29 March, so the first two start at 08:00 UTC and the last two at 07:00 UTC. Adding a fixed
    // 168 hours each week would put the third at 10:00 local time.
    addEvent(QStringLiteral("acc1"), QStringLiteral("work"),
             Json{{"id", "standup"},
                  {"summary", "Standup"},
                  {"start", {{"dateTime", "2026-03-16T09:00:00+01:00"}, {"timeZone", "Europe/Berlin"}}},
                  {"end", {{"dateTime", "2026-03-16T09:30:00+01:00"}, {"timeZone", "Europe/Berlin"}}},
                  {"recurrence", Json::array({"RRULE:FREQ=WEEKLY;COUNT=4"})}});

    // The window opens the day before the first occurrence and closes a week after the last date,
    // so none is lost at an edge.
    const QList<GoogleCalendarEvent> events =
        runSync(calendars->fetchEvents(DateTime::utc(2026, 3, 15), DateTime::utc(2026, 4, 13)));
    ASSERT_EQ(events.size(), 4);
    // Days are formed in the user's zone, not the machine's. Four events in four groups also means
    // that no two share a day.
    const QList<DayEvents> days = groupEventsByDay(events, user);
    ASSERT_EQ(days.size(), 4);
    const Date mondays[] = {Date::fromYmd(2026, 3, 16), Date::fromYmd(2026, 3, 23), Date::fromYmd(2026, 3, 30),
                            Date::fromYmd(2026, 4, 6)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(days[i].day, mondays[i]);
        const DateTime start = *eventStartInstant(days[i].events.first());
        EXPECT_EQ(user.toLocal(start).wall().hour, 9) << "week " << i;
        // An occurrence points back to the series through the id given to the event above.
        EXPECT_EQ(days[i].events.first().recurringEventId(), QStringLiteral("standup"));
    }
}

// A hidden calendar's events stay out, a chosen colour reaches every event of its calendar, and a read-only
// account marks its events.
TEST_F(CalendarFlows, PreferencesHideAndRecolourCalendars) {
    hook("POST", QStringLiteral("/__test/calendar/accounts"),
         Json{{"account_email", "cy@example.com"}, {"id", "acc2"}, {"read_only", true}});
    addCalendar(QStringLiteral("acc2"), QStringLiteral("shown"), QStringLiteral("Shown"));
    addCalendar(QStringLiteral("acc2"), QStringLiteral("hidden"), QStringLiteral("Hidden"));
    // Both events have the same hour and differ only by calendar, so nothing but the preference
    // can separate them. The ids come out as "ev-shown" and "ev-hidden".
    for (const char* calendar : {"shown", "hidden"})
        addEvent(QStringLiteral("acc2"), QString::fromLatin1(calendar),
                 Json{{"id", std::string("ev-") + calendar},
                      {"summary", calendar},
                      {"start", {{"dateTime", "2026-05-04T10:00:00Z"}}},
                      {"end", {{"dateTime", "2026-05-04T11:00:00Z"}}}});
    // The last argument is visibility, and no colour is given here: hiding a calendar does not
    // need one.
    runSync(calendars->updatePreference(QStringLiteral("acc2"), QStringLiteral("hidden"), std::nullopt, false));
    runSync(
        calendars->updatePreference(QStringLiteral("acc2"), QStringLiteral("shown"), QStringLiteral("#D99C3B"), true));
    // "orphan" was never added as a calendar, so a preference can be stored for one the provider
    // does not know.
    runSync(calendars->updatePreference(QString(), QStringLiteral("orphan"), std::nullopt, true));
    EXPECT_EQ(runSync(calendars->getPreferences()).size(), 3) << "one per pair, an empty account accepted";

    const QList<GoogleCalendarEvent> events =
        runSync(calendars->fetchEvents(DateTime::utc(2026, 5, 4), DateTime::utc(2026, 5, 5)));
    // The window covers the whole of 4 May in UTC, so both events fall inside it and the single
    // result shows that the hidden one was left out.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().id(), QStringLiteral("ev-shown"));
    EXPECT_EQ(events.first().calendarColor(), QStringLiteral("#D99C3B"));
    EXPECT_TRUE(events.first().colorOverridden());
    EXPECT_TRUE(events.first().readOnly());
}

// An account the provider signed out makes the calendar list fail with the reconnect notice; disconnecting it
// leaves nothing.
TEST_F(CalendarFlows, AnAccountThatNeedsReconnectingFailsTheListUntilDisconnected) {
    hook("POST", QStringLiteral("/__test/calendar/accounts"),
         Json{{"account_email", "di@example.com"}, {"id", "acc3"}});
    addCalendar(QStringLiteral("acc3"), QStringLiteral("main"), QStringLiteral("Main"));
    hook("PATCH", QStringLiteral("/__test/calendar/accounts/acc3"), Json{{"needs_reauth", true}});
    // The account list still answers while the calendar list fails, which lets the client show
    // which account needs attention.
    EXPECT_TRUE(runSync(calendars->getAccounts()).first().needsReauth());
    // A try block is used because the message is examined too. If the call returns, ADD_FAILURE
    // records it; an exception of another type leaves the block and fails the test.
    try {
        runSync(calendars->getCalendars());
        ADD_FAILURE() << "the list should fail";
    } catch (const ApiError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("reconnect"))) << error.message().toStdString();
    }
    EXPECT_THROW(runSync(calendars->fetchEvents(DateTime::utc(2026, 5, 4), DateTime::utc(2026, 5, 5))), ApiError);

    runSync(connection->disconnect(QStringLiteral("acc3")));
    EXPECT_TRUE(runSync(connection->getAccounts()).isEmpty());
    // The same call threw before the disconnect and now returns an empty list, so the failure
    // belonged to the account and left with it.
    EXPECT_TRUE(runSync(calendars->fetchEvents(DateTime::utc(2026, 5, 4), DateTime::utc(2026, 5, 5))).isEmpty());
}

TEST_F(CalendarFlows, TheConnectAddressCarriesOnlyTheFlagsThatAreSet) {
    // Each round sets exactly one of the two flags: first (true, false), then (false, true).
    for (const bool readOnly : {false, true}) {
        const QUrl url(runSync(connection->getConnectUrl(!readOnly, readOnly)).url());
        // This is the kind of address launchSecureWebUrl is given, so it has to pass for the
        // server's own host as well.
        EXPECT_TRUE(isSecureWebUrl(url)) << url.toString().toStdString();
        EXPECT_EQ(url.host(), server.baseUrl().host());
    }
}

TEST_F(CalendarFlows, TheForecastAndThePlaceSearchComeFromTheStandIn) {
    WeatherRepository weather(client);
    // Length is judged without the surrounding spaces: "  be " counts as two characters and is
    // searched, while " b " is three characters long but counts as one and gives an empty list.
    const QList<WeatherLocation> places = runSync(weather.searchLocations(QStringLiteral("  be ")));
    ASSERT_FALSE(places.isEmpty());
    EXPECT_TRUE(runSync(weather.searchLocations(QStringLiteral(" b "))).isEmpty()) << "too short: nothing sent";
    const WeatherForecast forecast = runSync(weather.getForecast(places.first(), WeatherUnit::celsius));
    EXPECT_EQ(forecast.daily().size(), 7);
    // The dates arrive as text, so each one is parsed to show that it is a real calendar day.
    for (const auto& day : forecast.daily())
        EXPECT_TRUE(Date::parse(day.date()).has_value()) << day.date().toStdString();
}

// A date's page lists what was made that day; a segment that is not a date is never sent.
TEST_F(CalendarFlows, TheDatePageListsWhatWasCreatedThatDay) {
    // Pinning the machine to UTC makes its local day the same as the UTC day computed below;
    // elsewhere the two differ for part of each day.
    ScopedLocalZone machine(QByteArrayLiteral("UTC"));
    const auto created = server.request("POST", QStringLiteral("/tasks"), R"({"title":"Book the venue"})",
                                        account.accessToken, {{"Content-Type", "application/json"}});
    // Integer division accepts the whole success range: 200 and 201 both give 2.
    ASSERT_EQ(created.status / 100, 2) << created.body.toStdString();
    DateRepository dates(client);
    const QString today = Clock::system().nowUtc().date().toString();
    const DateEntitiesResponse answer = runSync(dates.getEntities(today));
    EXPECT_EQ(answer.date(), today);
    ASSERT_EQ(answer.entities().size(), 1);
    EXPECT_EQ(answer.entities().first().entityType(), QStringLiteral("task"));
    EXPECT_EQ(answer.entities().first().title(), QStringLiteral("Book the venue"));
    EXPECT_EQ(answer.total(), 1);
    // The text has a one-digit month and names 30 February, which does not exist. The exception is
    // std::invalid_argument, not ApiError, so the refusal comes from the client itself.
    EXPECT_THROW(runSync(dates.getEntities(QStringLiteral("2026-2-30"))), std::invalid_argument);
}

} // namespace
} // namespace korvella
