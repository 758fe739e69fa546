/*
 * Small helpers that match forecast days by their date text and put dates and temperatures into
 * the form the chips need.
 */
#include "features/weather/weather_days.h"

namespace korvella {

QString weatherDateKey(Date date) {
    return date.toString();
}

std::optional<WeatherDay> weatherDayOn(const WeatherForecast& forecast, Date date) {
    const QString key = weatherDateKey(date);
    // The first match wins if a date occurs twice.
    for (const WeatherDay& day : forecast.daily())
        if (day.date() == key)
            return day;
    return std::nullopt;
}

Date weatherBadgeDate(DateTime now, int days) {
    // Converted to local time before the date is taken: 23:30 UTC on March 7 is already March 8 at
    // UTC+2, so one day on is March 9.
    return now.toLocal().date().addDays(days);
}

QString weatherTemperatureText(qint64 temperature, WeatherUnit unit) {
    return QString::number(temperature) + weatherUnitSuffix(unit);
}

} // namespace korvella
