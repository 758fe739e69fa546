#pragma once

#include "core/async/cancel_token.h"
#include "data/models/goal.h"
#include "data/models/xp_award.h"
#include "data/repositories/repository_calls.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvella {

class ApiClient;
class ConnectivityService;
class EntityCache;

// The answer of a completion: the completed goal and the award, none when the answer carries none.
struct GoalCompletionResult {
    Goal goal;
    std::optional<XpAwardResult> award;
};

// Goals on the server. The list read answers from the entity cache ("goal") while offline or when the server
// cannot be reached, unless the caller refreshes and must see the failure; writes keep the cached entries in
// step. A goal's `targetDate` is a calendar date: it is read as that day's local midnight and sent as the UTC
// midnight of the day; `startDate` goes as a UTC instant. Every call takes its owner's cancel token, throws
// ApiError (an offline-queued one for a write that waits in the queue; 409 for an update with a stale
// expected_version) and ends with a CancelledError once cancelled.
class GoalRepository {
public:
    GoalRepository(std::shared_ptr<ApiClient> client, EntityCache* cache = nullptr,
                   std::shared_ptr<ConnectivityService> connectivity = nullptr)
        : m_client(std::move(client))
        , m_cache(cache)
        , m_connectivity(std::move(connectivity)) {}
    virtual ~GoalRepository() = default;

    // GET /goals?status=all&include_archived=true&limit=10000: {"goals": [...]} or a bare list, saying whether
    // the server answered. Without `allowCacheFallback` a failed GET, or being offline, throws even when goals
    // are cached.
    virtual QCoro::Task<CachedListRead<Goal>> readAllGoals(bool allowCacheFallback,
                                                           std::shared_ptr<CancelToken> cancel = nullptr);
    QCoro::Task<QList<Goal>> getAllGoals(std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<Goal> getGoal(QString goalId, std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<GoalTasksResponse> getGoalTasks(QString goalId, std::shared_ptr<CancelToken> cancel = nullptr);
    // The goal's progress entries in the server's order (a bare list).
    virtual QCoro::Task<QList<GoalProgressEntry>> getProgressHistory(QString goalId,
                                                                     std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /goals with all fourteen keys, empty ones as null.
    virtual QCoro::Task<Goal> createGoal(CreateGoalRequest request, std::shared_ptr<CancelToken> cancel = nullptr,
                                         std::optional<QString> idempotencyKey = std::nullopt);
    // PUT /goals/<id> with all fifteen keys, empty ones as null; "start_date" always null.
    virtual QCoro::Task<Goal> updateGoal(QString goalId, UpdateGoalRequest request,
                                         std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /goals/<id>/progress with {"value", "note"}, both always written.
    virtual QCoro::Task<Goal> updateProgress(QString goalId, GoalProgressRequest request,
                                             std::shared_ptr<CancelToken> cancel = nullptr);
    // The whole answer, "gamification" member included, is what the cache keeps.
    virtual QCoro::Task<GoalCompletionResult> completeGoal(QString goalId,
                                                           std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<Goal> uncompleteGoal(QString goalId, std::shared_ptr<CancelToken> cancel = nullptr);
    virtual QCoro::Task<> deleteGoal(QString goalId, std::shared_ptr<CancelToken> cancel = nullptr);
    // POST /goals/reorder with {"goal_ids": [...]}; the cache is left alone.
    virtual QCoro::Task<> reorderGoals(QStringList goalIds, std::shared_ptr<CancelToken> cancel = nullptr);

    // A goal object as the server or the cache holds it, its target date moved to that day's local midnight.
    static Goal readGoal(const Json& json);
    static Json createBody(const CreateGoalRequest& request);
    static Json updateBody(const UpdateGoalRequest& request);

private:
    QCoro::Task<Goal> sendGoalWrite(QString method, QString path, std::optional<Json> body, QString label,
                                    std::shared_ptr<CancelToken> cancel, HttpHeaders headers = HttpHeaders());

    std::shared_ptr<ApiClient> m_client;
    EntityCache* m_cache;
    std::shared_ptr<ConnectivityService> m_connectivity;
};

} // namespace korvella
