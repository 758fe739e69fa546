#include "core/time/date.h"

#include "core/time/civil.h"

#include <cstdio>

namespace korvella {

Date Date::fromYmd(std::int64_t year, std::int64_t month, std::int64_t day) {
    return fromDaysSinceEpoch(civil::daysFromCarried(year, month, day));
}

Date Date::fromDaysSinceEpoch(std::int64_t days) {
    Date d;
    d.m_days = days;
    return d;
}

std::optional<Date> Date::parse(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-')
        return std::nullopt;
    int digits[8];
    int n = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (i == 4 || i == 7)
            continue;
        if (t[i] < '0' || t[i] > '9')
            return std::nullopt;
        digits[n++] = t[i] - '0';
    }
    const int y = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    const int m = digits[4] * 10 + digits[5];
    const int d = digits[6] * 10 + digits[7];
    if (m < 1 || m > 12 || d < 1)
        return std::nullopt;
    const Date date = fromYmd(y, m, d);
    if (date.month() != m) // 31 April and the like
        return std::nullopt;
    return date;
}

std::optional<Date> Date::parse(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return parse(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

std::int64_t Date::year() const {
    return civil::civilFromDays(m_days).year;
}
int Date::month() const {
    return civil::civilFromDays(m_days).month;
}
int Date::day() const {
    return civil::civilFromDays(m_days).day;
}
int Date::weekday() const {
    return civil::weekdayFromDays(m_days);
}

QString Date::toString() const {
    const auto ymd = civil::civilFromDays(m_days);
    char buf[32];
    if (ymd.year < 0)
        std::snprintf(buf, sizeof buf, "-%04lld-%02d-%02d", static_cast<long long>(-ymd.year), ymd.month, ymd.day);
    else
        std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(ymd.year), ymd.month, ymd.day);
    return QString::fromLatin1(buf);
}

} // namespace korvella
