/*
 * Drives the forecast provider over a real preferences store, a signed-out session, a manual clock
 * and a repository with scripted answers. The stored place and unit decide what is fetched; a
 * cached snapshot for exactly that place and unit shows first, and the fetch then replaces it in
 * both the provider and the store. Tests seed the store before the container exists, hold or fail
 * the request, and turn the event loop by hand between steps. The later ones check which changes
 * drop the snapshot and that a late answer does not bring it back.
 */
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "data/session/auth_state_notifier.h"
#include "data/session/session_providers.h"
#include "features/weather/weather_providers.h"
#include "support/log_capture.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace korvella {
namespace {

WeatherLocation berlinPlace() {
    return WeatherLocation(WeatherLocation::Fields{.displayName = "Berlin", .latitude = 52.52, .longitude = 13.405});
}

// The temperature is the one thing that varies, so it identifies a forecast in the comparisons:
// forecastOf(40) is the cached one and forecastOf(60) the fetched one in several tests. The fetch
// time is fixed and does not depend on when the helper runs.
WeatherForecast forecastOf(qint64 temperature) {
    return WeatherForecast(WeatherForecast::Fields{
        .currentTemp = temperature,
        .daily = {WeatherDay(WeatherDay::Fields{.date = "2026-03-29", .maxTemp = temperature + 5})},
        .fetchedAt = DateTime::utc(2020, 1, 1)});
}

// Answers each forecast request with the next scripted outcome; a held request waits for `held`.
class ScriptedWeatherRepository final : public WeatherRepository {
public:
    // The base gets no client. getForecast is overridden and needs none, but whatever is inherited
    // runs without one.
    ScriptedWeatherRepository()
        : WeatherRepository(nullptr) {}

    struct Call {
        WeatherLocation location;
        WeatherUnit unit;
    };
    QList<Call> calls;
    std::optional<WeatherForecast> answer; // none: the request fails
    // Not owned. While set it wins over `answer`, and it is looked at when a request starts, so
    // setting it later leaves earlier requests as they were.
    test::PendingResult<WeatherForecast>* held = nullptr;

    QCoro::Task<WeatherForecast> getForecast(WeatherLocation location, WeatherUnit unit,
                                             std::shared_ptr<CancelToken>) override {
        // Noted before any wait or failure, so tests can count a request that is still held or
        // that ends in an error.
        calls.append({location, unit});
        if (held)
            co_return co_await held->wait();
        if (!answer)
            throw ApiError(QStringLiteral("Unable to connect to server. Please check your connection."));
        co_return *answer;
    }
};

class SignedOutSession final : public AuthStateNotifier {
public:
    AuthState build(Ref&) override { return AuthState::signedOut(); }
};

// The list preferences over a real store in a temporary folder, signed out, with a scripted repository.
struct WeatherRig {
    // `before` fills the store ahead of the container, so the first build of a provider already
    // sees those entries, as after a restart.
    explicit WeatherRig(std::function<void(PreferencesStore&)> before = {})
        : store(prepared(dir, std::move(before)))
        , container{authStateProvider.overrideWith([] { return std::make_shared<SignedOutSession>(); }),
                    appPreferencesProvider.overrideWithValue(&store),
                    weatherRepositoryProvider.overrideWithValue(std::static_pointer_cast<WeatherRepository>(server)),
                    weatherClockProvider.overrideWithValue(static_cast<const Clock*>(&clock))} {}

    // Static because it runs while `store` is still being initialised and may use only `dir`. The
    // early store is destroyed at the end of its block, before the member store opens the same
    // folder.
    static QString prepared(const QTemporaryDir& dir, std::function<void(PreferencesStore&)> before) {
        if (before) {
            PreferencesStore early(dir.path());
            before(early);
        }
        return dir.path();
    }

    // The forecast once settled.
    std::optional<WeatherForecast> forecast() { return runSync(container.future(weatherForecastProvider)); }
    // The value shown now, settled or not.
    const AsyncValue<std::optional<WeatherForecast>>& shown() { return container.read(weatherForecastProvider); }
    // Turns the event loop until `done` holds (or a bound passes).
    void turnUntil(const std::function<bool()>& done) {
        // The bound keeps a condition that is never met from hanging the test; the caller's next
        // check then fails instead. Passing a condition that is always false runs all 200 turns,
        // which gives unwanted late work time to show itself.
        for (int i = 0; i < 200 && !done(); ++i)
            QCoreApplication::processEvents();
        container.flush();
    }
    // Reads the store and not the provider, so it tells what would be found at the next start. The
    // read is not free of effects: an entry that cannot be parsed is removed by it.
    std::optional<WeatherSnapshot> cached() { return WeatherProvider::readCache(&store, clock.nowUtc()); }

    // The order of these members matters: the store needs the folder, and the container is given
    // pointers to the store, the clock and the repository, so it comes last and is destroyed
    // first.
    QTemporaryDir dir;
    PreferencesStore store;
    ManualClock clock{DateTime::utc(2026, 3, 28, 12)};
    std::shared_ptr<ScriptedWeatherRepository> server = std::make_shared<ScriptedWeatherRepository>();
    ProviderContainer container;
};

void storePlace(PreferencesStore& store, const std::optional<WeatherLocation>& place) {
    store.setString(QStringLiteral("list_pref_weather_location"),
                    place ? QString::fromStdString(place->toJsonText()) : QString());
}

// Goes through the provider's own writeCache, so seeded entries have the same format as those a
// fetch leaves behind.
void storeSnapshot(PreferencesStore& store, WeatherLocation place, WeatherUnit unit, qint64 temperature) {
    WeatherProvider::writeCache(&store, WeatherSnapshot(WeatherSnapshot::Fields{
                                            .forecast = forecastOf(temperature), .location = place, .unit = unit}));
}

TEST(WeatherSnapshotCache, ReadsBackWhatItWroteAndResetsACorruptValue) {
    QTemporaryDir dir;
    PreferencesStore store(dir.path());
    const DateTime now = DateTime::utc(2026, 1, 1);
    EXPECT_FALSE(WeatherProvider::readCache(&store, now));
    storeSnapshot(store, berlinPlace(), WeatherUnit::celsius, 4);
    const auto read = WeatherProvider::readCache(&store, now);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->forecast(), forecastOf(4));
    EXPECT_EQ(read->location(), berlinPlace());
    EXPECT_EQ(read->unit(), WeatherUnit::celsius);

    struct Corrupt {
        const char* name;
        std::function<void(PreferencesStore&)> write;
        const char* logged;
        bool reset; // removed at once; else replaced by the next write
    };
    const Corrupt cases[] = {
        {"not JSON", [](PreferencesStore& s) { s.setString(kWeatherSnapshotCacheKey, QStringLiteral("{\"snap")); },
         "[WeatherProvider] Cache read failed: ", true},
        {"no place",
         [](PreferencesStore& s) {
             // Valid JSON with a forecast and a unit but no location. Without a place the snapshot
             // could not be matched to anything, so it counts as corrupt just like broken JSON.
             s.setString(kWeatherSnapshotCacheKey,
                         QStringLiteral("{\"snapshot\":{\"currentTemp\":1,\"currentCode\":2},\"unit\":\"celsius\"}"));
         },
         "[WeatherProvider] Cache read failed: ", true},
        // Of another type: the preferences store reads it as absent (naming the key), so it fails nothing.
        {"not a text", [](PreferencesStore& s) { s.setBool(kWeatherSnapshotCacheKey, true); },
         "Preference \"weather_snapshot_cache_v1\" is of type bool, not string", false},
    };
    for (const Corrupt& c : cases) {
        // Set up before the damaged value is written and renewed for each case, so the expected
        // line has to come from this case.
        test::ScopedLogCapture log;
        c.write(store);
        EXPECT_FALSE(WeatherProvider::readCache(&store, now)) << c.name;
        EXPECT_TRUE(log.containsPart(QString::fromUtf8(c.logged))) << c.name;
        EXPECT_EQ(store.contains(kWeatherSnapshotCacheKey), !c.reset)
            << c.name << (c.reset ? ": reset at once" : ": kept until written again");
        // Neither kind of damage may block the key: this write has to succeed over a removed entry
        // and over one of type bool. The next case then overwrites the good entry it leaves.
        storeSnapshot(store, berlinPlace(), WeatherUnit::fahrenheit, 5);
        EXPECT_TRUE(WeatherProvider::readCache(&store, now)) << c.name << ": written again after a reset";
    }
}

TEST(WeatherForecastProvider, AMatchingSnapshotShowsBeforeTheFetchAndIsReplacedByIt) {
    WeatherRig rig([](PreferencesStore& s) {
        storePlace(s, berlinPlace());
        storeSnapshot(s, berlinPlace(), WeatherUnit::fahrenheit, 40);
    });
    test::PendingResult<WeatherForecast> held;
    rig.server->held = &held;
    // Settles although the request is still held, because the cached forecast completes the future
    // without waiting for the server.
    EXPECT_EQ(rig.forecast(), forecastOf(40)) << "the cached forecast while the request waits";
    ASSERT_EQ(rig.server->calls.size(), 1);
    EXPECT_EQ(rig.server->calls[0].location, berlinPlace());
    // No unit was stored, so this is the default, and the seeded snapshot has to use it to match.
    EXPECT_EQ(rig.server->calls[0].unit, WeatherUnit::fahrenheit);
    held.resolve(forecastOf(60));
    rig.turnUntil([&] { return rig.shown().valueOr(std::nullopt) == forecastOf(60); });
    EXPECT_EQ(rig.shown().valueOr(std::nullopt), forecastOf(60));
    ASSERT_TRUE(rig.cached());
    EXPECT_EQ(rig.cached()->forecast(), forecastOf(60));
}

TEST(WeatherForecastProvider, AMatchingSnapshotStaysWhileTheServerIsOutOfReach) {
    WeatherRig rig([](PreferencesStore& s) {
        storePlace(s, berlinPlace());
        storeSnapshot(s, berlinPlace(), WeatherUnit::fahrenheit, 40);
    });
    test::ScopedLogCapture log;
    // Set before the first read, so the build already sees a snapshot whose forecast was fetched
    // in 2020, eleven years earlier. Age alone does not rule it out.
    rig.clock.set(DateTime::utc(2031, 1, 1)); // however old it is
    EXPECT_EQ(rig.forecast(), forecastOf(40));
    // No answer is scripted, so the request throws. The cached value has already been returned by
    // then, and the loop has to turn until the failure is logged before the state can be judged.
    rig.turnUntil([&] { return log.containsPart(QStringLiteral("Forecast fetch failed")); });
    EXPECT_TRUE(log.containsPart(QStringLiteral("[WeatherProvider] Forecast fetch failed: ")));
    EXPECT_EQ(rig.shown().valueOr(std::nullopt), forecastOf(40));
    EXPECT_FALSE(rig.shown().hasError()) << "never an error state";
}

// A snapshot counts only for the same place and unit; otherwise nothing shows until the fetch ends.
TEST(WeatherForecastProvider, ASnapshotForAnotherPlaceOrUnitDoesNotMatch) {
    struct Case {
        const char* name;
        WeatherLocation cachedPlace;
        WeatherUnit cachedUnit;
    };
    // Places are compared exactly, without rounding: 52.5200001 against 52.52 is already another
    // place.
    const Case cases[] = {
        {"other unit", berlinPlace(), WeatherUnit::celsius},
        {"latitude off in the last decimal", berlinPlace().copyWith({.latitude = 52.5200001}), WeatherUnit::fahrenheit},
    };
    for (const Case& c : cases) {
        WeatherRig rig([&](PreferencesStore& s) {
            storePlace(s, berlinPlace());
            storeSnapshot(s, c.cachedPlace, c.cachedUnit, 40);
        });
        test::PendingResult<WeatherForecast> held;
        rig.server->held = &held;
        rig.turnUntil([&] { return !rig.server->calls.isEmpty(); });
        (void)rig.shown();
        EXPECT_TRUE(rig.shown().isLoading()) << c.name;
        EXPECT_FALSE(rig.shown().hasValue()) << c.name;
        // With no matching snapshot to fall back on, the failure settles as an empty forecast and
        // not as an error, so runSync returns a value here.
        held.fail(ApiError(QStringLiteral("Server error"), 500));
        EXPECT_EQ(rig.forecast(), std::nullopt) << c.name << ": a failed fetch gives no forecast";
    }
}

TEST(WeatherForecastProvider, ASwitchOfUnitReplacesTheSnapshot) {
    WeatherRig rig([](PreferencesStore& s) { storePlace(s, berlinPlace()); });
    rig.server->answer = forecastOf(70);
    EXPECT_EQ(rig.forecast(), forecastOf(70));
    ASSERT_TRUE(rig.cached());
    EXPECT_EQ(rig.cached()->unit(), WeatherUnit::fahrenheit);

    // The new answer has to be in place before the unit is saved, since the save is what sets off
    // the second request.
    rig.server->answer = forecastOf(21);
    saveWeatherUnit(rig.container, WeatherUnit::celsius);
    EXPECT_EQ(rig.store.getString(QStringLiteral("list_pref_weather_unit")), QStringLiteral("celsius"));
    // Waits for the second request first, so that the forecast read next belongs to the new unit.
    rig.turnUntil([&] { return rig.server->calls.size() == 2; });
    EXPECT_EQ(rig.forecast(), forecastOf(21));
    ASSERT_EQ(rig.server->calls.size(), 2);
    EXPECT_EQ(rig.server->calls[1].unit, WeatherUnit::celsius);
    ASSERT_TRUE(rig.cached());
    EXPECT_EQ(rig.cached()->unit(), WeatherUnit::celsius) << "one entry, the last fetched";

    // Going back to fahrenheit finds only the celsius snapshot, because the second fetch overwrote
    // the first one. `answer` is still set, but the held request takes precedence, so the loading
    // state can be observed.
    test::PendingResult<WeatherForecast> held;
    rig.server->held = &held;
    saveWeatherUnit(rig.container, WeatherUnit::fahrenheit);
    rig.turnUntil([&] { return rig.server->calls.size() == 3; });
    EXPECT_TRUE(rig.shown().isLoading());
    EXPECT_FALSE(rig.shown().hasValue()) << "the celsius forecast is not shown as fahrenheit";
    held.fail(ApiError(QStringLiteral("Server error"), 500));
    EXPECT_EQ(rig.forecast(), std::nullopt) << "the fahrenheit entry is gone";
}

// A place not known yet (no entry at all) keeps the snapshot for when it arrives; a cleared place removes it.
TEST(WeatherForecastProvider, NotLoadedYetIsNotNoPlace) {
    WeatherRig rig([](PreferencesStore& s) { storeSnapshot(s, berlinPlace(), WeatherUnit::fahrenheit, 40); });
    test::PendingResult<WeatherForecast> held;
    rig.server->held = &held;
    // With no place the build settles at once on no forecast and sends nothing, so the held result
    // stays unused until a place is saved.
    EXPECT_EQ(rig.forecast(), std::nullopt);
    EXPECT_TRUE(rig.cached()) << "a build before the place is known keeps the snapshot";
    EXPECT_TRUE(rig.server->calls.isEmpty());

    // The place arrives (the server's copy, or the user's choice): the snapshot shows at once.
    saveWeatherLocation(rig.container, berlinPlace());
    // The request for the new place has started but is still held, so the 40 read next can only
    // come from the snapshot that was kept.
    rig.turnUntil([&] { return !rig.server->calls.isEmpty(); });
    EXPECT_EQ(rig.forecast(), forecastOf(40));

    saveWeatherLocation(rig.container, std::nullopt);
    EXPECT_EQ(rig.store.getString(QStringLiteral("list_pref_weather_location")), QString());
    rig.turnUntil([&] { return !rig.cached(); });
    EXPECT_EQ(rig.forecast(), std::nullopt);
    EXPECT_FALSE(rig.cached()) << "clearing the place removes the snapshot";
    // The request for the old place is still open at this point. Its answer arrives after the
    // place was cleared and must change neither the store nor the shown value.
    held.resolve(forecastOf(60));
    rig.turnUntil([] { return false; });
    EXPECT_FALSE(rig.cached()) << "a fetch for the cleared place writes nothing";
    EXPECT_EQ(rig.shown().valueOr(std::nullopt), std::nullopt);
}

TEST(WeatherForecastProvider, ACorruptPlaceIsNoPlaceAndStaysStored) {
    // The closing brace is missing, so the text does not parse. Unlike a place with no entry at
    // all, this counts as having no place, and the snapshot is removed; the text itself is left as
    // it was.
    const QString corrupt = QStringLiteral("{\"displayName\":\"Berlin\"");
    WeatherRig rig([&](PreferencesStore& s) {
        s.setString(QStringLiteral("list_pref_weather_location"), corrupt);
        storeSnapshot(s, berlinPlace(), WeatherUnit::fahrenheit, 40);
    });
    test::ScopedLogCapture log;
    EXPECT_EQ(rig.forecast(), std::nullopt);
    EXPECT_TRUE(log.containsPart(QStringLiteral("[WeatherPreferences] Corrupt location JSON: ")));
    EXPECT_EQ(rig.store.getString(QStringLiteral("list_pref_weather_location")), corrupt);
    EXPECT_FALSE(rig.cached());
}

TEST(WeatherForecastProvider, SignOutRemovesTheSnapshotAndThePlaceKeptHere) {
    WeatherRig rig([](PreferencesStore& s) {
        storePlace(s, berlinPlace());
        storeSnapshot(s, berlinPlace(), WeatherUnit::fahrenheit, 40);
    });
    test::PendingResult<WeatherForecast> held;
    rig.server->held = &held;
    // Leaves a request open at the moment of sign-out, with the snapshot on show, so both the
    // stored entry and the running fetch are put to the test.
    EXPECT_EQ(rig.forecast(), forecastOf(40));

    clearWeatherAtSignOut(rig.container);
    EXPECT_FALSE(rig.store.contains(kWeatherSnapshotCacheKey));
    EXPECT_FALSE(rig.store.contains(QStringLiteral("list_pref_weather_location")));
    // The fallback is a real forecast so that a settled "no forecast" can be told from a state
    // without a value: the first gives nullopt, the second would give forecastOf(1). A nullopt
    // fallback would hide the difference.
    EXPECT_EQ(rig.shown().valueOr(forecastOf(1)), std::nullopt);
    held.resolve(forecastOf(60));
    rig.turnUntil([] { return false; });
    EXPECT_FALSE(rig.cached()) << "the fetch on its way writes nothing after the sign-out";
    EXPECT_EQ(rig.shown().valueOr(forecastOf(1)), std::nullopt);
}

TEST(WeatherForecastProvider, OtherListPreferencesDoNotRefetch) {
    WeatherRig rig([](PreferencesStore& s) { storePlace(s, berlinPlace()); });
    rig.server->answer = forecastOf(70);
    EXPECT_EQ(rig.forecast(), forecastOf(70));
    rig.container.read(listPreferencesProvider.notifier())
        .set(QStringLiteral("goal_sort_goals_list"), QStringLiteral("progress"));
    // Runs through all the turns, since a refetch caused by the unrelated key would only show up
    // after the loop has worked for a while.
    rig.turnUntil([] { return false; });
    EXPECT_EQ(rig.forecast(), forecastOf(70));
    EXPECT_EQ(rig.server->calls.size(), 1) << "only the place and unit keys rebuild the forecast";
}

TEST(WeatherLocationSearchProvider, PassesTheQueryOn) {
    WeatherRig rig;
    // The scripted repository has no client: a query too short to send still answers.
    const auto search = rig.container.read(weatherLocationSearchProvider);
    // The search is not overridden, so the inherited method runs with the null client. One letter
    // between spaces has to give an empty list before a request would be sent.
    EXPECT_TRUE(runSync(search->search(QStringLiteral(" b "))).isEmpty());
}

} // namespace
} // namespace korvella
