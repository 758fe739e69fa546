/*
 * Fetches forecasts and place searches through the API client and turns the JSON answers into
 * models. Both methods wait for the response, replace a null body with an empty value and leave
 * the checking to the shared response readers.
 */
#include "data/repositories/weather_repository.h"

#include "data/repositories/repository_calls.h"

#include <QLocale>

namespace korvella {
namespace {

// The shortest text that reads back as the same coordinate.
QString coordinateText(double value) {
    // QString::number writes a decimal point whatever the user's locale. The default six digits
    // would turn 13.404954 into 13.405 and move the place.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QCoro::Task<WeatherForecast> WeatherRepository::getForecast(WeatherLocation location, WeatherUnit unit,
                                                            std::shared_ptr<CancelToken> cancel) {
    const RequestQuery query{{QStringLiteral("lat"), coordinateText(location.latitude())},
                             {QStringLiteral("lon"), coordinateText(location.longitude())},
                             {QStringLiteral("unit"), weatherUnitRequestValue(unit)}};
    auto get = sendApiRequest(m_client, QStringLiteral("GET"), QStringLiteral("/weather/forecast"), query, std::nullopt,
                              std::move(cancel));
    HttpResponse response = co_await get;
    Json answer = response.data.is_null() ? Json::object() : std::move(response.data);
    // Read once, so the fetchedAt field and the time given to the parser are the same instant.
    const DateTime now = m_clock->nowUtc();
    // Any other kind of answer goes on unchanged, for readResponseObject to judge.
    if (answer.is_object())
        answer["fetchedAt"] = now.toIso8601().toStdString();
    co_return readResponseObject(
        answer, [now](const Json& json) { return weatherForecastFromJson(json, now); },
        QStringLiteral("WeatherRepository.getForecast"));
}

QCoro::Task<QList<WeatherLocation>> WeatherRepository::searchLocations(QString query,
                                                                       std::shared_ptr<CancelToken> cancel) {
    const QString trimmed = query.trimmed();
    // size() counts UTF-16 units: " a " trims to 1 and stops here, while a single emoji outside
    // the basic plane counts 2 and is sent.
    if (trimmed.size() < 2)
        co_return QList<WeatherLocation>{};
    auto get = sendApiRequest(m_client, QStringLiteral("GET"), QStringLiteral("/weather/locations"),
                              {{QStringLiteral("q"), trimmed}}, std::nullopt, std::move(cancel));
    HttpResponse response = co_await get;
    const Json answer = response.data.is_null() ? Json::array() : std::move(response.data);
    co_return readResponseList(
        answer, [](const Json& json) { return WeatherLocation::fromJson(json); },
        QStringLiteral("WeatherRepository.searchLocations"));
}

} // namespace korvella
