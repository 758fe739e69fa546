// The stand-in's calendar provider: series expansion on a zone's wall clock, the consent page that connects an
// account with demo calendars, the account, calendar, event, preference and disconnect routes, and the hooks.
#include "calendar.h"
#include "event_occurrences.h"
#include "live_server.h"
#include "server_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace korvella::server::testing {
namespace {

// Tests the series walk by itself and then the calendar routes of a live server. The
// SeriesExpansion tests hand recurrence lines, a timing and a zone to expandSeries and compare the
// starts as UTC text. The route tests first set the server's clock and alice's zone; accounts then
// come either from connect, which goes through the consent page and brings demo calendars, or from
// hookCalendar and addEvent, which store exactly what a test needs. Wall times are counted in
// seconds and instants in milliseconds, so the two must not be mixed. The text given to instant
// has to parse.
std::int64_t instant(const char* text) {
    return *parseIsoInstant(text);
}

// Wall seconds of a date and time, as the series walk counts them.
std::int64_t wall(int year, int month, int day, int hour = 0, int minute = 0) {
    // No zone enters here: 09:30 adds 34200 seconds to the day whether the series lives in Berlin
    // or in UTC. The zone is applied later, when expandSeries turns a wall time into an instant.
    return daysFromCivil({year, month, day}) * 86400 + hour * 3600 + minute * 60;
}

// Turns the spans into UTC text so that a failed comparison prints readable times. Ends are left
// out.
std::vector<std::string> startsOf(const SeriesExpansion& expansion) {
    std::vector<std::string> out;
    for (const auto& span : expansion.spans)
        out.push_back(isoTimestamp(span.startMillis));
    return out;
}

// Each case is a rule, a first occurrence, a zone and a range, with the starts that must come out.
TEST(SeriesExpansion, WalksTheZonesWallClockAndKeepsTheRangeEndExclusive) {
    const TimeZone berlin = TimeZone::load("Europe/Berlin");
    const TimeZone utc = TimeZone::utc();
    // The fields are the all-day flag, the first start in wall seconds and the length in seconds,
    // here 30 minutes.
    const EventTiming mondayNine{false, wall(2026, 3, 16, 9), 30 * 60};
    // An all-day event starts at wall midnight and lasts 86400 seconds. The true flag is what
    // makes the walk treat it as a day and not as a timed event.
    const EventTiming allDay{true, wall(2026, 3, 16), 86400};
    struct Case {
        const char* name;
        std::vector<std::string> rule;
        EventTiming timing;
        const TimeZone* zone;
        const char* from;
        const char* to;
        std::vector<std::string> starts;
    };
    // COUNT includes occurrences that EXDATE takes away. Four days from 16 March are the 16th to
    // the 19th; the 17th goes by its wall time and the 19th by its UTC instant, which leaves two.
    // In the all-day case the second of three weeks is excluded, and the third, 30 March, starts
    // at 22:00 UTC the evening before because Berlin is then two hours ahead.
    const Case cases[] = {
        // Berlin moves its clocks on 29 March 2026: 09:00 is 08:00 UTC before, 07:00 UTC after.
        {"weekly across the spring change",
         {"RRULE:FREQ=WEEKLY;BYDAY=MO"},
         mondayNine,
         &berlin,
         "2026-03-10T00:00:00.000Z",
         "2026-04-07T00:00:00.000Z",
         {"2026-03-16T08:00:00.000Z", "2026-03-23T08:00:00.000Z", "2026-03-30T07:00:00.000Z",
          "2026-04-06T07:00:00.000Z"}},
        {"weekly across the autumn change",
         {"RRULE:FREQ=WEEKLY"},
         {false, wall(2026, 10, 19, 9), 3600},
         &berlin,
         "2026-10-19T00:00:00.000Z",
         "2026-11-03T00:00:00.000Z",
         {"2026-10-19T07:00:00.000Z", "2026-10-26T08:00:00.000Z", "2026-11-02T08:00:00.000Z"}},
        // The range ends where an occurrence starts: that one is out; one that ends where the range starts is
        // out too; one running into the range is in.
        {"range end exclusive",
         {"RRULE:FREQ=DAILY"},
         {false, wall(2026, 3, 1, 10), 3600},
         &utc,
         "2026-03-02T11:00:00.000Z",
         "2026-03-04T10:00:00.000Z",
         {"2026-03-03T10:00:00.000Z"}},
        {"running into the range",
         {"RRULE:FREQ=DAILY"},
         {false, wall(2026, 3, 1, 10), 3600},
         &utc,
         "2026-03-02T10:59:59.999Z",
         "2026-03-02T11:00:00.000Z",
         {"2026-03-02T10:00:00.000Z"}},
        {"count",
         {"RRULE:FREQ=DAILY;COUNT=3"},
         mondayNine,
         &berlin,
         "2026-03-01T00:00:00.000Z",
         "2026-04-01T00:00:00.000Z",
         {"2026-03-16T08:00:00.000Z", "2026-03-17T08:00:00.000Z", "2026-03-18T08:00:00.000Z"}},
        // A UTC UNTIL read on the wall clock: 08:00 UTC on 18 March is 09:00 there, so that day is in.
        {"until in UTC",
         {"RRULE:FREQ=DAILY;UNTIL=20260318T080000Z"},
         mondayNine,
         &berlin,
         "2026-03-01T00:00:00.000Z",
         "2026-04-01T00:00:00.000Z",
         {"2026-03-16T08:00:00.000Z", "2026-03-17T08:00:00.000Z", "2026-03-18T08:00:00.000Z"}},
        {"exdate wall time, exdate instant",
         {"RRULE:FREQ=DAILY;COUNT=4", "EXDATE;TZID=Europe/Berlin:20260317T090000", "EXDATE:20260319T080000Z"},
         mondayNine,
         &berlin,
         "2026-03-01T00:00:00.000Z",
         "2026-04-01T00:00:00.000Z",
         {"2026-03-16T08:00:00.000Z", "2026-03-18T08:00:00.000Z"}},
        // All-day occurrences start at the zone's midnight.
        {"all-day weekly",
         {"RRULE:FREQ=WEEKLY;COUNT=3", "EXDATE;VALUE=DATE:20260323"},
         allDay,
         &berlin,
         "2026-03-01T00:00:00.000Z",
         "2026-04-01T00:00:00.000Z",
         {"2026-03-15T23:00:00.000Z", "2026-03-29T22:00:00.000Z"}},
        {"range before the series",
         {"RRULE:FREQ=WEEKLY"},
         mondayNine,
         &berlin,
         "2026-01-01T00:00:00.000Z",
         "2026-03-16T08:00:00.000Z",
         {}},
    };
    for (const auto& c : cases) {
        const auto expansion = expandSeries(c.rule, c.timing, *c.zone, instant(c.from), instant(c.to));
        EXPECT_EQ(startsOf(expansion), c.starts) << c.name;
        // Several of these rules have no end. Stopping because the range is over does not count as
        // cut; cut means that a limit ended the walk.
        EXPECT_FALSE(expansion.cut) << c.name;
    }
}

// The rules here could run almost without end, so the limits of the walk have to stop it.
TEST(SeriesExpansion, StopsAtItsLimitsWhateverTheRangeOrRule) {
    const TimeZone utc = TimeZone::utc();
    // A century of minutes: the walk stops after its steps, never reaching the range.
    const auto far = expandSeries({"RRULE:FREQ=MINUTELY"}, {false, wall(2000, 1, 1), 60}, utc,
                                  instant("2090-01-01T00:00:00.000Z"), instant("2091-01-01T00:00:00.000Z"), 1000, 5000);
    // Even 5000 steps of one minute cover only about three and a half days from 2000, so 2090 is
    // never reached. The result is empty and still cut, which is how a caller can tell it from a
    // series with nothing in the range.
    EXPECT_TRUE(far.cut);
    EXPECT_TRUE(far.spans.empty());
    // A year of minutes inside the range: at most the occurrence limit.
    const auto many = expandSeries({"RRULE:FREQ=MINUTELY"}, {false, wall(2026, 1, 1), 60}, utc,
                                   instant("2026-01-01T00:00:00.000Z"), instant("2027-01-01T00:00:00.000Z"));
    EXPECT_TRUE(many.cut);
    // The year holds 525600 minutes. The list stops exactly at the limit, and the occurrences
    // found so far are kept.
    EXPECT_EQ(many.spans.size(), kMostOccurrencesPerSeries);
}

// recurrenceProblem answers nothing for lines that can be used and a text saying what is wrong for
// the others.
TEST(SeriesExpansion, NamesWhatIsWrongWithRecurrenceLines) {
    struct Case {
        std::vector<std::string> lines;
        bool fine;
    };
    // No lines at all is fine, since a single event has none. Names may be written in lower case,
    // and one EXDATE may mix days and instants. Some refused rules are well formed but useless: 30
    // February never comes, and an interval of 0 would never move on. A second RRULE, an EXDATE
    // without a rule, and RDATE are refused too.
    const Case cases[] = {
        {{}, true},
        {{"RRULE:FREQ=WEEKLY;BYDAY=MO,WE"}, true},
        {{"rrule:FREQ=DAILY;COUNT=2", "EXDATE:20260301,20260302T100000Z"}, true},
        {{"RRULE:FREQ=SOMETIMES"}, false},
        {{"RRULE:FREQ=WEEKLY;BYDAY=XX"}, false},
        {{"RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30"}, false},
        {{"RRULE:"}, false},
        {{"RRULE:FREQ=DAILY;INTERVAL=0"}, false},
        {{"RRULE:FREQ=DAILY", "RRULE:FREQ=WEEKLY"}, false},
        {{"EXDATE:20260301"}, false},
        {{"RRULE:FREQ=DAILY", "EXDATE:20260231"}, false},
        {{"RRULE:FREQ=DAILY", "EXDATE:2026-03-01"}, false},
        {{"RDATE:20260301"}, false},
    };
    for (const auto& c : cases) {
        const auto problem = recurrenceProblem(c.lines);
        // The text of the problem is printed with a failure. The check for an empty list is needed
        // because front on an empty vector is undefined, and the first case has no lines.
        EXPECT_EQ(!problem.has_value(), c.fine)
            << (c.lines.empty() ? "" : c.lines.front()) << " " << problem.value_or("");
    }
}

// Covers the small writers and readers of times that the event routes build on.
TEST(SeriesExpansion, WritesTimesDatesAndOccurrenceIds) {
    // Takes seconds, so the milliseconds of instant are divided by 1000. The offset is in seconds
    // as well: 07:00 UTC plus 7200 is 09:00, written with +02:00.
    EXPECT_EQ(zonedTimestamp(instant("2026-03-30T07:00:00Z") / 1000, 7200), "2026-03-30T09:00:00+02:00");
    // The offset is -19800 seconds, five and a half hours behind: 07:00 becomes 01:30, and the
    // half hour has to show in the offset too.
    EXPECT_EQ(zonedTimestamp(instant("2026-03-30T07:00:00Z") / 1000, -5 * 3600 - 1800), "2026-03-30T01:30:00-05:30");
    EXPECT_EQ(eventDateText(daysFromCivil({2026, 3, 9})), "2026-03-09");
    EXPECT_EQ(parseEventDate("2026-03-09"), daysFromCivil({2026, 3, 9}));
    // Only four, two and two digits with dashes are read, and the day must exist, so an unpadded
    // month and 30 February both fail.
    for (const char* bad : {"2026-3-09", "2026-02-30", "20260309", "2026-03-09T00:00", ""})
        EXPECT_FALSE(parseEventDate(bad)) << bad;
    const EventSpan span{wall(2026, 3, 30, 9), instant("2026-03-30T07:00:00Z"), 0};
    // A timed occurrence is named by its UTC start, so the id says 07:00 although the wall clock
    // shows 09:00. An all-day one is named by its wall date alone.
    EXPECT_EQ(occurrenceIdSuffix(span, false), "20260330T070000Z");
    EXPECT_EQ(occurrenceIdSuffix(span, true), "20260330");
}

// The routes over a live server, with the clock set to Wednesday 25 March 2026, the week Berlin's clocks move.
class GoogleCalendarRoutes : public ::testing::Test {
protected:
    // Runs after the members below are built, so the server and both accounts exist. A fatal
    // failure here keeps the test body from running.
    void SetUp() override {
        setClock("2026-03-25T12:00:00Z");
        // The demo calendars take their zone from the user, so this has to happen before the first
        // connect.
        ASSERT_EQ(server.callJson("PATCH", "/users/me", {{"timezone", "Europe/Berlin"}}, alice.accessToken).status,
                  200);
    }
    // Moves the clock by the difference between the wanted time and the present one. It does not
    // stop the clock, which runs on from there, and an earlier time gives a negative step and
    // winds it back.
    void setClock(const char* text) {
        ServerClock& clock = server.app().context().clock;
        clock.advance(instant(text) - clock.nowMillis());
    }
    Reply get(const std::string& path, const Account& who) { return server.call("GET", path, {}, who.accessToken); }
    Reply get(const std::string& path) { return get(path, alice); }
    // The test hooks are told the user by an id in the body and not by a token. The body is taken
    // by value so that user_id can be added without changing the caller's copy.
    Reply hook(const std::string& method, const std::string& path, Json body, const Account& who) {
        body["user_id"] = who.id;
        return server.callJson(method, path, body);
    }

    // The state of the consent address the connect route answers.
    std::string connectState(const Account& who, const std::string& query = {}) {
        // Asks the connect route for its address and cuts the state off the end, after checking
        // that the address leads to this server's own consent page.
        const Reply reply = get("/calendar/google/connect" + query, who);
        EXPECT_EQ(reply.status, 200) << reply.body;
        const std::string url = reply.json.value("url", std::string());
        const std::string prefix = server.url() + "/calendar/google/consent?state=";
        EXPECT_EQ(url.substr(0, prefix.size()), prefix) << url;
        // substr throws when it starts beyond the end of the text, so a short or absent address
        // gives an empty state and the failed checks above tell the story.
        return url.size() > prefix.size() ? url.substr(prefix.size()) : std::string();
    }
    Reply consentPage(const std::string& state) {
        // No token goes along: the page knows the user only by the state.
        return server.call("GET", "/calendar/google/consent?state=" + state);
    }
    // The consent form sent as a browser sends it.
    Reply allow(const std::string& state, const std::string& email) {
        // Uses a client of its own because the body has to be form data, not JSON.
        httplib::Client client("127.0.0.1", server.port());
        // Both values are percent-encoded, so test input such as quotes, angle brackets or raw
        // bytes reaches the server whole and cannot split the form.
        const std::string body = "state=" + httplib::detail::encode_query_param(state) +
                                 "&email=" + httplib::detail::encode_query_param(email);
        Reply reply;
        // Without a response the Reply keeps its initial values, and the status checks of the
        // callers fail.
        if (auto result = client.Post("/calendar/google/consent", body, "application/x-www-form-urlencoded")) {
            reply.status = result->status;
            reply.body = result->body;
            reply.headers = result->headers;
        }
        return reply;
    }
    // Connects an account through the consent page and answers it.
    Json connect(const Account& who, const std::string& email, const std::string& query = {}) {
        // Goes the whole way a user would: connect route, consent form, then the account list.
        const Reply reply = allow(connectState(who, query), email);
        EXPECT_EQ(reply.status, 200) << reply.body;
        // Compares with the address as it was stored. The server trims and lowercases it, so email
        // has to be given in that form already.
        for (const auto& account : get("/calendar/google/accounts", who).json)
            if (account["email"] == email)
                return account;
        // Reports the failure without ending the test, because the function has to answer
        // something.
        ADD_FAILURE() << "no account " << email;
        return Json::object();
    }
    Reply events(const std::string& accountId, const std::string& calendarId, const char* from, const char* to,
                 const Account& who) {
        // The ids are encoded, since a test may pass an address with an @ as calendar id. The
        // times go in as they are, which works for the UTC form with a Z but would not for an
        // offset with a plus sign.
        return get("/calendar/google/events?account_id=" + httplib::detail::encode_query_param(accountId) +
                       "&calendar_id=" + httplib::detail::encode_query_param(calendarId) + "&time_min=" + from +
                       "&time_max=" + to,
                   who);
    }
    Reply events(const std::string& accountId, const std::string& calendarId, const char* from, const char* to) {
        return events(accountId, calendarId, from, to, alice);
    }
    // An account with one calendar in `zone`, made by the hooks; answers {account id, calendar id}.
    std::pair<std::string, std::string> hookCalendar(const Account& who, const std::string& zone = "Europe/Berlin") {
        // The address is fixed, so this can be called once per user in a test; the hooks refuse a
        // second account with the same address.
        const Reply account = hook("POST", "/__test/calendar/accounts", {{"account_email", "hooked@example.com"}}, who);
        EXPECT_EQ(account.status, 201) << account.body;
        const Reply calendar = hook("POST", "/__test/calendar/calendars",
                                    {{"account_id", account.json["id"]},
                                     {"calendar", {{"id", "main"}, {"summary", "Main"}, {"time_zone", zone}}}},
                                    who);
        EXPECT_EQ(calendar.status, 201) << calendar.body;
        return {account.json["id"], "main"};
    }
    // Answers the raw reply instead of checking it, because tests use it for events that must be
    // refused as well.
    Reply addEvent(const std::pair<std::string, std::string>& calendar, const Json& event, const Account& who) {
        return hook("POST", "/__test/calendar/events",
                    {{"account_id", calendar.first}, {"calendar_id", calendar.second}, {"event", event}}, who);
    }

    // Declared before the accounts, which are signed up on it as they are initialised in turn.
    LiveServer server;
    Account alice = server.signUp();
    Account bob = server.signUp();
};

// Goes through the consent page by hand, step by step, and then checks what the new account holds
// for the week the clock is set to.
TEST_F(GoogleCalendarRoutes, TheConsentPageConnectsAnAccountWithDemoCalendarsOfThisWeek) {
    EXPECT_EQ(get("/calendar/google/accounts").json, Json::array());
    const std::string state = connectState(alice);
    ASSERT_EQ(state.size(), 64u);
    const Reply page = consentPage(state);
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    // The page carries a state that works once, so it must not be kept in a cache.
    EXPECT_EQ(page.header("Cache-Control"), "no-store");
    for (const char* part : {"name=\"state\"", "name=\"email\"", ">Allow</button>", "method=\"post\""})
        EXPECT_NE(page.body.find(part), std::string::npos) << part;
    // The form has to hold the state, since posting it back is the only thing that ties the answer
    // to alice.
    EXPECT_NE(page.body.find(state), std::string::npos);

    // Blanks around the address and capital letters are given on purpose; the account list below
    // must show neither.
    const Reply done = allow(state, "  Alice.Work@Example.com ");
    ASSERT_EQ(done.status, 200) << done.body;
    EXPECT_NE(done.body.find("Connected. You can return to Korvella."), std::string::npos);

    const Reply accounts = get("/calendar/google/accounts");
    ASSERT_EQ(accounts.json.size(), 1u) << accounts.body;
    const Json& account = accounts.json[0];
    EXPECT_EQ(account["email"], "alice.work@example.com");
    // The server's clock runs on from where the test set it.
    EXPECT_EQ(account["connected_at"].get<std::string>().substr(0, 17), "2026-03-25T12:00:");
    EXPECT_EQ(account["read_only"], false);
    EXPECT_EQ(account["needs_reauth"], false);

    const Reply calendars = get("/calendar/google/calendars");
    ASSERT_EQ(calendars.status, 200) << calendars.body;
    ASSERT_EQ(calendars.json.size(), 2u);
    // Collects the colours so that a set of two proves that the calendars differ.
    std::set<std::string> backgrounds;
    for (const auto& calendar : calendars.json) {
        EXPECT_EQ(calendar["account_id"], account["id"]);
        EXPECT_EQ(calendar["account_email"], "alice.work@example.com");
        EXPECT_EQ(calendar["time_zone"], "Europe/Berlin");
        EXPECT_EQ(calendar["access_role"], "owner");
        backgrounds.insert(calendar["background_color"].get<std::string>());
    }
    EXPECT_EQ(calendars.json[0]["summary"], "Work");
    EXPECT_EQ(calendars.json[0]["background_color"], "#3E5766");
    EXPECT_EQ(calendars.json[0]["primary"], true);
    EXPECT_EQ(calendars.json[1]["summary"], "Personal");
    EXPECT_EQ(backgrounds.size(), 2u);

    // Monday 23 March to Monday 30 March, Berlin time.
    const char* from = "2026-03-22T23:00:00.000Z";
    const char* to = "2026-03-29T22:00:00.000Z";
    const Reply work = events(account["id"], calendars.json[0]["id"], from, to);
    ASSERT_EQ(work.status, 200) << work.body;
    // Keyed by summary so that the checks do not depend on the order of the events. Two events
    // with one name would fall together and make the count below too small.
    std::map<std::string, Json> bySummary;
    for (const auto& event : work.json) {
        bySummary[event["summary"]] = event;
        // rfind with position 0 can match only at the very beginning, which makes it a test for
        // the prefix.
        EXPECT_EQ(event["htmlLink"].get<std::string>().rfind("https://calendar.example.com/event?eid=", 0), 0u);
    }
    // Has to be fatal, because [] on a map adds an empty entry for a name that is not there.
    ASSERT_EQ(bySummary.size(), 5u) << work.body;
    const Json& sync = bySummary["Team sync"];
    EXPECT_EQ(sync["start"]["dateTime"], "2026-03-23T09:00:00+01:00");
    EXPECT_EQ(sync["start"]["timeZone"], "Europe/Berlin");
    // An occurrence's id is the id of its series, an underscore and its UTC start: 09:00 in Berlin
    // is 08:00 UTC on this Monday.
    EXPECT_EQ(sync["recurringEventId"].get<std::string>() + "_20260323T080000Z", sync["id"]);
    EXPECT_EQ(sync["htmlLink"], "https://calendar.example.com/event?eid=" + sync["id"].get<std::string>());
    const Json& declined = bySummary["Budget planning"];
    // self marks the attendee who is the account's own user. value treats attendees without the
    // key as false instead of failing on them.
    const auto self = std::find_if(declined["attendees"].begin(), declined["attendees"].end(),
                                   [](const Json& a) { return a.value("self", false); });
    ASSERT_NE(self, declined["attendees"].end());
    EXPECT_EQ((*self)["responseStatus"], "declined");
    EXPECT_EQ(bySummary["Design review"]["start"]["dateTime"], "2026-03-25T14:00:00+01:00");
    EXPECT_EQ(bySummary["Customer call"]["start"]["dateTime"], "2026-03-25T14:30:00+01:00");
    EXPECT_EQ(bySummary["Release night"]["start"]["dateTime"], "2026-03-26T22:00:00+01:00");
    // Ends on the day after it starts, so the demo week includes an event that crosses midnight.
    EXPECT_EQ(bySummary["Release night"]["end"]["dateTime"], "2026-03-27T01:00:00+01:00");

    const Reply personal = events(account["id"], calendars.json[1]["id"], from, to);
    ASSERT_EQ(personal.status, 200) << personal.body;
    const auto family = std::find_if(personal.json.begin(), personal.json.end(),
                                     [](const Json& e) { return e["summary"] == "Family day"; });
    ASSERT_NE(family, personal.json.end()) << personal.body;
    EXPECT_EQ((*family)["start"], (Json{{"date", "2026-03-28"}}));
    // The end date is exclusive: a single day on the 28th ends on the 29th.
    EXPECT_EQ((*family)["end"], (Json{{"date", "2026-03-29"}}));

    // The meeting stays at 09:00 on Berlin's clock the week after the change.
    const Reply next =
        events(account["id"], calendars.json[0]["id"], "2026-03-29T22:00:00.000Z", "2026-03-30T22:00:00.000Z");
    // One day, Monday 30 March, with the next occurrence of the same series in it and nothing else
    // from the demo calendar.
    ASSERT_EQ(next.json.size(), 1u) << next.body;
    EXPECT_EQ(next.json[0]["start"]["dateTime"], "2026-03-30T09:00:00+02:00");
    // The wall time is the same as a week earlier but the UTC start is an hour less, so the suffix
    // says 07:00.
    EXPECT_EQ(next.json[0]["id"], sync["recurringEventId"].get<std::string>() + "_20260330T070000Z");
}

// Takes a state through reuse, expiry, nonsense and another user.
TEST_F(GoogleCalendarRoutes, AConsentStateIsUsedOnceWithinTenMinutesForItsOwnUser) {
    // Used once.
    const std::string state = connectState(alice);
    ASSERT_EQ(allow(state, "one@example.com").status, 200);
    // Once the form went through, neither a second form nor the page itself accepts the state,
    // even with another address.
    for (const Reply& again : {allow(state, "two@example.com"), consentPage(state)}) {
        EXPECT_EQ(again.status, 400);
        EXPECT_NE(again.body.find("can no longer be used"), std::string::npos) << again.body;
    }
    // Ten minutes on the server's clock (which runs on from where it is set).
    setClock("2026-03-25T12:00:00Z");
    const std::string late = connectState(alice);
    // The state was made a moment after 12:00:00 and the clock keeps running, so two seconds are
    // left for the request to arrive in time.
    setClock("2026-03-25T12:09:58Z");
    EXPECT_EQ(consentPage(late).status, 200);
    // One second past the ten minutes, to make up for the moment that passed before the state was
    // made.
    setClock("2026-03-25T12:10:01Z");
    EXPECT_EQ(consentPage(late).status, 400);
    EXPECT_EQ(allow(late, "late@example.com").status, 400);
    // Unknown and malformed states.
    for (const std::string& bad : {std::string(64, 'a'), std::string("x"), std::string(), std::string("<b>")})
        EXPECT_EQ(allow(bad, "x@example.com").status, 400) << bad;
    // Leaving the state out altogether is answered like a bad one.
    EXPECT_EQ(server.call("GET", "/calendar/google/consent").status, 400);
    // Bob's state connects Bob's account, whoever sends the form.
    ASSERT_EQ(allow(connectState(bob), "bob@example.com").status, 200);
    // Only the first address may be here: the second use, the late form and the invented states
    // were refused, and bob's went to bob.
    std::vector<std::string> aliceEmails;
    for (const auto& account : get("/calendar/google/accounts").json)
        aliceEmails.push_back(account["email"]);
    EXPECT_EQ(aliceEmails, std::vector<std::string>{"one@example.com"});
    ASSERT_EQ(get("/calendar/google/accounts", bob).json.size(), 1u);
    EXPECT_EQ(get("/calendar/google/accounts", bob).json[0]["email"], "bob@example.com");
    // The connect route needs a signed-in user.
    EXPECT_EQ(server.call("GET", "/calendar/google/connect").status, 401);
}

// What a user types into the form is shown again on the page, so markup in it has to come back as
// text.
TEST_F(GoogleCalendarRoutes, TheConsentPageEscapesWhatItShowsBackAndKeepsTheStateOnABadAddress) {
    // Used twice below: a refused address does not use up the state, so the form can be sent
    // again.
    const std::string state = connectState(alice);
    const Reply bad = allow(state, "<script>alert(1)</script>");
    EXPECT_EQ(bad.status, 400);
    // Both sides are checked, that the raw tag is absent and that its escaped form is there, so a
    // page that shows nothing would fail as well.
    EXPECT_EQ(bad.body.find("<script>alert"), std::string::npos) << bad.body;
    EXPECT_NE(bad.body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << bad.body;
    EXPECT_NE(bad.body.find("Please enter a valid email address"), std::string::npos);
    // The state still works, and an address that reads is shown escaped too.
    const Reply done = allow(state, "\"<b>x</b>\"@example.com");
    ASSERT_EQ(done.status, 200) << done.body;
    EXPECT_EQ(done.body.find("<b>x"), std::string::npos) << done.body;
    EXPECT_NE(done.body.find("&quot;&lt;b&gt;x&lt;/b&gt;&quot;@example.com"), std::string::npos) << done.body;
    // The escaping belongs to the page. The stored address and the JSON answer keep the characters
    // as they were typed.
    EXPECT_EQ(get("/calendar/google/accounts").json[0]["email"], "\"<b>x</b>\"@example.com");
    // Bytes that are no UTF-8 are no address either.
    const Reply bytes = allow(connectState(alice), "a\xff@example.com");
    EXPECT_EQ(bytes.status, 400);
    // The refused bytes must not be echoed, or the page would no longer be valid UTF-8.
    EXPECT_EQ(bytes.body.find("\xff"), std::string::npos);
}

// Fills the calendar tables in several ways before the user goes.
TEST_F(GoogleCalendarRoutes, DeletingTheUserRemovesItsCalendarRows) {
    // Leaves an account, demo calendars with events and a used consent state behind, so those
    // tables are not empty to begin with.
    connect(alice, "alice@example.com");
    hookCalendar(alice);
    // Preferences do not need a connected account, so this row has to be found by its user and not
    // through an account.
    ASSERT_EQ(server
                  .callJson("PUT", "/calendar/preferences",
                            Json{{"account_id", ""}, {"calendar_id", "c"}, {"visible", true}, {"color", nullptr}},
                            alice.accessToken)
                  .status,
              200);
    ASSERT_EQ(server.callJson("DELETE", "/users/me", Json{{"password", alice.password}}, alice.accessToken).status,
              200);
    Database& db = server.app().context().db;
    // Held until the test ends, and no request follows it.
    auto guard = db.lock();
    for (const char* table :
         {"google_accounts", "google_calendars", "google_events", "calendar_preferences", "google_consent_states"}) {
        // A table name cannot be bound as a parameter, so it is joined into the text; it comes
        // from the fixed list above. The user's id is bound.
        auto st = db.prepare(std::string("SELECT COUNT(*) FROM ") + table + " WHERE user_id = ?");
        st.bind(1, alice.id);
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.integer(0), 0) << table;
    }
}

// An account that lost its authorisation is connected again with the same address and must remain
// the same account.
TEST_F(GoogleCalendarRoutes, ReconnectingRenewsTheAccountAndKeepsItsCalendars) {
    const Json account = connect(alice, "alice@example.com");
    // Taken while the account still works, because the route refuses to answer once the mark is
    // set.
    const Json calendarsBefore = get("/calendar/google/calendars").json;
    ASSERT_EQ(
        hook("PATCH", "/__test/calendar/accounts/" + account["id"].get<std::string>(), {{"needs_reauth", true}}, alice)
            .status,
        200);
    const Reply failing = get("/calendar/google/calendars");
    // One account in need of reconnecting fails the whole calendar list, and account_id says which
    // one it is.
    EXPECT_EQ(failing.status, 409);
    EXPECT_NE(failing.json.value("message", std::string()).find("reconnect"), std::string::npos) << failing.body;
    EXPECT_EQ(failing.json["account_id"], account["id"]);
    // The accounts still list, with the mark.
    EXPECT_EQ(get("/calendar/google/accounts").json[0]["needs_reauth"], true);

    const std::string state = connectState(alice, "?force_reauth=true&read_only=true");
    // Showing the page does not use up the state, so the form below can still be sent with it.
    EXPECT_NE(consentPage(state).body.find("Reconnect"), std::string::npos);
    ASSERT_EQ(allow(state, "alice@example.com").status, 200);
    const Reply accounts = get("/calendar/google/accounts");
    ASSERT_EQ(accounts.json.size(), 1u);
    // The id has to survive, since calendars and preferences refer to the account by it.
    EXPECT_EQ(accounts.json[0]["id"], account["id"]);
    EXPECT_EQ(accounts.json[0]["needs_reauth"], false);
    EXPECT_EQ(accounts.json[0]["read_only"], true);
    // The list is compared as a whole, access roles included, although the account has just become
    // read-only.
    EXPECT_EQ(get("/calendar/google/calendars").json, calendarsBefore);
}

// Checks the flags of the connect route by what they do to the new account.
TEST_F(GoogleCalendarRoutes, ConnectTakesItsFlagsAndAnswersThisServersConsentAddress) {
    const Json readOnly = connect(alice, "reader@example.com", "?read_only=true");
    EXPECT_EQ(readOnly["read_only"], true);
    // For a newly connected account read_only reaches down to its calendars, which would otherwise
    // be given as "owner".
    EXPECT_EQ(get("/calendar/google/calendars").json[0]["access_role"], "reader");
    // Flags are written as true or false; "yes", "1" and an empty value are refused rather than
    // taken for one of them.
    for (const char* query : {"?read_only=yes", "?force_reauth=1", "?read_only="})
        EXPECT_EQ(get(std::string("/calendar/google/connect") + query).status, 400) << query;
    // Each call makes a new state.
    EXPECT_NE(connectState(alice), connectState(alice));
}

// Places three events by hook, a series across the clock change, a single event and an all-day
// one, and reads them through narrow ranges.
TEST_F(GoogleCalendarRoutes, EventsOfAHookedSeriesAndSingleEventsMeetTheRangeEndExclusive) {
    const auto calendar = hookCalendar(alice);
    // Five days from Friday 27 March reach to the 31st, with the clock change on the 29th in
    // between.
    ASSERT_EQ(addEvent(calendar,
                       {{"id", "standup"},
                        {"summary", "Standup"},
                        {"start", {{"dateTime", "2026-03-27T09:00:00+01:00"}, {"timeZone", "Europe/Berlin"}}},
                        {"end", {{"dateTime", "2026-03-27T09:15:00+01:00"}, {"timeZone", "Europe/Berlin"}}},
                        {"recurrence", Json::array({"RRULE:FREQ=DAILY;COUNT=5"})}},
                       alice)
                  .status,
              201);
    // Gives its times in UTC and no zone, which is enough for an event that does not repeat.
    const Reply single = addEvent(calendar,
                                  {{"id", "lunch"},
                                   {"summary", "Lunch"},
                                   {"start", {{"dateTime", "2026-03-25T11:00:00.000Z"}}},
                                   {"end", {{"dateTime", "2026-03-25T12:00:00.000Z"}}},
                                   {"htmlLink", "http://insecure.example.com/lunch"}},
                                  alice);
    ASSERT_EQ(single.status, 201) << single.body;
    ASSERT_EQ(addEvent(calendar,
                       {{"id", "holiday"},
                        {"summary", "Holiday"},
                        {"start", {{"date", "2026-03-26"}}},
                        {"end", {{"date", "2026-03-27"}}}},
                       alice)
                  .status,
              201);
    // The range in UTC and the ids expected in it, in order.
    struct Case {
        const char* from;
        const char* to;
        std::vector<std::string> ids;
    };
    // The last case lies between two standups: the one on the 29th runs from 07:00 to 07:15 UTC
    // and ends as the range begins, and the next starts as it ends, so both are out.
    const Case cases[] = {
        {"2026-03-25T12:00:00.000Z", "2026-03-25T13:00:00.000Z", {}}, // lunch ended as the range starts
        {"2026-03-25T10:00:00.000Z", "2026-03-25T11:00:00.000Z", {}}, // lunch starts as the range ends
        {"2026-03-25T11:59:59.999Z", "2026-03-25T12:00:00.000Z", {"lunch"}},
        // The holiday is Berlin's 26 March: 25 March 23:00 to 26 March 23:00 UTC.
        {"2026-03-25T22:59:59.999Z", "2026-03-25T23:00:00.000Z", {}},
        {"2026-03-25T23:00:00.000Z", "2026-03-25T23:00:00.001Z", {"holiday"}},
        // Standup at 09:00 Berlin: 08:00 UTC until the 28th, 07:00 UTC from the 29th.
        {"2026-03-27T00:00:00.000Z",
         "2026-04-01T00:00:00.000Z",
         {"standup_20260327T080000Z", "standup_20260328T080000Z", "standup_20260329T070000Z",
          "standup_20260330T070000Z", "standup_20260331T070000Z"}},
        {"2026-03-29T07:15:00.000Z", "2026-03-30T07:00:00.000Z", {}},
    };
    for (const auto& c : cases) {
        const Reply reply = events(calendar.first, calendar.second, c.from, c.to);
        ASSERT_EQ(reply.status, 200) << reply.body;
        std::vector<std::string> ids;
        for (const auto& event : reply.json)
            ids.push_back(event["id"]);
        EXPECT_EQ(ids, c.ids) << c.from << " " << c.to;
    }
    const Reply week = events(calendar.first, calendar.second, "2026-03-29T00:00:00.000Z", "2026-03-30T00:00:00.000Z");
    ASSERT_EQ(week.json.size(), 1u);
    EXPECT_EQ(week.json[0]["recurringEventId"], "standup");
    // The series was given with +01:00, but this occurrence falls after the change and gets the
    // offset of its own day.
    EXPECT_EQ(week.json[0]["start"]["dateTime"], "2026-03-29T09:00:00+02:00");
    EXPECT_EQ(week.json[0]["end"]["dateTime"], "2026-03-29T09:15:00+02:00");
    // A link the hook gave is served as given; the client decides what it opens.
    const Reply lunch = events(calendar.first, calendar.second, "2026-03-25T11:00:00.000Z", "2026-03-25T12:00:00.000Z");
    EXPECT_EQ(lunch.json[0]["htmlLink"], "http://insecure.example.com/lunch");
    // The key is absent for a single event, not null, so a client can tell occurrences by its
    // presence.
    EXPECT_EQ(lunch.json[0].contains("recurringEventId"), false);
}

// Puts an all-day series into a calendar that is then hidden by preference.
TEST_F(GoogleCalendarRoutes, AllDaySeriesGetDateIdsAndAHiddenCalendarIsStillServed) {
    const auto calendar = hookCalendar(alice);
    ASSERT_EQ(addEvent(calendar,
                       {{"id", "bins"},
                        {"summary", "Bins out"},
                        {"start", {{"date", "2026-03-23"}}},
                        {"end", {{"date", "2026-03-24"}}},
                        {"recurrence", Json::array({"RRULE:FREQ=WEEKLY;COUNT=2"})}},
                       alice)
                  .status,
              201);
    // The client hides calendars; the server serves whatever is asked.
    ASSERT_EQ(server
                  .callJson("PUT", "/calendar/preferences",
                            Json{{"account_id", calendar.first},
                                 {"calendar_id", calendar.second},
                                 {"visible", false},
                                 {"color", nullptr}},
                            alice.accessToken)
                  .status,
              200);
    const Reply reply = events(calendar.first, calendar.second, "2026-03-01T00:00:00.000Z", "2026-05-01T00:00:00.000Z");
    ASSERT_EQ(reply.json.size(), 2u) << reply.body;
    // The suffix is the date alone, without a time or a Z, because an all-day occurrence has no
    // start instant of its own to show.
    EXPECT_EQ(reply.json[0]["id"], "bins_20260323");
    EXPECT_EQ(reply.json[1]["id"], "bins_20260330");
    EXPECT_EQ(reply.json[1]["start"], (Json{{"date", "2026-03-30"}}));
    // Each occurrence moves start and end together, so the exclusive end is the day after its own
    // start and not that of the first week.
    EXPECT_EQ(reply.json[1]["end"], (Json{{"date", "2026-03-31"}}));
    // Occurrences carry the recurrence lines of their series along.
    EXPECT_EQ(reply.json[1]["recurrence"], Json::array({"RRULE:FREQ=WEEKLY;COUNT=2"}));
}

// Varies one working query in a single place at a time.
TEST_F(GoogleCalendarRoutes, MalformedEventQueriesAre400AndStrangersCalendars404) {
    const auto calendar = hookCalendar(alice);
    const std::string good = "account_id=" + calendar.first + "&calendar_id=main";
    const char* from = "&time_min=2026-03-01T00:00:00.000Z";
    const char* to = "&time_max=2026-03-02T00:00:00.000Z";
    // In order: one time or one id left out, an empty account, then times that are not UTC with
    // milliseconds, which rules out whole seconds, an offset, a bare date, a day that does not
    // exist and a word. The last two are a range of no length and one that runs backwards. %2B is
    // an encoded plus sign.
    const std::string queries[] = {
        good + from,
        good + to,
        std::string("calendar_id=main") + from + to,
        "account_id=" + calendar.first + from + to,
        "account_id=&calendar_id=main" + std::string(from) + to,
        good + "&time_min=2026-03-01T00:00:00Z" + to,
        good + "&time_min=2026-03-01T00:00:00.000%2B01:00" + to,
        good + "&time_min=2026-03-01" + to,
        good + "&time_min=2026-02-30T00:00:00.000Z" + to,
        good + "&time_min=yesterday" + to,
        good + from + "&time_max=2026-03-01T00:00:00.000Z",
        good + "&time_min=2026-03-02T00:00:00.000Z&time_max=2026-03-01T00:00:00.000Z",
    };
    for (const auto& query : queries) {
        const Reply reply = get("/calendar/google/events?" + query);
        EXPECT_EQ(reply.status, 400) << query << " " << reply.body;
        EXPECT_TRUE(reply.json.contains("message")) << query;
    }
    // The unchanged query works, so the refusals above come from what was altered in it.
    EXPECT_EQ(get("/calendar/google/events?" + good + from + to).status, 200);
    EXPECT_EQ(get("/calendar/google/events?account_id=nope&calendar_id=main" + std::string(from) + to).status, 404);
    EXPECT_EQ(get("/calendar/google/events?account_id=" + calendar.first + "&calendar_id=nope" + from + to).status,
              404);
    // Alice's account is no one else's.
    EXPECT_EQ(get("/calendar/google/events?" + good + from + to, bob).status, 404);
    // Without a token the answer is 401, before it matters whose calendar was asked for.
    EXPECT_EQ(server.call("GET", "/calendar/google/events?" + good + from + to).status, 401);
}

// Two accounts are connected so that removing one can be seen to spare the other.
TEST_F(GoogleCalendarRoutes, DisconnectRemovesTheAccountItsCalendarsEventsAndPreferences) {
    const Json kept = connect(alice, "kept@example.com");
    const Json gone = connect(alice, "gone@example.com");
    const std::string goneId = gone["id"];
    const Json calendars = get("/calendar/google/calendars").json;
    // Two demo calendars for each of the two accounts.
    ASSERT_EQ(calendars.size(), 4u);
    ASSERT_EQ(server
                  .callJson("PUT", "/calendar/preferences",
                            Json{{"account_id", goneId}, {"calendar_id", "x"}, {"visible", true}, {"color", nullptr}},
                            alice.accessToken)
                  .status,
              200);
    // bob gets the same answer as for an unknown account, and alice's must still be there for the
    // delete that follows.
    EXPECT_EQ(server.call("DELETE", "/calendar/google/disconnect?account_id=" + goneId, {}, bob.accessToken).status,
              404);
    EXPECT_EQ(server.call("DELETE", "/calendar/google/disconnect", {}, alice.accessToken).status, 400);
    ASSERT_EQ(server.call("DELETE", "/calendar/google/disconnect?account_id=" + goneId, {}, alice.accessToken).status,
              204);
    // Disconnecting is not repeatable: the second time the account is no longer known.
    EXPECT_EQ(server.call("DELETE", "/calendar/google/disconnect?account_id=" + goneId, {}, alice.accessToken).status,
              404);
    const Reply accounts = get("/calendar/google/accounts");
    ASSERT_EQ(accounts.json.size(), 1u);
    EXPECT_EQ(accounts.json[0]["id"], kept["id"]);
    for (const auto& calendar : get("/calendar/google/calendars").json)
        EXPECT_EQ(calendar["account_id"], kept["id"]);
    EXPECT_EQ(get("/calendar/google/calendars").json.size(), 2u);
    EXPECT_EQ(events(goneId, "gone@example.com", "2026-03-01T00:00:00.000Z", "2026-04-01T00:00:00.000Z").status, 404);
    // The one preference stored here belonged to the account that is gone, so the list is empty.
    EXPECT_EQ(get("/calendar/preferences").json, Json::array());
    // The same address connects anew, with a new id and fresh demo calendars.
    const Json again = connect(alice, "gone@example.com");
    // Unlike renewing an account that is still connected, connecting after a disconnect starts
    // over, so the old id must not come back.
    EXPECT_NE(again["id"], goneId);
    EXPECT_EQ(get("/calendar/google/calendars").json.size(), 4u);
}

// A preference is found by account and calendar together, so the same calendar id may occur under
// two accounts.
TEST_F(GoogleCalendarRoutes, PreferencesAreUpsertedPerAccountAndCalendar) {
    const auto put = [this](const Json& body) {
        return server.callJson("PUT", "/calendar/preferences", body, alice.accessToken);
    };
    ASSERT_EQ(put({{"account_id", ""}, {"calendar_id", "holidays"}, {"visible", true}, {"color", "#FF0000"}}).status,
              200);
    ASSERT_EQ(put({{"account_id", "a1"}, {"calendar_id", "holidays"}, {"visible", false}, {"color", nullptr}}).status,
              200);
    // Hits the first row again and replaces it whole: color was "#FF0000", and null now clears it
    // instead of leaving it alone.
    const Reply replaced =
        put({{"account_id", ""}, {"calendar_id", "holidays"}, {"visible", false}, {"color", nullptr}});
    ASSERT_EQ(replaced.status, 200) << replaced.body;
    // Two rows after three writes, so the third replaced one and added none.
    const Json expected =
        Json::array({{{"account_id", ""}, {"calendar_id", "holidays"}, {"visible", false}, {"color", nullptr}},
                     {{"account_id", "a1"}, {"calendar_id", "holidays"}, {"visible", false}, {"color", nullptr}}});
    EXPECT_EQ(get("/calendar/preferences").json, expected);
    EXPECT_EQ(get("/calendar/preferences", bob).json, Json::array());

    // account_id may be empty but must be there as text, while calendar_id may not be empty.
    // visible has to be a real boolean, and the text "true" is none. A colour is a # with six hex
    // digits, so a name, a G, forty digits and a plain number all fail.
    const Json bad[] = {
        {{"calendar_id", "c"}, {"visible", true}},
        {{"account_id", nullptr}, {"calendar_id", "c"}, {"visible", true}},
        {{"account_id", 1}, {"calendar_id", "c"}, {"visible", true}},
        {{"account_id", ""}, {"calendar_id", ""}, {"visible", true}},
        {{"account_id", ""}, {"visible", true}},
        {{"account_id", ""}, {"calendar_id", "c"}},
        {{"account_id", ""}, {"calendar_id", "c"}, {"visible", nullptr}},
        {{"account_id", ""}, {"calendar_id", "c"}, {"visible", "true"}},
        {{"account_id", ""}, {"calendar_id", "c"}, {"visible", true}, {"color", "red"}},
        {{"account_id", ""}, {"calendar_id", "c"}, {"visible", true}, {"color", "#12345G"}},
        {{"account_id", ""}, {"calendar_id", "c"}, {"visible", true}, {"color", "#" + std::string(40, 'a')}},
        {{"account_id", ""}, {"calendar_id", "c"}, {"visible", true}, {"color", 0xFF0000}},
    };
    for (const auto& body : bad)
        EXPECT_EQ(put(body).status, 400) << body.dump();
    // Sent as raw text: the first is valid JSON but no object, the second is not JSON at all.
    EXPECT_EQ(server.call("PUT", "/calendar/preferences", "[1]", alice.accessToken).status, 400);
    EXPECT_EQ(server.call("PUT", "/calendar/preferences", "{", alice.accessToken).status, 400);
    // The same list as before, so none of the refused bodies left a trace.
    EXPECT_EQ(get("/calendar/preferences").json, expected);
}

// The hooks check an event when it is stored, so that reading a range later does not meet one it
// cannot expand or write.
TEST_F(GoogleCalendarRoutes, HooksRefuseEventsThatCouldNotBeServed) {
    const auto calendar = hookCalendar(alice);
    // start and end form a valid hour together, so a case that uses both fails because of what it
    // adds.
    const Json start = {{"dateTime", "2026-03-25T09:00:00Z"}};
    const Json end = {{"dateTime", "2026-03-25T10:00:00Z"}};
    // Both ends must be there and of the same kind, either date or dateTime, and one end may not
    // hold both. The end has to come after the start, the zone must be known, and recurrence must
    // be an array of texts that form a usable rule.
    const Json bad[] = {
        {{"summary", "no start"}, {"end", end}},
        {{"start", start}},
        {{"start", {{"date", "2026-03-25"}}}, {"end", end}},
        {{"start", {{"date", "2026-03-25"}, {"dateTime", "2026-03-25T09:00:00Z"}}}, {"end", end}},
        {{"start", {{"dateTime", "soon"}}}, {"end", end}},
        {{"start", {{"date", "2026-13-01"}}}, {"end", {{"date", "2026-13-02"}}}},
        {{"start", end}, {"end", start}},
        {{"start", {{"dateTime", "2026-03-25T09:00:00Z"}, {"timeZone", "Mars/Olympus"}}}, {"end", end}},
        {{"start", start}, {"end", end}, {"recurrence", "RRULE:FREQ=DAILY"}},
        {{"start", start}, {"end", end}, {"recurrence", Json::array({"RRULE:FREQ=OFTEN"})}},
        {{"start", start}, {"end", end}, {"recurrence", Json::array({1})}},
    };
    for (const auto& event : bad)
        EXPECT_EQ(addEvent(calendar, event, alice).status, 400) << event.dump();
    // An event that is fine by itself but aimed at an unknown calendar, and in the next line at
    // another user's account, gives 404 and not 400.
    EXPECT_EQ(addEvent({calendar.first, "nope"}, {{"start", start}, {"end", end}}, alice).status, 404);
    EXPECT_EQ(addEvent(calendar, {{"start", start}, {"end", end}}, bob).status, 404);
    const Reply made = addEvent(calendar, {{"summary", "No id"}, {"start", start}, {"end", end}}, alice);
    ASSERT_EQ(made.status, 201) << made.body;
    // The id may be left out, and the hook then makes one and answers it.
    EXPECT_FALSE(made.json["id"].get<std::string>().empty());
    // Accounts: a duplicate address, a bad one, and flags that are no booleans.
    EXPECT_EQ(hook("POST", "/__test/calendar/accounts", {{"account_email", "hooked@example.com"}}, alice).status, 409);
    EXPECT_EQ(hook("POST", "/__test/calendar/accounts", {{"account_email", "nope"}}, alice).status, 400);
    EXPECT_EQ(
        hook("POST", "/__test/calendar/accounts", {{"account_email", "x@example.com"}, {"read_only", "yes"}}, alice)
            .status,
        400);
    // Both flags can be set as the account is made, without going through the consent page or a
    // later PATCH.
    const Reply flagged =
        hook("POST", "/__test/calendar/accounts",
             {{"account_email", "ro@example.com"}, {"read_only", true}, {"needs_reauth", true}}, alice);
    ASSERT_EQ(flagged.status, 201);
    EXPECT_EQ(flagged.json["read_only"], true);
    EXPECT_EQ(flagged.json["needs_reauth"], true);
    EXPECT_EQ(hook("PATCH", "/__test/calendar/accounts/nope", {{"read_only", true}}, alice).status, 404);
    // An account that needs reconnecting serves no events either.
    EXPECT_EQ(hook("PATCH", "/__test/calendar/accounts/" + calendar.first, {{"needs_reauth", true}}, alice).status,
              200);
    // Both ids are right, so 409 here tells a client to reconnect, where 404 would say that the
    // calendar is gone.
    EXPECT_EQ(events(calendar.first, calendar.second, "2026-03-01T00:00:00.000Z", "2026-04-01T00:00:00.000Z").status,
              409);
    // A reset forgets them with the users.
    ASSERT_EQ(server.call("POST", "/__test/reset").status, 200);
    Database& db = server.app().context().db;
    auto guard = db.lock();
    // No user is named, since a reset clears the rows of all of them. Counts cannot be negative,
    // so a sum of 0 means that both tables are empty.
    auto st = db.prepare("SELECT (SELECT COUNT(*) FROM google_accounts) + (SELECT COUNT(*) FROM google_events)");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), 0);
}

} // namespace
} // namespace korvella::server::testing
