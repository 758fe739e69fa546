/*
 * Decides what a weather chip says, without touching widgets. The forecast state is checked first,
 * then a temperature and a code are taken from the current conditions or from one day, and the
 * code is turned into an icon and a spoken label.
 */
#include "features/weather/weather_chip_rules.h"

#include "features/weather/weather_days.h"

namespace korvella {

// The groups leave gaps: 58 to 60 or 83 and 84, for example, match no test and reach the last
// line, as do negative codes.
WeatherCondition weatherCondition(qint64 code) {
    if (code == 0)
        return {0xF4BC, QStringLiteral("Clear")};
    if (code >= 1 && code <= 3)
        return {0xE174, QStringLiteral("Cloudy")};
    if (code == 45 || code == 48)
        return {0xF0505, QStringLiteral("Fog")};
    if ((code >= 51 && code <= 57) || (code >= 61 && code <= 67) || (code >= 80 && code <= 82))
        return {0xF0695, QStringLiteral("Rain")};
    if ((code >= 71 && code <= 77) || code == 85 || code == 86)
        return {0xE037, QStringLiteral("Snow")};
    if (code >= 95 && code <= 99)
        return {0xE293, QStringLiteral("Thunderstorm")};
    return {0xEF62, QStringLiteral("Weather")};
}

std::optional<WeatherChipContent> weatherChipContent(const AsyncValue<std::optional<WeatherForecast>>& forecast,
                                                     WeatherUnit unit, std::optional<Date> day) {
    // A refresh still holding the forecast of another place or unit shows nothing rather than the wrong one.
    if (forecast.isLoading() || forecast.hasError() || !forecast.hasValue() || !forecast.value())
        return std::nullopt;
    const WeatherForecast& shown = *forecast.value();
    qint64 temperature = shown.currentTemp();
    qint64 code = shown.currentCode();
    if (day) {
        const std::optional<WeatherDay> found = weatherDayOn(shown, *day);
        // A missing day gives no chip; falling back to the current values would pass them off as
        // that day's high.
        if (!found)
            return std::nullopt;
        temperature = found->maxTemp();
        code = found->code();
    }
    const WeatherCondition condition = weatherCondition(code);
    const QString text = weatherTemperatureText(temperature, unit);
    // For a day with code 61 and a high of 72 in Fahrenheit the spoken text is "Rain, high 72°F";
    // without a day the word "high" is left out.
    return WeatherChipContent{.glyph = condition.glyph,
                              .temperature = text,
                              .accessibleText = condition.label + QStringLiteral(", ") +
                                                (day ? QStringLiteral("high ") : QString()) + text};
}

} // namespace korvella
