/*
 * Supplies saved-filter JSON and a ready-made repository, so filter tests can run against scripted
 * answers. A test puts the JSON into the rig's FakeTransport; the repository's ApiClient is built
 * on that same transport, so scripting `transport` decides what the repository receives. The
 * queued failure imitates a write made while offline. The rig starts online unless told otherwise.
 */
#pragma once

#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/transport_failure.h"
#include "core/storage/entity_cache.h"
#include "data/repositories/filter_repository.h"
#include "support/fake_transport.h"
#include "support/task_fixtures.h"

#include <QTemporaryDir>

#include <memory>

namespace korvella::test {

// A saved filter as the server sends it.
inline Json pinnedFilterJson(const QString& id, const QString& name = QStringLiteral("Filter"),
                             std::optional<QString> color = std::nullopt) {
    Json criteria = FilterCriteria().toJson();
    Json filter = Json::object();
    filter["id"] = id.toStdString();
    filter["name"] = name.toStdString();
    filter["icon"] = nullptr;
    // A missing colour is sent as an explicit null, so the key is present either way.
    filter["color"] = color ? Json(color->toStdString()) : Json(nullptr);
    filter["is_default"] = false;
    filter["criteria"] = criteria;
    filter["sort_order"] = 0;
    filter["created_at"] = "2026-01-01T00:00:00.000Z";
    filter["updated_at"] = "2026-01-01T00:00:00.000Z";
    return filter;
}

// Each id doubles as the name: {"a", "b"} gives two filters named "a" and "b", both with
// sort_order 0.
inline Json pinnedFilterListJson(std::initializer_list<const char*> ids) {
    Json list = Json::array();
    for (const char* id : ids)
        list.push_back(pinnedFilterJson(QString::fromLatin1(id), QString::fromLatin1(id)));
    return list;
}

// The failure a write meets when the client stored it in the offline queue.
inline TransportFailure filterQueuedFailure(const HttpRequest& request) {
    return TransportFailure(request, TransportFailureKind::connectionError, OfflineQueuedMarker::text(), std::nullopt,
                            OfflineQueuedMarker{});
}

// The filter repository over a scripted transport and an entity cache in a temporary folder.
struct FilterRepositoryRig {
    explicit FilterRepositoryRig(ConnectivityStatus status = ConnectivityStatus::online)
        : cache(dir.path() + QStringLiteral("/entity_cache"))
        , connectivity(connectivityIn(status)) {
        // The cache has its user before the repository is built over it.
        cache.setUser(QStringLiteral("u1"));
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
        repository = std::make_shared<FilterRepository>(client, &cache, connectivity);
    }

    // Members are built in this order and destroyed in reverse. The folder must come before the
    // cache, which takes its path from it, and the cache before the repository, which gets a plain
    // pointer to it.
    QTemporaryDir dir;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    EntityCache cache;
    std::shared_ptr<ConnectivityService> connectivity;
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<FilterRepository> repository;
};

} // namespace korvella::test
