/*
 * Gives weather tests a real provider container whose repository, sign-in state, clock, search
 * timers and preferences folder are under the test's control. Widgets read providers as usual;
 * their requests end in a fake repository that answers from its fields or waits for the test. Time
 * moves only when a test moves it, and settle passes changes on between the container and the Qt
 * event loop. Store contents needed at the start go through the `before` callback, which runs
 * ahead of the container.
 */
#pragma once

#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "core/storage/preferences_store.h"
#include "core/storage/storage_providers.h"
#include "data/session/auth_state_notifier.h"
#include "data/session/session_providers.h"
#include "features/weather/weather_location_picker.h"
#include "features/weather/weather_providers.h"
#include "support/manual_timers.h"
#include "support/pending_result.h"

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace korvella::test {

// The forecast answers at once (or fails without one); each place search waits for the test to answer it.
class WeatherViewRepository final : public WeatherRepository {
public:
    WeatherViewRepository()
        : WeatherRepository(nullptr) {}

    std::optional<WeatherForecast> forecast;
    // Not owned, and takes precedence over forecast while set. It must outlive any request that is
    // waiting on it.
    PendingResult<WeatherForecast>* heldForecast = nullptr;
    int forecastCalls = 0;
    QStringList queries;
    // One entry per query, at the same index. The list shares each entry with the waiting
    // coroutine, so it stays valid for both.
    QList<std::shared_ptr<PendingResult<QList<WeatherLocation>>>> searches;

    // Ignores the place and the unit, so a test must supply numbers that fit the unit it asks for.
    // Calls are counted first, which includes held and failing ones.
    QCoro::Task<WeatherForecast> getForecast(WeatherLocation, WeatherUnit, std::shared_ptr<CancelToken>) override {
        ++forecastCalls;
        if (heldForecast)
            co_return co_await heldForecast->wait();
        if (!forecast)
            throw ApiError(QStringLiteral("Unable to connect to server. Please check your connection."));
        co_return *forecast;
    }

    // The cancel token is ignored, so a search that the caller has given up can still be answered
    // late.
    QCoro::Task<QList<WeatherLocation>> searchLocations(QString query, std::shared_ptr<CancelToken>) override {
        queries << query;
        auto answer = std::make_shared<PendingResult<QList<WeatherLocation>>>();
        searches << answer;
        co_return co_await answer->wait();
    }
};

class WeatherViewSignedOut final : public AuthStateNotifier {
public:
    AuthState build(Ref&) override { return AuthState::signedOut(); }
};

// Places made without coordinates differ only in their name.
inline WeatherLocation weatherPlace(const QString& name, double latitude = 52.52, double longitude = 13.405) {
    return WeatherLocation(WeatherLocation::Fields{.displayName = name, .latitude = latitude, .longitude = longitude});
}

inline WeatherDay weatherDay(const QString& date, qint64 high, qint64 code) {
    return WeatherDay(WeatherDay::Fields{.date = date, .maxTemp = high, .code = code});
}

inline WeatherForecast weatherForecast(qint64 current, qint64 code, QList<WeatherDay> days) {
    return WeatherForecast(WeatherForecast::Fields{
        .currentTemp = current, .currentCode = code, .daily = std::move(days), .fetchedAt = DateTime::utc(2026, 3, 1)});
}

// A container over a real preferences store in a temporary folder, signed out, with the repository above, a
// manual clock and manual timers. `before` writes into the store before the container reads it.
struct WeatherViewRig {
    explicit WeatherViewRig(std::function<void(PreferencesStore&)> before = {},
                            DateTime now = DateTime::utc(2026, 3, 28, 12))
        : store(prepared(dir, std::move(before)))
        , clock(now)
        , container{authStateProvider.overrideWith([] { return std::make_shared<WeatherViewSignedOut>(); }),
                    appPreferencesProvider.overrideWithValue(&store),
                    weatherRepositoryProvider.overrideWithValue(std::static_pointer_cast<WeatherRepository>(server)),
                    weatherClockProvider.overrideWithValue(static_cast<const Clock*>(&clock)),
                    weatherSearchTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers))} {}

    // The early store is closed at the end of its block, before the rig's own store opens the same
    // folder and reads what was written.
    static QString prepared(const QTemporaryDir& dir, std::function<void(PreferencesStore&)> before) {
        if (before) {
            PreferencesStore early(dir.path());
            before(early);
        }
        return dir.path();
    }

    // No place is written as an empty text and not by removing the key, which keeps "cleared"
    // apart from "never set".
    static void storePlace(PreferencesStore& store, const std::optional<WeatherLocation>& place) {
        store.setString(QStringLiteral("list_pref_weather_location"),
                        place ? QString::fromStdString(place->toJsonText()) : QString());
    }

    // Lets queued work and listeners run.
    void settle(int turns = 20) {
        for (int i = 0; i < turns; ++i) {
            QCoreApplication::processEvents();
            container.flush();
        }
    }

    // Members are built in this order and destroyed in reverse. The container comes last because
    // its overrides point at the store, clock, timers and server above it.
    QTemporaryDir dir;
    PreferencesStore store;
    ManualClock clock;
    ManualTimers timers;
    std::shared_ptr<WeatherViewRepository> server = std::make_shared<WeatherViewRepository>();
    ProviderContainer container;
};

} // namespace korvella::test
