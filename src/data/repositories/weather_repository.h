#pragma once

#include "core/async/cancel_token.h"
#include "core/time/clock.h"
#include "data/models/weather.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace korvella {

class ApiClient;

// The forecast and the place search, both looked up by the server. A transport or HTTP failure throws ApiError;
// an answer that does not read throws ApiError with its parse flag set.
class WeatherRepository {
public:
    explicit WeatherRepository(std::shared_ptr<ApiClient> client, const Clock* clock = &Clock::system())
        : m_client(std::move(client))
        , m_clock(clock) {}
    virtual ~WeatherRepository() = default;

    // GET /weather/forecast?lat=…&lon=…&unit=…; the forecast is dated now, whatever the answer says.
    virtual QCoro::Task<WeatherForecast> getForecast(WeatherLocation location, WeatherUnit unit,
                                                     std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /weather/locations?q=… with the trimmed query, the places in the server's order. A query shorter than
    // two characters once trimmed gives no places and sends nothing.
    virtual QCoro::Task<QList<WeatherLocation>> searchLocations(QString query,
                                                                std::shared_ptr<CancelToken> cancel = nullptr);

private:
    std::shared_ptr<ApiClient> m_client;
    const Clock* m_clock;
};

} // namespace korvella
