/*
 * Checks the rules behind the weather chip without a provider or network: which icon and label a
 * condition code gets, how temperatures are written, and when the chip has content at all.
 * weatherChipContent takes an asynchronous forecast, a unit and an optional day; without a day it
 * uses the current figures, with one that day's high and code. An empty result stands for showing
 * nothing, which covers loading, failure and a day that is not in the forecast.
 */
#include "features/weather/weather_chip_rules.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

using ChipForecast = AsyncValue<std::optional<WeatherForecast>>;

TEST(WeatherChipRules, EachCodeGroupHasItsIconAndEverythingElseTheThermometer) {
    struct Case {
        qint64 code;
        // Held as a full code point, since values such as 0xF0505 do not fit in one 16-bit QChar.
        char32_t glyph;
        const char* label;
    };
    // Codes inside a group are set against their neighbours outside it: 45 and 48 are Fog, but 44
    // before them and 46 between them are not, so Fog must not be matched as a range.
    const Case cases[] = {
        {0, 0xF4BC, "Clear"},
        {1, 0xE174, "Cloudy"},
        {2, 0xE174, "Cloudy"},
        {3, 0xE174, "Cloudy"},
        {45, 0xF0505, "Fog"},
        {48, 0xF0505, "Fog"},
        {51, 0xF0695, "Rain"},
        {57, 0xF0695, "Rain"},
        {61, 0xF0695, "Rain"},
        {67, 0xF0695, "Rain"},
        {80, 0xF0695, "Rain"},
        {82, 0xF0695, "Rain"},
        {71, 0xE037, "Snow"},
        {77, 0xE037, "Snow"},
        {85, 0xE037, "Snow"},
        {86, 0xE037, "Snow"},
        {95, 0xE293, "Thunderstorm"},
        {99, 0xE293, "Thunderstorm"},
        // The gaps and edges of the groups.
        {4, 0xEF62, "Weather"},
        {44, 0xEF62, "Weather"},
        {46, 0xEF62, "Weather"},
        {58, 0xEF62, "Weather"},
        {68, 0xEF62, "Weather"},
        {78, 0xEF62, "Weather"},
        {83, 0xEF62, "Weather"},
        {87, 0xEF62, "Weather"},
        {94, 0xEF62, "Weather"},
        {100, 0xEF62, "Weather"},
        {-1, 0xEF62, "Weather"},
    };
    for (const Case& c : cases) {
        const WeatherCondition condition = weatherCondition(c.code);
        EXPECT_EQ(condition.glyph, c.glyph) << c.code;
        EXPECT_EQ(condition.label, QString::fromUtf8(c.label)) << c.code;
    }
}

TEST(WeatherChipRules, TemperaturesAreCutTowardZeroAndWrittenWithTheUnit) {
    // Read as the server sends them: fractions are cut toward zero, so -0.5 is a plain 0.
    const Json answer{{"currentTemp", -0.5},
                      {"currentCode", 0},
                      {"daily", Json::array({Json{{"date", "2026-03-29"}, {"maxTemp", 71.9}, {"code", 2}},
                                             Json{{"date", "2026-03-30"}, {"maxTemp", -3.7}, {"code", 71}}})}};
    const ChipForecast shown = ChipForecast::data(weatherForecastFromJson(answer, DateTime::utc(2026, 3, 29)));
    struct Case {
        std::optional<Date> day;
        WeatherUnit unit;
        const char* text;
        const char* spoken;
    };
    // The unit picks the letter and converts nothing: one forecast gives 71.9 as 71°F and -3.7 as
    // -3°C. A given day also adds the word "high" to the spoken text.
    const Case cases[] = {
        {std::nullopt, WeatherUnit::fahrenheit, "0°F", "Clear, 0°F"},
        {Date::fromYmd(2026, 3, 29), WeatherUnit::fahrenheit, "71°F", "Cloudy, high 71°F"},
        {Date::fromYmd(2026, 3, 30), WeatherUnit::celsius, "-3°C", "Snow, high -3°C"},
    };
    for (const Case& c : cases) {
        const auto content = weatherChipContent(shown, c.unit, c.day);
        ASSERT_TRUE(content) << c.text;
        EXPECT_EQ(content->temperature, QString::fromUtf8(c.text));
        EXPECT_EQ(content->accessibleText, QString::fromUtf8(c.spoken));
    }
}

TEST(WeatherChipRules, OnlyASettledForecastWithTheDayShowsAnything) {
    // The second date has no leading zero in its month, so a lookup for 30 March must not find it,
    // although the entry is there.
    const WeatherForecast forecast(WeatherForecast::Fields{
        .currentTemp = 60,
        .currentCode = 0,
        .daily = {WeatherDay(WeatherDay::Fields{.date = "2026-03-29", .maxTemp = 64, .code = 0}),
                  WeatherDay(WeatherDay::Fields{.date = "2026-3-30", .maxTemp = 65, .code = 0})}});
    const ChipForecast settled = ChipForecast::data(forecast);
    const Date day = Date::fromYmd(2026, 3, 29);
    EXPECT_TRUE(weatherChipContent(settled, WeatherUnit::fahrenheit, std::nullopt));
    EXPECT_TRUE(weatherChipContent(settled, WeatherUnit::fahrenheit, day));

    struct Case {
        const char* name;
        ChipForecast state;
        std::optional<Date> day;
    };
    // While reloading, the state still carries the earlier forecast, so finding a value is not
    // enough to show the chip; the loading state has to rule it out.
    const Case cases[] = {
        {"loading", ChipForecast::loading(), std::nullopt},
        {"reloading with the forecast of before", ChipForecast::loading().withPrevious(settled), std::nullopt},
        {"none", ChipForecast::data(std::nullopt), std::nullopt},
        {"an error", ChipForecast::error(std::make_exception_ptr(std::runtime_error("x"))), std::nullopt},
        {"a day the forecast lacks", settled, Date::fromYmd(2026, 4, 1)},
        {"a day sent without leading zeros", settled, Date::fromYmd(2026, 3, 30)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(weatherChipContent(c.state, WeatherUnit::fahrenheit, c.day)) << c.name;
}

} // namespace
} // namespace korvella
