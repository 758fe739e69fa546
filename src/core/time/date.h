#pragma once

#include <QString>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvella {

// A calendar date (year, month, day) without time or zone; its text form is "yyyy-MM-dd".
class Date {
public:
    // 1970-01-01.
    constexpr Date() = default;

    // Out-of-range months and days carry into the next larger unit (2024-02-30 is 2024-03-01).
    static Date fromYmd(std::int64_t year, std::int64_t month, std::int64_t day);
    static Date fromDaysSinceEpoch(std::int64_t days);
    // Strict "yyyy-MM-dd" (four-digit year, valid month and day); nothing else is accepted.
    static std::optional<Date> parse(std::string_view text);
    static std::optional<Date> parse(const QString& text);

    std::int64_t year() const;
    int month() const;
    int day() const;
    // 0 = Monday ... 6 = Sunday, the numbering of recurrence rules.
    int weekday() const;
    std::int64_t daysSinceEpoch() const { return m_days; }

    Date addDays(std::int64_t days) const { return fromDaysSinceEpoch(m_days + days); }
    std::int64_t daysTo(Date other) const { return other.m_days - m_days; }

    QString toString() const;

    friend constexpr bool operator==(Date, Date) = default;
    friend constexpr auto operator<=>(Date a, Date b) { return a.m_days <=> b.m_days; }

private:
    std::int64_t m_days = 0;
};

// For hashed containers and provider families keyed by a date.
inline std::size_t qHash(Date date, std::size_t seed = 0) noexcept {
    return static_cast<std::size_t>(date.daysSinceEpoch()) * 0x9E3779B97F4A7C15ull ^ seed;
}

} // namespace korvella
