#include "calendar.h"

#include <cctype>

namespace korvella::server {

// Howard Hinnant's civil-date algorithms (public domain formulas).
std::int64_t daysFromCivil(const CivilDate& date) {
    const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

int weekdayOf(std::int64_t days) {
    // 1970-01-01 was a Thursday (3).
    const std::int64_t w = (days + 3) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}

namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}
    bool done() const { return m_pos == m_text.size(); }
    char peek() const { return done() ? '\0' : m_text[m_pos]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++m_pos;
        return true;
    }
    // Exactly `count` digits.
    std::optional<int> digits(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(peek()))) return std::nullopt;
            value = value * 10 + (m_text[m_pos++] - '0');
        }
        return value;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

}  // namespace

std::optional<std::int64_t> parseIsoInstant(std::string_view text) {
    Reader in(text);
    const auto year = in.digits(4);
    if (!year || !in.take('-')) return std::nullopt;
    const auto month = in.digits(2);
    if (!month || *month < 1 || *month > 12 || !in.take('-')) return std::nullopt;
    const auto day = in.digits(2);
    if (!day || *day < 1 || *day > daysInMonth(*year, *month)) return std::nullopt;
    const std::int64_t midnight = daysFromCivil({*year, *month, *day}) * kMillisPerDay;
    if (in.done()) return midnight;
    if (!in.take('T') && !in.take(' ')) return std::nullopt;
    const auto hour = in.digits(2);
    if (!hour || *hour > 23 || !in.take(':')) return std::nullopt;
    const auto minute = in.digits(2);
    if (!minute || *minute > 59) return std::nullopt;
    int second = 0;
    int millis = 0;
    if (in.take(':')) {
        const auto s = in.digits(2);
        if (!s || *s > 59) return std::nullopt;
        second = *s;
        if (in.take('.') || in.take(',')) {
            int scale = 100;
            bool any = false;
            while (std::isdigit(static_cast<unsigned char>(in.peek()))) {
                const int digit = *in.digits(1);
                millis += digit * scale;
                scale /= 10;
                any = true;
            }
            if (!any) return std::nullopt;
        }
    }
    std::int64_t offsetMinutes = 0;
    if (in.take('Z') || in.take('z')) {
    } else if (in.peek() == '+' || in.peek() == '-') {
        const int sign = in.take('-') ? -1 : (in.take('+'), 1);
        const auto oh = in.digits(2);
        if (!oh || *oh > 23) return std::nullopt;
        in.take(':');
        const auto om = in.digits(2);
        if (!om || *om > 59) return std::nullopt;
        offsetMinutes = sign * (*oh * 60 + *om);
    }
    if (!in.done()) return std::nullopt;
    return midnight + ((*hour * 60 + *minute - offsetMinutes) * 60 + second) * 1000 + millis;
}

}  // namespace korvella::server
