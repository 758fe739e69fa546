#include "core/network/write_targets.h"

#include "core/network/request_paths.h"

#include <QUrl>

namespace korvella {

namespace {

std::optional<RecordVersion> recordVersionOf(const Json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto id = object.find("id");
    const auto version = object.find("version");
    if (id == object.end() || !id->is_string() || version == object.end() || !version->is_number_integer()) {
        return std::nullopt;
    }
    return RecordVersion{QString::fromStdString(id->get<std::string>()), version->get<qint64>()};
}

// Collections that hold something of another kind's record, named by its kind and id ("/tags/task/<id>",
// "/favorites/note/<id>"): the kind is no record.
bool namesRecordByKind(const QStringList& segments) {
    return segments.size() >= 3 && (segments[0] == QLatin1String("tags") || segments[0] == QLatin1String("favorites"));
}

} // namespace

QStringList writeTargets(const QString& path, const std::optional<Json>& body) {
    QStringList targets;
    const QStringList segments = requestPaths::pathPart(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = namesRecordByKind(segments) ? 2 : 1; i < segments.size(); i += 2) {
        const QString id = QUrl::fromPercentEncoding(segments[i].toUtf8());
        if (!id.isEmpty() && !targets.contains(id)) {
            targets.append(id);
        }
    }
    if (body && body->is_object()) {
        if (const auto id = body->find("id"); id != body->end() && id->is_string()) {
            const QString text = QString::fromStdString(id->get<std::string>());
            if (!text.isEmpty() && !targets.contains(text)) {
                targets.append(text);
            }
        }
    }
    return targets;
}

QStringList writeTargets(const HttpRequest& request) {
    return writeTargets(request.path, request.data);
}

QList<RecordVersion> answeredVersions(const Json& answer, const QStringList& targets) {
    QList<RecordVersion> found;
    if (targets.isEmpty() || !answer.is_object()) {
        return found;
    }
    const auto take = [&](const Json& object) {
        if (auto record = recordVersionOf(object); record && targets.contains(record->id) && !found.contains(*record)) {
            found.append(std::move(*record));
        }
    };
    take(answer);
    for (const auto& [key, member] : answer.items()) {
        take(member);
    }
    return found;
}

std::optional<RecordVersion> conflictCopyVersion(const Json& answer) {
    if (!answer.is_object()) {
        return std::nullopt;
    }
    if (const auto current = answer.find("current"); current != answer.end()) {
        return recordVersionOf(*current);
    }
    return recordVersionOf(answer);
}

std::optional<qint64> expectedVersionOf(const std::optional<Json>& body) {
    if (!body || !body->is_object()) {
        return std::nullopt;
    }
    const auto it = body->find("expected_version");
    if (it == body->end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    return it->get<qint64>();
}

} // namespace korvella
