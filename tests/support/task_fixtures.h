#pragma once
// Task records and a repository over a scripted transport, for the task tests.

#include "core/network/api_client.h"
#include "core/services/connectivity_service.h"
#include "core/storage/entity_cache.h"
#include "data/models/task.h"
#include "data/repositories/task_repository.h"
#include "support/fake_connectivity_monitor.h"
#include "support/fake_transport.h"
#include "support/machine_zone.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace korvella::test {

// A plain open task created at a fixed time.
inline Task makeTask(const QString& id, qint64 sortOrder = 0) {
    Task::Fields f;
    f.id = id;
    f.title = QStringLiteral("Task ") + id;
    f.sortOrder = sortOrder;
    f.createdAt = DateTime::utc(2026, 1, 1, 9);
    f.updatedAt = DateTime::utc(2026, 1, 1, 9);
    return Task(std::move(f));
}

// The ids of tasks in list order.
inline QStringList taskIds(const QList<Task>& tasks) {
    QStringList out;
    for (const Task& t : tasks)
        out << t.id();
    return out;
}

inline Json taskJson(const QString& id, qint64 sortOrder = 0) {
    return makeTask(id, sortOrder).toJson();
}

inline Json taskListJson(std::initializer_list<const char*> ids) {
    Json list = Json::array();
    for (const char* id : ids)
        list.push_back(taskJson(QString::fromUtf8(id)));
    return list;
}

// A connectivity service already in the given state (unknown when never checked).
inline std::shared_ptr<ConnectivityService> connectivityIn(ConnectivityStatus status) {
    std::optional<QList<ConnectionType>> types;
    if (status == ConnectivityStatus::online)
        types = QList<ConnectionType>{ConnectionType::wifi};
    else if (status == ConnectivityStatus::offline)
        types = QList<ConnectionType>{ConnectionType::none};
    auto service = std::make_shared<ConnectivityService>(std::make_unique<test::FakeConnectivityMonitor>(types));
    if (status != ConnectivityStatus::unknown)
        service->initialize();
    return service;
}

// A repository over a scripted transport and an entity cache in a temporary folder.
struct TaskRepositoryRig {
    explicit TaskRepositoryRig(ConnectivityStatus status = ConnectivityStatus::online)
        : cache(dir.path() + QStringLiteral("/entity_cache"))
        , connectivity(connectivityIn(status)) {
        cache.setUser(QStringLiteral("u1"));
        client = std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
        repository = std::make_shared<TaskRepository>(client, &cache, connectivity, &machineZone());
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    EntityCache cache;
    std::shared_ptr<ConnectivityService> connectivity;
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<TaskRepository> repository;
};

} // namespace korvella::test
