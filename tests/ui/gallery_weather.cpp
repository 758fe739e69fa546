// Gallery pages of the weather views: the header and day chips for each kind of weather code, the "Weather"
// settings card with a saved, a cleared and a not-yet-known place, and the place picker with results, while
// searching and after a failed search.
#include "app/app_theme.h"
#include "app/stock_widget_styler.h"
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "core/time/clock.h"
#include "data/session/auth_state_notifier.h"
#include "data/session/session_providers.h"
#include "features/settings/settings_blocks.h"
#include "features/tasks/task_list_rows.h"
#include "features/weather/weather_chip.h"
#include "features/weather/weather_location_picker.h"
#include "features/weather/weather_providers.h"
#include "features/weather/weather_settings.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/search_field.h"
#include "shared/components/sections/collapsible_section_header.h"
#include "shared/components/text/wrapped_label.h"
#include "shared/components/theme/text_style.h"
#include "support/manual_timers.h"
#include "ui/gallery.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace korvella;

namespace {

// Answers at once from fixed tables; a search for "zz" fails and one for "wait" never ends.
class GalleryWeatherRepository final : public WeatherRepository {
public:
    // The base is given nullptr because neither override below uses it.
    explicit GalleryWeatherRepository(WeatherForecast forecast)
        : WeatherRepository(nullptr)
        , m_forecast(std::move(forecast)) {}

    // Ignores the place, the unit and the cancel token. Temperatures are therefore not converted:
    // a page that shows Celsius has to pass numbers that are already in Celsius. The member is
    // copied, so repeated requests get the same forecast.
    QCoro::Task<WeatherForecast> getForecast(WeatherLocation, WeatherUnit, std::shared_ptr<CancelToken>) override {
        WeatherForecast forecast = m_forecast;
        co_return forecast;
    }

    // Only the two special queries are looked at, as exact matches; other text, such as "ber",
    // returns the whole fixed list without filtering. The throw happens inside the coroutine, so
    // the error reaches whoever awaits the task, not the code that makes the call.
    QCoro::Task<QList<WeatherLocation>> searchLocations(QString query, std::shared_ptr<CancelToken>) override {
        if (query == QStringLiteral("zz"))
            throw ApiError(QStringLiteral("Server error"));
        // Suspends here for good, so the list below is not reached for this query. The cancel
        // token is not watched.
        if (query == QStringLiteral("wait"))
            co_await m_never.wait();
        QList<WeatherLocation> places{
            galleryPlace("Berlin, Germany", 52.52, 13.405),
            galleryPlace("Bern, Canton of Bern, Switzerland", 46.948, 7.447),
            galleryPlace("Berlingen, Thurgau, Switzerland, a place whose name runs over two lines in the list of "
                         "results and is cut after that",
                         47.67, 9.02),
        };
        co_return places;
    }

    // Static so that weatherGalleryContainer can also use it to write the saved place to the
    // preferences.
    static WeatherLocation galleryPlace(const char* name, double latitude, double longitude) {
        return WeatherLocation(WeatherLocation::Fields{
            .displayName = QString::fromUtf8(name), .latitude = latitude, .longitude = longitude});
    }

private:
    class Never {
    public:
        // await_ready returns false, so awaiting always suspends, and await_suspend drops the
        // coroutine handle. With no copy of the handle kept here, nothing in this class can resume
        // the waiting search.
        struct Awaiter {
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            void await_resume() const noexcept {}
        };
        Awaiter wait() const { return {}; }
    };
    WeatherForecast m_forecast;
    Never m_never;
};

// Reports the signed-out state directly from build, so the weather pages run without a session.
class GallerySignedOut final : public AuthStateNotifier {
public:
    AuthState build(Ref&) override { return AuthState::signedOut(); }
};

// Stands at noon UTC on 28 March 2026, the first day of the forecast and the "today" of the chip
// pages; these dates have to change together. It is a function static because the containers keep
// a pointer to it.
const ManualClock& weatherGalleryClock() {
    static const ManualClock clock(DateTime::utc(2026, 3, 28, 12));
    return clock;
}

// Makes seven days, 28 March to 3 April, by pairing the two arrays by index: i = 2 gives 30 March
// with code 45 and a high of 54. The parameters set the current reading only, not the first day.
// The highs include a three-digit and a negative number, which need different widths.
WeatherForecast weatherGalleryForecast(qint64 current, qint64 code) {
    QList<WeatherDay> days;
    const qint64 codes[] = {0, 2, 45, 61, 71, 95, 44};
    const qint64 highs[] = {75, 68, 54, 49, 31, 102, -4};
    for (int i = 0; i < 7; ++i)
        days << WeatherDay(WeatherDay::Fields{
            .date = Date::fromYmd(2026, 3, 28).addDays(i).toString(), .maxTemp = highs[i], .code = codes[i]});
    return WeatherForecast(WeatherForecast::Fields{
        .currentTemp = current, .currentCode = code, .daily = days, .fetchedAt = DateTime::utc(2026, 3, 28)});
}

// The states differ in what is stored under the location key: saved writes a place as JSON,
// cleared writes a null string, and unknown leaves the key unwritten.
enum class GalleryPlace { saved, cleared, unknown };

// A container over its own preferences folder, signed out, with the repository above.
ProviderContainer* weatherGalleryContainer(gallery::Page& page, GalleryPlace place, WeatherUnit unit,
                                           WeatherForecast forecast) {
    // Declared before the stores on purpose: statics are destroyed in reverse order, so each store
    // goes before the temporary folder it was opened on is deleted.
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    static std::vector<std::unique_ptr<PreferencesStore>> stores;
    // One set of timers is shared by the containers of these pages. They move only when advanced,
    // so a search pause does not end by itself.
    static ManualTimers timers;
    // A new folder for each call keeps the containers apart, which matters on pages that show
    // several places or units side by side.
    dirs.push_back(std::make_unique<QTemporaryDir>());
    stores.push_back(std::make_unique<PreferencesStore>(dirs.back()->path()));
    PreferencesStore* store = stores.back().get();
    if (place == GalleryPlace::saved)
        store->setString(QStringLiteral("list_pref_weather_location"),
                         QString::fromStdString(
                             GalleryWeatherRepository::galleryPlace("Berlin, Germany", 52.52, 13.405).toJsonText()));
    if (place == GalleryPlace::cleared)
        store->setString(QStringLiteral("list_pref_weather_location"), QString());
    // Like the place above, the unit is written before the container exists, so the providers find
    // it on their first read.
    store->setString(QStringLiteral("list_pref_weather_unit"), weatherUnitName(unit));
    std::vector<ProviderOverride> overrides;
    overrides.push_back(authStateProvider.overrideWith([] { return std::make_shared<GallerySignedOut>(); }));
    overrides.push_back(appPreferencesProvider.overrideWithValue(store));
    // The cast gives the override a pointer of the base type, which is what the provider hands
    // out.
    overrides.push_back(weatherRepositoryProvider.overrideWithValue(
        std::static_pointer_cast<WeatherRepository>(std::make_shared<GalleryWeatherRepository>(std::move(forecast)))));
    overrides.push_back(weatherClockProvider.overrideWithValue(static_cast<const Clock*>(&weatherGalleryClock())));
    overrides.push_back(weatherSearchTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers)));
    auto* container = new ProviderContainer(std::move(overrides), page.canvas);
    // A page with several containers runs this more than once on the same canvas, so the pages
    // also pass the right container to each view they make.
    setProviderScope(page.canvas, *container);
    return container;
}

// Delivers events and then flushes, eight times, because a finished task can change a provider and
// the flush can in turn start new work. The 400 ms come last, once the data is in place. The
// rounds are bounded, so a search that does not finish cannot hold up the page.
void settleWeatherGallery(gallery::Page& page, ProviderContainer* container) {
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
        container->flush();
    }
    page.advance(std::chrono::milliseconds(400));
}

QWidget* weatherGalleryCaption(const QString& text) {
    auto* label = new SettingsText(text, SettingsText::Role::subtitle, SettingsText::Tone::secondary);
    return label;
}

// Both themes are built on the first call and reused by later pages. The pages call this before
// they create any widget.
void installWeatherGalleryTheme(gallery::Page& page) {
    static const AppTheme light = AppTheme::light();
    static const AppTheme dark = AppTheme::dark();
    StockWidgetStyler::instance().install(page.canvas->window(), page.dark ? dark : light);
}

} // namespace

// Each code group's icon: the header chip of today and of tomorrow, and the day chips of a week.
KORVELLA_GALLERY_PAGE(weather_chips, QSize(900, 560), [](gallery::Page& page) {
    installWeatherGalleryTheme(page);
    ProviderContainer* fahrenheit =
        weatherGalleryContainer(page, GalleryPlace::saved, WeatherUnit::fahrenheit, weatherGalleryForecast(72, 2));
    // The repository does not convert, so -3 is the Celsius reading as it stands; it also shows a
    // negative number in the header chip.
    ProviderContainer* celsius =
        weatherGalleryContainer(page, GalleryPlace::saved, WeatherUnit::celsius, weatherGalleryForecast(-3, 71));
    auto* grid = new QGridLayout(page.canvas);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(10);
    int row = 0;
    // Captures row by reference, so each call fills the next grid row. After the last call row is
    // the first free one, which the row stretch below relies on.
    const auto add = [&](const QString& caption, QWidget* chip) {
        grid->addWidget(weatherGalleryCaption(caption), row, 0);
        grid->addWidget(chip, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    };
    const Date today = Date::fromYmd(2026, 3, 28);
    add(QStringLiteral("Today header, code 2"), makeWeatherChip(*fahrenheit, today, nullptr));
    add(QStringLiteral("Tomorrow header, code 2"),
        makeWeatherHeaderBadge(*fahrenheit, WeatherViewMode::tomorrow, nullptr));
    add(QStringLiteral("Today header, °C, code 71"), makeWeatherChip(*celsius, today, nullptr));
    // Must stay in the order of the codes in weatherGalleryForecast: the caption at index i labels
    // the chip for today plus i days.
    const char* names[] = {"code 0", "code 2", "code 45", "code 61", "code 71", "code 95", "code 44 (other)"};
    for (int i = 0; i < 7; ++i)
        add(QStringLiteral("Day chip, ") + QString::fromLatin1(names[i]),
            makeDayWeatherChip(*fahrenheit, today.addDays(i), nullptr));
    // Twenty days on is 17 April, past the last forecast day of 3 April, so there is no entry for
    // this chip to show.
    add(QStringLiteral("Day chip, a day not in the forecast (takes no room)"),
        makeDayWeatherChip(*fahrenheit, today.addDays(20), nullptr));
    // Column 2 is empty and takes the spare width, which keeps captions and chips together on the
    // left.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(row, 1);
    // Settling flushes only the container it is given, so both need a call of their own.
    settleWeatherGallery(page, fahrenheit);
    settleWeatherGallery(page, celsius);
});

// Where the chips sit: the Today and Tomorrow headers, and under a Next 7 Days heading as the list frames it.
KORVELLA_GALLERY_PAGE(weather_chips_in_place, QSize(900, 520), [](gallery::Page& page) {
    installWeatherGalleryTheme(page);
    ProviderContainer* container =
        weatherGalleryContainer(page, GalleryPlace::saved, WeatherUnit::fahrenheit, weatherGalleryForecast(72, 2));
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const Date today = Date::fromYmd(2026, 3, 28);
    PageHeader::Fields todayHeader;
    todayHeader.title = QStringLiteral("Today");
    todayHeader.subtitle = QStringLiteral("Saturday, March 28");
    todayHeader.extra = makeWeatherChip(*container, today, nullptr);
    todayHeader.insets = QMargins(20, 12, 20, 14);
    column->addWidget(new PageHeader(std::move(todayHeader)));
    PageHeader::Fields tomorrowHeader;
    tomorrowHeader.title = QStringLiteral("Tomorrow");
    tomorrowHeader.subtitle = QStringLiteral("Sunday, March 29");
    // The same chip builder as for today, given the next day's date, so it draws on the forecast
    // entry for 29 March.
    tomorrowHeader.extra = makeWeatherChip(*container, today.addDays(1), nullptr);
    tomorrowHeader.insets = QMargins(20, 12, 20, 14);
    column->addWidget(new PageHeader(std::move(tomorrowHeader)));
    // Index 2 is Monday 30 March and index 3 Tuesday 31 March, counted from Saturday 28 March. The
    // headings are fixed text and have to match these offsets.
    for (int i = 2; i < 4; ++i) {
        column->addWidget(new DayHeader({.title = i == 2 ? QStringLiteral("Monday") : QStringLiteral("Tuesday"),
                                         .subtitle = i == 2 ? QStringLiteral("Mar 30") : QStringLiteral("Mar 31"),
                                         .count = 2}));
        column->addWidget(new ListSlotFrame(makeDayWeatherChip(*container, today.addDays(i), nullptr)));
    }
    column->addStretch(1);
    settleWeatherGallery(page, container);
});

// The "Weather" card as the settings screen shows it, with the three states of the place.
KORVELLA_GALLERY_PAGE(weather_settings, QSize(900, 760), [](gallery::Page& page) {
    installWeatherGalleryTheme(page);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    const GalleryPlace places[] = {GalleryPlace::saved, GalleryPlace::cleared, GalleryPlace::unknown};
    const WeatherUnit units[] = {WeatherUnit::fahrenheit, WeatherUnit::celsius, WeatherUnit::fahrenheit};
    // Places and units are paired by index, and each card gets its own container, because a
    // container holds a single place and unit.
    for (int i = 0; i < 3; ++i) {
        ProviderContainer* container =
            weatherGalleryContainer(page, places[i], units[i], weatherGalleryForecast(72, 2));
        column->addWidget(new SettingsCard(
            QStringLiteral("Weather"), QStringLiteral("Shown on Today, Tomorrow, and Next 7 Days."),
            {makeWeatherLocationSetting(*container, nullptr), makeWeatherUnitsSetting(*container, nullptr)}));
        settleWeatherGallery(page, container);
    }
    column->addStretch(1);
});

namespace {

// Opens the picker, types the query, lets the typing pause run out and settles. Which state the
// page ends in depends only on how the repository answers the query.
void weatherPickerPage(gallery::Page& page, const QString& query) {
    installWeatherGalleryTheme(page);
    ProviderContainer* container =
        weatherGalleryContainer(page, GalleryPlace::saved, WeatherUnit::fahrenheit, weatherGalleryForecast(72, 2));
    // The cast below relies on this call returning an overlay whose content is the location
    // picker.
    Overlay* overlay = openWeatherLocationPicker(*container, page.canvas);
    auto* picker = static_cast<WeatherLocationPicker*>(overlay->content());
    picker->field()->typeText(query);
    // The pause after typing, on the page's manual timers.
    static_cast<ManualTimers*>(container->read(weatherSearchTimersProvider))->advance(std::chrono::milliseconds(250));
    // Gives the input focus on the results page alone, so that page shows the field in its focused
    // look.
    if (query == QStringLiteral("ber"))
        picker->field()->searchBox()->input()->setFocus();
    settleWeatherGallery(page, container);
}

} // namespace

// "ber" is neither of the special queries, so the three fixed places are listed, the last with a
// name long enough to be cut.
KORVELLA_GALLERY_PAGE(weather_picker_results, QSize(900, 640),
                      [](gallery::Page& page) { weatherPickerPage(page, QStringLiteral("ber")); });

// The search stays suspended after settling, which leaves the picker in its searching state.
KORVELLA_GALLERY_PAGE(weather_picker_searching, QSize(900, 480),
                      [](gallery::Page& page) { weatherPickerPage(page, QStringLiteral("wait")); });

// The repository throws an ApiError for this query, so the picker shows its failed state.
KORVELLA_GALLERY_PAGE(weather_picker_failed, QSize(900, 480),
                      [](gallery::Page& page) { weatherPickerPage(page, QStringLiteral("zz")); });
