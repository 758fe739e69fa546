/*
 * Turns stored times into the calendar days and English labels shown to the user, and works out
 * when the day next changes. A label first reduces its value to a Date, then counts whole days
 * from the clock's today, so the hour never affects which day word is chosen. The clock and zone
 * are passed in, and both context pointers are dereferenced without a check, so they must be set.
 */
#include "shared/utils/date_labels.h"

#include <algorithm>
#include <array>

namespace korvella {

namespace {
constexpr std::array<const char*, 12> monthAbbreviations{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 7> weekdayNames{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};

// `number` must be 1 to 12; the array access is unchecked.
QString month(int number) {
    return QString::fromLatin1(monthAbbreviations[std::size_t(number - 1)]);
}
// The table starts at Monday, so this needs weekday() to count from 0 for Monday to 6 for Sunday.
QString weekday(Date day) {
    return QString::fromLatin1(weekdayNames[std::size_t(day.weekday())]);
}
QString monthAndDay(Date day) {
    return month(day.month()) + QLatin1Char(' ') + QString::number(day.day());
}
} // namespace

DateTime startOfToday(const Clock& clock) {
    return DateTime::localMidnight(clock.today());
}

DateTime nextLocalMidnight(const Clock& clock) {
    return DateTime::localMidnight(clock.today().addDays(1));
}

std::chrono::milliseconds timeUntilNextDay(const Clock& clock) {
    const std::int64_t us = nextLocalMidnight(clock).microsecondsSinceEpoch() - clock.nowMicroseconds();
    // For example, 1500 µs left gives 2499 / 1000 = 2 ms, where plain division would give 1.
    const std::int64_t ms = (us + 999) / 1000; // round up: never wake before midnight
    return std::chrono::milliseconds(std::max<std::int64_t>(1000, ms));
}

Date dueDayOf(const DateTime& value, bool dateOnly, const TimezoneService& zone) {
    // Converting a date-only value to the user's zone could shift its day: midnight UTC on 5 March
    // is still 4 March at UTC-5.
    return dateOnly ? allDayDateOf(value) : zone.toLocal(value).date();
}

Date allDayDateOf(const DateTime& value) {
    return value.toUtc().date();
}

QString formatRelativeDay(const std::optional<DateTime>& value, bool dateOnly, bool withTime,
                          const DayLabelContext& context) {
    if (!value)
        return {};
    const Date day = dueDayOf(*value, dateOnly, *context.zone);
    // Positive when the day lies ahead. Weekday names stop at 6 because 7 days ahead has the same
    // name as today; -3 gives "3 days ago", and -7 falls through to the date.
    const std::int64_t n = context.clock->today().daysTo(day);
    QString label;
    if (n == 0)
        label = QStringLiteral("Today");
    else if (n == 1)
        label = QStringLiteral("Tomorrow");
    else if (n == -1)
        label = QStringLiteral("Yesterday");
    else if (n >= 2 && n <= 6)
        label = weekday(day);
    else if (n <= -2 && n >= -6)
        label = QString::number(-n) + QStringLiteral(" days ago");
    else
        label = formatMonthDay(day, *context.clock);
    // The time is added whatever `dateOnly` says, so callers with date-only values pass false for
    // `withTime`, as formatRelativeDate does.
    if (withTime)
        label += QStringLiteral(", ") + formatTimeShort(*value, *context.zone);
    return label;
}

QString formatRelativeDate(const std::optional<DateTime>& value, const DayLabelContext& context) {
    return formatRelativeDay(value, true, false, context);
}

QString formatMonthDay(Date day, const Clock& clock) {
    if (day.year() == clock.today().year())
        return monthAndDay(day);
    return monthAndDay(day) + QStringLiteral(", ") + QString::number(day.year());
}

QString formatMonthDay(const DateTime& day, const Clock& clock) {
    return formatMonthDay(day.date(), clock);
}

QString relativeDayLabel(const DateTime& value, const DayLabelContext& context) {
    const Date day = context.zone->toLocal(value).date();
    const std::int64_t n = context.clock->today().daysTo(day);
    if (n == 0)
        return QStringLiteral("Today");
    if (n == 1)
        return QStringLiteral("Tomorrow");
    if (n >= 7 && n <= 13)
        return QStringLiteral("Next Week");
    // Covers past days and 14 or more ahead as well as 2 to 6; the year is not shown.
    return weekday(day) + QStringLiteral(", ") + monthAndDay(day);
}

QString formatShortDate(const DateTime& value) {
    const Date day = value.date();
    return monthAndDay(day) + QStringLiteral(", ") + QString::number(day.year());
}

QString formatTimeShort(const DateTime& value, const TimezoneService& zone) {
    const DateTime::Wall w = zone.toLocal(value).wall();
    // Hours 0 and 12 both leave remainder 0 and must read 12: 0 is 12 AM, 12 is 12 PM, and 13 is 1
    // PM.
    const int hour12 = w.hour % 12 == 0 ? 12 : w.hour % 12;
    QString text = QString::number(hour12);
    // The minutes are padded, so 15:05 reads 3:05 PM; a full hour shows none.
    if (w.minute != 0)
        text += QLatin1Char(':') + QString::number(w.minute).rightJustified(2, QLatin1Char('0'));
    return text + (w.hour < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

std::optional<DateTime> eventTimeToDateTime(const std::optional<QString>& dateTime,
                                            const std::optional<QString>& date) {
    // Presence decides, not content: a `dateTime` that is present but empty is still the one
    // parsed, and `date` is not tried.
    const std::optional<QString>& text = dateTime ? dateTime : date;
    if (!text)
        return std::nullopt;
    return DateTime::parse(*text);
}

} // namespace korvella
