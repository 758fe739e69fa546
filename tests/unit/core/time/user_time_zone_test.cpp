/*
 * Checks conversions between UTC and the user's zone, which is shared state that each test sets
 * first and resets to null at the end so that later tests do not inherit it.
 */
#include "core/time/user_time_zone.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct ZoneCase {
    const char* zone;
    // Only its fields count: the UTC flag merely carries them, and they are read as wall time in
    // the zone.
    DateTime wall;
    const char* expectedUtc;
};

class UserZoneToUtc : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(UserZoneToUtc, ReadsTheWallTimeInTheUsersZone) {
    UserTimeZone::setCurrent(std::make_shared<ZoneProvider>(QTimeZone(GetParam().zone)));
    EXPECT_EQ(userZoneToUtc(GetParam().wall).toIso8601(), QString::fromLatin1(GetParam().expectedUtc)) << GetParam().zone;
    UserTimeZone::setCurrent(nullptr);
}

// Berlin's skipped 02:30 is read at +1, giving 01:30Z; New York's doubled 01:30 is read at -4, the
// earlier instant, giving 05:30Z.
INSTANTIATE_TEST_SUITE_P(
    Zones, UserZoneToUtc,
    ::testing::Values(ZoneCase{"Europe/Berlin", DateTime::utc(2025, 3, 30, 2, 30), "2025-03-30T01:30:00.000Z"},  // gap
                      ZoneCase{"America/New_York", DateTime::utc(2025, 11, 2, 1, 30), "2025-11-02T05:30:00.000Z"}, // overlap
                      ZoneCase{"America/New_York", DateTime::utc(2026, 12, 14, 23, 59, 59, 999'999),
                               "2026-12-15T04:59:59.999Z"}, // microseconds dropped
                      ZoneCase{"Asia/Tokyo", DateTime::utc(2026, 5, 10, 9), "2026-05-10T00:00:00.000Z"}));

TEST(ZonedDate, TakesTheCalendarDateInTheUsersZone) {
    UserTimeZone::setCurrent(std::make_shared<ZoneProvider>(QTimeZone("America/New_York")));
    // New York is at -4 in May, so 02:30Z is 22:30 on the 9th.
    EXPECT_EQ(zonedDate(DateTime::utc(2026, 5, 10, 2, 30)), Date::fromYmd(2026, 5, 9));
    UserTimeZone::setCurrent(nullptr);
}

} // namespace
} // namespace korvella
