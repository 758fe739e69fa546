#include "data/repositories/date_entities_repository.h"

#include "core/network/response_readers.h"
#include "core/time/date.h"
#include "core/time/zone_provider.h"
#include "data/repositories/repository_calls.h"

#include <stdexcept>

namespace korvella {

namespace {

int dayEdgeOffsetMinutes(Date day, const ZoneProvider& zone) {
    const std::int64_t wall = day.daysSinceEpoch() * 86'400;
    // Whole minutes: every zone's offset is, and the wall time less this is the very instant of the edge.
    return static_cast<int>((wall - zone.utcFromWall(wall)) / 60);
}

} // namespace

DateEntitiesOffsets dateEntitiesOffsets(Date day, const ZoneProvider& zone) {
    return {dayEdgeOffsetMinutes(day, zone), dayEdgeOffsetMinutes(day.addDays(1), zone)};
}

QCoro::Task<DateEntitiesResponse> DateRepository::getEntities(QString date, std::shared_ptr<CancelToken> cancel) {
    const std::optional<Date> day = Date::parse(date);
    if (!day)
        throw std::invalid_argument("not a calendar date: " + date.toStdString());
    // The shown date's own bounds, not today's offset: a half-hour zone or a clock change between would move them.
    const DateEntitiesOffsets offsets = dateEntitiesOffsets(*day, *ZoneProvider::current());
    RequestQuery query;
    if (offsets.startMinutes != 0 || offsets.endMinutes != 0)
        query.append({QStringLiteral("tz_offset_minutes"), QString::number(offsets.startMinutes)});
    if (offsets.endMinutes != offsets.startMinutes)
        query.append({QStringLiteral("tz_end_offset_minutes"), QString::number(offsets.endMinutes)});
    auto get = sendApiRequest(m_client, QStringLiteral("GET"),
                              pathWithId(QStringLiteral("/dates"), date, QStringLiteral("entities")), query,
                              std::nullopt, std::move(cancel));
    HttpResponse response = co_await get;
    co_return readResponseObject(
        response.data, [](const Json& json) { return DateEntitiesResponse::fromJson(json); },
        QStringLiteral("DateRepository.getEntities"));
}

} // namespace korvella
