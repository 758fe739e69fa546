/*
 * Checks the place search, the picker dialog and the settings rows, from typed text to the saved
 * preference. Typing starts a 250 ms pause on manual timers, and advancing them sends the query to
 * the fake server, which records it and holds the answer. The test then resolves or fails that
 * search by its index, counted from 0 over the whole test, and settles so that the field can
 * react. Choosing or clearing a place shows up both in the container's providers and in the stored
 * preferences, so tests look at either side.
 */
#include "features/weather/weather_location_picker.h"
#include "features/weather/weather_settings.h"
#include "shared/components/hooks/settings_screen_hooks.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/search/search_field.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "ui/weather/weather_view_rig.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace korvella {
namespace {

using namespace std::chrono_literals;
using test::weatherPlace;
using test::WeatherViewRig;

// A search field in a shown window over a rig, counting its choices.
struct SearchFieldRig {
    // The field is made before the window is shown, so it becomes visible along with it; a child
    // added later would stay hidden until shown itself. The window owns the field, and the weather
    // rig is held by reference and must outlive this struct.
    explicit SearchFieldRig(WeatherViewRig& weather)
        : rig(weather) {
        window.resize(400, 400);
        field = new WeatherLocationSearchField(
            rig.container, [this](const WeatherLocation& place) { chosen << place; }, &window);
        field->resize(380, 300);
        window.show();
    }
    // Does not move the timers, so a search goes out only when the test advances them past the
    // pause.
    void type(const QString& text) {
        field->typeText(text);
        rig.settle(2);
    }
    // The index counts searches actually sent, not texts typed, so the pause must have run out
    // before that search can be answered.
    void answer(int search, QList<WeatherLocation> places) {
        rig.server->searches.at(search)->resolve(std::move(places));
        rig.settle(2);
    }

    WeatherViewRig& rig;
    QWidget window;
    WeatherLocationSearchField* field;
    QList<WeatherLocation> chosen;
};

TEST(WeatherLocationSearch, SearchesOnlyAfterThePauseAndOnlyTwoOrMoreCharacters) {
    WeatherViewRig weather;
    SearchFieldRig rig(weather);

    // Surrounding spaces do not count: " b " is one character and "  " is none, so neither starts
    // the pause.
    for (const char* shortText : {"b", " b ", "  "}) {
        rig.type(QString::fromUtf8(shortText));
        EXPECT_FALSE(rig.field->searchPending()) << shortText;
    }
    rig.type(QStringLiteral("be"));
    EXPECT_TRUE(rig.field->searchPending());
    weather.timers.advance(200ms);
    rig.type(QStringLiteral("ber"));
    // The first text would have been sent 250 ms after it was typed, which is 50 ms into this
    // step. An empty query list after 449 ms in total shows that the second text replaced that
    // pause instead of adding one.
    weather.timers.advance(249ms);
    EXPECT_TRUE(weather.server->queries.isEmpty()) << "each keystroke restarts the pause";
    weather.timers.advance(1ms);
    EXPECT_EQ(weather.server->queries, QStringList{QStringLiteral("ber")});
    EXPECT_TRUE(rig.field->loading());

    // Real keys reach the same path; the text is trimmed.
    rig.field->searchBox()->input()->clear();
    QTest::keyClicks(rig.field->searchBox()->input(), QStringLiteral("  ro "));
    weather.timers.advance(250ms);
    ASSERT_FALSE(weather.server->queries.isEmpty());
    EXPECT_EQ(weather.server->queries.last(), QStringLiteral("ro"));
}

TEST(WeatherLocationSearch, ShowsOnlyTheAnswerOfTheLatestSearch) {
    WeatherViewRig weather;
    SearchFieldRig rig(weather);
    rig.type(QStringLiteral("be"));
    weather.timers.advance(250ms);
    rig.type(QStringLiteral("ber"));
    weather.timers.advance(250ms);
    // The second search went out while the first was still unanswered, so both are open and can be
    // answered in either order.
    ASSERT_EQ(weather.server->searches.size(), 2);

    // The earlier answer arrives first: dropped, still loading.
    rig.answer(0, {weatherPlace("Bern"), weatherPlace("Beirut")});
    EXPECT_TRUE(rig.field->results().isEmpty());
    EXPECT_TRUE(rig.field->loading());
    rig.answer(1, {weatherPlace("Berlin")});
    EXPECT_EQ(rig.field->results(), QList<WeatherLocation>{weatherPlace("Berlin")});
    EXPECT_FALSE(rig.field->loading());
    ASSERT_EQ(rig.field->resultRows().size(), 1);
    EXPECT_TRUE(rig.field->resultRows().first()->isVisible());

    // An answer on its way when the text became too short is dropped too, and the results go at once.
    rig.type(QStringLiteral("par"));
    weather.timers.advance(250ms);
    // The timers are not advanced after this, so the results and the loading state must go with
    // the keystroke itself and not at the end of a pause.
    rig.type(QStringLiteral("p"));
    EXPECT_TRUE(rig.field->results().isEmpty());
    EXPECT_FALSE(rig.field->loading());
    rig.answer(2, {weatherPlace("Paris")});
    EXPECT_TRUE(rig.field->results().isEmpty());
}

TEST(WeatherLocationSearch, AFailureShowsItsTextUntilTheTextIsTooShort) {
    WeatherViewRig weather;
    SearchFieldRig rig(weather);
    rig.type(QStringLiteral("be"));
    weather.timers.advance(250ms);
    rig.answer(0, {weatherPlace("Berlin")});
    rig.type(QStringLiteral("ber"));
    weather.timers.advance(250ms);
    // Starts capturing just before the failure, so the log line checked below belongs to it.
    test::ScopedLogCapture log;
    weather.server->searches.at(1)->fail(ApiError(QStringLiteral("Server error")));
    weather.settle(2);
    // The field shows its own fixed wording. The text of the ApiError, "Server error", is not what
    // the user sees.
    EXPECT_EQ(rig.field->errorText(), QStringLiteral("Can't reach weather service"));
    EXPECT_TRUE(rig.field->results().isEmpty()) << "earlier results are cleared";
    EXPECT_FALSE(rig.field->loading());
    EXPECT_TRUE(log.containsPart(QStringLiteral("LocationSearchField: weather search failed: ")));
    auto* error = rig.field->findChild<QWidget*>(QStringLiteral("weatherSearchError"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());

    // Trimmed, this is one character, so the message goes at once and no search is sent.
    rig.type(QStringLiteral(" b"));
    EXPECT_FALSE(rig.field->errorText());
    EXPECT_FALSE(error->isVisible());

    // An empty answer shows neither a box nor a message.
    rig.type(QStringLiteral("zz"));
    weather.timers.advance(250ms);
    // The index is 2 although four texts were typed, because " b" never reached the server.
    rig.answer(2, {});
    EXPECT_FALSE(rig.field->errorText());
    EXPECT_FALSE(rig.field->findChild<QWidget*>(QStringLiteral("weatherSearchResults"))->isVisible());
}

TEST(WeatherLocationSearch, ChoosingAPlaceSavesItAndClearsTheField) {
    WeatherViewRig weather;
    SearchFieldRig rig(weather);
    rig.field->searchBox()->input()->setFocus();
    rig.type(QStringLiteral("ber"));
    weather.timers.advance(250ms);
    // Bern gets its own coordinates because weatherPlace would otherwise give it the same ones as
    // Berlin.
    rig.answer(0, {weatherPlace("Bern", 46.95, 7.45), weatherPlace("Berlin")});
    ASSERT_EQ(rig.field->resultRows().size(), 2);
    rig.field->resultRows().at(1)->choose();
    weather.settle(2);

    // The provider is what the widgets read and the store is what the next start reads, so the
    // choice must reach both.
    EXPECT_EQ(weather.container.read(weatherLocationProvider), weatherPlace("Berlin"));
    EXPECT_EQ(weather.store.getString(QStringLiteral("list_pref_weather_location")),
              QString::fromStdString(weatherPlace("Berlin").toJsonText()));
    EXPECT_EQ(rig.chosen, QList<WeatherLocation>{weatherPlace("Berlin")});
    EXPECT_TRUE(rig.field->searchBox()->input()->text().isEmpty());
    EXPECT_TRUE(rig.field->results().isEmpty());
    EXPECT_FALSE(rig.field->searchBox()->input()->hasFocus());

    // Enter in the box takes the first place found.
    rig.type(QStringLiteral("bern"));
    weather.timers.advance(250ms);
    // Index 1 also shows that emptying the field after a choice sent no search of its own.
    rig.answer(1, {weatherPlace("Bern", 46.95, 7.45)});
    QTest::keyClick(rig.field->searchBox()->input(), Qt::Key_Return);
    weather.settle(2);
    EXPECT_EQ(weather.container.read(weatherLocationProvider), weatherPlace("Bern", 46.95, 7.45));
}

TEST(WeatherLocationPickerDialog, ChoosingOrClearingSavesAndCloses) {
    WeatherViewRig weather([](PreferencesStore& store) { WeatherViewRig::storePlace(store, weatherPlace("Berlin")); });
    QWidget window;
    window.resize(700, 600);
    window.show();

    Overlay* overlay = openWeatherLocationPicker(weather.container, &window);
    ASSERT_TRUE(overlay);
    auto* picker = static_cast<WeatherLocationPicker*>(overlay->content());
    picker->field()->typeText(QStringLiteral("pa"));
    weather.timers.advance(250ms);
    weather.server->searches.at(0)->resolve(QList<WeatherLocation>{weatherPlace("Paris", 48.85, 2.35)});
    weather.settle(2);
    // The overlay may be deleted once it has closed. A QPointer turns null in that case, so the
    // check below accepts a deleted overlay as well as one that is merely closed.
    QPointer<Overlay> first(overlay);
    picker->field()->resultRows().first()->choose();
    weather.settle(2);
    EXPECT_TRUE(!first || !first->isOpen());
    EXPECT_EQ(weather.container.read(weatherLocationProvider), weatherPlace("Paris", 48.85, 2.35));

    // A picker is built for each opening, so both pointers are taken again and the old ones are
    // not used any more. Paris is saved by now, which is why this one offers to clear.
    overlay = openWeatherLocationPicker(weather.container, &window);
    picker = static_cast<WeatherLocationPicker*>(overlay->content());
    ASSERT_TRUE(picker->findChild<QWidget*>(QStringLiteral("weatherPickerClear")));
    QPointer<Overlay> second(overlay);
    picker->clearLocation();
    weather.settle(2);
    EXPECT_TRUE(!second || !second->isOpen());
    EXPECT_FALSE(weather.container.read(weatherLocationProvider));
    // Both providers are needed to tell the two empty cases apart: the place is gone, but the fact
    // that a choice was saved remains.
    EXPECT_TRUE(weather.container.read(weatherLocationSavedProvider)) << "cleared, not unknown";

    // Nothing saved: no clear choice.
    overlay = openWeatherLocationPicker(weather.container, &window);
    EXPECT_FALSE(overlay->content()->findChild<QWidget*>(QStringLiteral("weatherPickerClear")));
    overlay->dismiss();
}

TEST(WeatherSettingsRows, TheUnitsRowSavesOnlyAnotherUnit) {
    WeatherViewRig weather;
    QWidget window;
    SettingsScreenHooks hooks;
    hooks.weatherLocation = &makeWeatherLocationSetting;
    hooks.weatherUnits = &makeWeatherUnitsSetting;
    std::unique_ptr<QWidget> row(hooks.weatherUnits(weather.container, nullptr));
    row->setParent(&window);
    window.resize(600, 100);
    window.show();
    auto* segments = row->findChild<WeatherUnitSegments*>();
    ASSERT_TRUE(segments);
    EXPECT_EQ(segments->unit(), WeatherUnit::fahrenheit);

    // Segment 0 is Fahrenheit, which is already selected without any stored value. The key must
    // stay absent, so that a tap on the current unit does not turn the default into a saved
    // choice.
    segments->tapSegment(0);
    weather.settle(2);
    EXPECT_FALSE(weather.store.contains(QStringLiteral("list_pref_weather_unit")))
        << "the chosen unit changes no preference";

    segments->tapSegment(1);
    weather.settle(2);
    EXPECT_EQ(weather.store.getString(QStringLiteral("list_pref_weather_unit")), QStringLiteral("celsius"));
    EXPECT_EQ(segments->unit(), WeatherUnit::celsius);

    // A change from elsewhere moves the selection.
    saveWeatherUnit(weather.container, WeatherUnit::fahrenheit);
    weather.settle(2);
    EXPECT_EQ(segments->unit(), WeatherUnit::fahrenheit);
    // The window is the row's parent and deletes it, so the unique_ptr gives up its claim.
    row.release();
}

TEST(WeatherSettingsRows, TheLocationRowShowsTheSavedPlaceAndClearsIt) {
    WeatherViewRig weather(
        [](PreferencesStore& store) { WeatherViewRig::storePlace(store, weatherPlace("Berlin, Germany")); });
    QWidget window;
    auto* row = static_cast<WeatherLocationRow*>(makeWeatherLocationSetting(weather.container, nullptr));
    row->setParent(&window);
    window.resize(600, 100);
    window.show();
    weather.settle(2);
    EXPECT_EQ(row->state(), WeatherLocationRow::State::saved);
    auto* clear = row->findChild<IconButton*>(QStringLiteral("weatherLocationClear"));
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->toolTip(), QStringLiteral("Clear location"));
    QTest::mouseClick(clear, Qt::LeftButton);
    weather.settle(2);
    EXPECT_EQ(row->state(), WeatherLocationRow::State::cleared);
    EXPECT_EQ(weather.store.getString(QStringLiteral("list_pref_weather_location")), QString());
    // Without a place the card holds the search box itself; choosing a result saves it and shows the place.
    auto* search = row->findChild<WeatherLocationSearchField*>(QStringLiteral("weatherLocationSearch"));
    ASSERT_TRUE(search);
    // Calls choose directly, which skips the pause and the server, as this test is about the row
    // and not the search.
    search->choose(weatherPlace("Oslo, Norway"));
    weather.settle(2);
    EXPECT_EQ(row->state(), WeatherLocationRow::State::saved);
    EXPECT_EQ(weather.container.read(weatherLocationProvider)->displayName(), QStringLiteral("Oslo, Norway"));

    // A tap on the saved place opens the picker over the window to change it.
    auto* change = row->findChild<QWidget*>(QStringLiteral("weatherLocationChange"));
    ASSERT_TRUE(change);
    QTest::mouseClick(change, Qt::LeftButton);
    weather.settle(2);
    // The picker is looked up on the window that holds the row, so the row must have been given
    // its parent before the click.
    Overlay* picker = OverlayHost::of(&window)->topOverlay();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(qobject_cast<WeatherLocationPicker*>(picker->content()));
    picker->dismiss();
}

} // namespace
} // namespace korvella
