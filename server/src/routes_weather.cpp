/*
 * Answers place searches and forecasts for a signed-in user. A forecast request has its
 * coordinates and unit checked first, then gets the pinned answer if a test has set one, and
 * otherwise one generated from the position, the unit and the user's local day and hour.
 */
#include "calendar.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"
#include "time_zone.h"
#include "weather_service.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace korvella::server {
namespace {

// A coordinate given whole as a decimal number within [-limit, limit]; 400 naming it otherwise.
double weatherCoordinate(const httplib::Request& req, const char* name, double limit) {
    const std::string text = req.has_param(name) ? req.get_param_value(name) : std::string();
    const int whole = static_cast<int>(limit);
    const std::string message =
        std::string(name) + " must be a number from " + std::to_string(-whole) + " to " + std::to_string(whole);
    // Keeps out forms that strtod would accept by itself: leading blanks, "nan", "inf" and
    // hexadecimal such as "0x10".
    if (text.empty() || text.size() > 32 || text.find_first_not_of("+-.0123456789eE") != std::string::npos)
        throw HttpError(400, message);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // The end pointer catches text read only in part, such as "12-3", where strtod stops after 12.
    // errno catches values outside the range of a double, such as 1e999.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value) || std::abs(value) > limit)
        throw HttpError(400, message);
    return value;
}

// There is no default: a missing unit is refused like an unknown one, and "Celsius" with a capital
// does not match.
TemperatureUnit weatherUnit(const httplib::Request& req) {
    const std::string text = req.has_param("unit") ? req.get_param_value("unit") : std::string();
    if (text == "celsius")
        return TemperatureUnit::Celsius;
    if (text == "fahrenheit")
        return TemperatureUnit::Fahrenheit;
    throw HttpError(400, "unit must be fahrenheit or celsius");
}

} // namespace

void registerWeatherRoutes(Router& router) {
    ServerContext& ctx = router.context();
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    using Auth = const AuthContext&;

    router.user(Method::Get, "/weather/locations", [](Req req, Res res, Auth) {
        Json places = Json::array();
        for (const auto& place : matchWeatherPlaces(req.has_param("q") ? req.get_param_value("q") : std::string()))
            places.push_back(
                {{"displayName", place.displayName}, {"latitude", place.latitude}, {"longitude", place.longitude}});
        sendJson(res, 200, places);
    });

    router.user(Method::Get, "/weather/forecast", [&ctx](Req req, Res res, Auth auth) {
        const double latitude = weatherCoordinate(req, "lat", 90);
        const double longitude = weatherCoordinate(req, "lon", 180);
        const TemperatureUnit unit = weatherUnit(req);
        // Looked up only after the parameters are checked, so a bad request still gets its 400
        // while a forecast is pinned.
        if (auto pinned = ctx.pinnedForecast.get()) {
            sendJson(res, 200, *pinned);
            return;
        }
        // "Today" is the user's: an unknown or unreadable zone reads as UTC.
        const auto user = ctx.users.findById(auth.userId);
        const TimeZone zone = TimeZone::load(user ? user->timezone : "UTC");
        const std::int64_t local = zone.toLocal(ctx.clock.nowSeconds());
        // Days since 1970 in local time, with the hour taken from the rest: a local time of 100000
        // seconds is day 1, and the remaining 13600 seconds give hour 3.
        const std::int64_t today = floorDiv(local, 86400);
        const int hour = static_cast<int>((local - today * 86400) / 3600);
        sendJson(res, 200, forecastJson(generateForecast(latitude, longitude, unit, today, hour)));
    });
}

} // namespace korvella::server
