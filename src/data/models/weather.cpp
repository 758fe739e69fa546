/*
 * Generates the weather records and converts units and cached forecasts to and from their stored
 * forms. Unit reading falls back to fahrenheit, while forecast reading throws on bad input.
 * weatherSnapshotFromJson passes its inner forecast through weatherForecastFromJson, so both paths
 * date an undated forecast the same way.
 */
#include "data/models/weather.h"

#include "data/models/record_codec.h"

#include <stdexcept>

namespace korvella {

KORVELLA_RECORD_DEFINE(WeatherLocation, KORVELLA_WEATHER_LOCATION_FIELDS);
KORVELLA_RECORD_DEFINE(WeatherDay, KORVELLA_WEATHER_DAY_FIELDS);
KORVELLA_RECORD_DEFINE(WeatherForecast, KORVELLA_WEATHER_FORECAST_FIELDS);
KORVELLA_RECORD_DEFINE(WeatherSnapshot, KORVELLA_WEATHER_SNAPSHOT_FIELDS);

QString weatherUnitName(WeatherUnit unit) {
    // The size is passed along because a string_view does not promise a terminating zero.
    return QString::fromLatin1(enumValueName(unit).data(), static_cast<qsizetype>(enumValueName(unit).size()));
}

QString weatherUnitRequestValue(WeatherUnit unit) {
    const std::string_view wire = toWire(unit);
    return QString::fromLatin1(wire.data(), static_cast<qsizetype>(wire.size()));
}

QString weatherUnitSuffix(WeatherUnit unit) {
    return unit == WeatherUnit::celsius ? QStringLiteral("°C") : QStringLiteral("°F");
}

WeatherUnit weatherUnitFromName(const QString& name) {
    return fromWire<WeatherUnit>(name.toStdString()).value_or(WeatherUnit::fahrenheit);
}

WeatherUnit weatherUnitFromJson(const Json& value) {
    if (!value.is_string())
        return WeatherUnit::fahrenheit;
    return weatherUnitFromName(QString::fromStdString(value.get<std::string>()));
}

WeatherForecast weatherForecastFromJson(const Json& json, DateTime now) {
    // Runs first, so input the record reader rejects throws before any dating.
    WeatherForecast forecast = WeatherForecast::fromJson(json);
    const auto fetchedAt = json.is_object() ? json.find("fetchedAt") : json.end();
    if (!json.is_object() || fetchedAt == json.end() || fetchedAt->is_null())
        forecast = forecast.copyWith({.fetchedAt = now.toUtc()});
    return forecast;
}

WeatherSnapshot weatherSnapshotFromJson(const Json& json, DateTime now) {
    if (!json.is_object())
        throw TypeError("expected an object for the weather snapshot");
    // Checked before the record reader runs, so the error names the key at fault.
    for (const char* key : {"snapshot", "location"}) {
        const auto member = json.find(key);
        if (member == json.end() || !member->is_object())
            throw TypeError(std::string("weather snapshot: \"") + key + "\" is missing or not an object");
    }
    WeatherSnapshot snapshot = WeatherSnapshot::fromJson(json);
    // The forecast is read a second time, now with `now`, and replaces the undated one; the loop
    // above ensures that at() finds the key.
    return snapshot.copyWith({.forecast = weatherForecastFromJson(json.at("snapshot"), now)});
}

} // namespace korvella
