/*
 * Checks the date arithmetic behind repeating tasks, with no server involved. Cases are written as
 * ISO text, turned into milliseconds since the epoch, passed through the recurrence or time zone
 * code, and turned back into text for the comparison, so a failure prints readable dates. The
 * current time is passed in as an argument, which keeps the results independent of the day the
 * tests run. Further tests cover how rules are read, refused and stored, how local times map to
 * UTC, and which date texts the parser takes, since the recurrence cases rest on all three.
 */
#include "task_recurrence.h"
#include "time_zone.h"

#include <gtest/gtest.h>

namespace korvella::server::testing {
namespace {

// Bad text is recorded as a failure and gives 0, the epoch, so the caller can go on. EXPECT is
// needed here because the ASSERT macros return without a value and do not compile in a function
// that returns one.
std::int64_t at(const char* iso) {
    const auto instant = parseIsoInstant(iso);
    EXPECT_TRUE(instant) << iso;
    return instant.value_or(0);
}

// Goes through the same checks as any other body, so a mistyped rule in a case throws HttpError
// and fails the test.
RecurrenceRule rule(const Json& body) {
    return RecurrenceRule::fromBody(body);
}

// One row of the table below. Weekdays in a rule count from 0 for Monday to 6 for Sunday: 10 March
// 2026 is a Tuesday, and {0, 2, 4} moves it to Wednesday the 11th.
struct NextCase {
    const char* name;
    Json rule;
    const char* due; // nullptr: no due date
    // When true, the due instant has a wall-clock time in the zone, and that time is what stays
    // fixed from one occurrence to the next. The result must carry the same flag.
    bool hasTime;
    const char* zone;
    // Matters for relative rules and for tasks with no due date, which count from the user's
    // current day. The other rows count from the due date: the one due on 9999-12-30 moves on one
    // day although now is in 2026.
    const char* now;
    // Remembers what a shortened or shifted occurrence has lost. From 28 February alone a monthly
    // series would go on to 28 March; with the anchor 2026-01-31 it returns to 31 March.
    const char* anchor;   // nullptr: the due day; a time after the day is the series' local wall-clock time
    const char* expected; // nullptr: the series has ended
};

// Several rows come in pairs, one on each side of an edge: a month day still ahead or already
// passed, an end date that the next occurrence meets or overshoots, a clock change entered and
// then left. With interval 2 and Monday as the weekday, Friday 13 March skips the week of the 16th
// and lands on the 23rd. When a rule is changed, both rows of its pair need to hold.
TEST(TaskRecurrence, NextOccurrence) {
    // The expected instants are UTC, so a fixed wall time shows up as a moving UTC hour. 09:00 in
    // New York is 14:00Z in winter and 13:00Z in summer. In the Tokyo row, 20:00Z on 10 March is
    // already 05:00 on the 11th there, so the next day is the 12th, and the due time of 09:00
    // local gives 00:00Z. In the last New York row 04:00Z is 23:00 on 30 December, and one day
    // later is past year 9999 in UTC.
    const NextCase cases[] = {
        {"daily",
         {{"frequency", "daily"}},
         "2026-03-10T00:00:00Z",
         false,
         "UTC",
         "2026-03-10T08:00:00Z",
         nullptr,
         "2026-03-11T00:00:00.000Z"},
        {"every third day",
         {{"frequency", "daily"}, {"interval", 3}},
         "2026-03-30T00:00:00Z",
         false,
         "UTC",
         "2026-03-30T08:00:00Z",
         nullptr,
         "2026-04-02T00:00:00.000Z"},
        {"fortnightly without weekdays",
         {{"frequency", "weekly"}, {"interval", 2}},
         "2026-03-10T00:00:00Z",
         false,
         "UTC",
         "2026-03-10T08:00:00Z",
         nullptr,
         "2026-03-24T00:00:00.000Z"},
        {"next listed weekday this week",
         {{"frequency", "weekly"}, {"weekdays", {0, 2, 4}}},
         "2026-03-10T00:00:00Z",
         false,
         "UTC",
         "2026-03-10T08:00:00Z",
         nullptr,
         "2026-03-11T00:00:00.000Z"},
        {"weekdays in tap order wrap to next week",
         {{"frequency", "weekly"}, {"weekdays", {4, 0, 4}}},
         "2026-03-13T00:00:00Z",
         false,
         "UTC",
         "2026-03-13T08:00:00Z",
         nullptr,
         "2026-03-16T00:00:00.000Z"},
        {"every other week on Monday",
         {{"frequency", "weekly"}, {"interval", 2}, {"weekdays", {0}}},
         "2026-03-13T00:00:00Z",
         false,
         "UTC",
         "2026-03-13T08:00:00Z",
         nullptr,
         "2026-03-23T00:00:00.000Z"},
        {"31st into February",
         {{"frequency", "monthly"}},
         "2026-01-31T00:00:00Z",
         false,
         "UTC",
         "2026-01-31T08:00:00Z",
         nullptr,
         "2026-02-28T00:00:00.000Z"},
        {"back to the 31st after February",
         {{"frequency", "monthly"}},
         "2026-02-28T00:00:00Z",
         false,
         "UTC",
         "2026-02-28T08:00:00Z",
         "2026-01-31",
         "2026-03-31T00:00:00.000Z"},
        {"31st into a 30-day month",
         {{"frequency", "monthly"}},
         "2026-03-31T00:00:00Z",
         false,
         "UTC",
         "2026-03-31T08:00:00Z",
         "2026-01-31",
         "2026-04-30T00:00:00.000Z"},
        {"December into January",
         {{"frequency", "monthly"}},
         "2026-12-31T00:00:00Z",
         false,
         "UTC",
         "2026-12-31T08:00:00Z",
         nullptr,
         "2027-01-31T00:00:00.000Z"},
        {"month day later this month",
         {{"frequency", "monthly"}, {"month_day", 15}},
         "2026-01-10T00:00:00Z",
         false,
         "UTC",
         "2026-01-10T08:00:00Z",
         nullptr,
         "2026-01-15T00:00:00.000Z"},
        {"month day passed this month",
         {{"frequency", "monthly"}, {"month_day", 15}},
         "2026-01-20T00:00:00Z",
         false,
         "UTC",
         "2026-01-20T08:00:00Z",
         nullptr,
         "2026-02-15T00:00:00.000Z"},
        {"29 February in a common year",
         {{"frequency", "yearly"}},
         "2024-02-29T00:00:00Z",
         false,
         "UTC",
         "2024-02-29T08:00:00Z",
         nullptr,
         "2025-02-28T00:00:00.000Z"},
        {"29 February again in a leap year",
         {{"frequency", "yearly"}},
         "2027-02-28T00:00:00Z",
         false,
         "UTC",
         "2027-02-28T08:00:00Z",
         "2024-02-29",
         "2028-02-29T00:00:00.000Z"},
        // 9:00 in New York stays 9:00 when the clocks go forward (8 March 2026) and back (1 November 2026).
        {"spring forward keeps the wall time",
         {{"frequency", "daily"}},
         "2026-03-07T14:00:00Z",
         true,
         "America/New_York",
         "2026-03-07T15:00:00Z",
         nullptr,
         "2026-03-08T13:00:00.000Z"},
        {"fall back keeps the wall time",
         {{"frequency", "daily"}},
         "2026-10-31T13:00:00Z",
         true,
         "America/New_York",
         "2026-10-31T15:00:00Z",
         nullptr,
         "2026-11-01T14:00:00.000Z"},
        // 02:30 does not exist in Berlin on 29 March 2026; it becomes 03:30 summer time.
        {"wall time inside the gap moves forward",
         {{"frequency", "daily"}},
         "2026-03-28T01:30:00Z",
         true,
         "Europe/Berlin",
         "2026-03-28T02:00:00Z",
         nullptr,
         "2026-03-29T01:30:00.000Z"},
        // Only the occurrence inside the gap moves; the series keeps its 02:30 from the anchor.
        {"the day after the gap is back at the wall time",
         {{"frequency", "daily"}},
         "2026-03-29T01:30:00Z",
         true,
         "Europe/Berlin",
         "2026-03-29T02:00:00Z",
         "2026-03-20T02:30:00",
         "2026-03-30T00:30:00.000Z"},
        {"weekly Sunday into the gap",
         {{"frequency", "weekly"}, {"weekdays", {6}}},
         "2026-03-01T07:30:00Z",
         true,
         "America/New_York",
         "2026-03-01T08:00:00Z",
         "2026-03-01T02:30:00",
         "2026-03-08T07:30:00.000Z"},
        {"weekly Sunday after the gap",
         {{"frequency", "weekly"}, {"weekdays", {6}}},
         "2026-03-08T07:30:00Z",
         true,
         "America/New_York",
         "2026-03-08T08:00:00Z",
         "2026-03-01T02:30:00",
         "2026-03-15T06:30:00.000Z"},
        {"a time changed by hand is kept",
         {{"frequency", "daily"}},
         "2026-03-29T08:00:00Z",
         true,
         "Europe/Berlin",
         "2026-03-29T09:00:00Z",
         "2026-03-20T02:30:00",
         "2026-03-30T08:00:00.000Z"},
        // Past the zone file's transition list its footer rule keeps summer time going.
        {"yearly summer 09:00 into 2038",
         {{"frequency", "yearly"}},
         "2037-07-01T07:00:00Z",
         true,
         "Europe/Berlin",
         "2037-07-01T08:00:00Z",
         "2037-07-01T09:00:00",
         "2038-07-01T07:00:00.000Z"},
        {"yearly summer 09:00 into 2040",
         {{"frequency", "yearly"}},
         "2039-07-01T07:00:00Z",
         true,
         "Europe/Berlin",
         "2039-07-01T08:00:00Z",
         "2037-07-01T09:00:00",
         "2040-07-01T07:00:00.000Z"},
        {"yearly winter 09:00 into 2039",
         {{"frequency", "yearly"}},
         "2038-01-15T08:00:00Z",
         true,
         "Europe/Berlin",
         "2038-01-15T09:00:00Z",
         "2038-01-15T09:00:00",
         "2039-01-15T08:00:00.000Z"},
        // The last day ISO 8601 text can carry ends every series.
        {"daily past 9999-12-31",
         {{"frequency", "daily"}},
         "9999-12-31T00:00:00Z",
         false,
         "UTC",
         "2026-03-10T08:00:00Z",
         nullptr,
         nullptr},
        {"daily onto 9999-12-31",
         {{"frequency", "daily"}},
         "9999-12-30T00:00:00Z",
         false,
         "UTC",
         "2026-03-10T08:00:00Z",
         nullptr,
         "9999-12-31T00:00:00.000Z"},
        {"weekly past 9999-12-31",
         {{"frequency", "weekly"}, {"weekdays", {0}}},
         "9999-12-27T00:00:00Z",
         false,
         "UTC",
         "2026-03-10T08:00:00Z",
         nullptr,
         nullptr},
        {"monthly past 9999-12-31",
         {{"frequency", "monthly"}, {"interval", 1000}},
         "9950-01-31T00:00:00Z",
         false,
         "UTC",
         "2026-03-10T08:00:00Z",
         nullptr,
         nullptr},
        {"yearly past 9999-12-31",
         {{"frequency", "yearly"}},
         "9999-06-01T00:00:00Z",
         false,
         "UTC",
         "2026-03-10T08:00:00Z",
         nullptr,
         nullptr},
        // 23:00 in New York on 31 December 9999 is already the year 10000 in UTC.
        {"evening of the last day west of UTC",
         {{"frequency", "daily"}},
         "9999-12-31T04:00:00Z",
         true,
         "America/New_York",
         "2026-03-10T08:00:00Z",
         nullptr,
         nullptr},
        {"relative counts from the day it is done",
         {{"frequency", "daily"}, {"schedule_type", "relative"}},
         "2026-03-01T00:00:00Z",
         false,
         "UTC",
         "2026-03-10T15:00:00Z",
         nullptr,
         "2026-03-11T00:00:00.000Z"},
        {"relative uses the user's day, not UTC's",
         {{"frequency", "daily"}, {"schedule_type", "relative"}},
         "2026-03-01T00:00:00Z",
         true,
         "Asia/Tokyo",
         "2026-03-10T20:00:00Z",
         nullptr,
         "2026-03-12T00:00:00.000Z"},
        {"no due date starts from today",
         {{"frequency", "daily"}},
         nullptr,
         false,
         "UTC",
         "2026-03-10T15:00:00Z",
         nullptr,
         "2026-03-11T00:00:00.000Z"},
        {"past the end date",
         {{"frequency", "daily"}, {"end_date", "2026-03-10T12:00:00Z"}},
         "2026-03-10T00:00:00Z",
         false,
         "UTC",
         "2026-03-10T08:00:00Z",
         nullptr,
         nullptr},
        {"on the end date",
         {{"frequency", "daily"}, {"end_date", "2026-03-11T12:00:00Z"}},
         "2026-03-10T00:00:00Z",
         false,
         "UTC",
         "2026-03-10T08:00:00Z",
         nullptr,
         "2026-03-11T00:00:00.000Z"},
    };
    for (const auto& c : cases) {
        const TimeZone zone = TimeZone::load(c.zone);
        // Stays empty when the row has no due date, and the series then counts from the day of
        // now.
        std::optional<Occurrence> current;
        if (c.due)
            current = Occurrence{at(c.due), c.hasTime};
        // An anchor time applies just while the due instant is where that time falls on the day.
        // With the anchor 02:30 in Berlin, a task due at 01:30Z on 29 March (02:30 pushed out of
        // the gap) returns to 02:30 the next day. One due at 08:00Z that day has been moved to
        // 10:00 local, and 10:00 is kept.
        std::optional<SeriesAnchor> anchor;
        if (c.anchor) {
            const std::int64_t instant = at(c.anchor);
            // The anchor text has no offset and is parsed as UTC, so the day taken from the
            // instant is the day as written, whatever the row's zone.
            anchor = SeriesAnchor(civilFromDays(dayOfMillis(instant)));
            // A bare date such as 2026-01-31 is exactly 10 characters, so longer text has a time.
            // For 2026-03-20T02:30:00 the milliseconds left after the whole days are 9000000,
            // which gives wallSeconds 9000.
            if (std::string_view(c.anchor).size() > 10)
                anchor->wallSeconds = (instant - dayOfMillis(instant) * kMillisPerDay) / 1000;
        }
        const auto next = nextOccurrence(rule(c.rule), current, zone, at(c.now), anchor);
        // An ended series is an empty result, not an error.
        if (!c.expected) {
            EXPECT_FALSE(next) << c.name;
            continue;
        }
        // Has to be ASSERT, since the next lines dereference the optional. It also ends the test
        // at the first row that wrongly gives no occurrence.
        ASSERT_TRUE(next) << c.name;
        EXPECT_EQ(isoTimestamp(next->dueMillis), c.expected) << c.name;
        EXPECT_EQ(next->hasTime, c.hasTime) << c.name;
    }
}

// Each body has a single fault, so the message can be held to the member that caused it. Besides
// values out of range, a number sent as text ("2") and a list sent as text ("mon") are refused,
// not converted. The empty object shows that frequency is required.
TEST(TaskRecurrence, BadRulesNameTheMember) {
    const std::pair<Json, const char*> cases[] = {
        {Json::object(), "frequency"},
        {{{"frequency", "hourly"}}, "frequency"},
        {{{"frequency", "daily"}, {"interval", 0}}, "interval"},
        {{{"frequency", "daily"}, {"interval", "2"}}, "interval"},
        {{{"frequency", "daily"}, {"schedule_type", "floating"}}, "schedule_type"},
        {{{"frequency", "weekly"}, {"weekdays", {1, 7}}}, "weekdays"},
        {{{"frequency", "weekly"}, {"weekdays", "mon"}}, "weekdays"},
        {{{"frequency", "monthly"}, {"month_day", 32}}, "month_day"},
        {{{"frequency", "daily"}, {"end_date", "soon"}}, "end_date"},
        {{{"frequency", "daily"}, {"end_count", -1}}, "end_count"},
    };
    for (const auto& [body, member] : cases) {
        try {
            RecurrenceRule::fromBody(body);
            // Reached just when fromBody accepted the body, so the missing exception counts as a
            // failure.
            ADD_FAILURE() << body.dump();
        } catch (const HttpError& e) {
            EXPECT_EQ(e.status(), 400);
            // A substring search, so the wording of the message may change as long as it still
            // names the member.
            EXPECT_NE(std::string(e.what()).find(member), std::string::npos) << body.dump() << ": " << e.what();
        }
    }
}

// Writes a rule to the members a task stores and reads it back.
TEST(TaskRecurrence, RuleRoundTripsThroughTheTaskMembers) {
    const RecurrenceRule written = rule({{"frequency", "weekly"},
                                         {"interval", 2},
                                         {"schedule_type", "relative"},
                                         {"weekdays", {4, 0, 4}},
                                         {"end_count", 5}});
    const Json members = written.taskMembers();
    // The weekdays went in as 4, 0, 4 and must be stored sorted and without the repeat.
    EXPECT_EQ(members["recurrence_weekdays"], Json({0, 4}));
    const auto read = RecurrenceRule::ofTask(members);
    ASSERT_TRUE(read);
    // Comparing the written members again covers the whole stored form at once, with no list of
    // fields to keep up to date here.
    EXPECT_EQ(read->taskMembers(), members);
    // Cleared members must read back as no rule at all, not as a rule with empty values.
    EXPECT_FALSE(RecurrenceRule::ofTask(RecurrenceRule::clearedMembers()));
}

// Covers local times that happen twice or not at all. On 2 November 2025, 01:30 in New York is
// both 05:30Z and 06:30Z, and the first is expected. On 9 March 02:30 is skipped: taken with the
// winter offset of five hours it gives 07:30Z, which the clock there shows as 03:30. The
// recurrence rows that land in a gap depend on this choice.
TEST(TimeZone, WallTimesInGapsAndOverlaps) {
    struct Case {
        const char* zone;
        // The Z is there just to satisfy at(); the date and time are taken as the zone's own
        // clock.
        const char* wall; // read as a local time
        const char* expected;
    };
    const Case cases[] = {
        {"America/New_York", "2025-11-02T01:30:00Z", "2025-11-02T05:30:00.000Z"}, // overlap: the earlier
        {"America/New_York", "2025-03-09T02:30:00Z", "2025-03-09T07:30:00.000Z"}, // gap: 03:30 EDT
        {"Europe/Berlin", "2025-03-30T02:30:00Z", "2025-03-30T01:30:00.000Z"},    // gap: 03:30 CEST
        {"Europe/Berlin", "2025-07-01T12:00:00Z", "2025-07-01T10:00:00.000Z"},
        {"Asia/Tokyo", "2025-07-01T09:00:00Z", "2025-07-01T00:00:00.000Z"},
        {"Nowhere/Atlantis", "2025-07-01T09:00:00Z", "2025-07-01T09:00:00.000Z"}, // unknown: UTC
        {"../../../etc/passwd", "2025-07-01T09:00:00Z", "2025-07-01T09:00:00.000Z"},
    };
    for (const auto& c : cases) {
        // Loading does not fail for a name it cannot use. An unknown zone and a name written as a
        // file path both act as UTC, so the wall time comes back unchanged.
        const TimeZone zone = TimeZone::load(c.zone);
        // toUtc works in whole seconds while at() and isoTimestamp use milliseconds. The walls
        // have no fraction, so the division loses nothing.
        EXPECT_EQ(isoTimestamp(zone.toUtc(at(c.wall) / 1000) * 1000), c.expected) << c.zone << " " << c.wall;
    }
}

// An offset is subtracted to reach UTC: 19:00 at -0500 becomes midnight of the next day, and the
// colon in the offset is optional. Text without an offset counts as UTC, and digits past the
// milliseconds are cut off. The 1969 row is -500 ms, where formatting has to round down to the
// earlier second and day and not towards zero.
TEST(Calendar, ParsesIsoInstants) {
    const std::pair<const char*, const char*> good[] = {
        {"2026-05-10", "2026-05-10T00:00:00.000Z"},
        {"2026-05-10T12:34:56.789Z", "2026-05-10T12:34:56.789Z"},
        {"2026-05-10T12:34:56.789123Z", "2026-05-10T12:34:56.789Z"},
        {"2026-05-10T12:34Z", "2026-05-10T12:34:00.000Z"},
        {"2026-05-10T02:00:00+02:00", "2026-05-10T00:00:00.000Z"},
        {"2026-05-09T19:00:00-0500", "2026-05-10T00:00:00.000Z"},
        {"2026-05-10T00:00:00", "2026-05-10T00:00:00.000Z"},
        {"1969-12-31T23:59:59.500Z", "1969-12-31T23:59:59.500Z"},
    };
    for (const auto& [text, expected] : good) {
        const auto instant = parseIsoInstant(text);
        // Stops before the empty optional would be dereferenced below.
        ASSERT_TRUE(instant) << text;
        EXPECT_EQ(isoTimestamp(*instant), expected) << text;
    }
    // The whole text has to match, so trailing junk, a one-digit month and a point with no digits
    // after it are refused. Dates must exist in the calendar, which rules out 30 February, and
    // 24:00 is not taken as the next midnight.
    for (const char* bad : {"", "tomorrow", "2026-02-30", "2026-13-01", "2026-05-10T24:00Z", "2026-05-10T12:34:56Zjunk",
                            "2026-5-10", "2026-05-10T12:34:56."})
        EXPECT_FALSE(parseIsoInstant(bad)) << bad;
}

} // namespace
} // namespace korvella::server::testing
