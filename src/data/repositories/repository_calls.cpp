#include "data/repositories/repository_calls.h"

#include "core/async/cancelled_error.h"
#include "core/async/on_worker.h"
#include "core/network/transport_failure.h"

#include <QUrl>

namespace korvella {

QString encodedPathSegment(const QString& id) {
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw ApiError(QStringLiteral("Invalid id \"%1\": it cannot be part of a request path").arg(id), 400);
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString pathWithId(const QString& base, const QString& id) {
    return base + QLatin1Char('/') + encodedPathSegment(id);
}

QString pathWithId(const QString& base, const QString& id, const QString& tail) {
    return pathWithId(base, id) + QLatin1Char('/') + tail;
}

QCoro::Task<HttpResponse> sendApiRequest(std::shared_ptr<ApiClient> client, QString method, QString path,
                                         RequestQuery query, std::optional<Json> body,
                                         std::shared_ptr<CancelToken> cancel, HttpHeaders headers) {
    const std::shared_ptr<CancelToken> owner = cancel;
    RequestOptions options;
    options.cancelToken = std::move(cancel);
    options.headers = std::move(headers);
    HttpResponse response;
    try {
        if (method == QLatin1String("GET")) {
            auto get = client->get(std::move(path), std::move(query), std::move(options));
            response = co_await get;
        } else if (method == QLatin1String("POST")) {
            auto post = client->post(std::move(path), std::move(body), std::move(options));
            response = co_await post;
        } else if (method == QLatin1String("PUT")) {
            auto put = client->put(std::move(path), std::move(body), std::move(options));
            response = co_await put;
        } else {
            auto del = client->del(std::move(path), std::move(body), std::move(options));
            response = co_await del;
        }
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    // An answer that arrives after its owner went is not for anyone: what the caller would do next (a cache
    // write) may reach objects of the owner's container that are gone.
    if (owner && owner->isCancelled())
        throw CancelledError("request owner went away while its answer arrived");
    co_return response;
}

std::vector<EntityCache::Record> cacheRecordsOfList(Json items, const QString& label, qsizetype firstIndex) {
    std::vector<Json> entities;
    entities.reserve(items.size());
    qsizetype index = firstIndex;
    for (auto& item : items) {
        if (!item.is_object())
            readResponseObject(
                item, [](const Json&) { return 0; }, label + QStringLiteral("[%1]").arg(index));
        entities.push_back(std::move(item));
        ++index;
    }
    return EntityCache::recordsOf(std::move(entities));
}

QCoro::Task<std::vector<EntityCache::Record>> cacheRecordsOfListSoon(Json items, QString label, qsizetype firstIndex,
                                                                     std::size_t workerFrom) {
    if (items.size() < workerFrom)
        co_return cacheRecordsOfList(std::move(items), label, firstIndex);
    QCoro::Task<std::vector<EntityCache::Record>> making =
        onWorker([items = std::move(items), label, firstIndex]() mutable {
            return cacheRecordsOfList(std::move(items), label, firstIndex);
        });
    std::vector<EntityCache::Record> records = co_await making;
    co_return records;
}

QString cacheUserKey(const EntityCache* cache) {
    return cache ? cache->userId().value_or(QString()) : QString();
}

void throwIfCancelled(const std::shared_ptr<CancelToken>& cancel) {
    if (cancel && cancel->isCancelled())
        throw CancelledError(cancel->reason().toStdString());
}

HttpHeaders idempotencyHeaders(const std::optional<QString>& key) {
    HttpHeaders headers;
    if (key && !key->isEmpty())
        headers.set(QStringLiteral("Idempotency-Key"), *key);
    return headers;
}

Json idListJson(const QStringList& ids) {
    Json out = Json::array();
    for (const QString& id : ids)
        out.push_back(id.toStdString());
    return out;
}

const Json& listMemberOr(const Json& answer, const char* member) {
    if (answer.is_object()) {
        const auto it = answer.find(member);
        if (it != answer.end() && !it->is_null())
            return *it;
    }
    return answer;
}

} // namespace korvella
