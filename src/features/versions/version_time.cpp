/*
 * Turns the age of a version, or a calendar day, into a short English text. Ages climb from
 * minutes through hours to days and from a week on give way to a numeric date; both date forms
 * share one year helper. Nothing here keeps state between calls.
 */
#include "features/versions/version_time.h"

#include "shared/utils/date_labels.h"

#include <array>
#include <cstdint>

namespace korvella {

namespace {

constexpr std::int64_t kVersionMinuteUs = 60'000'000;
constexpr std::int64_t kVersionHourUs = 60 * kVersionMinuteUs;
constexpr std::int64_t kVersionDayUs = 24 * kVersionHourUs;

// The year with at least four digits.
QString fourDigitYear(std::int64_t year) {
    // Year 987 becomes "0987"; a negative year is written plainly, without padding.
    return year >= 0 ? QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')) : QString::number(year);
}

} // namespace

QString formatVersionTime(const DateTime& createdAt, const DateTime& now, const TimezoneService& zone) {
    const std::int64_t elapsed = now.microsecondsSinceEpoch() - createdAt.microsecondsSinceEpoch();
    // The tests run from the smallest unit up and rely on the earlier ones having failed: 90
    // minutes fails the first two and divides down to "1h ago". A negative age also stops here.
    if (elapsed < kVersionMinuteUs)
        return QStringLiteral("just now");
    if (elapsed < kVersionHourUs)
        return QString::number(elapsed / kVersionMinuteUs) + QStringLiteral("m ago");
    if (elapsed < kVersionDayUs)
        return QString::number(elapsed / kVersionHourUs) + QStringLiteral("h ago");
    if (elapsed < 7 * kVersionDayUs)
        return QString::number(elapsed / kVersionDayUs) + QStringLiteral("d ago");
    // The day the user saw it made, not the UTC date: far from UTC the two differ for part of every day.
    const Date day = dueDayOf(createdAt, false, zone);
    return QString::number(day.month()) + QLatin1Char('/') + QString::number(day.day()) + QLatin1Char('/') +
           fourDigitYear(day.year());
}

QString formatVersionDate(Date day) {
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Months count from 1, so March reads index 2; the month must lie in 1 to 12.
    return QString::fromLatin1(months[std::size_t(day.month() - 1)]) + QLatin1Char(' ') + QString::number(day.day()) +
           QStringLiteral(", ") + fourDigitYear(day.year());
}

} // namespace korvella
