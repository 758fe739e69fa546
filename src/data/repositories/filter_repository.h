#pragma once

#include "core/async/cancel_token.h"
#include "core/async/keyed_single_flight.h"
#include "data/models/pinned_filter.h"
#include "data/repositories/repository_calls.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

namespace korvella {

class ApiClient;
class ConnectivityService;
class EntityCache;

// The saved filters on the server; keeps the entity cache's kind "filter" in step with the server's list and
// answers from it while offline or when the server cannot be reached. The server stores criteria only: it
// never evaluates them.
class FilterRepository {
public:
    FilterRepository(std::shared_ptr<ApiClient> client, EntityCache* cache = nullptr,
                     std::shared_ptr<ConnectivityService> connectivity = nullptr)
        : m_client(std::move(client))
        , m_cache(cache)
        , m_connectivity(std::move(connectivity)) {}
    virtual ~FilterRepository() = default;

    // GET /filters: {"filters": [...]}, a bare list, or no body (the cached list). Offline, the cached list
    // without a request; a failed request falls back to it too, while an answer of another shape fails even
    // then. Says whether the server answered, so an empty cache is never taken for an empty account. Every caller
    // of one user while a read runs (the list's build, the sync's refresh) shares it, whole: it goes on without any
    // caller's token, a cancelled caller still ends with its CancelledError, and a call after it ended reads again.
    virtual QCoro::Task<CachedListRead<PinnedFilter>> readFilters(std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<QList<PinnedFilter>> getFilters(std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /filters/defaults: a bare list (or no body: none). Not cached.
    virtual QCoro::Task<QList<PinnedFilter>> createDefaultFilters(std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /filters; the created filter, also put in the cache. A client id goes in the body as "id", so the
    // server answers a repeat of the same create with the filter it made.
    virtual QCoro::Task<PinnedFilter> createFilter(CreatePinnedFilterRequest request,
                                                   std::shared_ptr<CancelToken> cancel = nullptr,
                                                   std::optional<QString> clientId = std::nullopt,
                                                   std::optional<QString> idempotencyKey = std::nullopt);
    // PUT /filters/<id> with every key; the updated filter, also put in the cache.
    virtual QCoro::Task<PinnedFilter> updateFilter(QString id, UpdatePinnedFilterRequest request,
                                                   std::shared_ptr<CancelToken> cancel = nullptr);
    // DELETE /filters/<id>; the cache entry goes once the server accepted it.
    virtual QCoro::Task<> deleteFilter(QString id, std::shared_ptr<CancelToken> cancel = nullptr);

private:
    std::shared_ptr<ApiClient> m_client;
    EntityCache* m_cache;
    std::shared_ptr<ConnectivityService> m_connectivity;
    // Shared by copies of this repository; a read in flight outlives it.
    std::shared_ptr<KeyedSingleFlight<QString, CachedListRead<PinnedFilter>>> m_listReads =
        std::make_shared<KeyedSingleFlight<QString, CachedListRead<PinnedFilter>>>();
};

} // namespace korvella
