#include "core/time/zone_provider.h"
#include "support/user_zones.h"

// The stand-in server's zone reader: client and server must place every instant alike.
#include "server/src/calendar.h"
#include "server/src/time_zone.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The parser gives milliseconds, the offset queries take seconds. A text it cannot read is
// reported and then counts as 0, the epoch.
std::int64_t secondsOf(const char* iso) {
    const auto instant = server::parseIsoInstant(iso);
    EXPECT_TRUE(instant) << iso;
    return instant.value_or(0) / 1000;
}

TEST(ZoneAgreement, ClientAndServerGiveTheSameOffsetsBeforeAndLongAfter2037) {
    const char* const zones[] = {"Europe/Berlin",       "America/New_York", "Australia/Sydney", "Pacific/Chatham",
                                 "America/Nuuk",        "Europe/Dublin",    "Asia/Jerusalem",   "America/Santiago",
                                 "Australia/Lord_Howe", "Asia/Kolkata",     "Asia/Tokyo",       "Europe/London"};
    struct Span {
        const char* from;
        const char* to;
        // In seconds; from is included and to is not.
        std::int64_t step;
    };
    const Span spans[] = {
        {"2026-01-01T00:00:00Z", "2027-01-01T00:00:00Z", 3600},
        {"2037-01-01T00:00:00Z", "2041-01-01T00:00:00Z", 1800},
        {"2100-01-01T00:00:00Z", "2101-01-01T00:00:00Z", 3600},
        {"9999-01-01T00:00:00Z", "9999-12-31T00:00:00Z", 3600},
    };
    for (const char* name : zones) {
        // One client serves the spans in turn, so anything it remembers from an early span is put
        // to the test in later ones.
        const ZoneProvider client{QTimeZone(QByteArray(name))};
        const server::TimeZone standIn = server::TimeZone::load(name);
        for (const auto& span : spans) {
            int mismatches = 0;
            // Stops after three mismatches per zone and span, so one wrong rule does not bury the
            // log under thousands of lines.
            for (std::int64_t t = secondsOf(span.from); t < secondsOf(span.to) && mismatches < 3; t += span.step) {
                if (client.offsetAt(t) == standIn.offsetAt(t))
                    continue;
                ++mismatches;
                ADD_FAILURE() << name << " at " << t << " (" << span.from << " onwards): client " << client.offsetAt(t)
                              << ", server " << standIn.offsetAt(t);
            }
        }
    }
}

// The first query is made only for its effect on the client's state; its result is dropped. The
// later one must still follow the yearly rule: Berlin in July 2038 is on summer time, 7200
// seconds.
TEST(ZoneAgreement, AQueryAtTheLastListedTransitionLeavesLaterOffsetsRight) {
    const struct {
        const char* zone;
        const char* first; // the zone file's last listed transition
        const char* later;
        int offset;
    } cases[] = {
        {"Europe/Berlin", "2037-10-25T01:00:00Z", "2038-07-01T07:00:00Z", 7200},
        {"America/New_York", "2037-11-01T06:00:00Z", "2039-07-04T16:00:00Z", -14400},
        {"Australia/Sydney", "2037-10-03T16:00:00Z", "2040-01-01T00:00:00Z", 39600},
    };
    for (const auto& c : cases) {
        const ZoneProvider client{QTimeZone(QByteArray(c.zone))};
        (void)client.offsetAt(secondsOf(c.first));
        EXPECT_EQ(client.offsetAt(secondsOf(c.later)), c.offset) << c.zone;
        EXPECT_EQ(server::TimeZone::load(c.zone).offsetAt(secondsOf(c.later)), c.offset) << c.zone;
    }
}

} // namespace
} // namespace korvella

namespace korvella {
namespace {

// The shared zone table's DST days must be the days the zone database changes on, or the DST rows test nothing.
TEST(UserZoneTable, ItsDstDaysAreTheZonesChangeDays) {
    for (const test::UserZone& zone : test::userZones()) {
        const QTimeZone tz = zone.zone();
        ASSERT_TRUE(tz.isValid()) << zone.name;
        if (!zone.hasDst())
            continue;
        // Compares local midnight with the next local midnight: a clock change inside the day
        // gives them different offsets, such as 3600 and 7200 for a zone like Berlin in spring.
        for (const auto& [month, day] : {std::pair{zone.springMonth, zone.springDay}, {zone.fallMonth, zone.fallDay}}) {
            const QDateTime start(QDate(2026, month, day), QTime(0, 0), tz);
            const QDateTime end(QDate(2026, month, day).addDays(1), QTime(0, 0), tz);
            EXPECT_NE(tz.offsetFromUtc(start), tz.offsetFromUtc(end)) << zone.name << " " << month << "-" << day;
        }
    }
    // Goes the other way: the instant's UTC value, read through Qt, must give the wall date and
    // hour listed in the table.
    for (const test::ZoneInstant& instant : test::userZoneInstants()) {
        const QDateTime wall =
            QDateTime::fromMSecsSinceEpoch(instant.utc().millisecondsSinceEpoch(), instant.zone.zone());
        EXPECT_EQ(wall.date(), QDate(instant.year, instant.month, instant.day)) << instant.describe();
        EXPECT_EQ(wall.time().hour(), instant.hour) << instant.describe();
    }
}

} // namespace
} // namespace korvella
