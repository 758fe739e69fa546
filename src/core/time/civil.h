#pragma once
// Proleptic Gregorian calendar arithmetic on plain integers (days since 1970-01-01).
#include <cstdint>

namespace korvella::civil {

inline constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

inline constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) {
    return a - floorDiv(a, b) * b;
}

// Days from 1970-01-01 to the given date; month 1..12, day 1..31.
inline constexpr std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Ymd {
    std::int64_t year;
    int month;
    int day;
};

inline constexpr Ymd civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2), m, d};
}

// Days since the epoch of a year, month and day that may lie outside their ranges; the
// excess carries into the next larger unit (month 13 is January of the next year, day 0
// the last day of the previous month).
inline constexpr std::int64_t daysFromCarried(std::int64_t y, std::int64_t m, std::int64_t d) {
    const std::int64_t months = y * 12 + (m - 1);
    const std::int64_t year = floorDiv(months, 12);
    const int month = static_cast<int>(floorMod(months, 12) + 1);
    return daysFromCivil(year, month, 1) + (d - 1);
}

// 0 = Monday ... 6 = Sunday.
inline constexpr int weekdayFromDays(std::int64_t z) {
    return static_cast<int>(floorMod(z + 3, 7));
}

inline constexpr std::int64_t kMicrosPerSecond = 1'000'000;
inline constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;

} // namespace korvella::civil
