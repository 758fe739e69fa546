#pragma once

#include "core/network/http_request.h"

#include <QString>
#include <QStringList>

namespace korvella {

// Which requests get an idempotency key, may be queued offline or carry credentials.
namespace requestPaths {

// POST, PUT, DELETE and PATCH, after upper-casing.
bool isWriteMethod(const QString& method);
// The path parsed as a URL, or the text before the first "?".
QString pathPart(const QString& path);
// The path part (no query) is the entry, or the entry followed by "/" and more. In an entry, a segment "*" stands
// for any one non-empty segment of the path ("/tasks/*/versions/*/restore").
bool matchesEntry(const QString& part, const QString& entry);
// Some entry matches the path, decoded or as written.
bool matchesAny(const QString& path, const QStringList& entries);

// Writes to these never get an Idempotency-Key.
const QStringList& idempotencyExcluded();
// These are never queued offline.
const QStringList& queueExcluded();

// The first path segment without any query (may be empty).
QString firstSegment(const QString& path);

// True when the request carries a password: such a body is never stored in the queue.
bool carriesCredentials(const HttpRequest& request);

// A write that may go into the offline queue: not an excluded path, not the
// account deletion, and no password in its body.
bool isQueueable(const HttpRequest& request);

} // namespace requestPaths

// The operation name stored with a queued write: create_/update_/delete_/patch_ + first segment.
QString queuedOperationName(const QString& path, const QString& method);

} // namespace korvella
