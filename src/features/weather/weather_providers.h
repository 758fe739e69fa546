#pragma once

#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "core/time/clock.h"
#include "data/models/weather.h"
#include "data/preferences/list_preferences.h"
#include "data/repositories/weather_repository.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace korvella {

class PreferencesStore;
class ProviderContainer;

// The list preference keys of the place and the unit, and the local key of the one cached forecast.
inline constexpr const char* kWeatherLocationKey = "weather_location";
inline constexpr const char* kWeatherUnitKey = "weather_unit";
inline constexpr const char* kWeatherSnapshotCacheKey = "weather_snapshot_cache_v1";

// The repository over the main client; the clock dates each forecast.
extern const Provider<std::shared_ptr<WeatherRepository>> weatherRepositoryProvider;
// "Now" for the forecast's date and the cache reads; tests fix it.
extern const Provider<const Clock*> weatherClockProvider;

// The place saved in the list preferences: none when absent, not a text, empty or corrupt (logged, the stored
// text left as it is).
std::optional<WeatherLocation> loadWeatherLocation(const std::optional<ListPreferenceValue>& stored);
// The unit of a stored name; fahrenheit for anything else.
WeatherUnit loadWeatherUnit(const std::optional<ListPreferenceValue>& stored);

// The raw entries of the two keys, so the providers below follow only their own key.
extern const Provider<std::optional<ListPreferenceValue>> weatherLocationEntryProvider;
extern const Provider<std::optional<ListPreferenceValue>> weatherUnitEntryProvider;
// The saved place, or none.
extern const Provider<std::optional<WeatherLocation>> weatherLocationProvider;
// Whether the list preferences hold a place entry at all ("" once the user cleared it). While they hold none the
// place is not known yet (nothing saved here, or the server's copy still on its way), which is not the same as no
// place: the cached forecast is kept for it.
extern const Provider<bool> weatherLocationSavedProvider;
// The saved unit.
extern const Provider<WeatherUnit> weatherUnitProvider;

// Saves the place (none writes "") or the unit in the list preferences: at once, then to the server.
void saveWeatherLocation(ProviderContainer& container, std::optional<WeatherLocation> location);
void saveWeatherUnit(ProviderContainer& container, WeatherUnit unit);

// The forecast for the saved place and unit. A cached forecast for the same place and unit shows at once and a
// fetch follows; a failed fetch keeps the cached one, else gives none (logged), never an error. The cache holds
// one snapshot, the last one fetched. A cleared place removes it; a place not known yet leaves it.
class WeatherProvider : public AsyncNotifier<std::optional<WeatherForecast>> {
public:
    QCoro::Task<std::optional<WeatherForecast>> build(Ref& ref) override;

    // Drops the forecast shown and stops a fetch on its way from writing the cache (sign-out).
    void forget();

    // The cached snapshot, or none (a value that does not read is logged and removed).
    static std::optional<WeatherSnapshot> readCache(PreferencesStore* store, DateTime now);
    // Failures are logged and otherwise ignored.
    static void writeCache(PreferencesStore* store, const WeatherSnapshot& snapshot);
    static void clearCache(PreferencesStore* store);

private:
    QCoro::Task<std::optional<WeatherForecast>> fetch(std::uint64_t epoch,
                                                      std::shared_ptr<WeatherRepository> repository,
                                                      PreferencesStore* store, WeatherLocation location,
                                                      WeatherUnit unit);
    QCoro::Task<> refreshAfterCache(std::uint64_t epoch, std::shared_ptr<WeatherRepository> repository,
                                    PreferencesStore* store, WeatherLocation location, WeatherUnit unit);
    bool current(std::uint64_t epoch) const { return mounted() && epoch == m_epoch; }

    std::uint64_t m_epoch = 0;
};

extern const AsyncNotifierProvider<WeatherProvider> weatherForecastProvider;

// The place search of the location picker.
class WeatherLocationSearch {
public:
    explicit WeatherLocationSearch(std::shared_ptr<WeatherRepository> repository)
        : m_repository(std::move(repository)) {}

    // Failures reach the caller.
    QCoro::Task<QList<WeatherLocation>> search(QString query) const;

private:
    std::shared_ptr<WeatherRepository> m_repository;
};

extern const Provider<std::shared_ptr<WeatherLocationSearch>> weatherLocationSearchProvider;

// For the sign-out path: removes the cached forecast and the locally kept place (the server's copy of the place
// comes back with the next sign-in), and drops the forecast shown.
void clearWeatherAtSignOut(ProviderContainer& container);

} // namespace korvella
