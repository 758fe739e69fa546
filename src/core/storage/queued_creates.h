#pragma once

#include "core/storage/queued_operation.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace korvella {

// The id of the record a queued operation creates: a POST to `collectionPath` itself ("/tasks"; its query aside)
// whose body names the record's id. None for any other operation.
std::optional<QString> queuedCreateId(const QueuedOperation& operation, const QString& collectionPath);

// The ids of every record whose create to `collectionPath` waits in `operations`.
QSet<QString> queuedCreateIds(const QList<QueuedOperation>& operations, const QString& collectionPath);

} // namespace korvella
