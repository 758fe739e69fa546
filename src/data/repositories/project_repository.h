#pragma once

#include "core/async/cancel_token.h"
#include "data/models/project.h"
#include "data/repositories/repository_calls.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvella {

class ApiClient;
class ConnectivityService;
class EntityCache;

// Projects on the server, archived ones included. The list read answers from the entity cache ("project")
// while offline or when the server cannot be reached; single reads and writes keep the cached entries in step.
// Every call takes its owner's cancel token, throws ApiError (an offline-queued one for a write that waits in
// the queue; 409 for an update with a stale expected_version) and ends with a CancelledError once cancelled.
class ProjectRepository {
public:
    ProjectRepository(std::shared_ptr<ApiClient> client, EntityCache* cache = nullptr,
                      std::shared_ptr<ConnectivityService> connectivity = nullptr)
        : m_client(std::move(client))
        , m_cache(cache)
        , m_connectivity(std::move(connectivity)) {}
    virtual ~ProjectRepository() = default;

    // GET /projects?include_archived=true: {"projects": [...]} or a bare list, saying whether the server answered.
    virtual QCoro::Task<CachedListRead<Project>> readProjects(std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<QList<Project>> getProjects(std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<Project> getProject(QString projectId, std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /projects with all six keys (its id is the client's).
    virtual QCoro::Task<Project> createProject(CreateProjectRequest request,
                                               std::shared_ptr<CancelToken> cancel = nullptr,
                                               std::optional<QString> idempotencyKey = std::nullopt);
    // PUT /projects/<id> with all ten keys; null leaves a field as it is, an empty colour clears it.
    virtual QCoro::Task<Project> updateProject(QString projectId, UpdateProjectRequest request,
                                               std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<> deleteProject(QString projectId, std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /projects/reorder: `area_id` and `parent_project_id` only when given, then `project_ids`.
    virtual QCoro::Task<> reorderProjects(QStringList projectIds, std::optional<QString> areaId,
                                          std::optional<QString> parentProjectId,
                                          std::shared_ptr<CancelToken> cancel = nullptr);

    static Json reorderBody(const QStringList& projectIds, const std::optional<QString>& areaId,
                            const std::optional<QString>& parentProjectId);

private:
    std::shared_ptr<ApiClient> m_client;
    EntityCache* m_cache;
    std::shared_ptr<ConnectivityService> m_connectivity;
};

} // namespace korvella
