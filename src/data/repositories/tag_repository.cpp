#include "data/repositories/tag_repository.h"

#include "core/async/cancelled_error.h"
#include "core/json/json.h"
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "core/network/api_error.h"
#include "core/network/response_readers.h"
#include "core/network/transport_failure.h"
#include "core/services/connectivity_service.h"
#include "core/storage/entity_cache.h"
#include "data/repositories/repository_calls.h"

#include <QUrl>

namespace korvella {
namespace {

const QString kKind = QStringLiteral("tag");
const QString kTagRepositorySource = QStringLiteral("[TagRepository]");

// "/tags/<kind>/<id>", the id one path segment: a "/" or "?" inside it must not reach another route.
QString entityTagsPath(const QString& kind, const QString& id) {
    return pathWithId(QStringLiteral("/tags/") + kind, id);
}

Json tagIdsBody(const QStringList& tagIds) {
    Json ids = Json::array();
    for (const QString& id : tagIds)
        ids.push_back(id.toStdString());
    Json body = Json::object();
    body["tag_ids"] = std::move(ids);
    return body;
}

// {"tag_ids": ["a", ...]}; anything else is an answer the client cannot use.
QStringList readTagIds(const Json& answer, const QString& context) {
    const auto it = answer.is_object() ? answer.find("tag_ids") : answer.end();
    if (!answer.is_object() || it == answer.end() || !it->is_array())
        throw ApiError::unreadableResponse(context + QStringLiteral(": expected an object with a tag_ids list"));
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(it->size()));
    for (const Json& id : *it) {
        if (!id.is_string())
            throw ApiError::unreadableResponse(context + QStringLiteral(": a tag id that is not text"));
        ids.append(QString::fromStdString(id.get<std::string>()));
    }
    return ids;
}

Tag readTag(const Json& json) {
    return Tag::fromJson(json);
}

// The `tags` member of an answer; an answer without one (or with null in it) is itself the list.
const Json& tagsMemberOf(const Json& answer) {
    if (answer.is_object()) {
        const auto it = answer.find("tags");
        if (it != answer.end() && !it->is_null())
            return *it;
    }
    return answer;
}

RequestOptions withToken(std::shared_ptr<CancelToken> cancel) {
    RequestOptions options;
    options.cancelToken = std::move(cancel);
    return options;
}

} // namespace

QCoro::Task<std::optional<QList<Tag>>> TagRepository::readCached() {
    if (!m_cache)
        co_return std::nullopt;
    try {
        auto reading = m_cache->read(kKind);
        std::vector<Json> raw = co_await reading;
        if (raw.empty())
            co_return std::nullopt;
        QList<Tag> tags;
        tags.reserve(static_cast<qsizetype>(raw.size()));
        for (const Json& entry : raw)
            tags.append(readTag(entry));
        co_return tags;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        logError(kTagRepositorySource, QStringLiteral("Cache read failed"), error);
    }
    co_return std::nullopt;
}

QCoro::Task<QList<Tag>> TagRepository::getTags(std::shared_ptr<CancelToken> cancel) {
    auto cachedRead = readCached();
    std::optional<QList<Tag>> cached = co_await cachedRead;
    // Only a known offline state skips the server; before the first check we still try it.
    if (m_connectivity && m_connectivity->status() == ConnectivityStatus::offline)
        co_return cached.value_or(QList<Tag>{});

    const auto client = m_client;
    HttpResponse response;
    try {
        try {
            auto get = client->get(QStringLiteral("/tags"), {}, withToken(std::move(cancel)));
            response = co_await get;
        } catch (const TransportFailure& failure) {
            throw ApiError::fromTransportFailure(failure);
        }
    } catch (const ApiError&) {
        if (!cached)
            throw;
        co_return std::move(*cached);
    }
    Json list = tagsMemberOf(response.data);
    QList<Tag> tags = readResponseList(list, readTag, QStringLiteral("TagRepository.getTags"));
    if (m_cache) {
        std::vector<Json> entities;
        entities.reserve(list.size());
        for (auto& item : list)
            entities.push_back(std::move(item));
        auto storing = m_cache->putAll(kKind, std::move(entities));
        co_await storing;
    }
    co_return tags;
}

QCoro::Task<Tag> TagRepository::createTag(CreateTagRequest request, std::shared_ptr<CancelToken> cancel,
                                          std::optional<QString> idempotencyKey) {
    const auto client = m_client;
    HttpResponse response;
    try {
        RequestOptions options = withToken(std::move(cancel));
        options.headers = idempotencyHeaders(idempotencyKey);
        auto post = client->post(QStringLiteral("/tags"), request.toJson(), std::move(options));
        response = co_await post;
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    Tag tag = readResponseObject(response.data, readTag, QStringLiteral("TagRepository.createTag"));
    if (m_cache) {
        auto storing = m_cache->put(kKind, tag.id(), response.data);
        co_await storing;
    }
    co_return tag;
}

QCoro::Task<> TagRepository::rememberTag(Tag tag) {
    if (!m_cache)
        co_return;
    try {
        auto storing = m_cache->put(kKind, tag.id(), tag.toJson());
        co_await storing;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        logError(kTagRepositorySource, QStringLiteral("Cache write failed"), error);
    }
}

QCoro::Task<QStringList> TagRepository::getEntityTagIds(QString kind, QString id, std::shared_ptr<CancelToken> cancel) {
    const auto client = m_client;
    QString path = entityTagsPath(kind, id);
    HttpResponse response;
    try {
        auto get = client->get(std::move(path), {}, withToken(std::move(cancel)));
        response = co_await get;
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
    const QString context = kind == QLatin1String("note") ? QStringLiteral("TagRepository.getNoteTagIds")
                                                          : QStringLiteral("TagRepository.getTaskTagIds");
    co_return readTagIds(response.data, context);
}

QCoro::Task<> TagRepository::setEntityTags(QString kind, QString id, QStringList tagIds,
                                           std::shared_ptr<CancelToken> cancel) {
    const auto client = m_client;
    QString path = entityTagsPath(kind, id);
    Json body = tagIdsBody(tagIds);
    try {
        auto put = client->put(std::move(path), std::move(body), withToken(std::move(cancel)));
        co_await put;
    } catch (const TransportFailure& failure) {
        throw ApiError::fromTransportFailure(failure);
    }
}

QCoro::Task<QStringList> TagRepository::getTaskTagIds(QString taskId, std::shared_ptr<CancelToken> cancel) {
    return getEntityTagIds(QStringLiteral("task"), std::move(taskId), std::move(cancel));
}

QCoro::Task<> TagRepository::setTaskTags(QString taskId, QStringList tagIds, std::shared_ptr<CancelToken> cancel) {
    return setEntityTags(QStringLiteral("task"), std::move(taskId), std::move(tagIds), std::move(cancel));
}

QCoro::Task<QStringList> TagRepository::getNoteTagIds(QString noteId, std::shared_ptr<CancelToken> cancel) {
    return getEntityTagIds(QStringLiteral("note"), std::move(noteId), std::move(cancel));
}

QCoro::Task<> TagRepository::setNoteTags(QString noteId, QStringList tagIds, std::shared_ptr<CancelToken> cancel) {
    return setEntityTags(QStringLiteral("note"), std::move(noteId), std::move(tagIds), std::move(cancel));
}

} // namespace korvella
