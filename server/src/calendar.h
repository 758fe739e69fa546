#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvella::server {

// A proleptic Gregorian calendar date.
struct CivilDate {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Days since 1970-01-01 and back; exact for every date the wire can carry.
std::int64_t daysFromCivil(const CivilDate& date);
CivilDate civilFromDays(std::int64_t days);
int daysInMonth(int year, int month);
// 0 = Monday ... 6 = Sunday, the numbering of repeat rules.
int weekdayOf(std::int64_t days);

constexpr std::int64_t kMillisPerDay = 86'400'000;
// The instants ISO 8601 text with a four-digit year can carry: 0000-01-01 to 9999-12-31, UTC.
constexpr std::int64_t kFirstDay = -719'528;
constexpr std::int64_t kLastDay = 2'932'896;
constexpr std::int64_t kLastMillis = (kLastDay + 1) * kMillisPerDay - 1;

// Rounded down, so instants before 1970 land on the right day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b);
inline std::int64_t dayOfMillis(std::int64_t unixMillis) {
    return floorDiv(unixMillis, kMillisPerDay);
}

// Reads ISO 8601 text: a date alone (UTC midnight) or a date and time with "Z", "+hh:mm", "-hh:mm" or no
// offset (read as UTC); fractions beyond milliseconds are dropped. Null when it is not such text, or when
// its offset carries it outside the years 0000 to 9999 in UTC, where it could not be written back.
std::optional<std::int64_t> parseIsoInstant(std::string_view text);

} // namespace korvella::server
