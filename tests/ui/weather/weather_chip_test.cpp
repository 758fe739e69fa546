/*
 * Mounts weather chips in a real window over a rig with a scripted forecast and a manual clock,
 * and checks what they show and when they give up their room. A test sets the forecast, adds chips
 * to the host, then calls settle so that provider updates and queued events reach the widgets
 * before anything is read. Later changes go through saveWeatherUnit and saveWeatherLocation, and a
 * held forecast opens the gap between a request and its answer. The rig is declared before the
 * widgets, so they are destroyed while its container still exists.
 */
#include "core/time/zone_provider.h"
#include "features/tasks/task_list_rows.h"
#include "features/weather/weather_chip.h"
#include "features/weather/weather_location_picker.h"
#include "features/weather/weather_settings.h"
#include "shared/components/hooks/list_slot_hooks.h"
#include "support/qt_printers.h"
#include "ui/weather/weather_view_rig.h"

#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

using test::weatherDay;
using test::weatherForecast;
using test::weatherPlace;
using test::WeatherViewRig;

Date chipDate(int year, int month, int day) {
    return Date::fromYmd(year, month, day);
}

// The chips of one rig, each in a host like the header or the list gives it.
struct ChipHost {
    // Must stay above column, whose initializer takes its address. The window owns the layout, and
    // widgets added to the layout become its children, so chips need no delete of their own.
    QWidget window;
    QVBoxLayout* column = new QVBoxLayout(&window);
    // The cast is unchecked, so pass only widgets that really are badges. A ListSlotFrame goes
    // straight into column instead.
    WeatherBadge* add(QWidget* chip) {
        column->addWidget(chip);
        return static_cast<WeatherBadge*>(chip);
    }
};

// The place is in the store before the container exists, but the forecast is set afterwards, so
// build chips only once this has returned. The rig sits on the heap because its container points
// at its store, clock and timers, whose addresses must not change.
std::unique_ptr<WeatherViewRig> placedRig(WeatherForecast forecast, DateTime now = DateTime::utc(2026, 3, 28, 12)) {
    auto rig = std::make_unique<WeatherViewRig>(
        [](PreferencesStore& store) { WeatherViewRig::storePlace(store, weatherPlace("Berlin")); }, now);
    rig->server->forecast = std::move(forecast);
    return rig;
}

TEST(WeatherChip, ShowsTheCurrentConditionsForTodayAndADaysHighOtherwise) {
    // Today's current reading (71, code 2) and its daily entry (75, code 61) differ in both
    // numbers, so a chip that reads the wrong one fails on its text and its glyph.
    auto rig = placedRig(weatherForecast(
        71, 2, {weatherDay("2026-03-28", 75, 61), weatherDay("2026-03-29", 60, 95), weatherDay("2026-03-30", 0, 44)}));
    // Built through the list hooks, as the task lists build them.
    ListSlotHooks hooks;
    hooks.weatherChip = &makeWeatherChip;
    hooks.dayWeatherChip = &makeDayWeatherChip;
    ChipHost host;
    WeatherBadge* today = host.add(
        buildListSlot(hooks.weatherChip, rig->container, chipDate(2026, 3, 28), static_cast<QWidget*>(nullptr)));
    WeatherBadge* tomorrow = host.add(makeWeatherChip(rig->container, chipDate(2026, 3, 29), nullptr));
    WeatherBadge* dayToday = host.add(
        buildListSlot(hooks.dayWeatherChip, rig->container, chipDate(2026, 3, 28), static_cast<QWidget*>(nullptr)));
    WeatherBadge* dayAfter = host.add(makeDayWeatherChip(rig->container, chipDate(2026, 3, 30), nullptr));
    host.window.show();
    rig->settle();

    struct Expected {
        const char* name;
        WeatherBadge* chip;
        const char* text;
        char32_t glyph;
    };
    // Temperature and glyph must come from the same source. In row order the codes behind the
    // glyphs are 2 from the current conditions, then 95, 61 and 44 from the daily entries.
    const Expected cases[] = {
        {"today: current", today, "71°F", 0xE174},
        {"tomorrow: high", tomorrow, "60°F", 0xE293},
        {"day chip of today: high, not current", dayToday, "75°F", 0xF0695},
        {"a high of zero still shows; 44 is the fallback icon", dayAfter, "0°F", 0xEF62},
    };
    for (const Expected& c : cases) {
        // Stops the test on an empty chip, because the checks below dereference the content.
        ASSERT_TRUE(c.chip->content()) << c.name;
        EXPECT_TRUE(listSlotTakesSpace(c.chip)) << c.name;
        EXPECT_EQ(c.chip->content()->temperature, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(c.chip->content()->glyph, c.glyph) << c.name;
    }
    EXPECT_EQ(today->accessibleName(), QStringLiteral("Cloudy, 71°F"));
    EXPECT_GT(today->sizeHint().width(), 0);
}

TEST(WeatherChip, TakesNoRoomWithoutAForecastOrWithoutItsDay) {
    // No place: no forecast.
    {
        WeatherViewRig rig;
        ChipHost host;
        WeatherBadge* chip = host.add(makeWeatherChip(rig.container, chipDate(2026, 3, 28), nullptr));
        host.window.show();
        rig.settle();
        EXPECT_FALSE(chip->content());
        EXPECT_FALSE(listSlotTakesSpace(chip));
        // The empty chip comes from never asking, not from a request that failed.
        EXPECT_EQ(rig.server->forecastCalls, 0);
    }
    // The fetch fails: nothing, never an error.
    {
        auto rig = placedRig(weatherForecast(1, 0, {}));
        // With no forecast set, getForecast throws an ApiError. The helper needs some forecast to
        // start with, so it is taken away here, before a chip can ask for it.
        rig->server->forecast.reset();
        ChipHost host;
        WeatherBadge* chip = host.add(makeWeatherChip(rig->container, chipDate(2026, 3, 28), nullptr));
        host.window.show();
        rig->settle();
        // One call shows that the place was known and the request was made, and that the failure
        // was not retried while settling.
        EXPECT_EQ(rig->server->forecastCalls, 1);
        EXPECT_FALSE(listSlotTakesSpace(chip));
    }
    // Dates without leading zeros match no day; the current conditions still show.
    {
        auto rig = placedRig(weatherForecast(40, 0, {weatherDay("2026-3-29", 50, 0), weatherDay("2026-3-30", 51, 0)}));
        ChipHost host;
        WeatherBadge* today = host.add(makeWeatherChip(rig->container, chipDate(2026, 3, 28), nullptr));
        WeatherBadge* tomorrow = host.add(makeWeatherHeaderBadge(rig->container, WeatherViewMode::tomorrow));
        WeatherBadge* day = host.add(makeDayWeatherChip(rig->container, chipDate(2026, 3, 30), nullptr));
        host.window.show();
        rig->settle();
        EXPECT_TRUE(listSlotTakesSpace(today));
        EXPECT_FALSE(listSlotTakesSpace(tomorrow));
        EXPECT_FALSE(listSlotTakesSpace(day));
    }
}

TEST(WeatherChip, AParentlessChipWithAForecastIsNoWindowOfItsOwnAndShowsInItsSlot) {
    auto rig = placedRig(weatherForecast(71, 0, {weatherDay("2026-03-28", 75, 0)}));
    rig->settle();
    // Qt treats a widget without a parent as a top-level window, so a chip that showed itself as
    // soon as it had content would pop up on the desktop. Having no parent, it is owned by the
    // unique_ptr.
    std::unique_ptr<QWidget> loose(makeWeatherChip(rig->container, chipDate(2026, 3, 28), nullptr));
    rig->settle();
    EXPECT_FALSE(loose->isVisible());
    EXPECT_FALSE(loose->isWindow() && loose->isVisible());

    // As the lists and the header take them: made first, put into a layout before the window shows.
    ChipHost host;
    host.window.show();
    auto* frame = new ListSlotFrame(makeDayWeatherChip(rig->container, chipDate(2026, 3, 28), nullptr));
    host.column->addWidget(frame);
    WeatherBadge* header = host.add(makeWeatherChip(rig->container, chipDate(2026, 3, 28), nullptr));
    // The forecast has no entry for 28 April, so this frame must fold to height 0, while the frame
    // for 28 March keeps a height at the same width of 300.
    auto* empty = new ListSlotFrame(makeDayWeatherChip(rig->container, chipDate(2026, 4, 28), nullptr));
    host.column->addWidget(empty);
    host.window.show();
    rig->settle();
    EXPECT_TRUE(header->isVisible());
    EXPECT_TRUE(frame->child()->isVisible());
    EXPECT_GT(frame->heightForWidth(300), 0);
    EXPECT_EQ(empty->heightForWidth(300), 0);
}

TEST(WeatherChip, HidesWhileTheForecastOfANewUnitLoadsThenShowsIt) {
    auto rig = placedRig(weatherForecast(71, 0, {}));
    ChipHost host;
    WeatherBadge* chip = host.add(makeWeatherChip(rig->container, chipDate(2026, 3, 28), nullptr));
    host.window.show();
    rig->settle();
    ASSERT_TRUE(chip->content());

    test::PendingResult<WeatherForecast> held;
    // Set before the unit changes, because the repository looks at this pointer when the request
    // comes in. The new fetch then hangs until resolve, which leaves time to see the chip hidden.
    rig->server->heldForecast = &held;
    saveWeatherUnit(rig->container, WeatherUnit::celsius);
    rig->settle();
    EXPECT_FALSE(listSlotTakesSpace(chip)) << "the Fahrenheit forecast is not shown as Celsius";
    held.resolve(weatherForecast(21, 0, {}));
    rig->settle();
    ASSERT_TRUE(chip->content());
    EXPECT_EQ(chip->content()->temperature, QStringLiteral("21°C"));
}

TEST(WeatherChip, TomorrowIsTheNextCalendarDateOnTheWeatherClock) {
    struct Case {
        const char* name;
        const char* zone;
        DateTime now;
        const char* expected; // the high of the day looked up
    };
    // 23:30 in Berlin on the eve of the spring change: 24 hours on is already 30 March. 00:30 on the day of the
    // autumn change: 24 hours on is still 25 October.
    // 23:00 on 31 December in New York: the next date is in the next year.
    const Case cases[] = {
        {"spring change", "Europe/Berlin", DateTime::utc(2026, 3, 28, 22, 30), "29°F"},
        {"autumn change", "Europe/Berlin", DateTime::utc(2026, 10, 24, 22, 30), "26°F"},
        {"year end", "America/New_York", DateTime::utc(2027, 1, 1, 4), "1°F"},
    };
    for (const Case& c : cases) {
        // The zone is set before the rig and outlives it, so the chip works out its date in that
        // zone. In the spring case 22:30 UTC is 23:30 on 28 March in Berlin. Adding 24 hours gives
        // 00:30 on 30 March, since the clock skips an hour, yet the chip must pick the 29th.
        ScopedLocalZone zone{QByteArray(c.zone)};
        // Each high equals its day of the month, so the temperature shown names the date that was
        // looked up: 26°F can only be 26 October.
        auto rig = placedRig(weatherForecast(5, 0,
                                             {weatherDay("2026-03-29", 29, 0), weatherDay("2026-03-30", 30, 0),
                                              weatherDay("2026-10-25", 25, 0), weatherDay("2026-10-26", 26, 0),
                                              weatherDay("2027-01-01", 1, 0), weatherDay("2027-01-02", 2, 0)}),
                             c.now);
        ChipHost host;
        WeatherBadge* tomorrow = host.add(makeWeatherHeaderBadge(rig->container, WeatherViewMode::tomorrow));
        host.window.show();
        rig->settle();
        ASSERT_TRUE(tomorrow->content()) << c.name;
        EXPECT_EQ(tomorrow->content()->temperature, QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST(WeatherChip, APlaceNotKnownYetKeepsTheCachedForecastForWhenItArrives) {
    // Nothing in the list preferences yet, a snapshot from the last run.
    WeatherViewRig rig([](PreferencesStore& store) {
        // The snapshot has the same place and unit that the test ends up with later, which is what
        // lets it be shown then.
        WeatherProvider::writeCache(&store,
                                    WeatherSnapshot(WeatherSnapshot::Fields{.forecast = weatherForecast(64, 0, {}),
                                                                            .location = weatherPlace("Berlin"),
                                                                            .unit = WeatherUnit::fahrenheit}));
    });
    test::PendingResult<WeatherForecast> held;
    // Keeps the fetch open once the place is saved, so 64°F can only come from the snapshot and
    // 66°F only from the answer.
    rig.server->heldForecast = &held;
    ChipHost host;
    WeatherBadge* chip = host.add(makeWeatherChip(rig.container, chipDate(2026, 3, 28), nullptr));
    WeatherLocationRow* row = static_cast<WeatherLocationRow*>(makeWeatherLocationSetting(rig.container, nullptr));
    host.column->addWidget(row);
    host.window.show();
    rig.settle();
    EXPECT_FALSE(listSlotTakesSpace(chip));
    // Unknown means that no choice was ever saved. It differs from cleared, which the row reports
    // at the end, after an empty choice has been saved.
    EXPECT_EQ(row->state(), WeatherLocationRow::State::unknown);
    EXPECT_TRUE(row->findChild<WeatherLocationSearchField*>()) << "the search box offers a place";
    EXPECT_TRUE(WeatherProvider::readCache(&rig.store, rig.clock.nowUtc())) << "the snapshot survives";

    // The place arrives (the server's copy): the cached forecast shows before the fetch ends.
    saveWeatherLocation(rig.container, weatherPlace("Berlin"));
    rig.settle();
    ASSERT_TRUE(chip->content());
    EXPECT_EQ(chip->content()->temperature, QStringLiteral("64°F"));
    EXPECT_EQ(row->state(), WeatherLocationRow::State::saved);
    held.resolve(weatherForecast(66, 0, {}));
    rig.settle();
    EXPECT_EQ(chip->content()->temperature, QStringLiteral("66°F"));

    // Cleared: no place, no snapshot, and the row says so.
    saveWeatherLocation(rig.container, std::nullopt);
    rig.settle();
    EXPECT_FALSE(listSlotTakesSpace(chip));
    EXPECT_FALSE(WeatherProvider::readCache(&rig.store, rig.clock.nowUtc()));
    EXPECT_EQ(row->state(), WeatherLocationRow::State::cleared);
    EXPECT_TRUE(row->findChild<WeatherLocationSearchField*>());
}

} // namespace
} // namespace korvella
