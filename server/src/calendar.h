#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvella::server {

// A proleptic Gregorian calendar date.
struct CivilDate {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Days since 1970-01-01 and back; exact for every date the wire can carry.
std::int64_t daysFromCivil(const CivilDate& date);
CivilDate civilFromDays(std::int64_t days);
int daysInMonth(int year, int month);
// 0 = Monday ... 6 = Sunday, the numbering of repeat rules.
int weekdayOf(std::int64_t days);

constexpr std::int64_t kMillisPerDay = 86'400'000;

// Rounded down, so instants before 1970 land on the right day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b);
inline std::int64_t dayOfMillis(std::int64_t unixMillis) { return floorDiv(unixMillis, kMillisPerDay); }

// Reads ISO 8601 text: a date alone (UTC midnight) or a date and time with "Z", "+hh:mm", "-hh:mm" or no
// offset (read as UTC); fractions beyond milliseconds are dropped. Null when it is not such text.
std::optional<std::int64_t> parseIsoInstant(std::string_view text);

}  // namespace korvella::server
