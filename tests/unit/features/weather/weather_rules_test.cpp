/*
 * Checks how weather units, forecasts and places are read from stored preferences and JSON, and
 * how a badge finds its day in a forecast. Unreadable input ends differently by reader: a unit
 * falls back to fahrenheit, a snapshot throws, and a place comes back empty, with a log line when
 * its text is corrupt. The forecast and snapshot parsers take the present instant as an argument,
 * which lets the tests pin it. The badge path turns an instant and a day offset into a local
 * calendar date, which then selects the forecast day.
 */
#include "core/time/zone_provider.h"
#include "data/models/weather.h"
#include "features/weather/weather_days.h"
#include "features/weather/weather_providers.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace korvella {
namespace {

TEST(WeatherUnitNames, OnlyAnExactNameReadsAsItsUnit) {
    struct Case {
        const char* name;
        std::optional<ListPreferenceValue> stored;
        WeatherUnit unit;
    };
    // The rows from "a capital C" down exercise the fallback, not a match: a difference in case,
    // an unknown name, empty text, a bool and a missing value all end in fahrenheit without
    // throwing.
    const Case cases[] = {
        {"fahrenheit", QStringLiteral("fahrenheit"), WeatherUnit::fahrenheit},
        {"celsius", QStringLiteral("celsius"), WeatherUnit::celsius},
        {"a capital C", QStringLiteral("Celsius"), WeatherUnit::fahrenheit},
        {"another name", QStringLiteral("kelvin"), WeatherUnit::fahrenheit},
        {"empty", QString(), WeatherUnit::fahrenheit},
        {"not a text", true, WeatherUnit::fahrenheit},
        {"absent", std::nullopt, WeatherUnit::fahrenheit},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadWeatherUnit(c.stored), c.unit) << c.name;
    // The JSON reader follows the same rule as the preference reader: a number is not a unit name,
    // so it gives the fallback instead of a type error.
    EXPECT_EQ(weatherUnitFromJson(Json(3)), WeatherUnit::fahrenheit);
    EXPECT_EQ(weatherUnitFromJson(Json("celsius")), WeatherUnit::celsius);
    EXPECT_EQ(weatherUnitRequestValue(WeatherUnit::celsius), QStringLiteral("celsius"));
    EXPECT_EQ(weatherUnitName(WeatherUnit::fahrenheit), QStringLiteral("fahrenheit"));
    EXPECT_EQ(weatherTemperatureText(-3, WeatherUnit::celsius), QStringLiteral("-3°C"));
    EXPECT_EQ(weatherTemperatureText(71, WeatherUnit::fahrenheit), QStringLiteral("71°F"));
}

TEST(WeatherRecords, FractionsAreCutTowardZero) {
    // The values are picked so that truncation differs from the other roundings: -3.7 must give -3
    // where floor gives -4, 2.9 must give 2 where rounding gives 3, and -0.5 must give 0 where
    // floor gives -1.
    const Json answer{{"currentTemp", -3.7},
                      {"currentCode", 2.9},
                      {"daily", Json::array({Json{{"date", "2026-03-29"}, {"maxTemp", 71.9}, {"code", -0.5}}})}};
    const DateTime now = DateTime::utc(2026, 3, 29, 8);
    const WeatherForecast forecast = weatherForecastFromJson(answer, now);
    EXPECT_EQ(forecast.currentTemp(), -3);
    EXPECT_EQ(forecast.currentCode(), 2);
    EXPECT_EQ(forecast.daily()[0].maxTemp(), 71);
    EXPECT_EQ(forecast.daily()[0].code(), 0);
    EXPECT_EQ(forecast.fetchedAt(), now) << "no fetchedAt: the present instant";
    // The second parse gets 2030 as its present instant, so the fallback differs from the
    // fetchedAt that toJson wrote and cannot pass for it unnoticed.
    EXPECT_EQ(weatherForecastFromJson(forecast.toJson(), DateTime::utc(2030)), forecast) << "written back whole";
}

TEST(WeatherRecords, LocationsAreEqualOnlyWithExactlyEqualCoordinates) {
    const WeatherLocation a(WeatherLocation::Fields{.displayName = "Berlin", .latitude = 52.52, .longitude = 13.405});
    EXPECT_EQ(a, WeatherLocation::fromJson(a.toJson()));
    // nextafter gives the very next double above 52.52, the smallest change there is, so a
    // comparison with any tolerance would call the two places equal and fail here.
    EXPECT_NE(a, a.copyWith({.latitude = std::nextafter(52.52, 90.0)}));
    EXPECT_NE(a, a.copyWith({.latitude = 52.521}));
    EXPECT_NE(a, a.copyWith({.displayName = QStringLiteral("Berlin, DE")}));
}

TEST(WeatherRecords, SnapshotNeedsItsForecastAndPlaceAsObjects) {
    const Json forecast{{"currentTemp", 1}, {"currentCode", 0}};
    const Json place{{"displayName", "Berlin"}, {"latitude", 52.52}, {"longitude", 13.405}};
    const DateTime now = DateTime::utc(2026, 1, 1);
    EXPECT_EQ(
        weatherSnapshotFromJson(Json{{"snapshot", forecast}, {"location", place}, {"unit", "celsius"}}, now).unit(),
        WeatherUnit::celsius);
    EXPECT_EQ(
        weatherSnapshotFromJson(Json{{"snapshot", forecast}, {"location", place}, {"unit", "Celsius"}}, now).unit(),
        WeatherUnit::fahrenheit);
    // The four inputs are a missing snapshot, a place given as text, a null snapshot and an array
    // at the top level. The unit is absent from two of them, but an unknown unit alone does not
    // throw, as "Celsius" above shows.
    for (const Json& bad :
         {Json{{"location", place}, {"unit", "celsius"}}, Json{{"snapshot", forecast}, {"location", "Berlin"}},
          Json{{"snapshot", nullptr}, {"location", place}}, Json::array()})
        EXPECT_THROW(weatherSnapshotFromJson(bad, now), std::exception) << bad.dump();
}

TEST(WeatherPlacePreference, OnlyADecodablePlaceIsAPlace) {
    // The capture collects messages for the whole test, so the order counts: the check that
    // nothing was called corrupt has to run before the first broken text is loaded.
    test::ScopedLogCapture log;
    EXPECT_FALSE(loadWeatherLocation(std::nullopt));
    EXPECT_FALSE(loadWeatherLocation(QString()));
    EXPECT_FALSE(loadWeatherLocation(true));
    EXPECT_FALSE(log.containsPart(QStringLiteral("Corrupt")));
    // Two kinds of corruption follow: text cut off in mid-object, which does not parse, and valid
    // JSON that lacks the coordinates.
    EXPECT_FALSE(loadWeatherLocation(QStringLiteral("{\"displayName\":")));
    EXPECT_FALSE(loadWeatherLocation(QStringLiteral("{\"displayName\":\"Berlin\"}")));
    EXPECT_TRUE(log.containsPart(QStringLiteral("[WeatherPreferences] Corrupt location JSON: ")));
    // The longitude is written as the integer 13, which must be accepted and read as 13.0.
    const auto place =
        loadWeatherLocation(QStringLiteral("{\"displayName\":\"Berlin\",\"latitude\":52.52,\"longitude\":13}"));
    ASSERT_TRUE(place);
    EXPECT_EQ(place->longitude(), 13.0);
}

// Badges look days up by calendar date on the machine clock, as padded text; a day is never 24 hours.
TEST(WeatherBadgeDays, MatchTheCalendarDateAsPaddedText) {
    // The zone must be in place before the case table is built, because DateTime::local reads its
    // fields in the machine's zone.
    ScopedLocalZone zone("Europe/Berlin");
    const WeatherForecast forecast(
        WeatherForecast::Fields{.currentTemp = 40,
                                .daily = {WeatherDay(WeatherDay::Fields{.date = "2026-03-28", .maxTemp = 50}),
                                          WeatherDay(WeatherDay::Fields{.date = "2026-03-29", .maxTemp = 51}),
                                          WeatherDay(WeatherDay::Fields{.date = "2026-03-30", .maxTemp = 52}),
                                          WeatherDay(WeatherDay::Fields{.date = "2026-10-24", .maxTemp = 60}),
                                          WeatherDay(WeatherDay::Fields{.date = "2026-10-25", .maxTemp = 61}),
                                          WeatherDay(WeatherDay::Fields{.date = "2026-1-2", .maxTemp = 70})}});
    struct Case {
        const char* name;
        DateTime now;
        int days;
        const char* date;
        std::optional<qint64> high;
    };
    // Adding 24 hours instead of a calendar day goes wrong in spring: 29 March has 23 hours in
    // Berlin, so 23:30 on the 28th plus 24 hours is 00:30 on the 30th, which skips the 29th. The
    // UTC row converts first: 23:30 UTC on the 28th is 00:30 on the 29th in Berlin, so tomorrow is
    // the 30th.
    const Case cases[] = {
        {"today", DateTime::local(2026, 3, 28, 12), 0, "2026-03-28", 50},
        {"tomorrow, late on the eve of summer time (24 h later is the 30th)", DateTime::local(2026, 3, 28, 23, 30), 1,
         "2026-03-29", 51},
        {"tomorrow on the day summer time starts", DateTime::local(2026, 3, 29, 0, 30), 1, "2026-03-30", 52},
        {"tomorrow, early on the eve of winter time (24 h later is still the 24th)",
         DateTime::local(2026, 10, 24, 0, 30), 1, "2026-10-25", 61},
        {"tomorrow from a UTC now", DateTime::utc(2026, 3, 28, 23, 30), 1, "2026-03-30", 52},
        {"a day the server left out", DateTime::local(2026, 3, 30, 9), 1, "2026-03-31", std::nullopt},
        {"an unpadded date never matches", DateTime::local(2026, 1, 1, 9), 1, "2026-01-02", std::nullopt},
    };
    for (const Case& c : cases) {
        const Date date = weatherBadgeDate(c.now, c.days);
        EXPECT_EQ(weatherDateKey(date), QString::fromLatin1(c.date)) << c.name;
        const auto day = weatherDayOn(forecast, date);
        // A day missing from the forecast becomes nullopt, so the rows without a high check that
        // no neighbouring day is used in its place.
        EXPECT_EQ(day ? std::optional<qint64>(day->maxTemp()) : std::nullopt, c.high) << c.name;
    }
    // The year is padded to four digits as well, so 987 becomes 0987.
    EXPECT_EQ(weatherDateKey(Date::fromYmd(987, 1, 5)), QStringLiteral("0987-01-05"));
}

} // namespace
} // namespace korvella
