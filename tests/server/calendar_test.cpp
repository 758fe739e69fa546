/*
 * Runs each day number from the year -300 to 10,100 through the server's calendar functions and
 * the client's civil ones, fails where they differ, and pins the first and last day and
 * millisecond the server can write.
 */
#include "calendar.h"
#include "http_util.h"

// The one place the stand-in meets the client's calendar code: both must count days alike.
#include "core/time/civil.h"

#include <gtest/gtest.h>

namespace korvella::server::testing {
namespace {

TEST(Calendar, CountsDaysAsTheClientDoes) {
    // From the year -300 to past 10,000, every day, across leap days and century rules.
    const std::int64_t first = civil::daysFromCivil(-300, 1, 1);
    const std::int64_t last = civil::daysFromCivil(10'100, 12, 31);
    int mismatches = 0;
    // Stops after five mismatches, since one wrong rule could otherwise report millions of days.
    for (std::int64_t day = first; day <= last && mismatches < 5; ++day) {
        const civil::Ymd client = civil::civilFromDays(day);
        const CivilDate server = civilFromDays(day);
        // Besides comparing both sides, this turns the server's date back into the same day
        // number, so an error shared by both conversions still shows.
        const bool same = server.year == client.year && server.month == client.month && server.day == client.day &&
                          daysFromCivil(server) == day && weekdayOf(day) == civil::weekdayFromDays(day) &&
                          daysInMonth(server.year, server.month) >= server.day;
        if (same)
            continue;
        ++mismatches;
        ADD_FAILURE() << "day " << day << ": client " << client.year << "-" << client.month << "-" << client.day
                      << " weekday " << civil::weekdayFromDays(day) << ", server " << server.year << "-" << server.month
                      << "-" << server.day << " weekday " << weekdayOf(day);
    }
    // Rounding must go down, not towards zero: -1 gives -1 and -86,401 gives -2.
    for (const std::int64_t a : {-86'401LL, -86'400LL, -1LL, 0LL, 1LL, 86'399LL, 86'400LL})
        EXPECT_EQ(floorDiv(a, 86'400), civil::floorDiv(a, 86'400)) << a;
}

TEST(Calendar, KnowsTheEdgesOfTheWritableYears) {
    EXPECT_EQ(civilFromDays(kFirstDay), (CivilDate{0, 1, 1}));
    EXPECT_EQ(civilFromDays(kLastDay), (CivilDate{9999, 12, 31}));
    EXPECT_EQ(isoTimestamp(kLastMillis), "9999-12-31T23:59:59.999Z");
}

} // namespace
} // namespace korvella::server::testing
