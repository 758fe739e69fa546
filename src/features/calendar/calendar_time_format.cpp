/*
 * Turns an instant into 12-hour clock text: it is read in the user's zone first, and the wall hour
 * and minute of that reading are then formatted.
 */
#include "features/calendar/calendar_time_format.h"

#include "core/time/timezone_service.h"

namespace korvella {

namespace {

// Hours 0 and 12 both leave remainder 0 and must read as 12; hour 15 gives 3.
int calendarTwelveHour(int hour) {
    const int h = hour % 12;
    return h == 0 ? 12 : h;
}

QLatin1String calendarMeridiem(int hour) {
    return hour < 12 ? QLatin1String("AM") : QLatin1String("PM");
}

} // namespace

DateTime toZonedLocal(const DateTime& instant, const TimezoneService& zone) {
    return zone.toLocal(instant);
}

QString clockText(int hour, int minute) {
    return QStringLiteral("%1:%2 %3")
        .arg(calendarTwelveHour(hour))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(calendarMeridiem(hour));
}

QString blockClockText(const DateTime& instant, const TimezoneService& zone) {
    const auto wall = toZonedLocal(instant, zone).wall();
    return clockText(wall.hour, wall.minute);
}

} // namespace korvella
