#pragma once

#include "core/async/cancel_token.h"
#include "data/models/tag.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace korvella {

class ApiClient;
class ConnectivityService;
class EntityCache;

// Tags and their assignment to entities on the server; keeps the entity cache's kind "tag" in step with
// what the server answered, and answers from it while offline or when the server cannot be reached.
class TagRepository {
public:
    TagRepository(std::shared_ptr<ApiClient> client, EntityCache* cache = nullptr,
                  std::shared_ptr<ConnectivityService> connectivity = nullptr)
        : m_client(std::move(client))
        , m_cache(cache)
        , m_connectivity(std::move(connectivity)) {}
    virtual ~TagRepository() = default;

    // Every call takes its owner's cancel token and ends with a CancelledError once it is cancelled.

    // GET /tags: {"tags": [...]} or a bare list. Offline, the cached tags without a request; a failed request
    // falls back to them too, while an answer that cannot be read fails even then. Throws ApiError.
    virtual QCoro::Task<QList<Tag>> getTags(std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /tags with the request (its id is the client's); the created tag, also put in the cache.
    virtual QCoro::Task<Tag> createTag(CreateTagRequest request, std::shared_ptr<CancelToken> cancel = nullptr,
                                       std::optional<QString> idempotencyKey = std::nullopt);
    // Puts a tag the server has not confirmed yet (its create is queued offline) into the cache, so an
    // offline start still lists it. Never fails: a failed write is logged.
    virtual QCoro::Task<> rememberTag(Tag tag);
    // GET /tags/task/<id>: the task's tag ids as the server holds them, from {"tag_ids": [...]}; an answer of
    // another shape is an unreadable one. Throws ApiError.
    virtual QCoro::Task<QStringList> getTaskTagIds(QString taskId, std::shared_ptr<CancelToken> cancel = nullptr);
    // PUT /tags/task/<id> with {"tag_ids": [...]}: the task's whole tag set. Throws ApiError.
    virtual QCoro::Task<> setTaskTags(QString taskId, QStringList tagIds,
                                      std::shared_ptr<CancelToken> cancel = nullptr);
    // GET and PUT /tags/note/<id>, as the task's two.
    virtual QCoro::Task<QStringList> getNoteTagIds(QString noteId, std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<> setNoteTags(QString noteId, QStringList tagIds,
                                      std::shared_ptr<CancelToken> cancel = nullptr);

private:
    QCoro::Task<std::optional<QList<Tag>>> readCached();
    QCoro::Task<QStringList> getEntityTagIds(QString kind, QString id, std::shared_ptr<CancelToken> cancel);
    QCoro::Task<> setEntityTags(QString kind, QString id, QStringList tagIds, std::shared_ptr<CancelToken> cancel);

    std::shared_ptr<ApiClient> m_client;
    EntityCache* m_cache;
    std::shared_ptr<ConnectivityService> m_connectivity;
};

} // namespace korvella
