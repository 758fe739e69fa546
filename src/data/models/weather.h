#pragma once

#include "core/json/json.h"
#include "core/time/date_time.h"
#include "data/models/enum_traits.h"
#include "data/models/record.h"

#include <QList>
#include <QString>

#include <array>
#include <string_view>

namespace korvella {

// The temperature unit of the forecast; fahrenheit unless the user picked another.
enum class WeatherUnit { fahrenheit, celsius };
template <> struct EnumTraits<WeatherUnit> {
    static constexpr std::string_view typeName = "WeatherUnit";
    static constexpr std::array<std::string_view, 2> names{"fahrenheit", "celsius"};
    static constexpr std::array<std::string_view, 2> wire{"fahrenheit", "celsius"};
};

// The stored name ("fahrenheit", "celsius").
QString weatherUnitName(WeatherUnit unit);
// The value of the `unit` query parameter.
QString weatherUnitRequestValue(WeatherUnit unit);
// Written right after every temperature: "°F", "°C".
QString weatherUnitSuffix(WeatherUnit unit);
// The unit of exactly that name; anything else (another case too) is fahrenheit.
WeatherUnit weatherUnitFromName(const QString& name);
// The same for a stored JSON value: a missing value or one that is not a text is fahrenheit.
WeatherUnit weatherUnitFromJson(const Json& value);

// Equal only when the name and both coordinates are exactly equal.
#define KORVELLA_WEATHER_LOCATION_FIELDS(F)                                                                            \
    F(QString, displayName, "displayName", Required, )                                                                 \
    F(double, latitude, "latitude", Required, = 0)                                                                     \
    F(double, longitude, "longitude", Required, = 0)

// The place the forecast is for.
KORVELLA_RECORD(WeatherLocation, KORVELLA_WEATHER_LOCATION_FIELDS);

// `date` is "yyyy-MM-dd" and is matched as text; temperatures and codes drop a fraction toward zero.
#define KORVELLA_WEATHER_DAY_FIELDS(F)                                                                                 \
    F(QString, date, "date", Required, )                                                                               \
    F(qint64, maxTemp, "maxTemp", Required, = 0)                                                                       \
    F(qint64, code, "code", Required, = 0)

// One day of the forecast.
KORVELLA_RECORD(WeatherDay, KORVELLA_WEATHER_DAY_FIELDS);

#define KORVELLA_WEATHER_FORECAST_FIELDS(F)                                                                            \
    F(qint64, currentTemp, "currentTemp", Required, = 0)                                                               \
    F(qint64, currentCode, "currentCode", Required, = 0)                                                               \
    F(QList<WeatherDay>, daily, "daily", Defaulted, )                                                                  \
    F(DateTime, fetchedAt, "fetchedAt", Defaulted, )

// The forecast of one place in one unit. Read it through weatherForecastFromJson, which dates an answer
// without `fetchedAt`.
KORVELLA_RECORD(WeatherForecast, KORVELLA_WEATHER_FORECAST_FIELDS);

// Reads a forecast; a missing or null `fetchedAt` becomes `now` (UTC). Throws as the record reader does.
WeatherForecast weatherForecastFromJson(const Json& json, DateTime now);

#define KORVELLA_WEATHER_SNAPSHOT_FIELDS(F)                                                                            \
    F(WeatherForecast, forecast, "snapshot", Required, )                                                               \
    F(WeatherLocation, location, "location", Required, )                                                               \
    F(WeatherUnit, unit, "unit", UnknownToDefault, = WeatherUnit::fahrenheit)

// The one cached forecast, with the place and unit it was fetched for.
KORVELLA_RECORD(WeatherSnapshot, KORVELLA_WEATHER_SNAPSHOT_FIELDS);

// Reads a snapshot; one whose `snapshot` or `location` is missing or not an object fails. `now` dates a
// forecast without `fetchedAt`.
WeatherSnapshot weatherSnapshotFromJson(const Json& json, DateTime now);

} // namespace korvella
