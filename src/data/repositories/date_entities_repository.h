#pragma once

#include "core/async/cancel_token.h"
#include "core/time/clock.h"
#include "data/models/date_entities.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace korvella {

class ApiClient;

// The `tz_offset_hours` a machine `offsetSeconds` east of UTC sends: whole hours cut toward zero (+5:30 gives 5,
// -3:30 gives -3); none when that is 0.
std::optional<int> dateEntitiesOffsetHours(int offsetSeconds);

// What was created, and which tasks were completed, on one calendar date, as the server decides.
class DateRepository {
public:
    explicit DateRepository(std::shared_ptr<ApiClient> client, const Clock* clock = &Clock::system())
        : m_client(std::move(client))
        , m_clock(clock) {}
    virtual ~DateRepository() = default;

    // GET /dates/<date>/entities with the machine's present offset. A date that is not "yyyy-MM-dd" is refused
    // (std::invalid_argument) before anything is sent; a transport or HTTP failure throws ApiError.
    virtual QCoro::Task<DateEntitiesResponse> getEntities(QString date, std::shared_ptr<CancelToken> cancel = nullptr);

private:
    std::shared_ptr<ApiClient> m_client;
    const Clock* m_clock;
};

} // namespace korvella
