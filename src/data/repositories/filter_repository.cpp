/*
 * Fetches and changes pinned filters over the /filters routes and keeps the cached "filter"
 * entries in step. List reads go through m_listReads so that callers can share one;
 * readFilterListOnce reads the cache first, then asks the server, and falls back on the cached
 * list when offline or on an ApiError. Updating and deleting touch the cache only after the server
 * has answered, so a failed request leaves it as it was. createDefaultFilters returns the parsed
 * answer without storing it.
 */
#include "data/repositories/filter_repository.h"

#include <QPointer>

namespace korvella {
namespace {

const QString kFilterKind = QStringLiteral("filter");
const QString kFilterRepositorySource = QStringLiteral("[FilterRepository]");
const QString kFilterListShape = QStringLiteral("Invalid response format: expected list of filters");

PinnedFilter readPinnedFilter(const Json& json) {
    return PinnedFilter::fromJson(json);
}

// Carries the refused body along. The list read throws this outside its try block, so an answer of
// the wrong shape reaches the caller instead of being covered by the cached list.
ApiError filterListShapeError(const Json& body) {
    return ApiError(kFilterListShape, std::nullopt, body, std::nullopt, true);
}

QList<PinnedFilter> readFilterArray(const Json& list, const QString& label) {
    return readResponseList(list, readPinnedFilter, label);
}

// Gives the cached filters, or nothing when there is no cache, no entry or a failed read. The
// entries stand or fall together: if the second of three throws while being parsed, the result is
// nothing, not two filters.
QCoro::Task<std::optional<QList<PinnedFilter>>> readCachedFilters(QPointer<EntityCache> cache) {
    if (!cache)
        co_return std::nullopt;
    try {
        auto reading = cache->read(kFilterKind);
        std::vector<Json> raw = co_await reading;
        // No entries means nothing to fall back on, not an empty list. Otherwise a failed request
        // with an empty cache would look like an account without filters, where readFilterListOnce
        // now rethrows the error.
        if (raw.empty())
            co_return std::nullopt;
        QList<PinnedFilter> filters;
        filters.reserve(static_cast<qsizetype>(raw.size()));
        for (const Json& entry : raw)
            filters.append(readPinnedFilter(entry));
        co_return filters;
    } catch (const CancelledError&) {
        // Caught ahead of the general handler, so a cancellation is neither logged as a cache
        // failure nor taken for a cache miss.
        throw;
    } catch (const std::exception& error) {
        logError(kFilterRepositorySource, QStringLiteral("Cache read failed"), error);
    }
    co_return std::nullopt;
}

// One read of the list for every caller that shares it: the cache first (the fallback), then the server's list,
// stored for the user the read was asked for. It takes what it needs, so it outlives the repository.
QCoro::Task<CachedListRead<PinnedFilter>> readFilterListOnce(std::shared_ptr<ApiClient> client,
                                                             QPointer<EntityCache> cache,
                                                             std::shared_ptr<ConnectivityService> connectivity) {
    // Taken before the first await, because the user can change while the cache or the server is
    // being waited for; it is compared again before storing.
    const std::optional<QString> user = cache ? cache->userId() : std::nullopt;
    auto cachedRead = readCachedFilters(cache);
    std::optional<QList<PinnedFilter>> cached = co_await cachedRead;
    CachedListRead<PinnedFilter> result;
    if (connectivity && connectivity->status() == ConnectivityStatus::offline) {
        result.items = cached.value_or(QList<PinnedFilter>{});
        co_return result;
    }
    HttpResponse response;
    try {
        // No cancel token goes in: several callers may be waiting for this one request, and one of
        // them giving up must not end it for the rest. readFilters checks each caller's own token
        // instead.
        auto get = sendApiRequest(client, QStringLiteral("GET"), QStringLiteral("/filters"), {}, std::nullopt, nullptr);
        response = co_await get;
    } catch (const ApiError&) {
        if (!cached)
            throw;
        result.items = std::move(*cached);
        co_return result;
    }
    if (response.data.is_null()) {
        // The server answered with nothing to read: not an empty account.
        result.items = cached.value_or(QList<PinnedFilter>{});
        co_return result;
    }
    Json list;
    // Two shapes are accepted, a bare array and an object with an array under "filters".
    // {"filters": []} is a valid empty list, while {"filters": null} or an object without that
    // member is refused.
    if (response.data.is_array()) {
        list = std::move(response.data);
    } else if (response.data.is_object()) {
        const auto member = response.data.find("filters");
        if (member == response.data.end() || !member->is_array())
            throw filterListShapeError(response.data);
        list = std::move(*member);
    } else {
        throw filterListShapeError(response.data);
    }
    // Parsing comes before storing, so an unreadable list throws and leaves the cache untouched.
    // It must also precede the loop below, which moves the entries out of the list.
    result.items = readFilterArray(list, QStringLiteral("FilterRepository.getFilters"));
    result.fromServer = true;
    // Stored only for the user it was asked for: a sign-out meanwhile leaves the next user's cache alone.
    if (cache && cache->userId() == user) {
        std::vector<Json> entities;
        entities.reserve(list.size());
        for (auto& item : list)
            entities.push_back(std::move(item));
        auto storing = cache->putAll(kFilterKind, std::move(entities));
        co_await storing;
    }
    co_return result;
}

} // namespace

// The shared read knows nothing of this caller's token, so the token is checked before joining and
// again after. A caller cancelled in between gets no list, though the read itself runs on and may
// still refresh the cache.
QCoro::Task<CachedListRead<PinnedFilter>> FilterRepository::readFilters(std::shared_ptr<CancelToken> cancel) {
    throwIfCancelled(cancel);
    // The key comes from the cache's user, to keep the reads of different users apart. The cache
    // is captured as a QPointer, which turns null if the cache is destroyed while the read is
    // under way.
    auto joined = m_listReads->run(cacheUserKey(m_cache), [client = m_client, cache = QPointer<EntityCache>(m_cache),
                                                           connectivity = m_connectivity] {
        return readFilterListOnce(client, cache, connectivity);
    });
    CachedListRead<PinnedFilter> read = co_await joined;
    throwIfCancelled(cancel);
    co_return read;
}

QCoro::Task<QList<PinnedFilter>> FilterRepository::getFilters(std::shared_ptr<CancelToken> cancel) {
    auto reading = readFilters(std::move(cancel));
    CachedListRead<PinnedFilter> read = co_await reading;
    co_return std::move(read.items);
}

QCoro::Task<QList<PinnedFilter>> FilterRepository::createDefaultFilters(std::shared_ptr<CancelToken> cancel) {
    auto post = sendApiRequest(m_client, QStringLiteral("POST"), QStringLiteral("/filters/defaults"), {}, std::nullopt,
                               std::move(cancel));
    HttpResponse response = co_await post;
    // A null answer is an empty list here, with no cached copy to fall back on. Only a bare array
    // is read after that; an object holding "filters" is refused, unlike in the list read.
    if (response.data.is_null())
        co_return QList<PinnedFilter>{};
    if (!response.data.is_array())
        throw filterListShapeError(response.data);
    co_return readFilterArray(response.data, QStringLiteral("FilterRepository.createDefaultFilters"));
}

QCoro::Task<PinnedFilter> FilterRepository::createFilter(CreatePinnedFilterRequest request,
                                                         std::shared_ptr<CancelToken> cancel,
                                                         std::optional<QString> clientId,
                                                         std::optional<QString> idempotencyKey) {
    Json body = request.toJson();
    // Set after toJson, so a given id replaces one already in the body; without it the body goes
    // out as the request made it.
    if (clientId)
        body["id"] = clientId->toStdString();
    auto post = sendApiRequest(m_client, QStringLiteral("POST"), QStringLiteral("/filters"), {}, std::move(body),
                               std::move(cancel), idempotencyHeaders(idempotencyKey));
    HttpResponse response = co_await post;
    auto reading = readRecordAnswer<PinnedFilter>(
        std::move(response), readPinnedFilter, QStringLiteral("FilterRepository.createFilter"), m_cache, kFilterKind);
    co_return co_await reading;
}

QCoro::Task<PinnedFilter> FilterRepository::updateFilter(QString id, UpdatePinnedFilterRequest request,
                                                         std::shared_ptr<CancelToken> cancel) {
    auto put = sendApiRequest(m_client, QStringLiteral("PUT"), pathWithId(QStringLiteral("/filters"), id), {},
                              request.toJson(), std::move(cancel));
    HttpResponse response = co_await put;
    // Read before the cache is written, so an answer that does not parse throws and the old entry
    // stays. What is stored is the server's JSON, under the id the caller passed.
    PinnedFilter filter =
        readResponseObject(response.data, readPinnedFilter, QStringLiteral("FilterRepository.updateFilter"));
    if (m_cache) {
        auto storing = m_cache->put(kFilterKind, id, response.data);
        co_await storing;
    }
    co_return filter;
}

QCoro::Task<> FilterRepository::deleteFilter(QString id, std::shared_ptr<CancelToken> cancel) {
    auto del = sendApiRequest(m_client, QStringLiteral("DELETE"), pathWithId(QStringLiteral("/filters"), id), {},
                              std::nullopt, std::move(cancel));
    co_await del;
    // Reached only once the request has succeeded; a failure throws from the await above and the
    // cached entry remains.
    if (m_cache) {
        auto removing = m_cache->remove(kFilterKind, id);
        co_await removing;
    }
}

} // namespace korvella
