#pragma once

#include "core/json/json.h"
#include "core/time/date_time.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace korvella {

// A write kept in the offline queue until the sync cycle replays it.
struct QueuedOperation {
    QString id;               // the write's idempotency key, sent again on replay
    QString type;             // e.g. create_tasks
    QString endpoint;         // the path with its full query, relative to the base URL
    QString method;           // POST, PUT, DELETE or PATCH
    std::optional<Json> data; // the request body: any JSON value
    DateTime createdAt;
    int retryCount = 0;            // failed replays so far
    std::optional<QString> userId; // the account that made the write; never replayed under another
    // Versions this client's own writes gave the records this write names, accepted after it was queued: a 409
    // showing one of them is not a conflict, also after a restart between the two replays. Never sent.
    QMap<QString, QList<qint64>> ownVersions;

    Json toJson() const;
    // Throws ReadError when a required member is missing or of the wrong type.
    static QueuedOperation fromJson(const Json& json);

    friend bool operator==(const QueuedOperation&, const QueuedOperation&) = default;
};

// An operation the queue gave up on, announced so the user is told.
struct FailedOperation {
    QueuedOperation operation;
    std::optional<int> statusCode;
    QString reason;
};

// The stored queue was unreadable and has been discarded.
struct QueueRestoreFailure {};

} // namespace korvella
