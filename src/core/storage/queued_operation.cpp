#include "core/storage/queued_operation.h"

#include "core/json/read_error.h"

namespace korvella {

namespace {

QString requiredText(const Json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) {
        TypeError error(it == json.end() ? "missing required member" : "expected string");
        error.prependKey(key);
        throw error;
    }
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

Json QueuedOperation::toJson() const {
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["type"] = type.toStdString();
    json["endpoint"] = endpoint.toStdString();
    json["method"] = method.toStdString();
    json["data"] = data ? *data : Json();
    json["createdAt"] = createdAt.toUtc().toIso8601().toStdString();
    json["retryCount"] = retryCount;
    if (userId) {
        json["userId"] = userId->toStdString();
    }
    if (!ownVersions.isEmpty()) {
        Json versions = Json::object();
        for (auto it = ownVersions.cbegin(); it != ownVersions.cend(); ++it) {
            Json list = Json::array();
            for (const qint64 version : it.value()) {
                list.push_back(version);
            }
            versions[it.key().toStdString()] = std::move(list);
        }
        json["ownVersions"] = std::move(versions);
    }
    return json;
}

QueuedOperation QueuedOperation::fromJson(const Json& json) {
    if (!json.is_object()) {
        throw TypeError("expected object");
    }
    QueuedOperation op;
    op.id = requiredText(json, "id");
    op.type = requiredText(json, "type");
    op.endpoint = requiredText(json, "endpoint");
    op.method = requiredText(json, "method");
    const QString created = requiredText(json, "createdAt");
    try {
        op.createdAt = DateTime::parse(created);
    } catch (ReadError& error) {
        error.prependKey("createdAt");
        throw;
    }
    if (const auto it = json.find("data"); it != json.end() && !it->is_null()) {
        op.data = *it;
    }
    if (const auto it = json.find("retryCount"); it != json.end() && !it->is_null()) {
        if (!it->is_number_integer()) {
            TypeError error("expected integer");
            error.prependKey("retryCount");
            throw error;
        }
        op.retryCount = it->get<int>();
    }
    if (const auto it = json.find("userId"); it != json.end() && !it->is_null()) {
        if (!it->is_string()) {
            TypeError error("expected string");
            error.prependKey("userId");
            throw error;
        }
        op.userId = QString::fromStdString(it->get<std::string>());
    }
    // Only a hint: a malformed one is left out rather than costing the write.
    if (const auto it = json.find("ownVersions"); it != json.end() && it->is_object()) {
        for (const auto& [record, versions] : it->items()) {
            if (!versions.is_array()) {
                continue;
            }
            QList<qint64> kept;
            for (const Json& version : versions) {
                if (version.is_number_integer()) {
                    kept.append(version.get<qint64>());
                }
            }
            if (!kept.isEmpty()) {
                op.ownVersions.insert(QString::fromStdString(record), kept);
            }
        }
    }
    return op;
}

} // namespace korvella
