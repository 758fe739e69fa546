// Weather over its own routes: places from the built-in table, forecasts generated from place and date on the
// server's clock in the user's zone, and the hook that pins a forecast.
#include "calendar.h"
#include "live_server.h"
#include "server_context.h"
#include "weather_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace korvella::server::testing {
namespace {

std::vector<std::string> placeNames(const std::vector<WeatherPlace>& places) {
    std::vector<std::string> names;
    for (const auto& place : places)
        names.push_back(place.displayName);
    return names;
}

// The table lives inside the test so that one loop covers both outcomes: queries that must find
// nothing, and queries whose first matches must come in a fixed order.
TEST(WeatherPlaces, MatchOnTheTrimmedQueryIgnoringCaseFromTwoCharacters) {
    struct Case {
        const char* query;
        std::vector<std::string> expected; // the leading names, in order
        // Needed because an empty `expected` proves nothing in the prefix check: any result size
        // is at least 0 and an empty range compares equal. Rows that must match nothing therefore
        // set this flag.
        bool none = false;
    };
    const Case cases[] = {
        {"", {}, true},
        {"l", {}, true},
        {"  l  ", {}, true}, // one character once trimmed
        {"zz", {}, true},
        {"lo", {"London, England, United Kingdom", "Los Angeles, California, United States"}},
        {"  TOKYO ", {"Tokyo, Tokyo, Japan"}},
        {"portland", {"Portland, Oregon, United States", "Portland, Maine, United States"}},
        {"maine", {"Portland, Maine, United States"}}, // the region matches too
    };
    for (const auto& c : cases) {
        const auto names = placeNames(matchWeatherPlaces(c.query));
        if (c.none) {
            EXPECT_TRUE(names.empty()) << c.query;
            continue;
        }
        // Guards the next line: std::equal reads as many names as `expected` holds, so a shorter
        // result would be read past its end. The ASSERT leaves the test at that point.
        ASSERT_GE(names.size(), c.expected.size()) << c.query;
        // Compares a prefix, so further matches may follow. The portland row also fixes the order
        // between two cities of the same name: Oregon before Maine.
        EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), names.begin())) << c.query;
    }
    // Those whose city starts with the query come before those holding it elsewhere.
    const auto names = placeNames(matchWeatherPlaces("new"));
    // front() on an empty vector is undefined, so this has to stop the test first.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "New York, New York, United States");
    // Sydney matches through "New South Wales", its region. Its exact position is left open, which
    // lets places be added to the table.
    EXPECT_NE(std::find(names.begin(), names.end(), "Sydney, New South Wales, Australia"), names.end());
}

TEST(WeatherPlaces, EveryNameHasThreePartsAndCoordinatesInRange) {
    for (const auto& place : weatherPlaces()) {
        // Two commas mean three parts, as in "Tokyo, Tokyo, Japan". A comma inside a city or
        // region name would raise the count and fail here.
        EXPECT_EQ(std::count(place.displayName.begin(), place.displayName.end(), ','), 2) << place.displayName;
        EXPECT_LE(std::abs(place.latitude), 90) << place.displayName;
        EXPECT_LE(std::abs(place.longitude), 180) << place.displayName;
    }
}

TEST(WeatherForecast, PlausibleForLatitudeAndSeasonWithCodesOfTheDrawnGroups) {
    // begin() and end() come from two separate calls, so weatherCodes() has to hand back the same
    // container both times for the range to be valid.
    const std::set<int> allowed(weatherCodes().begin(), weatherCodes().end());
    const std::int64_t january = daysFromCivil({2026, 1, 15});
    const std::int64_t july = daysFromCivil({2026, 7, 15});
    struct Case {
        const char* name;
        double latitude, longitude;
        std::int64_t day;
        // The limits apply to the daily maximum. The current temperature is held only against the
        // first day's maximum.
        double least, most; // °C, every day of the week
    };
    // Helsinki and Sydney appear in both months so that seasons swapped between the hemispheres
    // would show: Sydney's January may reach 38 but its July at most 26, while Helsinki's run the
    // other way.
    const Case cases[] = {
        {"Helsinki in January", 60.17, 24.94, january, -25, 8},  {"Helsinki in July", 60.17, 24.94, july, 12, 35},
        {"Singapore in January", 1.35, 103.82, january, 24, 36}, {"Sydney in January", -33.87, 151.21, january, 18, 38},
        {"Sydney in July", -33.87, 151.21, july, 8, 26},
    };
    for (const auto& c : cases) {
        const Forecast forecast = generateForecast(c.latitude, c.longitude, TemperatureUnit::Celsius, c.day, 9);
        // Has to hold before front() is used below, and it fixes the forecast length that the
        // year-long sweep relies on.
        ASSERT_EQ(forecast.daily.size(), 7u) << c.name;
        for (std::size_t i = 0; i < forecast.daily.size(); ++i) {
            const auto& day = forecast.daily[i];
            // Days are plain day numbers, so entry 3 of a forecast from 15 January must be 18
            // January, with no gap or repeat.
            EXPECT_EQ(day.day, c.day + static_cast<std::int64_t>(i)) << c.name;
            EXPECT_GE(day.maxTemp, c.least) << c.name;
            EXPECT_LE(day.maxTemp, c.most) << c.name;
            EXPECT_TRUE(allowed.count(day.code)) << c.name << " " << day.code;
        }
        EXPECT_LE(forecast.currentTemp, forecast.daily.front().maxTemp) << c.name;
        EXPECT_TRUE(allowed.count(forecast.currentCode)) << c.name;
    }
    // A year of days at a few places: no code outside the groups, no snow on a warm day, no storm on a cold one.
    const std::set<int> snow = {71, 73, 75, 77, 85, 86};
    const std::set<int> storm = {95, 96, 99};
    // Collects codes over all five latitudes, since no one climate has to produce every group.
    // Groups are compared by integer division by ten: a seen 63 satisfies 61 because both give 6.
    std::set<int> seen;
    for (double latitude : {-70.0, -20.0, 0.0, 45.0, 78.0})
        for (std::int64_t day = january; day < january + 365; day += 7)
            for (const auto& d : generateForecast(latitude, 10, TemperatureUnit::Celsius, day, 12).daily) {
                // Starts lie seven days apart and a forecast holds seven days, so the 53 starts
                // (offsets 0 to 364) cover 371 consecutive days per latitude without overlap.
                ASSERT_TRUE(allowed.count(d.code)) << latitude << " " << d.code;
                // The limits here and below leave 0.05 °C beyond 3 and 18: snow at 3.0 passes and
                // at 3.1 fails, a storm at 18.0 passes and at 17.9 fails.
                EXPECT_FALSE(snow.count(d.code) && d.maxTemp > 3.05) << latitude << " " << d.maxTemp;
                EXPECT_FALSE(storm.count(d.code) && d.maxTemp < 17.95) << latitude << " " << d.maxTemp;
                seen.insert(d.code);
            }
    // Every group turns up somewhere.
    for (int code : {0, 45, 61, 71, 95})
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [code](int c) { return c / 10 == code / 10; })) << code;
}

TEST(WeatherForecast, TheSamePlaceAndDayGiveTheSameForecastInEitherUnit) {
    const std::int64_t day = daysFromCivil({2026, 4, 2});
    const Forecast celsius = generateForecast(48.85, 2.35, TemperatureUnit::Celsius, day, 14);
    const Forecast again = generateForecast(48.85, 2.35, TemperatureUnit::Celsius, day, 14);
    const Forecast fahrenheit = generateForecast(48.85, 2.35, TemperatureUnit::Fahrenheit, day, 14);
    // Comparing the serialized text checks all the fields that forecastJson writes in one go.
    EXPECT_EQ(forecastJson(celsius), forecastJson(again));
    for (std::size_t i = 0; i < 7; ++i) {
        // Leaves room for rounding in each unit separately. With both rounded to a tenth, the gap
        // could reach 0.05 × 1.8 + 0.05 = 0.14.
        EXPECT_NEAR(fahrenheit.daily[i].maxTemp, celsius.daily[i].maxTemp * 9 / 5 + 32, 0.2);
        EXPECT_EQ(fahrenheit.daily[i].code, celsius.daily[i].code);
    }
    // The next day's forecast starts one day on and agrees on the days both hold.
    const Forecast later = generateForecast(48.85, 2.35, TemperatureUnit::Celsius, day + 1, 14);
    // Index 0 here and index 1 there are both 3 April. Exact equality holds only if a day's values
    // depend on its own date and not on where the forecast starts.
    EXPECT_EQ(later.daily[0].maxTemp, celsius.daily[1].maxTemp);
}

// GoogleTest builds a new fixture for each test, so a moved clock, a changed timezone or a pinned
// forecast ends with the test that set it.
class WeatherRoutes : public ::testing::Test {
protected:
    void setClock(const char* instant) {
        ServerClock& clock = server.app().context().clock;
        // advance() takes a difference in milliseconds, not a target: from 23:00 to 23:30 it gets
        // 1,800,000. The instant is dereferenced unchecked, so it must be one that parses.
        clock.advance(*parseIsoInstant(instant) - clock.nowMillis());
    }
    Reply get(const std::string& path) { return server.call("GET", path, {}, alice.accessToken); }

    // Must stay declared before `alice`, whose initializer signs up on this server; members are
    // initialized in declaration order.
    LiveServer server;
    Account alice = server.signUp();
};

TEST_F(WeatherRoutes, LocationsAnswerTheTableMatches) {
    const Reply reply = get("/weather/locations?q=%20toKyo%20");
    ASSERT_EQ(reply.status, 200) << reply.body;
    ASSERT_EQ(reply.json.size(), 1u);
    EXPECT_EQ(reply.json[0]["displayName"], "Tokyo, Tokyo, Japan");
    EXPECT_NEAR(reply.json[0]["latitude"].get<double>(), 35.68, 0.01);
    EXPECT_NEAR(reply.json[0]["longitude"].get<double>(), 139.65, 0.01);
    for (const char* path : {"/weather/locations?q=t", "/weather/locations"}) {
        // A query that is too short or absent is no error: the answer is 200 with an empty array.
        const Reply none = get(path);
        EXPECT_EQ(none.status, 200) << path;
        EXPECT_EQ(none.json, Json::array()) << path;
    }
    EXPECT_EQ(server.call("GET", "/weather/locations?q=tokyo").status, 401);
}

TEST_F(WeatherRoutes, ForecastStartsTodayInTheUsersZoneWithZeroPaddedDates) {
    // 23:30 UTC on 8 March is already 9 March in Tokyo.
    setClock("2026-03-08T23:30:00Z");
    // Tokyo is nine hours ahead of UTC, so 23:30 becomes 08:30 on the 9th. A forecast that ignored
    // the zone would start on 2026-03-08.
    ASSERT_EQ(server.callJson("PATCH", "/users/me", {{"timezone", "Asia/Tokyo"}}, alice.accessToken).status, 200);
    const Reply reply = get("/weather/forecast?lat=35.6762&lon=139.6503&unit=celsius");
    ASSERT_EQ(reply.status, 200) << reply.body;
    ASSERT_TRUE(reply.json["currentTemp"].is_number());
    ASSERT_TRUE(reply.json["currentCode"].is_number_integer());
    const Json& daily = reply.json["daily"];
    ASSERT_EQ(daily.size(), 7u);
    const char* dates[] = {"2026-03-09", "2026-03-10", "2026-03-11", "2026-03-12",
                           "2026-03-13", "2026-03-14", "2026-03-15"};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(daily[i]["date"], dates[i]);
        EXPECT_TRUE(daily[i]["maxTemp"].is_number());
        EXPECT_TRUE(daily[i]["code"].is_number_integer());
    }
    // Asked again, the same; in Fahrenheit, the same days converted.
    EXPECT_EQ(get("/weather/forecast?lat=35.6762&lon=139.6503&unit=celsius").json, reply.json);
    const Reply fahrenheit = get("/weather/forecast?lat=35.6762&lon=139.6503&unit=fahrenheit");
    ASSERT_EQ(fahrenheit.status, 200);
    EXPECT_NEAR(fahrenheit.json["daily"][0]["maxTemp"].get<double>(), daily[0]["maxTemp"].get<double>() * 9 / 5 + 32,
                0.2);
}

TEST_F(WeatherRoutes, BadForecastQueriesAre400) {
    // Each row breaks one rule and keeps the rest valid. "10x" catches a parser that stops at the
    // first bad character, "nan" slips past a check made of two out-of-range comparisons, and
    // "1e999" is too large for a double.
    const char* queries[] = {
        "lat=10&lon=20",
        "lat=10&lon=20&unit=kelvin",
        "lat=10&lon=20&unit=Celsius",
        "lon=20&unit=celsius",
        "lat=10&unit=celsius",
        "lat=&lon=20&unit=celsius",
        "lat=abc&lon=20&unit=celsius",
        "lat=10x&lon=20&unit=celsius",
        "lat=90.5&lon=20&unit=celsius",
        "lat=-91&lon=20&unit=celsius",
        "lat=10&lon=180.01&unit=celsius",
        "lat=nan&lon=20&unit=celsius",
        "lat=1e999&lon=20&unit=celsius",
    };
    for (const char* query : queries) {
        const Reply reply = get(std::string("/weather/forecast?") + query);
        EXPECT_EQ(reply.status, 400) << query << " " << reply.body;
        EXPECT_TRUE(reply.json.contains("message")) << query;
    }
    // The limits themselves are valid; the rows above step just past them with 90.5 and 180.01.
    EXPECT_EQ(get("/weather/forecast?lat=-90&lon=180&unit=celsius").status, 200);
    EXPECT_EQ(server.call("GET", "/weather/forecast?lat=1&lon=1&unit=celsius").status, 401);
}

TEST_F(WeatherRoutes, APinnedForecastIsServedUntilCleared) {
    // The empty `daily` cannot be mistaken for a generated forecast, which has seven days.
    const Json pinned = {{"currentTemp", 21.9}, {"currentCode", 95}, {"daily", Json::array()}};
    ASSERT_EQ(server.callJson("POST", "/__test/weather/forecast", pinned).status, 200);
    EXPECT_EQ(get("/weather/forecast?lat=1&lon=2&unit=celsius").json, pinned);
    // The query is still checked.
    EXPECT_EQ(get("/weather/forecast?lat=1&lon=2&unit=kelvin").status, 400);
    ASSERT_EQ(server.call("DELETE", "/__test/weather/forecast").status, 200);
    EXPECT_EQ(get("/weather/forecast?lat=1&lon=2&unit=celsius").json["daily"].size(), 7u);
    // The body is valid JSON but an array, and a pinned forecast has to be an object.
    EXPECT_EQ(server.call("POST", "/__test/weather/forecast", "[1]").status, 400);
}

} // namespace
} // namespace korvella::server::testing
