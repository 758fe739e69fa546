/*
 * Turns two list preference entries, the place and the unit, into a forecast and keeps the last
 * fetched one in the preferences store. A change to either entry passes through the small
 * providers at the end into WeatherProvider::build, which answers from the cached snapshot when it
 * fits and otherwise waits for a fetch. Both ways run through fetch, which also writes the
 * snapshot. They share m_epoch: build and forget raise it, and a fetch started under an older
 * number no longer writes the cache. At sign-out the snapshot, the local place and the shown
 * forecast are dropped together.
 */
#include "features/weather/weather_providers.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "data/session/session_providers.h"

#include <exception>
#include <stdexcept>

namespace korvella {
namespace {

const QString kWeatherProviderSource = QStringLiteral("[WeatherProvider]");
const QString kWeatherPreferencesSource = QStringLiteral("[WeatherPreferences]");

// An absent key gives nullopt while a stored empty text comes back as a value.
// weatherLocationSavedProvider rests on that difference, so the two must not be merged here.
std::optional<ListPreferenceValue> listEntry(const ListPreferenceMap& preferences, const char* key) {
    const auto it = preferences.constFind(QString::fromLatin1(key));
    if (it == preferences.cend())
        return std::nullopt;
    return *it;
}

// The store the list preferences keep their local copy in, as ListPreferences picks it.
PreferencesStore* listPreferencesStore(ProviderContainer& container) {
    if (PreferencesStore* store = container.read(listPreferencesStoreProvider))
        return store;
    return container.read(appPreferencesProvider);
}

} // namespace

std::optional<WeatherLocation> loadWeatherLocation(const std::optional<ListPreferenceValue>& stored) {
    if (!stored || !std::holds_alternative<QString>(*stored))
        return std::nullopt;
    const QString& text = std::get<QString>(*stored);
    // saveWeatherLocation writes an empty text for a cleared place, so it ends here quietly
    // instead of reaching the parser and being logged as corrupt.
    if (text.isEmpty())
        return std::nullopt;
    try {
        return WeatherLocation::fromJsonText(text.toStdString());
    } catch (const std::exception& error) {
        logError(kWeatherPreferencesSource, QStringLiteral("Corrupt location JSON"), error);
        return std::nullopt;
    }
}

WeatherUnit loadWeatherUnit(const std::optional<ListPreferenceValue>& stored) {
    if (!stored || !std::holds_alternative<QString>(*stored))
        return WeatherUnit::fahrenheit;
    return weatherUnitFromName(std::get<QString>(*stored));
}

void saveWeatherLocation(ProviderContainer& container, std::optional<WeatherLocation> location) {
    // No place is written as an empty text rather than by removing the key. The entry stays
    // present, so weatherLocationSavedProvider gives true and the next build clears the cached
    // snapshot.
    const QString text = location ? QString::fromStdString(location->toJsonText()) : QString();
    container.read(listPreferencesProvider.notifier()).set(QString::fromLatin1(kWeatherLocationKey), text);
}

void saveWeatherUnit(ProviderContainer& container, WeatherUnit unit) {
    container.read(listPreferencesProvider.notifier()).set(QString::fromLatin1(kWeatherUnitKey), weatherUnitName(unit));
}

std::optional<WeatherSnapshot> WeatherProvider::readCache(PreferencesStore* store, DateTime now) {
    if (!store)
        return std::nullopt;
    const QString key = QString::fromLatin1(kWeatherSnapshotCacheKey);
    try {
        const std::optional<QString> text = store->getString(key);
        // An absent snapshot is an ordinary case and leaves without a log line. Only the path
        // through the catch falls to the clearCache call below.
        if (!text)
            return std::nullopt;
        return weatherSnapshotFromJson(Json::parse(text->toStdString()), now);
    } catch (const std::exception& error) {
        logError(kWeatherProviderSource, QStringLiteral("Cache read failed"), error);
    }
    // A value that does not read would fail every start: it goes.
    clearCache(store);
    return std::nullopt;
}

void WeatherProvider::writeCache(PreferencesStore* store, const WeatherSnapshot& snapshot) {
    if (!store)
        return;
    try {
        // A false result is turned into an exception so that a refused write and a throwing store
        // end in the same log line. The fetched forecast is still returned to whoever asked for
        // it.
        if (!store->setString(QString::fromLatin1(kWeatherSnapshotCacheKey),
                              QString::fromStdString(snapshot.toJsonText())))
            throw std::runtime_error("the preferences file could not be written");
    } catch (const std::exception& error) {
        logError(kWeatherProviderSource, QStringLiteral("Cache write failed"), error);
    }
}

void WeatherProvider::clearCache(PreferencesStore* store) {
    if (!store)
        return;
    try {
        // The key is looked up first, so a false from remove means a failed write and not merely
        // that there was nothing to remove.
        if (store->contains(QString::fromLatin1(kWeatherSnapshotCacheKey)) &&
            !store->remove(QString::fromLatin1(kWeatherSnapshotCacheKey)))
            throw std::runtime_error("the preferences file could not be written");
    } catch (const std::exception& error) {
        logError(kWeatherProviderSource, QStringLiteral("Cache clear failed"), error);
    }
}

QCoro::Task<std::optional<WeatherForecast>> WeatherProvider::build(Ref& ref) {
    // These are watched before the early return below, so a build that ends without a place still
    // runs again once a place arrives or its entry is cleared.
    const std::optional<WeatherLocation> location = ref.watch(weatherLocationProvider);
    const bool saved = ref.watch(weatherLocationSavedProvider);
    const WeatherUnit unit = ref.watch(weatherUnitProvider);
    PreferencesStore* store = ref.watch(appPreferencesProvider);
    // Each build takes a new number and hands it to the work it starts. If a fetch runs as 1 and
    // the unit changes, the next build makes m_epoch 2; when the first answer arrives, current(1)
    // is false, so fetch skips the cache write and refreshAfterCache skips the state.
    const std::uint64_t epoch = ++m_epoch;
    if (!location) {
        // Only a place the user cleared (or one that does not read) removes the snapshot; a place not loaded yet
        // keeps it for when it arrives.
        if (saved)
            clearCache(store);
        co_return std::nullopt;
    }
    auto repository = ref.watch(weatherRepositoryProvider);
    const Clock* clock = ref.watch(weatherClockProvider);
    std::optional<WeatherSnapshot> cached = readCache(store, clock->nowUtc());
    // Both parts have to match, since the cache has one slot: a snapshot taken in celsius does not
    // serve the same place in fahrenheit. One that doesn't match stays stored until the next
    // successful fetch overwrites it.
    if (cached && cached->location() == *location && cached->unit() == unit) {
        // The refresh is detached so that the cached forecast is returned without waiting for the
        // network. Its result comes later through setState, not through this task.
        detach(refreshAfterCache(epoch, std::move(repository), store, *location, unit), kWeatherProviderSource);
        co_return cached->forecast();
    }
    // The forecast of the place or unit before is not this one's: nothing shows until the fetch ends.
    setState(AsyncValue<std::optional<WeatherForecast>>::loading());
    auto fetching = fetch(epoch, std::move(repository), store, *location, unit);
    co_return co_await fetching;
}

// The repository, place and unit are taken by value because the coroutine is suspended during the
// request and uses the place and unit again afterwards; references into build's locals could be
// gone by then.
QCoro::Task<std::optional<WeatherForecast>> WeatherProvider::fetch(std::uint64_t epoch,
                                                                   std::shared_ptr<WeatherRepository> repository,
                                                                   PreferencesStore* store, WeatherLocation location,
                                                                   WeatherUnit unit) {
    // Keeps this notifier alive across the suspension, so that current() can still read its
    // members if the container has let it go in the meantime.
    auto self = shared_from_this();
    std::optional<WeatherForecast> forecast;
    try {
        auto getting = repository->getForecast(location, unit, requestToken());
        forecast = co_await getting;
    } catch (const CancelledError&) {
        // A cancelled request is passed on to the awaiting coroutine, neither logged as a failure
        // nor turned into "no forecast".
        throw;
    } catch (const std::exception& error) {
        logError(kWeatherProviderSource, QStringLiteral("Forecast fetch failed"), error);
        // Nullopt means a failed fetch to both callers: build then gives no forecast, while
        // refreshAfterCache leaves the cached one in place.
        co_return std::nullopt;
    }
    // A fetch overtaken by another place, a cleared place or a sign-out leaves the cache to what came after it.
    if (current(epoch))
        writeCache(store,
                   WeatherSnapshot(WeatherSnapshot::Fields{.forecast = *forecast, .location = location, .unit = unit}));
    co_return forecast;
}

QCoro::Task<> WeatherProvider::refreshAfterCache(std::uint64_t epoch, std::shared_ptr<WeatherRepository> repository,
                                                 PreferencesStore* store, WeatherLocation location, WeatherUnit unit) {
    auto self = shared_from_this();
    auto fetching = fetch(epoch, std::move(repository), store, std::move(location), unit);
    const std::optional<WeatherForecast> fresh = co_await fetching;
    // On a failure the cached forecast stays.
    if (fresh && current(epoch))
        setState(AsyncValue<std::optional<WeatherForecast>>::data(fresh));
}

// Raising the number first makes fetches already on their way outdated: they leave the cache
// alone, and refreshAfterCache does not bring the old forecast back over the empty state set here.
void WeatherProvider::forget() {
    ++m_epoch;
    setState(AsyncValue<std::optional<WeatherForecast>>::data(std::nullopt));
}

QCoro::Task<QList<WeatherLocation>> WeatherLocationSearch::search(QString query) const {
    auto searching = m_repository->searchLocations(std::move(query));
    co_return co_await searching;
}

void clearWeatherAtSignOut(ProviderContainer& container) {
    WeatherProvider::clearCache(container.read(appPreferencesProvider));
    // A live ListPreferences has to forget the key itself, as it holds the value in memory too.
    // Without one, the local copy is removed straight from the store, which avoids creating the
    // provider during a sign-out.
    if (container.exists(listPreferencesProvider)) {
        container.read(listPreferencesProvider.notifier()).forget(QString::fromLatin1(kWeatherLocationKey));
    } else if (PreferencesStore* store = listPreferencesStore(container)) {
        const QString key =
            QString::fromLatin1(ListPreferences::kLocalPrefix) + QString::fromLatin1(kWeatherLocationKey);
        if (store->contains(key) && !store->remove(key))
            logLine(kWeatherPreferencesSource + QStringLiteral(" Location removal failed: the preferences file could "
                                                               "not be written"));
    }
    // Reading the notifier of a provider that doesn't exist yet would create it, so this is left
    // out when no forecast was ever asked for.
    if (container.exists(weatherForecastProvider))
        container.read(weatherForecastProvider.notifier()).forget();
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<const Clock*> weatherClockProvider =
    Provider<const Clock*>([](Ref&) { return &Clock::system(); });

// The client and clock are watched, so a replaced client gives a new repository, and a build that
// watched the old one runs again.
extern const Provider<std::shared_ptr<WeatherRepository>> weatherRepositoryProvider =
    Provider<std::shared_ptr<WeatherRepository>>([](Ref& ref) {
        return std::make_shared<WeatherRepository>(ref.watch(apiClientProvider), ref.watch(weatherClockProvider));
    });

extern const Provider<std::optional<ListPreferenceValue>> weatherLocationEntryProvider =
    Provider<std::optional<ListPreferenceValue>>(
        [](Ref& ref) { return listEntry(ref.watch(listPreferencesProvider), kWeatherLocationKey); });

extern const Provider<std::optional<ListPreferenceValue>> weatherUnitEntryProvider =
    Provider<std::optional<ListPreferenceValue>>(
        [](Ref& ref) { return listEntry(ref.watch(listPreferencesProvider), kWeatherUnitKey); });

extern const Provider<std::optional<WeatherLocation>> weatherLocationProvider =
    Provider<std::optional<WeatherLocation>>(
        [](Ref& ref) { return loadWeatherLocation(ref.watch(weatherLocationEntryProvider)); });

// Together with weatherLocationProvider this tells three cases apart: no entry gives no place and
// false, an empty or corrupt text gives no place and true, and a readable text gives a place and
// true. build clears the snapshot in the second case only.
extern const Provider<bool> weatherLocationSavedProvider =
    Provider<bool>([](Ref& ref) { return ref.watch(weatherLocationEntryProvider).has_value(); });

extern const Provider<WeatherUnit> weatherUnitProvider =
    Provider<WeatherUnit>([](Ref& ref) { return loadWeatherUnit(ref.watch(weatherUnitEntryProvider)); });

extern const AsyncNotifierProvider<WeatherProvider> weatherForecastProvider =
    AsyncNotifierProvider<WeatherProvider>(ProviderOptions{.name = "weatherForecastProvider"});

extern const Provider<std::shared_ptr<WeatherLocationSearch>> weatherLocationSearchProvider =
    Provider<std::shared_ptr<WeatherLocationSearch>>(
        [](Ref& ref) { return std::make_shared<WeatherLocationSearch>(ref.watch(weatherRepositoryProvider)); },
        {.autoDispose = true, .name = "weatherLocationSearchProvider"});

} // namespace korvella
