/*
 * Covers the records for linked calendar accounts, events, calendars, display preferences and the
 * connect answer, then the functions that place an event in time. The record tests read small JSON
 * texts and check defaults, refusals, round trips, copies and equality. The placement tests build
 * events the same way and ask whether they last all day, when they start and on which local day
 * they fall. Those tests fix the machine's zone first, so their results do not depend on the
 * computer that runs them.
 */
#include "core/json/json.h"
#include "core/json/json_reader.h"
#include "core/time/timezone_service.h"
#include "core/time/zone_provider.h"
#include "data/models/google_calendar.h"
#include "support/machine_zone.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

constexpr const char* kAccount = R"({"id":"a1","email":"ada@example.com","connected_at":"2026-03-01T09:00:00Z"})";
// The first attendee states "self" and the second leaves it out, which lets tests tell a given
// value from an absent one.
constexpr const char* kEvent = R"({"id":"e1","summary":"Standup","start":{"dateTime":"2026-03-02T09:00:00+01:00"},)"
                               R"("end":{"dateTime":"2026-03-02T09:30:00+01:00"},)"
                               R"("attendees":[{"email":"a@x.org","self":true},{"email":"b@x.org"}]})";
constexpr const char* kPreference = R"({"account_id":"a1","calendar_id":"c1","visible":true,"color":"#AABBCC"})";

// The fixture with `member` ("key":value) added at its end.
std::string calendarWithMember(const char* object, const std::string& member) {
    std::string text(object);
    // The last character is the closing brace, so the new member goes just before it. The object
    // must already hold at least one member and end without trailing space, because a comma is put
    // in front: {"id":"e1"} becomes {"id":"e1","attendees":[...]}.
    text.insert(text.size() - 1, "," + member);
    return text;
}

// The record type is a template argument that cannot be deduced, so callers name it. The word
// "read" stands for success, and exceptions other than ReadError pass through to the test.
template <typename R> std::string calendarReadError(const std::string& text) {
    try {
        R::fromJsonText(text);
    } catch (const ReadError& e) {
        return e.what();
    }
    return "read";
}

TEST(GoogleCalendarRecords, AccountFlagsDefaultToFalseAndTheConnectTimeIsRequired) {
    const GoogleAccount account = GoogleAccount::fromJsonText(kAccount);
    EXPECT_FALSE(account.readOnly());
    EXPECT_FALSE(account.needsReauth());
    EXPECT_EQ(account.connectedAt(), DateTime::utc(2026, 3, 1, 9));
    const GoogleAccount nulls =
        GoogleAccount::fromJsonText(calendarWithMember(kAccount, R"("read_only":null,"needs_reauth":true)"));
    // A flag that is null counts as false, just like one that is missing.
    EXPECT_FALSE(nulls.readOnly());
    EXPECT_TRUE(nulls.needsReauth());
    EXPECT_NE(calendarReadError<GoogleAccount>(R"({"id":"a1","email":"ada@example.com"})").find("connected_at"),
              std::string::npos);
    // The account was read without its flags, so equality after a round trip shows that writing
    // the defaults does not alter the record.
    EXPECT_EQ(GoogleAccount::fromJsonText(account.toJsonText()), account);
    EXPECT_TRUE(account.toString().startsWith(QStringLiteral("GoogleAccount(id: a1, email: ada@example.com")));
    EXPECT_TRUE(account.toString().endsWith(QStringLiteral(", needsReauth: false)")));
}

// Each member a reader refuses fails the whole read, naming the member.
TEST(GoogleCalendarRecords, UnreadableMembersFailNamingTheMember) {
    struct Case {
        const char* name;
        // The lambdas capture nothing and so convert to a plain function pointer, which lets one
        // table hold reads of different record types.
        std::string (*read)();
        const char* key;
    };
    // Nested faults are reported under the member that holds them: the 3 inside the recurrence
    // list must lead to an error naming "recurrence". For the preference's visible member, null
    // and missing are both refused, unlike the account flags, which fall back to false.
    const Case cases[] = {
        {"event without id", [] { return calendarReadError<GoogleCalendarEvent>(R"({"summary":"x"})"); }, "id"},
        {"recurrence element not a string",
         [] {
             return calendarReadError<GoogleCalendarEvent>(
                 calendarWithMember(kEvent, R"("recurrence":["RRULE:FREQ=DAILY",3])"));
         },
         "recurrence"},
        {"attendee not an object",
         [] {
             return calendarReadError<GoogleCalendarEvent>(
                 calendarWithMember(R"({"id":"e1"})", R"("attendees":["a@x.org"])"));
         },
         "attendees"},
        {"start not an object",
         [] { return calendarReadError<GoogleCalendarEvent>(R"({"id":"e1","start":"2026-03-02"})"); }, "start"},
        {"summary a number", [] { return calendarReadError<GoogleCalendarEvent>(R"({"id":"e1","summary":5})"); },
         "summary"},
        {"calendar id null", [] { return calendarReadError<GoogleCalendar>(R"({"id":null})"); }, "id"},
        {"preference visible null",
         [] { return calendarReadError<CalendarPreference>(R"({"account_id":"a","calendar_id":"c","visible":null})"); },
         "visible"},
        {"preference visible missing",
         [] { return calendarReadError<CalendarPreference>(R"({"account_id":"a","calendar_id":"c"})"); }, "visible"},
        {"connect answer without url", [] { return calendarReadError<GoogleConnectResponse>("{}"); }, "url"},
    };
    for (const Case& c : cases) {
        // Adds the row's name to failures in this pass of the loop, since both checks share the
        // same source lines for every row.
        SCOPED_TRACE(c.name);
        const std::string error = c.read();
        EXPECT_NE(error, "read");
        EXPECT_NE(error.find(c.key), std::string::npos) << error;
    }
}

TEST(GoogleCalendarRecords, EventWithoutClientStampsWritesEveryKeyBackWithNulls) {
    const GoogleCalendarEvent event = GoogleCalendarEvent::fromJsonText(kEvent);
    EXPECT_FALSE(event.calendarColor().has_value());
    EXPECT_FALSE(event.colorOverridden());
    EXPECT_FALSE(event.readOnly());
    ASSERT_TRUE(event.attendees().has_value());
    EXPECT_EQ(event.attendees()->at(0).isSelf(), std::optional<bool>(true));
    // An absent "self" stays without a value and does not become false.
    EXPECT_FALSE(event.attendees()->at(1).isSelf().has_value());

    const Json written = event.toJson();
    // The input has five top-level members, yet the written object has 20, because members without
    // a value are written too.
    EXPECT_EQ(written.size(), 20u);
    // The at call throws for a missing key, so this line requires the key to be present with null.
    EXPECT_TRUE(written.at("calendarColor").is_null());
    EXPECT_TRUE(written.at("attendees").at(0).at("self").get<bool>());
    // The start keeps its original text with the +01:00 offset. It is not turned into UTC on the
    // way through.
    EXPECT_EQ(written.at("start").at("dateTime").get<std::string>(), "2026-03-02T09:00:00+01:00");
    const GoogleCalendarEvent back = GoogleCalendarEvent::fromJsonText(event.toJsonText());
    EXPECT_EQ(back, event);
    // Equal records must give equal hashes, or lookups in a hash container would miss an entry
    // that compares equal.
    EXPECT_EQ(back.hashCode(), event.hashCode());
    EXPECT_TRUE(event.toString().startsWith(QStringLiteral("GoogleCalendarEvent(id: e1, status: null")));
    EXPECT_NE(event.toString().indexOf(QStringLiteral("GoogleEventAttendee(email: a@x.org")), -1);
    EXPECT_NE(event.toString().indexOf(QStringLiteral("isSelf: true")), -1);
}

TEST(GoogleCalendarRecords, AttendeeOrderMattersAndCopiesKeepTheLists) {
    const GoogleCalendarEvent event = GoogleCalendarEvent::fromJsonText(kEvent);
    const GoogleCalendarEvent swapped = GoogleCalendarEvent::fromJsonText(
        R"({"id":"e1","summary":"Standup","start":{"dateTime":"2026-03-02T09:00:00+01:00"},)"
        R"("end":{"dateTime":"2026-03-02T09:30:00+01:00"},)"
        R"("attendees":[{"email":"b@x.org"},{"email":"a@x.org","self":true}]})");
    // Only the order of the two attendees differs, and that is enough to make the events unequal.
    EXPECT_NE(event, swapped);
    // The argument names just the fields to change. Those left out keep the source event's values,
    // which the attendee and summary checks below confirm.
    const GoogleCalendarEvent stamped = event.copyWith({.calendarColor = QStringLiteral("#112233"), .readOnly = true});
    EXPECT_EQ(stamped.attendees(), event.attendees());
    EXPECT_EQ(stamped.summary(), event.summary());
    EXPECT_EQ(stamped.calendarColor(), std::optional<QString>(QStringLiteral("#112233")));
}

TEST(GoogleCalendarRecords, CalendarAndPreferenceReadTheirOptionalMembers) {
    const GoogleCalendar calendar =
        GoogleCalendar::fromJsonText(R"({"id":"c1","summary":"Work","background_color":"#3E5766","primary":null})");
    EXPECT_EQ(calendar.backgroundColor(), std::optional<QString>(QStringLiteral("#3E5766")));
    // Primary is null in the text and selected is missing, and both read as no value instead of
    // false.
    EXPECT_FALSE(calendar.primary().has_value());
    EXPECT_FALSE(calendar.selected().has_value());
    EXPECT_EQ(GoogleCalendar::fromJsonText(calendar.toJsonText()), calendar);
    EXPECT_TRUE(calendar.toString().startsWith(QStringLiteral("GoogleCalendar(id: c1")));

    const CalendarPreference preference = CalendarPreference::fromJsonText(kPreference);
    EXPECT_TRUE(preference.visible());
    const CalendarPreference automatic =
        CalendarPreference::fromJsonText(R"({"account_id":"a1","calendar_id":"c1","visible":false,"color":null})");
    EXPECT_FALSE(automatic.color().has_value());
    EXPECT_TRUE(automatic.toString().startsWith(QStringLiteral("CalendarPreference(accountId: a1")));
    EXPECT_EQ(GoogleConnectResponse::fromJsonText(R"({"url":"https://example.org/c?s=1"})").url(),
              QStringLiteral("https://example.org/c?s=1"));
}

// The instant and the all-day rule of a start: a dateTime wins over a date.
TEST(GoogleCalendarRecords, InstantsAndAllDay) {
    // An all-day start has no zone of its own and becomes midnight in the machine's zone. The zone
    // is set before the table is built so that DateTime::local in its first row and the tested
    // functions work under the same one.
    ScopedLocalZone machine{QByteArrayLiteral("Europe/Berlin")};
    struct Case {
        const char* name;
        const char* json;
        bool allDay;
        std::optional<DateTime> instant;
    };
    // In the offset row, 00:30 at +02:00 is 22:30 UTC on the day before. A start with neither date
    // nor dateTime is not all day and has no instant. The same holds for an unreadable dateTime,
    // which does not fail the read of the event.
    const Case cases[] = {
        {"date only", R"({"id":"e","start":{"date":"2026-03-29"}})", true, DateTime::local(2026, 3, 29)},
        {"date and dateTime", R"({"id":"e","start":{"date":"2026-03-29","dateTime":"2026-03-29T10:00:00Z"}})", false,
         DateTime::utc(2026, 3, 29, 10)},
        {"dateTime with offset", R"({"id":"e","start":{"dateTime":"2026-03-29T00:30:00+02:00"}})", false,
         DateTime::utc(2026, 3, 28, 22, 30)},
        {"no start", R"({"id":"e"})", false, std::nullopt},
        {"null start", R"({"id":"e","start":null})", false, std::nullopt},
        {"start without either", R"({"id":"e","start":{"timeZone":"Europe/Paris"}})", false, std::nullopt},
        {"unreadable dateTime", R"({"id":"e","start":{"dateTime":"tomorrow"}})", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GoogleCalendarEvent event = GoogleCalendarEvent::fromJsonText(c.json);
        EXPECT_EQ(isAllDay(event), c.allDay);
        EXPECT_EQ(eventStartInstant(event), c.instant);
    }
}

// An event's day is its start's day in the zone that places it, not the UTC date its offset text gives.
TEST(GoogleCalendarRecords, LocalDayFollowsTheGivenZone) {
    // The machine's zone and the user's zone are set far apart on purpose, so using the wrong one
    // gives a different day.
    ScopedLocalZone machine{QByteArrayLiteral("America/Los_Angeles")};
    TimezoneService user([] { return QStringLiteral("Europe/Berlin"); });
    // The service is brought up fully before it is passed on to place an event.
    runSync(user.init());
    const auto early =
        GoogleCalendarEvent::fromJsonText(R"({"id":"e","start":{"dateTime":"2026-06-10T00:30:00+02:00"}})");
    // The start is 22:30 UTC on 9 June. Berlin is two hours ahead in summer, giving 00:30 on the
    // 10th, while Los Angeles is seven hours behind, giving 15:30 on the 9th.
    EXPECT_EQ(eventLocalDay(early, user), Date::fromYmd(2026, 6, 10));
    EXPECT_EQ(eventLocalDay(early, test::machineZone()), Date::fromYmd(2026, 6, 9));
    const auto allDay = GoogleCalendarEvent::fromJsonText(R"({"id":"e","start":{"date":"2026-06-10"}})");
    // An all-day event keeps its written date in either zone, with no shift between them.
    EXPECT_EQ(eventLocalDay(allDay, user), Date::fromYmd(2026, 6, 10));
    EXPECT_EQ(eventLocalDay(allDay, test::machineZone()), Date::fromYmd(2026, 6, 10));
    EXPECT_EQ(eventLocalDay(GoogleCalendarEvent::fromJsonText(R"({"id":"e"})"), user), std::nullopt);
}

} // namespace
} // namespace korvella
