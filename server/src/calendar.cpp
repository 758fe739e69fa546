#include "calendar.h"

#include "core/time/civil.h"

#include <cctype>

namespace korvella::server {

std::int64_t daysFromCivil(const CivilDate& date) { return civil::daysFromCivil(date.year, date.month, date.day); }

CivilDate civilFromDays(std::int64_t days) {
    const civil::Ymd ymd = civil::civilFromDays(days);
    return {static_cast<int>(ymd.year), ymd.month, ymd.day};
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return civil::floorDiv(a, b); }

int weekdayOf(std::int64_t days) { return civil::weekdayFromDays(days); }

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
