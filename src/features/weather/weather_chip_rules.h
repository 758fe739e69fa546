#pragma once

#include "core/state/async_value.h"
#include "core/time/date.h"
#include "data/models/weather.h"

#include <QString>

#include <optional>

namespace korvella {

// What a weather chip stands for: the current conditions, or one date's high.
enum class WeatherViewMode { today, tomorrow };

// The icon of a weather code and the words a screen reader says for it.
struct WeatherCondition {
    char32_t glyph = 0;
    QString label;
    friend bool operator==(const WeatherCondition&, const WeatherCondition&) = default;
};

// The codes of the WMO interpretation scheme by group; any other code is a thermometer.
WeatherCondition weatherCondition(qint64 code);

// One chip's line: the icon, the temperature with its unit ("72°F") and the accessible text.
struct WeatherChipContent {
    char32_t glyph = 0;
    QString temperature;
    QString accessibleText;
    friend bool operator==(const WeatherChipContent&, const WeatherChipContent&) = default;
};

// The chip of `day` (none: the current conditions). Nothing while the forecast loads (also when it still holds
// the one of an earlier place or unit), when there is none, or when it has no day whose date text is `day`'s.
std::optional<WeatherChipContent> weatherChipContent(const AsyncValue<std::optional<WeatherForecast>>& forecast,
                                                     WeatherUnit unit, std::optional<Date> day);

} // namespace korvella
