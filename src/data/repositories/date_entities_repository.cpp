#include "data/repositories/date_entities_repository.h"

#include "core/network/response_readers.h"
#include "core/time/date.h"
#include "core/time/zone_provider.h"
#include "data/repositories/repository_calls.h"

#include <stdexcept>

namespace korvella {

std::optional<int> dateEntitiesOffsetHours(int offsetSeconds) {
    // Integer division cuts toward zero, as the server expects.
    const int hours = offsetSeconds / 3600;
    if (hours == 0)
        return std::nullopt;
    return hours;
}

QCoro::Task<DateEntitiesResponse> DateRepository::getEntities(QString date, std::shared_ptr<CancelToken> cancel) {
    if (!Date::parse(date))
        throw std::invalid_argument("not a calendar date: " + date.toStdString());
    const std::int64_t nowSeconds = m_clock->nowUtc().microsecondsSinceEpoch() / 1'000'000;
    RequestQuery query;
    if (const std::optional<int> hours = dateEntitiesOffsetHours(ZoneProvider::current()->offsetAt(nowSeconds)))
        query.append({QStringLiteral("tz_offset_hours"), QString::number(*hours)});
    auto get = sendApiRequest(m_client, QStringLiteral("GET"),
                              pathWithId(QStringLiteral("/dates"), date, QStringLiteral("entities")), query,
                              std::nullopt, std::move(cancel));
    HttpResponse response = co_await get;
    co_return readResponseObject(
        response.data, [](const Json& json) { return DateEntitiesResponse::fromJson(json); },
        QStringLiteral("DateRepository.getEntities"));
}

} // namespace korvella
