#pragma once

#include "core/async/cancel_token.h"
#include "data/models/knowledge.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace korvella {

class ApiClient;

// The /knowledge calls; no cache. Ids go into paths as escaped segments (knowledgeEntryPath). Answers are read
// strictly (knowledge.h); failures arrive as ApiError, and an unreadable answer as ApiError::unreadableResponse.
class KnowledgeRepository {
public:
    explicit KnowledgeRepository(std::shared_ptr<ApiClient> client)
        : m_client(std::move(client)) {}
    virtual ~KnowledgeRepository() = default;

    // GET /knowledge/entities, in the server's order; one bad element fails the whole list.
    virtual QCoro::Task<QList<KnowledgeEntity>> getEntities(std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /knowledge/patches: the patches waiting for review.
    virtual QCoro::Task<QList<KnowledgePatch>> getPatches(std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /knowledge/patches/stats.
    virtual QCoro::Task<PatchStatsResponse> getPatchStats(std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /knowledge/profile/summary.
    virtual QCoro::Task<ProfileSummaryResponse> getProfileSummary(std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /knowledge/patches/<id> {"action"}: the entry the approval made or changed, none for an empty answer.
    virtual QCoro::Task<std::optional<KnowledgeEntity>> reviewPatch(QString patchId, ReviewAction action,
                                                                    std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /knowledge/entities/<id>/pin: the updated entry.
    virtual QCoro::Task<KnowledgeEntity> pinEntity(QString entityId, std::shared_ptr<CancelToken> cancel = nullptr);
    // DELETE /knowledge/entities/<id>/pin: the updated entry.
    virtual QCoro::Task<KnowledgeEntity> unpinEntity(QString entityId, std::shared_ptr<CancelToken> cancel = nullptr);
    // DELETE /knowledge/entities/<id>; the answer is not read.
    virtual QCoro::Task<> deleteEntity(QString entityId, std::shared_ptr<CancelToken> cancel = nullptr);
    // DELETE /knowledge/entities/all (never queued offline): the answer's "deleted_count".
    virtual QCoro::Task<qint64> clearAll(std::shared_ptr<CancelToken> cancel = nullptr);

private:
    std::shared_ptr<ApiClient> m_client;
};

// "/knowledge/entities/<id>" (+ "/" + tail) with the id one escaped segment. An id that is empty, ".", ".." or
// "all" would name another route (all of them, for "all"), so it throws an ApiError before anything is sent.
QString knowledgeEntryPath(const QString& entityId, const QString& tail = {});

} // namespace korvella
