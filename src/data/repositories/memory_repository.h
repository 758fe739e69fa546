#pragma once

#include "core/async/cancel_token.h"
#include "data/models/memory.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace korvella {

class ApiClient;

// The memory calls. Ids, dates and kinds go into paths as escaped segments (memoryPathSegment), so server data
// cannot address another route; memories are never cached. Failures arrive as ApiError.
class MemoryRepository {
public:
    // The first repository of the process fills the feedback drop hook: each note becomes a breadcrumb.
    explicit MemoryRepository(std::shared_ptr<ApiClient> client);
    virtual ~MemoryRepository() = default;

    // GET /memories/today.
    virtual QCoro::Task<TodayMemoryResponse> getToday(std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /memories?limit=20[&cursor=].
    virtual QCoro::Task<MemoryHistoryResponse> getHistory(std::optional<QString> cursor,
                                                          std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /memories/<id>/seen.
    virtual QCoro::Task<> markSeen(QString memoryId, std::shared_ptr<CancelToken> cancel = nullptr);
    // PUT /memories/<id>/feedback {"value", "reason"}: the updated memory.
    virtual QCoro::Task<Memory> setFeedback(QString memoryId, MemoryFeedbackValue value,
                                            std::optional<MemoryFeedbackReason> reason,
                                            std::shared_ptr<CancelToken> cancel = nullptr);
    // DELETE /memories/<id>/feedback: the updated memory.
    virtual QCoro::Task<Memory> clearFeedback(QString memoryId, std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /memories/dates/<localDate>/hide.
    virtual QCoro::Task<> hideDate(QString localDate, std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /memories/<id>/dismiss.
    virtual QCoro::Task<> dismiss(QString memoryId, std::shared_ptr<CancelToken> cancel = nullptr);
    // DELETE /memories/<id>.
    virtual QCoro::Task<> deleteMemory(QString memoryId, std::shared_ptr<CancelToken> cancel = nullptr);
    // DELETE /memories: the number removed, 0 when the answer does not say. Never queued offline.
    virtual QCoro::Task<qint64> clearAll(std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /memories/suppressions; an answer without a list of items gives none.
    virtual QCoro::Task<QList<SuppressedItem>> getSuppressions(std::shared_ptr<CancelToken> cancel = nullptr);
    // GET /memories/hidden-dates; an answer without a list of dates gives none.
    virtual QCoro::Task<QList<HiddenDate>> getHiddenDates(std::shared_ptr<CancelToken> cancel = nullptr);
    // DELETE /memories/suppressions/<entityType>/<entityId>.
    virtual QCoro::Task<> restoreSuppressedItem(QString entityType, QString entityId,
                                                std::shared_ptr<CancelToken> cancel = nullptr);
    // DELETE /memories/dates/<dateKey>/hide, the key "2000-MM-DD" naming the day in every year.
    virtual QCoro::Task<> unhideDate(QString dateKey, std::shared_ptr<CancelToken> cancel = nullptr);

private:
    std::shared_ptr<ApiClient> m_client;
};

// One escaped path segment; "", ".", ".." and "all" throw an ApiError before anything is sent.
QString memoryPathSegment(const QString& segment);

} // namespace korvella
