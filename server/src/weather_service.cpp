/*
 * Invents a forecast by calculation alone and searches a fixed list of places. A hash of place and
 * day supplies the variation, so the same place, day, hour and unit give the same forecast every
 * time. Temperatures are worked out in Celsius, because the choice of weather code depends on
 * them, and are converted to the asked unit only when stored in the Forecast. forecastJson then
 * writes that result out.
 */
#include "weather_service.h"

#include "body_reader.h"
#include "calendar.h"
#include "habit_service.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvella::server {
namespace {

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through unharmed
// and the locale plays no part.
char weatherLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string weatherLowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), weatherLowerAscii);
    return out;
}

// The result points into the caller's text and must not outlive it.
std::string_view weatherTrimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// FNV-1a over the place (to a hundredth of a degree) and the day, so nearby queries of one place agree.
std::uint64_t weatherSeed(double latitude, double longitude, std::int64_t day, std::uint64_t salt) {
    std::uint64_t hash = 1469598103934665603ULL;
    const auto mix = [&hash](std::int64_t value) {
        for (int i = 0; i < 8; ++i) {
            // Takes the eight bytes from the lowest up; the mask leaves one byte even when a
            // negative coordinate is shifted.
            hash ^= static_cast<std::uint64_t>(value >> (i * 8)) & 0xFF;
            hash *= 1099511628211ULL;
        }
    };
    // Latitudes 51.5072 and 51.5100 both become 5151 and so share a seed.
    mix(std::llround(latitude * 100));
    mix(std::llround(longitude * 100));
    mix(day);
    // The salt separates the draws for one day: 1 for the temperature, 2 for the weather code.
    mix(static_cast<std::int64_t>(salt));
    return hash;
}

// A value in [-1, 1] from a seed.
double weatherSpread(std::uint64_t seed) {
    // The remainder runs from 0 to 20000: 0 gives -1, 10000 gives 0 and 20000 gives 1.
    return static_cast<double>(seed % 20001) / 10000.0 - 1.0;
}

// The day's highest temperature in °C: warmer toward the equator, the seasons wider toward the poles and
// turned round south of it, warmest in mid-July in the north.
double weatherMaxCelsius(double latitude, double longitude, std::int64_t day) {
    const double distance = std::abs(latitude);
    // 31 at the equator, 18.5 at 50 degrees and 14.2 at 60 degrees.
    const double mean = 31.0 - 0.1 * distance - 0.003 * distance * distance;
    // No seasons at the equator, 3 degrees either way at latitude 30, and the full 12 from
    // latitude 60 on, where the cap holds.
    const double amplitude = 12.0 * std::min(1.0, distance * distance / 3600);
    // Counted from 0 for 1 January, so the peak at 196 falls on 16 July, or 15 July in a leap
    // year.
    const std::int64_t yearDay = day - daysFromCivil({civilFromDays(day).year, 1, 1});
    const double season = std::cos(2 * std::numbers::pi * (static_cast<double>(yearDay) - 196) / 365.25);
    const double hemisphere = latitude < 0 ? -1.0 : 1.0;
    // The seed moves the result by up to 3 degrees. At 60 degrees north in mid-July that is 14.2 +
    // 12 = 26.2, give or take 3.
    return mean + hemisphere * amplitude * season + 3.0 * weatherSpread(weatherSeed(latitude, longitude, day, 1));
}

// Expects Celsius whatever unit the caller shows, since the limits of 3 and 18 are in it. One seed
// serves two choices: its last two decimal digits pick the group and the digits above them the
// code within it. A seed of 6357 rolls 57, which is fog, and 63 % 2 = 1 takes the second fog code,
// 48.
int weatherCodeFor(double latitude, double longitude, std::int64_t day, double maxCelsius) {
    static const int clear[] = {0, 1, 2, 3};
    static const int fog[] = {45, 48};
    static const int rain[] = {51, 53, 55, 61, 63, 65, 80, 81, 82};
    static const int freezing[] = {56, 57, 66, 67};
    static const int snow[] = {71, 73, 75, 77, 85, 86};
    static const int storm[] = {95, 96, 99};
    const std::uint64_t seed = weatherSeed(latitude, longitude, day, 2);
    const auto pick = [seed](const auto& group) { return group[(seed / 100) % std::size(group)]; };
    const std::uint64_t roll = seed % 100;
    // Rolls 0 to 49 are clear and 50 to 57 fog, at any temperature; the temperature only decides
    // what the other 42 in 100 become.
    if (roll < 50)
        return pick(clear);
    if (roll < 58)
        return pick(fog);
    // Snow and freezing rain only on cold days, storms only on warm ones.
    if (maxCelsius <= 3)
        return roll < 85 ? pick(snow) : pick(freezing);
    // Rolls 90 to 99 are storms from 18 degrees up and rain below that.
    if (roll < 90 || maxCelsius < 18)
        return pick(rain);
    return pick(storm);
}

// Rounds to one decimal after converting: 21.26 °C gives 70.268 and then 70.3 °F.
double weatherInUnit(double celsius, TemperatureUnit unit) {
    const double value = unit == TemperatureUnit::Fahrenheit ? celsius * 9 / 5 + 32 : celsius;
    return std::round(value * 10) / 10;
}

} // namespace

// Built on the first call and kept, so the reference stays valid. The order of the list is also
// the order of search results within each group.
const std::vector<WeatherPlace>& weatherPlaces() {
    static const std::vector<WeatherPlace> places = {
        {"London, England, United Kingdom", 51.5072, -0.1276},
        {"Paris, Ile-de-France, France", 48.8566, 2.3522},
        {"Berlin, Berlin, Germany", 52.5200, 13.4050},
        {"Munich, Bavaria, Germany", 48.1351, 11.5820},
        {"Madrid, Community of Madrid, Spain", 40.4168, -3.7038},
        {"Barcelona, Catalonia, Spain", 41.3874, 2.1686},
        {"Rome, Lazio, Italy", 41.9028, 12.4964},
        {"Amsterdam, North Holland, Netherlands", 52.3676, 4.9041},
        {"Stockholm, Stockholm County, Sweden", 59.3293, 18.0686},
        {"Oslo, Oslo, Norway", 59.9139, 10.7522},
        {"Helsinki, Uusimaa, Finland", 60.1699, 24.9384},
        {"Reykjavik, Capital Region, Iceland", 64.1466, -21.9426},
        {"Vienna, Vienna, Austria", 48.2082, 16.3738},
        {"Warsaw, Masovia, Poland", 52.2297, 21.0122},
        {"Athens, Attica, Greece", 37.9838, 23.7275},
        {"Istanbul, Istanbul, Turkey", 41.0082, 28.9784},
        {"Cairo, Cairo Governorate, Egypt", 30.0444, 31.2357},
        {"Nairobi, Nairobi County, Kenya", -1.2921, 36.8219},
        {"Lagos, Lagos State, Nigeria", 6.5244, 3.3792},
        {"Cape Town, Western Cape, South Africa", -33.9249, 18.4241},
        {"Dubai, Dubai, United Arab Emirates", 25.2048, 55.2708},
        {"Mumbai, Maharashtra, India", 19.0760, 72.8777},
        {"Delhi, Delhi, India", 28.7041, 77.1025},
        {"Singapore, Central Region, Singapore", 1.3521, 103.8198},
        {"Bangkok, Bangkok, Thailand", 13.7563, 100.5018},
        {"Beijing, Beijing, China", 39.9042, 116.4074},
        {"Shanghai, Shanghai, China", 31.2304, 121.4737},
        {"Seoul, Seoul, South Korea", 37.5665, 126.9780},
        {"Tokyo, Tokyo, Japan", 35.6762, 139.6503},
        {"Sydney, New South Wales, Australia", -33.8688, 151.2093},
        {"Melbourne, Victoria, Australia", -37.8136, 144.9631},
        {"Auckland, Auckland, New Zealand", -36.8485, 174.7633},
        {"Honolulu, Hawaii, United States", 21.3069, -157.8583},
        {"Anchorage, Alaska, United States", 61.2181, -149.9003},
        {"Vancouver, British Columbia, Canada", 49.2827, -123.1207},
        {"Toronto, Ontario, Canada", 43.6532, -79.3832},
        {"Montreal, Quebec, Canada", 45.5019, -73.5674},
        {"Seattle, Washington, United States", 47.6062, -122.3321},
        {"San Francisco, California, United States", 37.7749, -122.4194},
        {"Los Angeles, California, United States", 34.0522, -118.2437},
        {"Denver, Colorado, United States", 39.7392, -104.9903},
        {"Chicago, Illinois, United States", 41.8781, -87.6298},
        {"Austin, Texas, United States", 30.2672, -97.7431},
        {"New York, New York, United States", 40.7128, -74.0060},
        {"Miami, Florida, United States", 25.7617, -80.1918},
        {"Mexico City, Mexico City, Mexico", 19.4326, -99.1332},
        {"Bogota, Capital District, Colombia", 4.7110, -74.0721},
        {"Lima, Lima, Peru", -12.0464, -77.0428},
        {"Sao Paulo, Sao Paulo, Brazil", -23.5505, -46.6333},
        {"Buenos Aires, Buenos Aires, Argentina", -34.6037, -58.3816},
        {"Portland, Oregon, United States", 45.5152, -122.6784},
        {"Portland, Maine, United States", 43.6591, -70.2568},
    };
    return places;
}

// Names that start with the query come before those that merely contain it: "po" lists both
// Portlands ahead of Warsaw (Poland) and Singapore. The names are spelled without accents, so an
// accented query finds nothing here.
std::vector<WeatherPlace> matchWeatherPlaces(std::string_view query) {
    const std::string_view text = weatherTrimmed(query);
    // Counts characters and not bytes, so a single accented letter is still too short.
    if (codePointCount(text) < 2)
        return {};
    const std::string needle = weatherLowered(text);
    std::vector<WeatherPlace> first, rest;
    for (const auto& place : weatherPlaces()) {
        const std::string name = weatherLowered(place.displayName);
        const auto at = name.find(needle);
        if (at == std::string::npos)
            continue;
        (at == 0 ? first : rest).push_back(place);
    }
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

// Must hold the same codes as the groups in weatherCodeFor; a code added there belongs here too.
const std::vector<int>& weatherCodes() {
    static const std::vector<int> codes = {0,  1,  2,  3,  45, 48, 51, 53, 55, 56, 57, 61, 63, 65,
                                           66, 67, 71, 73, 75, 77, 80, 81, 82, 85, 86, 95, 96, 99};
    return codes;
}

// `today` is a day number as civilFromDays takes it, and the seven days start with it.
Forecast generateForecast(double latitude, double longitude, TemperatureUnit unit, std::int64_t today, int localHour) {
    Forecast forecast;
    for (std::int64_t day = today; day < today + 7; ++day) {
        // `high` stays in Celsius for weatherCodeFor; only the stored copy is converted.
        const double high = weatherMaxCelsius(latitude, longitude, day);
        forecast.daily.push_back({day, weatherInUnit(high, unit), weatherCodeFor(latitude, longitude, day, high)});
    }
    // Coolest before dawn, at the day's high mid-afternoon.
    const double high = weatherMaxCelsius(latitude, longitude, today);
    // A daily wave worth 8 at 15:00, 4 at 09:00 and 21:00, and 0 at 03:00. With a high of 20 °C
    // the current temperature is 12 at 03:00, 16 at 09:00 and 20 at 15:00.
    const double warmth = 8.0 * (1 + std::cos(2 * std::numbers::pi * (localHour - 15) / 24.0)) / 2;
    forecast.currentTemp = weatherInUnit(high - 8.0 + warmth, unit);
    // Reuses today's code so that the current weather and the first day agree; the loop has always
    // added seven days by now.
    forecast.currentCode = forecast.daily.front().code;
    return forecast;
}

// The unit is not part of the answer, so whoever reads it must know which one was asked for.
Json forecastJson(const Forecast& forecast) {
    Json daily = Json::array();
    for (const auto& day : forecast.daily)
        daily.push_back({{"date", habitDateKey(day.day)}, {"maxTemp", day.maxTemp}, {"code", day.code}});
    return Json{{"currentTemp", forecast.currentTemp}, {"currentCode", forecast.currentCode}, {"daily", daily}};
}

} // namespace korvella::server
