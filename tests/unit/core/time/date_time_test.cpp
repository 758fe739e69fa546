/*
 * Checks the date-time type at its text borders: what parse accepts and refuses, how an instant is
 * written back, and how local wall times resolve through a zone. A value carries an instant in
 * microseconds and a UTC flag; text with a zone or offset becomes UTC, text without one becomes
 * local. The local zone is looked up when it is needed, through a setting that ScopedLocalZone
 * replaces until its scope ends. Tests without that override expect the machine zone to be UTC.
 */
#include "core/json/read_error.h"
#include "core/time/date_time.h"
#include "core/time/zone_provider.h"

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

// Gives std::string, which gtest prints readably and compares by content with the C strings of the
// tables.
std::string iso(const DateTime& d) {
    return d.toIso8601().toStdString();
}

// Texts the reader accepts, read in UTC as the machine zone, and how they write back.
struct AcceptedCase {
    const char* text;
    const char* written;
    bool utc;
};

class IsoAccepted : public ::testing::TestWithParam<AcceptedCase> {};

// The written text need not equal the input: offsets, short forms and carried fields come back
// normalized, so 10:30+02:00 returns as 08:30:00.000Z.
TEST_P(IsoAccepted, ReadsAndWritesBack) {
    const auto& c = GetParam();
    const DateTime d = DateTime::parse(std::string_view(c.text));
    EXPECT_EQ(d.isUtc(), c.utc) << c.text;
    EXPECT_EQ(iso(d), c.written) << c.text;
}

// Carrying works field by field: month 13 of 2024 is January 2025, month 0 is December 2023, and
// day 0 of March is February 29. A fraction shows three digits when whole milliseconds suffice and
// six otherwise, so .5 becomes .500 and .000001 stays. Years that need more than four digits are
// written with a sign and six digits. The last two rows lie at the limits of the range.
INSTANTIATE_TEST_SUITE_P(Grammar, IsoAccepted,
                         ::testing::Values(
                             // The fraction is cut to microseconds, never rounded.
                             AcceptedCase{"2024-01-15T10:30:00.1234567Z", "2024-01-15T10:30:00.123456Z", true},
                             AcceptedCase{"2024-01-15T10:30:00.9999999Z", "2024-01-15T10:30:00.999999Z", true},
                             AcceptedCase{"2024-01-15T10:30:00.5Z", "2024-01-15T10:30:00.500Z", true},
                             AcceptedCase{"2024-01-15T10:30:00,25Z", "2024-01-15T10:30:00.250Z", true},
                             AcceptedCase{"2024-01-15T10:30:00.000001Z", "2024-01-15T10:30:00.000001Z", true},
                             // Offsets are subtracted from the wall time.
                             AcceptedCase{"2024-01-15T10:30:00+02:00", "2024-01-15T08:30:00.000Z", true},
                             AcceptedCase{"2024-01-15T10:30:00-05:00", "2024-01-15T15:30:00.000Z", true},
                             AcceptedCase{"2024-01-15 10:30+0530", "2024-01-15T05:00:00.000Z", true},
                             AcceptedCase{"2024-01-15T10:30-05", "2024-01-15T15:30:00.000Z", true},
                             AcceptedCase{"2024-01-15T10:30z", "2024-01-15T10:30:00.000Z", true},
                             AcceptedCase{"2024-01-15T10:30:00 Z", "2024-01-15T10:30:00.000Z", true},
                             AcceptedCase{"2024-01-15T00:30+01:00", "2024-01-14T23:30:00.000Z", true},
                             // Without a zone: local wall time (the tests' machine zone is UTC).
                             AcceptedCase{"2024-01-15", "2024-01-15T00:00:00.000", false},
                             AcceptedCase{"20240115T1030", "2024-01-15T10:30:00.000", false},
                             AcceptedCase{"20240115", "2024-01-15T00:00:00.000", false},
                             AcceptedCase{"2024-01-15T10", "2024-01-15T10:00:00.000", false},
                             AcceptedCase{"2024-01-15 10:30:45", "2024-01-15T10:30:45.000", false},
                             // Fields beyond their range carry.
                             AcceptedCase{"2024-02-30", "2024-03-01T00:00:00.000", false},
                             AcceptedCase{"2023-02-30", "2023-03-02T00:00:00.000", false},
                             AcceptedCase{"2024-01-15T24:00Z", "2024-01-16T00:00:00.000Z", true},
                             AcceptedCase{"2024-13-01T00:00Z", "2025-01-01T00:00:00.000Z", true},
                             AcceptedCase{"2024-00-10T00:00Z", "2023-12-10T00:00:00.000Z", true},
                             AcceptedCase{"2024-03-00T00:00Z", "2024-02-29T00:00:00.000Z", true},
                             AcceptedCase{"2024-12-31T23:59:60Z", "2025-01-01T00:00:00.000Z", true},
                             // Signed and long years.
                             AcceptedCase{"+002024-01-15T00:00:00Z", "2024-01-15T00:00:00.000Z", true},
                             AcceptedCase{"-000001-01-01T00:00:00Z", "-0001-01-01T00:00:00.000Z", true},
                             AcceptedCase{"012345-06-07T00:00Z", "+012345-06-07T00:00:00.000Z", true},
                             AcceptedCase{"-10000-01-01T00:00Z", "-010000-01-01T00:00:00.000Z", true},
                             AcceptedCase{"+275760-09-13T00:00:00Z", "+275760-09-13T00:00:00.000Z", true},
                             AcceptedCase{"-271821-04-20T00:00:00Z", "-271821-04-20T00:00:00.000Z", true}));

// Texts outside the grammar, and instants outside the range.
struct RefusedCase {
    const char* text;
    const char* message;
};

class IsoRefused : public ::testing::TestWithParam<RefusedCase> {};

// Both error types are accepted here and the message tells the cases apart; only FormatError is
// also asked for the input text. An exception of another type escapes the handlers and fails the
// test.
TEST_P(IsoRefused, FailsWithItsMessage) {
    const auto& c = GetParam();
    try {
        DateTime::parse(std::string_view(c.text));
        ADD_FAILURE() << "accepted " << c.text;
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), c.message) << c.text;
        EXPECT_EQ(e.source(), c.text);
    } catch (const RangeError& e) {
        EXPECT_STREQ(e.what(), c.message) << c.text;
    }
}

// A zone needs a time before it, so 2024-01-15Z fails, and a fraction needs seconds. At most one
// space may precede the zone. The limits are tight: one millisecond past +275760-09-13T00:00:00Z
// is refused, and so is one second before -271821-04-20T00:00:00Z. Year 999999 fits the grammar
// with its six digits and fails only on the range, while seven digits fail the grammar.
INSTANTIATE_TEST_SUITE_P(
    Grammar, IsoRefused,
    ::testing::Values(
        RefusedCase{"2024-1-15", "Invalid date format"}, RefusedCase{"", "Invalid date format"},
        RefusedCase{"2024", "Invalid date format"}, RefusedCase{"2024-01", "Invalid date format"},
        RefusedCase{"123-01-01", "Invalid date format"}, RefusedCase{"2024-01-15T", "Invalid date format"},
        RefusedCase{"2024-01-15T1", "Invalid date format"}, RefusedCase{"2024-01-15T10:3", "Invalid date format"},
        RefusedCase{"2024-01-15T10:30.5", "Invalid date format"},
        RefusedCase{"2024-01-15T10:30:00.", "Invalid date format"}, RefusedCase{"2024-01-15Z", "Invalid date format"},
        RefusedCase{"2024-13-01Z", "Invalid date format"}, RefusedCase{"2024-01-15T10:30:00+2", "Invalid date format"},
        RefusedCase{"2024-01-15T10:30:00+02:0", "Invalid date format"},
        RefusedCase{"2024-01-15T10:30:00ZZ", "Invalid date format"},
        RefusedCase{"2024-01-15T10:30:00  Z", "Invalid date format"}, RefusedCase{" 2024-01-15", "Invalid date format"},
        RefusedCase{"2024-01-15 ", "Invalid date format"}, RefusedCase{"2024/01/15", "Invalid date format"},
        RefusedCase{"1234567-01-01", "Invalid date format"},
        RefusedCase{"+275760-09-13T00:00:00.001Z", "Time out of range"},
        RefusedCase{"-271821-04-19T23:59:59Z", "Time out of range"},
        RefusedCase{"999999-12-31T00:00Z", "Time out of range"}));

// A fraction has three digits while the microseconds below the millisecond are zero: 123000 gives
// .123, but 1500 gives .001500.
TEST(DateTimeWriter, ShowsMicrosecondsOnlyWhenNotZeroAndZOnlyForUtc) {
    const DateTime utc = DateTime::utc(2024, 3, 5, 14, 7, 9);
    EXPECT_EQ(iso(utc), "2024-03-05T14:07:09.000Z");
    EXPECT_EQ(iso(DateTime::local(2024, 3, 5, 14, 7, 9)), "2024-03-05T14:07:09.000");
    EXPECT_EQ(iso(DateTime::utc(2024, 3, 5, 14, 7, 9, 123000)), "2024-03-05T14:07:09.123Z");
    EXPECT_EQ(iso(DateTime::utc(2024, 3, 5, 14, 7, 9, 123456)), "2024-03-05T14:07:09.123456Z");
    EXPECT_EQ(iso(DateTime::utc(2024, 3, 5, 14, 7, 9, 7)), "2024-03-05T14:07:09.000007Z");
    EXPECT_EQ(utc.toString().toStdString(), "2024-03-05 14:07:09.000Z");
    EXPECT_EQ(DateTime::local(2024, 3, 5, 14, 7, 9, 1500).toString().toStdString(), "2024-03-05 14:07:09.001500");
    // One microsecond before the epoch needs rounding towards the past; cutting towards zero would
    // land in 1970 with a negative fraction.
    EXPECT_EQ(iso(DateTime::fromMicrosecondsSinceEpoch(-1, true)), "1969-12-31T23:59:59.999999Z");
}

// Equality looks at instant and flag together, while compareInstant ignores the flag, so a result
// of 0 from it does not imply ==.
TEST(DateTimeEquality, NeedsTheSameInstantAndTheSameFlag) {
    const DateTime utc = DateTime::parse(std::string_view("2024-01-15T10:30:00Z"));
    const DateTime local = DateTime::parse(std::string_view("2024-01-15T10:30:00"));
    EXPECT_EQ(utc.microsecondsSinceEpoch(), local.microsecondsSinceEpoch()); // machine zone is UTC
    EXPECT_NE(utc, local);
    EXPECT_EQ(utc, DateTime::parse(std::string_view("2024-01-15T12:30:00+02:00")));
    EXPECT_EQ(utc.compareInstant(local), 0);
}

// Local wall times through an injected zone, across the changes of 2024.
struct ZoneCase {
    const char* zone;
    const char* localText;
    const char* utcWritten;
    const char* localWritten;
};

class LocalWallTime : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(LocalWallTime, ResolvesThroughTheInjectedZone) {
    const auto& c = GetParam();
    // The override must stay alive through the writing below as well, because a local value is
    // turned into wall time through the zone in force at that moment.
    ScopedLocalZone zone(QByteArray(c.zone));
    const DateTime d = DateTime::parse(std::string_view(c.localText));
    EXPECT_FALSE(d.isUtc());
    EXPECT_EQ(iso(d.toUtc()), c.utcWritten) << c.zone << " " << c.localText;
    EXPECT_EQ(iso(d), c.localWritten) << c.zone << " " << c.localText;
}

// A time in the gap is read with the offset from before the change: 02:30 in Berlin at +1 is
// 01:30Z, which shows as 03:30 at +2. In the overlap the summer offset gives the earlier instant:
// 02:30 at +2 is 00:30Z, where +1 would give 01:30Z. New York follows the same rules with -5 and
// -4.
INSTANTIATE_TEST_SUITE_P(
    Zones, LocalWallTime,
    ::testing::Values(
        ZoneCase{"Europe/Berlin", "2024-01-15T10:00", "2024-01-15T09:00:00.000Z", "2024-01-15T10:00:00.000"},
        ZoneCase{"Europe/Berlin", "2024-07-01T12:00", "2024-07-01T10:00:00.000Z", "2024-07-01T12:00:00.000"},
        // Spring forward: 02:30 does not exist and moves on by the hour of the gap.
        ZoneCase{"Europe/Berlin", "2024-03-31T02:30", "2024-03-31T01:30:00.000Z", "2024-03-31T03:30:00.000"},
        ZoneCase{"Europe/Berlin", "2024-03-31T03:00", "2024-03-31T01:00:00.000Z", "2024-03-31T03:00:00.000"},
        // Fall back: 02:30 happens twice; the earlier instant wins.
        ZoneCase{"Europe/Berlin", "2024-10-27T02:30", "2024-10-27T00:30:00.000Z", "2024-10-27T02:30:00.000"},
        ZoneCase{"Europe/Berlin", "2024-10-27T03:00", "2024-10-27T02:00:00.000Z", "2024-10-27T03:00:00.000"},
        ZoneCase{"America/New_York", "2024-03-10T02:30", "2024-03-10T07:30:00.000Z", "2024-03-10T03:30:00.000"},
        ZoneCase{"America/New_York", "2024-11-03T01:30", "2024-11-03T05:30:00.000Z", "2024-11-03T01:30:00.000"},
        ZoneCase{"America/New_York", "2024-11-03T00:59:59", "2024-11-03T04:59:59.000Z", "2024-11-03T00:59:59.000"},
        ZoneCase{"Asia/Tokyo", "2024-01-15", "2024-01-14T15:00:00.000Z", "2024-01-15T00:00:00.000"}));

// Tokyo is nine hours ahead, so local midnight on the 15th is 15:00Z on the 14th. date() has to
// work in the value's own frame, local or UTC, to return the 15th.
TEST(LocalWallTime, DateOnlyValuesKeepTheirDayEastOfUtc) {
    ScopedLocalZone zone(QByteArray("Asia/Tokyo"));
    const DateTime localMidnight = DateTime::parse(std::string_view("2024-01-15"));
    EXPECT_EQ(localMidnight.date(), Date::fromYmd(2024, 1, 15));
    // Its UTC calendar date is the day before: callers that want the day must ask date().
    EXPECT_EQ(localMidnight.toUtc().date(), Date::fromYmd(2024, 1, 14));
    // A UTC midnight answers date() in UTC, so the Tokyo override does not move it.
    EXPECT_EQ(DateTime::utcMidnight(Date::fromYmd(2024, 1, 15)).date(), Date::fromYmd(2024, 1, 15));
}

// The value is parsed while the machine zone applies, which fixes its instant at 12:00Z. Under the
// override the same instant reads 21:00, nine hours later, and afterwards 12:00 again, so the wall
// time follows the zone and not the moment of parsing.
TEST(LocalWallTime, TheOverrideEndsWithItsScope) {
    const DateTime d = DateTime::parse(std::string_view("2024-07-01T12:00"));
    {
        ScopedLocalZone zone(QByteArray("Asia/Tokyo"));
        EXPECT_EQ(iso(d), "2024-07-01T21:00:00.000");
    }
    EXPECT_EQ(iso(d), "2024-07-01T12:00:00.000");
}

} // namespace
} // namespace korvella
