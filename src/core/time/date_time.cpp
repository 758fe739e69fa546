#include "core/time/date_time.h"

#include "core/json/read_error.h"
#include "core/time/civil.h"
#include "core/time/zone_provider.h"

namespace korvella {
namespace {

constexpr std::int64_t kMaxSeconds = DateTime::kMaxMicroseconds / civil::kMicrosPerSecond;

struct Fields {
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int micro = 0;
    bool hasZone = false;
    int offsetMinutes = 0;
};

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

inline bool twoDigits(std::string_view t, std::size_t& i, int& out) {
    if (i + 2 > t.size() || !isDigit(t[i]) || !isDigit(t[i + 1]))
        return false;
    out = (t[i] - '0') * 10 + (t[i + 1] - '0');
    i += 2;
    return true;
}

// Everything after the year; the grammar is deterministic from here on.
bool parseAfterYear(std::string_view t, std::size_t i, Fields& f) {
    const std::size_t n = t.size();
    if (i < n && t[i] == '-')
        ++i;
    if (!twoDigits(t, i, f.month))
        return false;
    if (i < n && t[i] == '-')
        ++i;
    if (!twoDigits(t, i, f.day))
        return false;
    if (i == n)
        return true;
    if (t[i] != 'T' && t[i] != ' ')
        return false;
    ++i;
    if (!twoDigits(t, i, f.hour))
        return false;
    std::size_t j = i;
    if (j < n && t[j] == ':')
        ++j;
    if (twoDigits(t, j, f.minute)) {
        i = j;
        if (j < n && t[j] == ':')
            ++j;
        if (twoDigits(t, j, f.second)) {
            i = j;
            if (i + 1 < n && (t[i] == '.' || t[i] == ',') && isDigit(t[i + 1])) {
                ++i;
                int digits = 0;
                int micro = 0;
                while (i < n && isDigit(t[i])) {
                    if (digits < 6) {
                        micro = micro * 10 + (t[i] - '0');
                        ++digits;
                    }
                    ++i;
                }
                for (; digits < 6; ++digits)
                    micro *= 10;
                f.micro = micro;
            }
        }
    }
    j = i;
    if (j < n && t[j] == ' ')
        ++j;
    if (j < n && (t[j] == 'Z' || t[j] == 'z')) {
        f.hasZone = true;
        i = j + 1;
    } else if (j < n && (t[j] == '+' || t[j] == '-')) {
        const int sign = t[j] == '-' ? -1 : 1;
        ++j;
        int hours = 0;
        int minutes = 0;
        if (!twoDigits(t, j, hours))
            return false;
        std::size_t k = j;
        if (k < n && t[k] == ':')
            ++k;
        if (twoDigits(t, k, minutes))
            j = k;
        f.hasZone = true;
        f.offsetMinutes = sign * (hours * 60 + minutes);
        i = j;
    }
    return i == n;
}

bool parseFields(std::string_view t, Fields& f) {
    std::size_t i = 0;
    int sign = 1;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        sign = t[i] == '-' ? -1 : 1;
        ++i;
    }
    std::size_t run = 0;
    while (i + run < t.size() && run < 6 && isDigit(t[i + run]))
        ++run;
    // The year takes as many digits as it can while the rest still matches.
    for (std::size_t len = run; len >= 4; --len) {
        Fields attempt;
        if (parseAfterYear(t, i + len, attempt)) {
            std::int64_t year = 0;
            for (std::size_t k = 0; k < len; ++k)
                year = year * 10 + (t[i + k] - '0');
            attempt.year = sign * year;
            f = attempt;
            return true;
        }
    }
    return false;
}

[[noreturn]] void failFormat(std::string_view text) {
    throw FormatError("Invalid date format", std::string(text));
}

[[noreturn]] void failRange() {
    throw RangeError("Time out of range");
}

DateTime fromWallSeconds(std::int64_t wallSeconds, std::int64_t micro, bool utc) {
    std::int64_t seconds = wallSeconds;
    if (!utc) {
        if (seconds > kMaxSeconds + 2 * 86'400 || seconds < -kMaxSeconds - 2 * 86'400)
            failRange();
        seconds = ZoneProvider::current()->utcFromWall(seconds);
    }
    if (seconds > kMaxSeconds + 1 || seconds < -kMaxSeconds - 1)
        failRange();
    return DateTime::fromMicrosecondsSinceEpoch(seconds * civil::kMicrosPerSecond + micro, utc);
}

std::int64_t wallSecondsOf(std::int64_t days, std::int64_t h, std::int64_t mi, std::int64_t s) {
    return ((days * 24 + h) * 60 + mi) * 60 + s;
}

inline void appendDigits(std::string& out, std::int64_t value, int width) {
    char buf[24];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int k = n; k < width; ++k)
        out += '0';
    while (n > 0)
        out += buf[--n];
}

} // namespace

DateTime DateTime::fromMicrosecondsSinceEpoch(std::int64_t microseconds, bool isUtc) {
    if (microseconds > kMaxMicroseconds || microseconds < -kMaxMicroseconds)
        failRange();
    return DateTime(microseconds, isUtc);
}

namespace {
DateTime fromCivil(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour, std::int64_t minute,
                   std::int64_t second, std::int64_t microsecond, bool utc) {
    const std::int64_t days = civil::daysFromCarried(year, month, day);
    const std::int64_t extra = civil::floorDiv(microsecond, civil::kMicrosPerSecond);
    return fromWallSeconds(wallSecondsOf(days, hour, minute, second) + extra,
                           civil::floorMod(microsecond, civil::kMicrosPerSecond), utc);
}
} // namespace

DateTime DateTime::utc(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour, std::int64_t minute,
                       std::int64_t second, std::int64_t microsecond) {
    return fromCivil(year, month, day, hour, minute, second, microsecond, true);
}

DateTime DateTime::local(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                         std::int64_t minute, std::int64_t second, std::int64_t microsecond) {
    return fromCivil(year, month, day, hour, minute, second, microsecond, false);
}

DateTime DateTime::utcMidnight(Date date) {
    return fromWallSeconds(date.daysSinceEpoch() * 86'400, 0, true);
}

DateTime DateTime::localMidnight(Date date) {
    return fromWallSeconds(date.daysSinceEpoch() * 86'400, 0, false);
}

DateTime DateTime::parse(std::string_view text) {
    Fields f;
    if (!parseFields(text, f))
        failFormat(text);
    const std::int64_t days = civil::daysFromCarried(f.year, f.month, f.day);
    const std::int64_t wall = wallSecondsOf(days, f.hour, f.minute, f.second) - std::int64_t{f.offsetMinutes} * 60;
    return fromWallSeconds(wall, f.micro, f.hasZone);
}

DateTime DateTime::parse(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return parse(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

DateTime DateTime::fromQDateTime(const QDateTime& dt) {
    return fromMicrosecondsSinceEpoch(dt.toMSecsSinceEpoch() * 1000, dt.timeSpec() == Qt::UTC);
}

QDateTime DateTime::toQDateTime() const {
    const std::int64_t ms = millisecondsSinceEpoch();
    if (m_utc)
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    return QDateTime::fromMSecsSinceEpoch(ms, ZoneProvider::current()->zone());
}

std::int64_t DateTime::millisecondsSinceEpoch() const {
    return civil::floorDiv(m_us, 1000);
}

DateTime DateTime::addMicroseconds(std::int64_t microseconds) const {
    return fromMicrosecondsSinceEpoch(m_us + microseconds, m_utc);
}

DateTime::Wall DateTime::wall() const {
    std::int64_t us = m_us;
    if (!m_utc)
        us += std::int64_t{ZoneProvider::current()->offsetAt(civil::floorDiv(m_us, civil::kMicrosPerSecond))} *
              civil::kMicrosPerSecond;
    const std::int64_t days = civil::floorDiv(us, civil::kMicrosPerDay);
    std::int64_t rest = us - days * civil::kMicrosPerDay;
    const auto ymd = civil::civilFromDays(days);
    Wall w{};
    w.year = ymd.year;
    w.month = ymd.month;
    w.day = ymd.day;
    w.microsecond = static_cast<int>(rest % civil::kMicrosPerSecond);
    rest /= civil::kMicrosPerSecond;
    w.second = static_cast<int>(rest % 60);
    rest /= 60;
    w.minute = static_cast<int>(rest % 60);
    w.hour = static_cast<int>(rest / 60);
    return w;
}

Date DateTime::date() const {
    const Wall w = wall();
    return Date::fromYmd(w.year, w.month, w.day);
}

void DateTime::appendText(std::string& out, char separator, bool sixDigitYears) const {
    const Wall w = wall();
    const std::int64_t absYear = w.year < 0 ? -w.year : w.year;
    if (sixDigitYears && absYear > 9999) {
        out += w.year < 0 ? '-' : '+';
        appendDigits(out, absYear, 6);
    } else {
        if (w.year < 0)
            out += '-';
        appendDigits(out, absYear, 4);
    }
    out += '-';
    appendDigits(out, w.month, 2);
    out += '-';
    appendDigits(out, w.day, 2);
    out += separator;
    appendDigits(out, w.hour, 2);
    out += ':';
    appendDigits(out, w.minute, 2);
    out += ':';
    appendDigits(out, w.second, 2);
    out += '.';
    appendDigits(out, w.microsecond / 1000, 3);
    if (w.microsecond % 1000 != 0)
        appendDigits(out, w.microsecond % 1000, 3);
    if (m_utc)
        out += 'Z';
}

void DateTime::appendIso8601(std::string& out) const {
    appendText(out, 'T', true);
}

QString DateTime::toIso8601() const {
    std::string out;
    out.reserve(32);
    appendIso8601(out);
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString DateTime::toString() const {
    std::string out;
    out.reserve(32);
    appendText(out, ' ', false);
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

} // namespace korvella
