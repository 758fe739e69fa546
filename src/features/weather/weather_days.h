#pragma once

#include "core/time/date.h"
#include "core/time/date_time.h"
#include "data/models/weather.h"

#include <QString>

#include <optional>

namespace korvella {

// The text a forecast day is matched by: the date as "yyyy-MM-dd", the year padded to four digits.
QString weatherDateKey(Date date);

// The forecast's day whose date text is exactly that date's; none when the server sent no such day (or sent it
// unpadded).
std::optional<WeatherDay> weatherDayOn(const WeatherForecast& forecast, Date date);

// The local calendar date `days` dates after the date of `now` on the machine clock: tomorrow is the next
// calendar date, which is not always 24 hours away.
Date weatherBadgeDate(DateTime now, int days);

// "71°F": a temperature followed by its unit's suffix.
QString weatherTemperatureText(qint64 temperature, WeatherUnit unit);

} // namespace korvella
