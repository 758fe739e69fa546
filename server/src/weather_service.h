#pragma once

#include "http_util.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvella::server {

// The stand-in reaches no weather service: places come from a built-in table and forecasts are made up,
// the same for the same place and day.
struct WeatherPlace {
    std::string displayName; // "City, Region, Country"
    double latitude = 0;
    double longitude = 0;
};

const std::vector<WeatherPlace>& weatherPlaces();
// Places whose name holds the trimmed query, ignoring case, those whose city starts with it first; none for a
// query shorter than two characters.
std::vector<WeatherPlace> matchWeatherPlaces(std::string_view query);

enum class TemperatureUnit { Celsius, Fahrenheit };

// The WMO interpretation codes a forecast may carry (the groups the client draws).
const std::vector<int>& weatherCodes();

struct ForecastDay {
    std::int64_t day = 0; // days since 1970-01-01, local
    double maxTemp = 0;
    int code = 0;
};
struct Forecast {
    double currentTemp = 0;
    int currentCode = 0;
    std::vector<ForecastDay> daily;
};

// Seven days from `today` (local), temperatures plausible for the latitude and season; `localHour` shapes the
// current temperature. Latitude and longitude must already be in range.
Forecast generateForecast(double latitude, double longitude, TemperatureUnit unit, std::int64_t today, int localHour);
Json forecastJson(const Forecast& forecast);

// A forecast answer pinned by a test hook, served for every place until cleared.
class PinnedForecast {
public:
    void set(Json answer) {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(answer);
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_answer.reset();
    }
    std::optional<Json> get() const {
        std::lock_guard lock(m_mutex);
        return m_answer;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<Json> m_answer;
};

} // namespace korvella::server
