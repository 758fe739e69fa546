#pragma once

#include "core/async/cancel_token.h"
#include "core/time/date.h"
#include "data/models/date_entities.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace korvella {

class ApiClient;
class ZoneProvider;

// Where a calendar date begins and ends in a zone, as minutes east of UTC: the day runs from its local midnight,
// (date at 00:00) less `startMinutes`, to the next one, (the next date at 00:00) less `endMinutes`. The two differ
// on a clock-change day; a midnight inside a spring-forward gap is the first instant after it.
struct DateEntitiesOffsets {
    int startMinutes = 0;
    int endMinutes = 0;

    friend bool operator==(const DateEntitiesOffsets&, const DateEntitiesOffsets&) = default;
};
DateEntitiesOffsets dateEntitiesOffsets(Date day, const ZoneProvider& zone);

// What was created, and which tasks were completed, on one calendar date, as the server decides.
class DateRepository {
public:
    explicit DateRepository(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}
    virtual ~DateRepository() = default;

    // GET /dates/<date>/entities with the bounds of that date in the machine's zone: `tz_offset_minutes` (the
    // start's offset) and, when the end's differs, `tz_end_offset_minutes`; nothing in a zone at UTC all day.
    // A date that is not "yyyy-MM-dd" is refused (std::invalid_argument) before anything is sent; a transport or
    // HTTP failure throws ApiError.
    virtual QCoro::Task<DateEntitiesResponse> getEntities(QString date, std::shared_ptr<CancelToken> cancel = nullptr);

private:
    std::shared_ptr<ApiClient> m_client;
};

} // namespace korvella
