#pragma once

#include "core/json/json.h"
#include "core/network/http_request.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvella {

// The ids of the records a write names: the id segments of its path (the second, fourth, … segment,
// decoded: "/goals/<id>/progress", "/projects/<id>/sections/<id>"; the third under "/tags" and "/favorites",
// which name the record by its kind first: "/tags/task/<id>") and the "id" member of a create's body.
QStringList writeTargets(const QString& path, const std::optional<Json>& body);
QStringList writeTargets(const HttpRequest& request);

// A record of an answer, by its "id" and integer "version".
struct RecordVersion {
    QString id;
    qint64 version = 0;
    friend bool operator==(const RecordVersion&, const RecordVersion&) = default;
};

// The records among `targets` that a write's answer holds: the answer itself, or one of its members
// ({"task": …, "completed_instance": …}). Others the answer only mentions are left out.
QList<RecordVersion> answeredVersions(const Json& answer, const QStringList& targets);

// The server's copy a 409 answer carries as "current" (or the answer itself when it is the record).
std::optional<RecordVersion> conflictCopyVersion(const Json& answer);

// The "expected_version" member of a write's body, when it is an integer.
std::optional<qint64> expectedVersionOf(const std::optional<Json>& body);

} // namespace korvella
