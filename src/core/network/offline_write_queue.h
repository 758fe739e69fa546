#pragma once

#include "core/json/json.h"

#include <QString>
#include <QStringList>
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

    // Whether a queued write names one of these records (see writeTargets): a later write of the record waits
    // behind it, so the server applies them in the order they were made.
    virtual bool holdsWritesFor(const QStringList& recordIds) const {
        Q_UNUSED(recordIds)
        return false;
    }
    // A version this client's own accepted write gave the record. Writes queued on an older copy of the record
    // were made after it, so a 409 that shows the server holding this version is not another device's change.
    virtual void recordOwnVersion(const QString& recordId, qint64 version) {
        Q_UNUSED(recordId)
        Q_UNUSED(version)
    }
    virtual bool isOwnVersion(const QString& recordId, qint64 version) const {
        Q_UNUSED(recordId)
        Q_UNUSED(version)
        return false;
    }
};

} // namespace korvella
