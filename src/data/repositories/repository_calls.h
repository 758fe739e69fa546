#pragma once

#include "core/async/cancel_token.h"
#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/json/json.h"
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/http_response.h"
#include "core/network/response_readers.h"
#include "core/services/connectivity_service.h"
#include "core/storage/entity_cache.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace korvella {

// A list read through the entity cache, and whether the server answered it (false: the cached copy, or an
// empty list while offline with nothing cached).
template <class T> struct CachedListRead {
    QList<T> items;
    bool fromServer = false;
};

using RequestQuery = QList<QPair<QString, QString>>;

// One path segment of a request: the id percent-encoded, so "/", "?", "#" and "%" stay inside it. "", "." and
// ".." would still name another route (or the list itself) and throw an ApiError, before anything is sent.
QString encodedPathSegment(const QString& id);

// `base` + "/" + the id as one percent-encoded path segment (encodedPathSegment), so an id holding "/", "..",
// "?" or "#" cannot reach another route.
QString pathWithId(const QString& base, const QString& id);
QString pathWithId(const QString& base, const QString& id, const QString& tail);

// The elements of a list answer as the entity cache's records (the element at `firstIndex` first in the labels): an
// element that is not an object fails as readResponseList fails it. Any thread; a long list's is made on a worker.
std::vector<EntityCache::Record> cacheRecordsOfList(Json items, const QString& label, qsizetype firstIndex = 0);
// The same, made on a worker for a list of `workerFrom` elements or more.
QCoro::Task<std::vector<EntityCache::Record>> cacheRecordsOfListSoon(Json items, QString label, qsizetype firstIndex,
                                                                     std::size_t workerFrom);

// Where a list answer keeps its list, when it is an object.
enum class ListMember {
    orAnswer, // the member when the object has it, whatever it holds; else the object itself
    orEmpty,  // the member unless it is missing or null, which is an empty list
};

// A list answer read from its raw body (ResponseKind::raw) into the entity cache's records, with no tree of it.
struct ListAnswer {
    // Empty when a list was read; else what stood in its place, named as jsonTypeName names a decoded answer ("text"
    // for a body that is not JSON, "null" for an empty one), so a reader fails or stops as it did on the tree.
    QString notAList;
    std::vector<EntityCache::Record> records;
    bool hasMore = false; // the object's "has_more" is true
};

// From this length on a raw list answer is read on a worker (the transport parses a decoded one there from the same).
constexpr qsizetype kWorkerAnswerBytes = 256 * 1024;

// Reads `body` where it lies: each element is parsed alone and printed into its record, and the body is freed once they
// are made. The records are those cacheRecordsOfList makes from the decoded answer; an
// element that is not an object fails as it does there, and a body that is not JSON anywhere is "text". Any thread.
ListAnswer listAnswerRecords(QByteArray body, const QString& contentType, const char* member, ListMember rule,
                             const QString& label, qsizetype firstIndex = 0);
// The same for a raw answer, on a worker for a body of `workerFromBytes` or more; the answer's body is taken.
QCoro::Task<ListAnswer> listAnswerRecordsSoon(HttpResponse response, const char* member, ListMember rule, QString label,
                                              qsizetype firstIndex, qsizetype workerFromBytes);

// Sends one request; a transport failure becomes its ApiError, anything else passes unchanged. `headers` go with
// it (a create's own Idempotency-Key).
QCoro::Task<HttpResponse> sendApiRequest(std::shared_ptr<ApiClient> client, QString method, QString path,
                                         RequestQuery query, std::optional<Json> body,
                                         std::shared_ptr<CancelToken> cancel, HttpHeaders headers = HttpHeaders(),
                                         ResponseKind kind = ResponseKind::decoded);

// The user whose entity cache a read serves ("" without a cache or a user): a read shared while it runs is shared
// only with callers of the same user.
QString cacheUserKey(const EntityCache* cache);

// Throws the token's CancelledError once it is cancelled: for a caller of a shared read, which goes on without
// any one caller's token.
void throwIfCancelled(const std::shared_ptr<CancelToken>& cancel);

// The headers of a write that brings its own Idempotency-Key (a create sent again keeps its key); none without.
HttpHeaders idempotencyHeaders(const std::optional<QString>& key);

// {"<key>": ["a", "b"]} for a reorder body.
Json idListJson(const QStringList& ids);

// The `member` of an object answer when it is there (and not null); otherwise the answer itself.
const Json& listMemberOr(const Json& answer, const char* member);

// The steps of a cached list read for one kind of the entity cache.
struct CachedListSpec {
    QString kind;         // entity cache kind
    QString path;         // GET path
    RequestQuery query;   // GET query
    const char* member;   // the list member of an object answer, or nullptr: the answer must be a list
    QString label;        // names the read in an unreadable-answer error
    QString cacheSource;  // log source of a cache that does not read
    QString cacheFailure; // log text of a cache that does not read
    bool awaitCacheWrite; // whether the list waits for its cache write
    // False for a refresh that must see a failure: no cached copy stands in for a failed or unsent GET
    // (offline fails without a request), so the caller never takes the cache for the server's answer.
    bool cacheFallback = true;
};

// Reads the cache first (the fallback); offline returns it without a request; otherwise the server's list
// replaces the cached kind. A transport or status failure returns the fallback when there is one; an answer
// that cannot be read fails even then. Without `spec.cacheFallback` the cache is only written.
template <class T, class Reader>
QCoro::Task<CachedListRead<T>> readCachedList(std::shared_ptr<ApiClient> client, EntityCache* cache,
                                              std::shared_ptr<ConnectivityService> connectivity, CachedListSpec spec,
                                              Reader read, std::shared_ptr<CancelToken> cancel) {
    std::optional<QList<T>> fallback;
    if (cache && spec.cacheFallback) {
        try {
            auto reading = cache->read(spec.kind);
            std::vector<Json> raw = co_await reading;
            if (!raw.empty()) {
                QList<T> records;
                records.reserve(static_cast<qsizetype>(raw.size()));
                for (const Json& entry : raw)
                    records.append(read(entry));
                fallback = std::move(records);
            }
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception& error) {
            logError(spec.cacheSource, spec.cacheFailure, error);
        }
    }
    if (connectivity && connectivity->status() == ConnectivityStatus::offline) {
        if (!spec.cacheFallback)
            throw ApiError(QStringLiteral("Unable to connect to server. Please check your connection."), std::nullopt,
                           std::nullopt, std::nullopt, false, true);
        CachedListRead<T> offline;
        offline.items = fallback.value_or(QList<T>{});
        co_return offline;
    }
    HttpResponse response;
    try {
        auto get =
            sendApiRequest(client, QStringLiteral("GET"), spec.path, spec.query, std::nullopt, std::move(cancel));
        response = co_await get;
    } catch (const ApiError&) {
        if (!fallback)
            throw;
        CachedListRead<T> cached;
        cached.items = std::move(*fallback);
        co_return cached;
    }
    Json list = spec.member ? listMemberOr(response.data, spec.member) : response.data;
    CachedListRead<T> fresh;
    fresh.items = readResponseList(list, read, spec.label);
    fresh.fromServer = true;
    if (cache) {
        std::vector<Json> entities;
        entities.reserve(list.size());
        for (auto& item : list)
            entities.push_back(std::move(item));
        auto storing = cache->putAll(spec.kind, std::move(entities));
        if (spec.awaitCacheWrite) {
            co_await storing;
        } else {
            detach(std::move(storing), spec.cacheSource);
        }
    }
    co_return fresh;
}

// The answer object of a create or update read as a record; the raw object goes into the cache kind when one
// is given, and the call waits for that.
template <class T, class Reader>
QCoro::Task<T> readRecordAnswer(HttpResponse response, Reader read, QString label, EntityCache* cache, QString kind) {
    T record = readResponseObject(response.data, read, label);
    if (cache && !kind.isEmpty()) {
        auto storing = cache->put(kind, record.id(), response.data);
        co_await storing;
    }
    co_return record;
}

} // namespace korvella
