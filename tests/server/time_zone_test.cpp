/*
 * Holds the server's time zone code against two references: the C library's reading of the same
 * zones, and instants worked out by hand for POSIX footer rules. The first tests sample or convert
 * moments through TimeZone, the middle ones feed rule texts straight to PosixZoneRule, and the
 * last ones check which names count as zones, first by function and then through the account
 * endpoints. Offsets here are seconds east of UTC and instants are Unix seconds, so values are
 * scaled by 1000 where isoTimestamp wants milliseconds. The C library side works by changing the
 * process-wide TZ variable, so its readings hold only while the object that set it is alive.
 */
#include "calendar.h"
#include "live_server.h"
#include "time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace korvella::server::testing {
namespace {

// Turns the parsed milliseconds into Unix seconds. The check is EXPECT, since ASSERT needs a
// function that returns void; a text that does not parse is reported and then counts as 0, the
// start of 1970.
std::int64_t atSeconds(const char* iso) {
    const auto instant = parseIsoInstant(iso);
    EXPECT_TRUE(instant) << iso;
    return instant.value_or(0) / 1000;
}

// The C library's reading of the same zone file, an independent reader to hold ours against.
class LibcZone {
public:
    // Points the whole process at one zone until destruction. The leading colon makes the C
    // library take the rest as the name of a zone file and not as a POSIX rule text.
    explicit LibcZone(const std::string& name) {
        // Copied into a string before setenv runs, because setenv may invalidate the pointer that
        // getenv returned.
        if (const char* tz = std::getenv("TZ"))
            m_saved = tz;
        setenv("TZ", (":" + name).c_str(), 1);
        // localtime_r need not look at TZ again by itself, so the change has to be announced here
        // and once more after the restore.
        tzset();
    }
    // Restores the former state exactly: a TZ that was unset is removed again, since an empty TZ
    // does not mean the same as none.
    ~LibcZone() {
        if (m_saved)
            setenv("TZ", m_saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // A copy would restore TZ a second time, possibly while another zone is in use, so copying is
    // ruled out.
    LibcZone(const LibcZone&) = delete;
    LibcZone& operator=(const LibcZone&) = delete;

    // Static because the zone lives in the process and not in the object: it answers for whichever
    // zone was set last. Berlin in summer gives 7200.
    static long offsetAt(std::int64_t unixSeconds) {
        const std::time_t t = static_cast<std::time_t>(unixSeconds);
        std::tm local{};
        localtime_r(&t, &local);
        return local.tm_gmtoff;
    }

private:
    // Empty when TZ was not set at construction.
    std::optional<std::string> m_saved;
};

// Zones whose footer rules differ in kind: northern and southern summers, negative daylight saving, changes
// at hours past 24 or below 0, half-hour and 45-minute offsets, quoted abbreviations, no daylight saving.
const char* const kZones[] = {
    "Europe/Berlin",     "America/New_York", "Australia/Sydney", "Pacific/Chatham",  "America/Nuuk",
    "Europe/Dublin",     "Asia/Jerusalem",   "America/Santiago", "Antarctica/Troll", "Australia/Lord_Howe",
    "America/Havana",    "Asia/Tehran",      "Asia/Kolkata",     "Asia/Tokyo",       "America/Sao_Paulo",
    "Africa/Casablanca", "Pacific/Apia",     "Europe/London",    "America/St_Johns", "UTC",
};

// A stretch of time to sample, with from included and to left out.
struct Span {
    const char* from;
    const char* to;
    std::int64_t step; // seconds between samples
};

// Walks each zone through each span and compares both readers at every sample. The quarter-hour
// span is the dense one: 1675 days at 96 samples a day make 160800 comparisons per zone, enough to
// place a change to within 15 minutes on both sides of the end of the listed transitions. The far
// years show that the rule still holds centuries on.
TEST(TimeZone, MatchesTheCLibraryBeforeAndLongAfterTheLastListedTransition) {
    const Span spans[] = {
        {"2025-01-01T00:00:00Z", "2027-01-01T00:00:00Z", 3600},
        // The listed transitions end in 2037; the footer rule takes over from there.
        {"2036-06-01T00:00:00Z", "2041-01-01T00:00:00Z", 900},
        {"2100-01-01T00:00:00Z", "2101-01-01T00:00:00Z", 3600},
        {"2400-01-01T00:00:00Z", "2401-01-01T00:00:00Z", 3600},
        {"9999-01-01T00:00:00Z", "9999-12-31T23:00:00Z", 3600},
    };
    for (const char* name : kZones) {
        const TimeZone zone = TimeZone::load(name);
        // Must stay in scope for the whole sampling loop, as its destructor puts the old TZ back.
        const LibcZone libc(name);
        for (const auto& span : spans) {
            int mismatches = 0;
            // Stops a span after three mismatches, so that a wrong rule does not print thousands
            // of lines; the next span starts counting afresh.
            for (std::int64_t t = atSeconds(span.from); t < atSeconds(span.to) && mismatches < 3; t += span.step) {
                if (zone.offsetAt(t) == LibcZone::offsetAt(t))
                    continue;
                ++mismatches;
                ADD_FAILURE() << name << " at " << isoTimestamp(t * 1000) << ": " << zone.offsetAt(t)
                              << " but the C library reads " << LibcZone::offsetAt(t);
            }
        }
    }
}

// Converts local clock readings to UTC in years governed by the footer rule, including readings
// that occur twice or not at all on the day of a change.
TEST(TimeZone, ResolvesWallTimesAfter2037ThroughTheFooterRule) {
    struct Case {
        const char* zone;
        // The trailing Z is there only so that atSeconds can parse the text; toUtc takes the
        // number as a local clock reading.
        const char* wall; // read as a local time
        const char* expected;
    };
    // In a gap the offset from before the change applies: 02:30 in Berlin less 1 hour is 01:30Z,
    // which clocks show as 03:30, and 02:30 in New York plus 5 hours is 07:30Z. In the overlap
    // 02:30 happens at 00:30Z and again at 01:30Z, and the first is expected. Sydney is 11 hours
    // ahead in January and 10 in July, so both results fall on the day before.
    const Case cases[] = {
        {"Europe/Berlin", "2038-07-01T09:00:00Z", "2038-07-01T07:00:00.000Z"},
        {"Europe/Berlin", "2038-01-15T09:00:00Z", "2038-01-15T08:00:00.000Z"},
        {"Europe/Berlin", "2040-03-25T02:30:00Z", "2040-03-25T01:30:00.000Z"}, // gap: 03:30 CEST
        {"Europe/Berlin", "2040-10-28T02:30:00Z", "2040-10-28T00:30:00.000Z"}, // overlap: the earlier
        {"America/New_York", "2039-03-13T02:30:00Z", "2039-03-13T07:30:00.000Z"},
        {"Australia/Sydney", "2050-01-10T09:00:00Z", "2050-01-09T22:00:00.000Z"},
        {"Australia/Sydney", "2050-07-10T09:00:00Z", "2050-07-09T23:00:00.000Z"},
    };
    for (const auto& c : cases) {
        const TimeZone zone = TimeZone::load(c.zone);
        EXPECT_EQ(isoTimestamp(zone.toUtc(atSeconds(c.wall)) * 1000), c.expected) << c.zone << " " << c.wall;
    }
}

// Most cases come in pairs, one second before a change and the change itself, so a rule that is
// off by a second, an hour or a day fails one of the two.
TEST(PosixZoneRule, ReadsEveryFormOfTheRule) {
    struct Case {
        const char* rule;
        const char* instant;
        std::int32_t offset;
    };
    // POSIX offsets count westward, so CET-1 means +3600 and EST5 means -18000. A change is given
    // in the local time in force before it, at 02:00 if no time follows: CET-1CEST starts at 02:00
    // CET and ends at 03:00 CEST, both 01:00Z. Hours may leave the day: M3.4.4/50 is Thursday 24
    // March 2050 plus 50 hours, so 02:00 on the 26th, or 00:00Z two hours east. M3.1.0/167 is
    // Sunday 6 March plus 6 days and 23 hours, so 23:00 on the 12th.
    const Case cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2050-03-27T00:59:59Z", 3600},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2050-03-27T01:00:00Z", 7200},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2050-10-30T00:59:59Z", 7200},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2050-10-30T01:00:00Z", 3600},
        {"EST5", "2050-07-01T00:00:00Z", -5 * 3600},
        {"<+0530>-5:30", "2050-07-01T00:00:00Z", 5 * 3600 + 1800},
        {"<-0330>3:30:15", "2050-07-01T00:00:00Z", -(3 * 3600 + 1800 + 15)},
        {"<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45", "2050-01-01T00:00:00Z", 13 * 3600 + 2700},
        {"<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45", "2050-06-01T00:00:00Z", 12 * 3600 + 2700},
        // Daylight offset given and left out (one hour ahead).
        {"AAA3BBB2,M3.2.0,M11.1.0", "2050-07-01T00:00:00Z", -2 * 3600},
        {"AAA3BBB,M3.2.0,M11.1.0", "2050-07-01T00:00:00Z", -2 * 3600},
        // Negative daylight saving: the "daylight" offset is the winter one.
        {"IST-1GMT0,M10.5.0,M3.5.0/1", "2050-01-15T00:00:00Z", 0},
        {"IST-1GMT0,M10.5.0,M3.5.0/1", "2050-07-15T00:00:00Z", 3600},
        // Changes at a negative hour, past 24 and past two days.
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "2050-03-27T00:59:59Z", -2 * 3600},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "2050-03-27T01:00:00Z", -3600},
        {"<-04>4<-03>,M9.1.6/24,M4.1.6/24", "2050-09-04T03:59:59Z", -4 * 3600},
        {"<-04>4<-03>,M9.1.6/24,M4.1.6/24", "2050-09-04T04:00:00Z", -3 * 3600},
        {"EET-2EEST,M3.4.4/50,M10.4.4/50", "2050-03-25T23:59:59Z", 2 * 3600},
        {"EET-2EEST,M3.4.4/50,M10.4.4/50", "2050-03-26T00:00:00Z", 3 * 3600},
        {"AAA0BBB,M3.1.0/167,M10.1.0", "2050-03-12T22:59:59Z", 0},
        {"AAA0BBB,M3.1.0/167,M10.1.0", "2050-03-12T23:00:00Z", 3600},
        // Julian days skip 29 February; zero-based days count it (2048 is a leap year).
        {"AAA0BBB,J60,J300", "2048-02-29T23:59:59Z", 0},
        {"AAA0BBB,J60,J300", "2048-03-01T02:00:00Z", 3600},
        {"AAA0BBB,59,300", "2048-02-29T01:59:59Z", 0},
        {"AAA0BBB,59,300", "2048-02-29T02:00:00Z", 3600},
        // The fifth week means the last one, in a month with four or five of that weekday.
        {"AAA0BBB,M2.5.0,M10.5.0", "2050-02-27T01:59:59Z", 0},
        {"AAA0BBB,M2.5.0,M10.5.0", "2050-02-27T02:00:00Z", 3600},
        // Daylight time all year: it starts on 1 January as it ends on the 31 December before.
        {"EST5EDT,0/0,J365/25", "2050-01-01T00:00:00Z", -4 * 3600},
        {"EST5EDT,0/0,J365/25", "2050-07-01T00:00:00Z", -4 * 3600},
        {"EST5EDT,0/0,J365/25", "2050-12-31T23:59:59Z", -4 * 3600},
        // Southern summer across the new year.
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", "2050-01-01T00:00:00Z", 11 * 3600},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", "2050-07-01T00:00:00Z", 10 * 3600},
        // No rule given: the United States one.
        {"EST5EDT", "2050-07-01T00:00:00Z", -4 * 3600},
        {"EST5EDT", "2050-01-01T00:00:00Z", -5 * 3600},
    };
    for (const auto& c : cases) {
        const auto rule = PosixZoneRule::parse(c.rule);
        // Has to be ASSERT: the next line dereferences the result. A rule that fails to parse
        // therefore ends the test and the later cases do not run.
        ASSERT_TRUE(rule) << c.rule;
        EXPECT_EQ(rule->offsetAt(atSeconds(c.instant)), c.offset) << c.rule << " at " << c.instant;
    }
}

TEST(PosixZoneRule, RefusesWhatIsNotARule) {
    // Nearly every text breaks one limit by the smallest step: month 13, week 6, weekday 7, J0 and
    // J366 where J days run from 1 to 365, 366 where zero-based days end at 365, hour 168 where
    // 167 is still read above, 25 hours of offset, 60 minutes. Others lack an offset, a second
    // change or a closing bracket, have an abbreviation under three characters, or carry on after
    // the rule has ended.
    for (const char* text :
         {"", "CET", "CE-1", "CET-1CEST,M3.5.0", "CET-1CEST,M13.5.0,M10.5.0", "CET-1CEST,M3.6.0,M10.5.0",
          "CET-1CEST,M3.5.7,M10.5.0", "CET-1CEST,J0,J100", "CET-1CEST,J366,J100", "CET-1CEST,366,1",
          "CET-1CEST,M3.5.0/168,M10.5.0", "CET-25", "CET-1:60", "<+05-5", "<+5>-5", "CET-1CEST,M3.5.0,M10.5.0/3junk",
          "CET-1CEST;M3.5.0,M10.5.0"})
        EXPECT_FALSE(PosixZoneRule::parse(text)) << text;
}

// Accepted names include old aliases such as US/Eastern and names of three parts.
TEST(TimeZone, NamesAreThoseOfTheZoneList) {
    for (const char* name : {"Europe/Berlin", "America/New_York", "UTC", "Etc/UTC", "Etc/GMT+5",
                             "America/Argentina/Buenos_Aires", "America/Port-au-Prince", "US/Eastern", "Asia/Calcutta"})
        EXPECT_TRUE(isZoneName(name)) << name;
    // Being a file in the zone folder is not enough: tables, the posix and right copies and the
    // folder Europe itself are refused. Names must match in case, and a path that leads back to a
    // real zone is still refused.
    for (const char* name :
         {"", "leapseconds", "leap-seconds.list", "posix/Europe/Berlin", "right/UTC", "posixrules", "localtime",
          "tzdata.zi", "zone.tab", "zone1970.tab", "iso3166.tab", "../../etc/passwd", "Europe/../Europe/Berlin",
          "Europe/Berlin/", "/Europe/Berlin", "Europe", "europe/berlin", "Mars/Olympus"})
        EXPECT_FALSE(isZoneName(name)) << name;
}

// Sends each refused name both through sign-up and through a profile change, and expects the same
// 400, message and member from both.
TEST(TimeZone, AccountsTakeOnlyZonesOfTheList) {
    LiveServer server;
    const Account alice = server.signUp();
    const char* const refused[] = {"leapseconds",      "posix/Europe/Berlin", "right/UTC", "Europe/../Europe/Berlin",
                                   "../../etc/passwd", "zone1970.tab"};
    // Gives every attempt its own address, so a refusal cannot come from an address already in
    // use.
    int newcomer = 0;
    for (const char* name : refused) {
        const Reply registered = server.callJson("POST", "/auth/register",
                                                 Json{{"email", "newcomer" + std::to_string(++newcomer) + "@x.test"},
                                                      {"password", "abcdefg1"},
                                                      {"display_name", "Z"},
                                                      {"timezone", name}});
        EXPECT_EQ(registered.status, 400) << name;
        EXPECT_EQ(registered.json.value("message", ""), std::string("Unknown time zone: ") + name);
        EXPECT_EQ(registered.json.value("member", ""), "timezone") << name;
        const Reply patched = server.callJson("PATCH", "/users/me", Json{{"timezone", name}}, alice.accessToken);
        EXPECT_EQ(patched.status, 400) << name;
        EXPECT_EQ(patched.json.value("message", ""), std::string("Unknown time zone: ") + name);
        EXPECT_EQ(patched.json.value("member", ""), "timezone") << name;
    }
    // The account keeps its zone, and a later ordinary change of it still lands.
    EXPECT_EQ(server.call("GET", "/users/me", "", alice.accessToken).json["timezone"], "UTC");
    EXPECT_EQ(server.callJson("PATCH", "/users/me", Json{{"timezone", "Asia/Calcutta"}}, alice.accessToken).status,
              200);
    // The alias is kept as it was sent and not replaced by Asia/Kolkata.
    EXPECT_EQ(server.call("GET", "/users/me", "", alice.accessToken).json["timezone"], "Asia/Calcutta");
}

} // namespace
} // namespace korvella::server::testing
