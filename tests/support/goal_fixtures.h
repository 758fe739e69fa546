/*
 * Supplies goal JSON and a goal repository wired to a FakeTransport, so goal tests choose each
 * server answer themselves. Bodies from the JSON builders go into the rig's transport, and the
 * repository reads them through an ApiClient built on it. Next to that path stand an entity cache
 * on disk and a connectivity service whose state the test picks at construction. The queued
 * failure stands for a write kept for later.
 */
#pragma once

#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/transport_failure.h"
#include "core/storage/entity_cache.h"
#include "data/repositories/goal_repository.h"
#include "support/fake_transport.h"
#include "support/task_fixtures.h"

#include <QTemporaryDir>

#include <memory>

namespace korvella::test {

// A goal as the server sends it.
inline Json goalJson(const QString& id, const QString& title = QStringLiteral("Goal"), qint64 sortOrder = 0) {
    Json goal = Json::object();
    goal["id"] = id.toStdString();
    goal["user_id"] = "u1";
    goal["title"] = title.toStdString();
    goal["description"] = nullptr;
    goal["goal_type"] = "numeric";
    goal["status"] = "active";
    // Written as 0.0 and 10.0 so that the JSON holds floating-point numbers, not integers.
    goal["current_value"] = 0.0;
    goal["target_value"] = 10.0;
    goal["unit"] = nullptr;
    goal["target_date"] = nullptr;
    goal["start_date"] = nullptr;
    goal["parent_goal_id"] = nullptr;
    goal["color"] = nullptr;
    goal["icon"] = nullptr;
    goal["cover_image_url"] = nullptr;
    goal["sort_order"] = sortOrder;
    goal["completed_at"] = nullptr;
    goal["archived_at"] = nullptr;
    goal["version"] = 1;
    goal["created_at"] = "2026-01-01T00:00:00.000Z";
    goal["updated_at"] = "2026-01-01T00:00:00.000Z";
    return goal;
}

// The goals differ only in their ids: each has the title "Goal" and sort_order 0. A test about
// titles or ordering has to build its goals with goalJson.
inline Json goalListJson(std::initializer_list<const char*> ids) {
    Json list = Json::array();
    for (const char* id : ids)
        list.push_back(goalJson(QString::fromLatin1(id)));
    return list;
}

// The failure a write meets when the client stored it in the offline queue.
inline TransportFailure goalQueuedFailure(const HttpRequest& request) {
    return TransportFailure(request, TransportFailureKind::connectionError, OfflineQueuedMarker::text(), std::nullopt,
                            OfflineQueuedMarker{});
}

// The goal repository over a scripted transport and an entity cache in a temporary folder.
struct GoalRepositoryRig {
    explicit GoalRepositoryRig(ConnectivityStatus status = ConnectivityStatus::online)
        : cache(dir.path() + QStringLiteral("/entity_cache"))
        , connectivity(connectivityIn(status)) {
        cache.setUser(QStringLiteral("u1"));
        // The client takes `transport`, which its default initializer has already created by the
        // time this body runs.
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
        repository = std::make_shared<GoalRepository>(client, &cache, connectivity);
    }

    // The order matters: the cache path comes from the folder, and the repository points into the
    // cache. Destruction runs backwards, so the rig lets go of the repository first and removes
    // the folder last.
    QTemporaryDir dir;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    EntityCache cache;
    std::shared_ptr<ConnectivityService> connectivity;
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<GoalRepository> repository;
};

} // namespace korvella::test
