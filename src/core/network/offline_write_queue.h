#pragma once

#include "core/json/json.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace korvella {

// Where the interceptors put writes that cannot be sent now (the offline queue service).
class OfflineWriteQueue {
public:
    virtual ~OfflineWriteQueue() = default;
    // Appends the write at once and completes when the queue is stored; throws when
    // storing failed, in which case the write is not queued. Returns the operation id.
    virtual QCoro::Task<QString> enqueue(std::optional<Json> body, QString endpoint,
                                         std::optional<QString> idempotencyKey, QString method,
                                         QString operationName) = 0;
};

} // namespace korvella
