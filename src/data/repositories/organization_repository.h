#pragma once

#include "core/async/cancel_token.h"
#include "data/models/organization.h"
#include "data/repositories/repository_calls.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace korvella {

class ApiClient;
class ConnectivityService;
class EntityCache;

// Organizations on the server. The list read answers from the entity cache ("organization") while offline or
// when the server cannot be reached, unless the caller refreshes and must see the failure; the writes keep the
// cached entries in step. Every call takes its owner's cancel token, throws ApiError (an offline-queued one for
// a write that waits in the queue; 409 for an update with a stale expected_version) and ends with a
// CancelledError once cancelled.
class OrganizationRepository {
public:
    OrganizationRepository(std::shared_ptr<ApiClient> client, EntityCache* cache = nullptr,
                           std::shared_ptr<ConnectivityService> connectivity = nullptr)
        : m_client(std::move(client))
        , m_cache(cache)
        , m_connectivity(std::move(connectivity)) {}
    virtual ~OrganizationRepository() = default;

    // GET /organizations?include_archived=true: {"organizations": [...]} or a bare list, in the server's order.
    // Without `allowCacheFallback` a failed GET, or being offline, throws even when organizations are cached.
    virtual QCoro::Task<CachedListRead<Organization>>
    readAllOrganizations(bool allowCacheFallback, std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<QList<Organization>> getAll(std::shared_ptr<CancelToken> cancel = nullptr);
    // One organization; the answer replaces its cached entry.
    virtual QCoro::Task<Organization> getOrganization(QString id, std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /organizations with all eight keys, empty ones as null.
    virtual QCoro::Task<Organization> createOrganization(CreateOrganizationRequest request,
                                                         std::shared_ptr<CancelToken> cancel = nullptr,
                                                         std::optional<QString> idempotencyKey = std::nullopt);
    // PUT /organizations/<id> with all nine keys: null leaves a member alone, "" clears an optional text.
    virtual QCoro::Task<Organization> updateOrganization(QString id, UpdateOrganizationRequest request,
                                                         std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<Organization> archiveOrganization(QString id, std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<Organization> unarchiveOrganization(QString id, std::shared_ptr<CancelToken> cancel = nullptr);
    // The answer is not read; the cached entry goes once the server agreed.
    virtual QCoro::Task<> deleteOrganization(QString id, std::shared_ptr<CancelToken> cancel = nullptr);

private:
    QCoro::Task<Organization> sendWrite(QString method, QString path, std::optional<Json> body, QString label,
                                        std::shared_ptr<CancelToken> cancel, HttpHeaders headers = HttpHeaders());

    std::shared_ptr<ApiClient> m_client;
    EntityCache* m_cache;
    std::shared_ptr<ConnectivityService> m_connectivity;
};

} // namespace korvella
