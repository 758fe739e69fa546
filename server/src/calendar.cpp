/*
 * Converts between calendar dates, day numbers counted from 1970-01-01 and millisecond instants,
 * in integer arithmetic alone. daysFromCivil and civilFromDays undo each other, and both use
 * floorDiv so that early dates still get a non-negative place in their era. parseIsoInstant reads
 * fields through a Reader, checks each before using it, then combines midnight, time of day and
 * offset.
 */
#include "calendar.h"

#include <cctype>

namespace korvella::server {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    // C++ division rounds towards zero, so -1 / 7 gives 0 with remainder -1 and is lowered to -1.
    // `b` must not be zero.
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days are counted in 400-year eras of 146,097 days from 1 March 0000, so leap days end each era's year.
std::int64_t daysFromCivil(const CivilDate& date) {
    // January and February belong to the year that began the March before.
    const std::int64_t y = std::int64_t{date.year} - (date.month <= 2 ? 1 : 0);
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yearOfEra = y - era * 400;
    // (153 * m + 2) / 5 is the number of days before month m counted from March: 0 for March, 31
    // for April, 61 for May.
    const std::int64_t dayOfYear = (153 * (date.month > 2 ? date.month - 3 : date.month + 9) + 2) / 5 + date.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 the era is 4 and dayOfEra 135080; 4 * 146097 + 135080 is 719468, which makes
    // that date day 0.
    return era * 146097 + dayOfEra - 719468;
}

CivilDate civilFromDays(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t dayOfEra = z - era * 146097;
    // Takes the leap days out before dividing by 365. On the era's last day, 146096 - 100 + 4 - 1
    // = 145999 gives year 399; without the last term it would give 400.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    return {static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // `month` must be 1..12, as it indexes the table; parseIsoInstant checks that first.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

int weekdayOf(std::int64_t days) {
    const std::int64_t fromMonday = days + 3; // 1970-01-01 was a Thursday
    // floorDiv keeps the result in 0..6 before 1970 too: day -4 gives -1 + 7 = 6, a Sunday.
    return static_cast<int>(fromMonday - floorDiv(fromMonday, 7) * 7);
}

namespace {

// A forward-only cursor over the text. peek gives '\0' at the end, so digits stops there without a
// bounds check of its own.
class Reader {
public:
    explicit Reader(std::string_view text)
        : m_text(text) {}
    bool done() const { return m_pos == m_text.size(); }
    char peek() const { return done() ? '\0' : m_text[m_pos]; }
    bool take(char c) {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    // Exactly `count` digits.
    std::optional<int> digits(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(peek())))
                return std::nullopt;
            value = value * 10 + (m_text[m_pos++] - '0');
        }
        return value;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace

std::optional<std::int64_t> parseIsoInstant(std::string_view text) {
    Reader in(text);
    const auto year = in.digits(4);
    if (!year || !in.take('-'))
        return std::nullopt;
    const auto month = in.digits(2);
    if (!month || *month < 1 || *month > 12 || !in.take('-'))
        return std::nullopt;
    const auto day = in.digits(2);
    if (!day || *day < 1 || *day > daysInMonth(*year, *month))
        return std::nullopt;
    const std::int64_t midnight = daysFromCivil({*year, *month, *day}) * kMillisPerDay;
    if (in.done())
        return midnight;
    if (!in.take('T') && !in.take(' '))
        return std::nullopt;
    const auto hour = in.digits(2);
    if (!hour || *hour > 23 || !in.take(':'))
        return std::nullopt;
    const auto minute = in.digits(2);
    if (!minute || *minute > 59)
        return std::nullopt;
    int second = 0;
    int millis = 0;
    if (in.take(':')) {
        const auto s = in.digits(2);
        if (!s || *s > 59)
            return std::nullopt;
        second = *s;
        if (in.take('.') || in.take(',')) {
            int scale = 100;
            bool any = false;
            while (std::isdigit(static_cast<unsigned char>(in.peek()))) {
                const int digit = *in.digits(1);
                // The scale runs 100, 10, 1, 0, so ".1239" gives 123 and further digits add
                // nothing.
                millis += digit * scale;
                scale /= 10;
                any = true;
            }
            if (!any)
                return std::nullopt;
        }
    }
    std::int64_t offsetMinutes = 0;
    if (in.take('Z') || in.take('z')) {
    } else if (in.peek() == '+' || in.peek() == '-') {
        // The comma expression consumes the "+", which would otherwise stop the digits below.
        const int sign = in.take('-') ? -1 : (in.take('+'), 1);
        const auto oh = in.digits(2);
        if (!oh || *oh > 23)
            return std::nullopt;
        // The colon is optional: "+05:30" and "+0530" read alike.
        in.take(':');
        const auto om = in.digits(2);
        if (!om || *om > 59)
            return std::nullopt;
        offsetMinutes = sign * (*oh * 60 + *om);
    }
    if (!in.done())
        return std::nullopt;
    // Local time minus offset is UTC: 10:00+02:00 becomes 08:00.
    const std::int64_t instant = midnight + ((*hour * 60 + *minute - offsetMinutes) * 60 + second) * 1000 + millis;
    if (instant < kFirstDay * kMillisPerDay || instant > kLastMillis)
        return std::nullopt;
    return instant;
}

} // namespace korvella::server
