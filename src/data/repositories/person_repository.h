#pragma once

#include "core/async/cancel_token.h"
#include "data/models/person.h"
#include "data/repositories/repository_calls.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace korvella {

class ApiClient;
class ConnectivityService;
class EntityCache;

// People on the server. The list read answers from the entity cache ("person") while offline or when the server
// cannot be reached, unless the caller refreshes and must see the failure; the writes keep the cached entries in
// step. A person cached from a write answer has no organization name until the next list load. Every call
// takes its owner's cancel token, throws ApiError (an offline-queued one for a write that waits in the queue;
// 409 for an update with a stale expected_version) and ends with a CancelledError once cancelled.
class PersonRepository {
public:
    PersonRepository(std::shared_ptr<ApiClient> client, EntityCache* cache = nullptr,
                     std::shared_ptr<ConnectivityService> connectivity = nullptr)
        : m_client(std::move(client))
        , m_cache(cache)
        , m_connectivity(std::move(connectivity)) {}
    virtual ~PersonRepository() = default;

    // GET /people?include_archived=true: {"people": [...]} or a bare list, in the server's order. Without
    // `allowCacheFallback` a failed GET, or being offline, throws even when people are cached.
    virtual QCoro::Task<CachedListRead<PersonWithOrg>> readAllPeople(bool allowCacheFallback,
                                                                     std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<QList<PersonWithOrg>> getAll(std::shared_ptr<CancelToken> cancel = nullptr);
    // One person with the organization's name; the cache is left alone.
    virtual QCoro::Task<PersonWithOrg> getPerson(QString id, std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /people with all eight keys, empty ones as null.
    virtual QCoro::Task<Person> createPerson(CreatePersonRequest request, std::shared_ptr<CancelToken> cancel = nullptr,
                                             std::optional<QString> idempotencyKey = std::nullopt);
    // PUT /people/<id> with all eight keys: null leaves a member alone, "" clears an optional text or the
    // organization.
    virtual QCoro::Task<Person> updatePerson(QString id, UpdatePersonRequest request,
                                             std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<Person> archivePerson(QString id, std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<Person> unarchivePerson(QString id, std::shared_ptr<CancelToken> cancel = nullptr);
    // The answer is not read; the cached entry goes once the server agreed.
    virtual QCoro::Task<> deletePerson(QString id, std::shared_ptr<CancelToken> cancel = nullptr);

private:
    QCoro::Task<Person> sendWrite(QString method, QString path, std::optional<Json> body, QString label,
                                  std::shared_ptr<CancelToken> cancel, HttpHeaders headers = HttpHeaders());

    std::shared_ptr<ApiClient> m_client;
    EntityCache* m_cache;
    std::shared_ptr<ConnectivityService> m_connectivity;
};

} // namespace korvella
