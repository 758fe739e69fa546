/*
 * Pins the calendar-day type: parse takes a strict ten-character ISO date that exists and
 * otherwise yields an empty optional, while fromYmd carries fields beyond their range, so January
 * 32 becomes February 1.
 */
#include "core/time/date.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(Date, ParsesOnlyValidIsoDates) {
    EXPECT_EQ(Date::parse(std::string_view("2024-02-29")), Date::fromYmd(2024, 2, 29));
    for (const char* bad : {"2023-02-29", "2024-04-31", "2024-00-10", "2024-13-01", "2024-1-15", "20240115",
                            "2024-01-15T00:00", "", "abcd-ef-gh"})
        EXPECT_FALSE(Date::parse(std::string_view(bad)).has_value()) << bad;
}

TEST(Date, CalendarArithmetic) {
    const Date d = Date::fromYmd(2024, 2, 28);
    EXPECT_EQ(d.addDays(1).toString(), QStringLiteral("2024-02-29"));
    EXPECT_EQ(d.addDays(2).toString(), QStringLiteral("2024-03-01"));
    // The leap day of 2024 comes after this date, so 365 days back is the same day of 2023.
    EXPECT_EQ(d.addDays(-365).toString(), QStringLiteral("2023-02-28"));
    EXPECT_EQ(Date::fromYmd(2024, 1, 32).toString(), QStringLiteral("2024-02-01"));
    EXPECT_EQ(Date::fromYmd(2024, 1, 1).daysTo(Date::fromYmd(2025, 1, 1)), 366);
    EXPECT_LT(Date::fromYmd(2023, 12, 31), Date::fromYmd(2024, 1, 1));
    EXPECT_EQ(Date().toString(), QStringLiteral("1970-01-01"));
}

TEST(Date, WeekdaysRunFromMondayZero) {
    EXPECT_EQ(Date::fromYmd(2024, 1, 15).weekday(), 0); // Monday
    EXPECT_EQ(Date::fromYmd(2024, 1, 21).weekday(), 6); // Sunday
    EXPECT_EQ(Date::fromYmd(1970, 1, 1).weekday(), 3);  // Thursday
    // Three days before the epoch's Thursday: 3 - 3 = 0, so negative day counts keep the
    // numbering.
    EXPECT_EQ(Date::fromYmd(1969, 12, 29).weekday(), 0);
}

} // namespace
} // namespace korvella
