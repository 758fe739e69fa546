#pragma once

#include "core/async/cancel_token.h"
#include "data/models/area.h"
#include "data/repositories/repository_calls.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace korvella {

class ApiClient;
class ConnectivityService;
class EntityCache;

// Areas on the server. The list reads answer from the entity cache ("area_with_projects", "area") while
// offline or when the server cannot be reached; the writes keep the cached "area" entries in step.
// Every call takes its owner's cancel token, throws ApiError (an offline-queued one for a write that waits in
// the queue) and ends with a CancelledError once the token is cancelled.
class AreaRepository {
public:
    AreaRepository(std::shared_ptr<ApiClient> client, EntityCache* cache = nullptr,
                   std::shared_ptr<ConnectivityService> connectivity = nullptr)
        : m_client(std::move(client))
        , m_cache(cache)
        , m_connectivity(std::move(connectivity)) {}
    virtual ~AreaRepository() = default;

    // GET /areas/with-projects (a bare list), saying whether the server answered.
    virtual QCoro::Task<CachedListRead<AreaWithProjects>>
    readAreasWithProjects(std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<QList<AreaWithProjects>> getAreasWithProjects(std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /areas: {"areas": [...]} or a bare list.
    virtual QCoro::Task<QList<Area>> getAreas(std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /areas with every key of the request (its id is the client's).
    virtual QCoro::Task<Area> createArea(CreateAreaRequest request, std::shared_ptr<CancelToken> cancel = nullptr,
                                         std::optional<QString> idempotencyKey = std::nullopt);
    // GET /areas/<id>.
    virtual QCoro::Task<Area> getArea(QString areaId, std::shared_ptr<CancelToken> cancel = nullptr);
    // PUT /areas/<id> with every key; null leaves a field as it is, an empty colour clears it.
    virtual QCoro::Task<Area> updateArea(QString areaId, UpdateAreaRequest request,
                                         std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<> deleteArea(QString areaId, std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /areas/reorder with {"area_ids": [...]}.
    virtual QCoro::Task<> reorderAreas(QStringList areaIds, std::shared_ptr<CancelToken> cancel = nullptr);

private:
    std::shared_ptr<ApiClient> m_client;
    EntityCache* m_cache;
    std::shared_ptr<ConnectivityService> m_connectivity;
};

} // namespace korvella
