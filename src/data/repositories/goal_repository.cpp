/*
 * Turns each goal operation into one HTTP request and its JSON answer into a model, with readGoal
 * as the shared goal parser so that list, single and write answers treat the target date alike.
 * Create, update, progress and uncomplete go through sendGoalWrite, which hands answer and cache
 * on together; complete and delete do their own cache step once the server has answered. Several
 * methods use m_cache after a suspension, so the repository has to outlive the tasks it returns.
 * Reading one goal, its tasks or its history bypasses the cache.
 */
#include "data/repositories/goal_repository.h"

#include "data/repositories/due_date_wire.h"

namespace korvella {
namespace {

const QString kGoalCacheKind = QStringLiteral("goal");
const QString kGoalRepositorySource = QStringLiteral("[GoalRepository]");

CachedListSpec goalListSpec(bool allowCacheFallback) {
    CachedListSpec spec{kGoalCacheKind,
                        QStringLiteral("/goals"),
                        {{QStringLiteral("status"), QStringLiteral("all")},
                         {QStringLiteral("include_archived"), QStringLiteral("true")},
                         {QStringLiteral("limit"), QStringLiteral("10000")}},
                        "goals",
                        QStringLiteral("GoalRepository.getAllGoals"),
                        kGoalRepositorySource,
                        QStringLiteral("Cache read failed"),
                        true};
    spec.cacheFallback = allowCacheFallback;
    return spec;
}

QString goalPath(const QString& id) {
    return pathWithId(QStringLiteral("/goals"), id);
}

QString goalPath(const QString& id, const char* tail) {
    return pathWithId(QStringLiteral("/goals"), id, QString::fromLatin1(tail));
}

QString goalLabel(const char* operation) {
    return QStringLiteral("GoalRepository.") + QString::fromLatin1(operation);
}

// The dates both request bodies carry: the target day as its UTC midnight, the start as a UTC instant.
void writeGoalDates(Json& body, const std::optional<DateTime>& targetDate, const std::optional<DateTime>& startDate) {
    // Both keys are assigned whatever toJson put there, and a missing date becomes an explicit
    // null instead of an absent key. A target on 5 March goes out as midnight UTC of 5 March.
    body["target_date"] = targetDate ? Json(toCalendarDateWire(*targetDate).toIso8601().toStdString()) : Json(nullptr);
    body["start_date"] = startDate ? Json(startDate->toUtc().toIso8601().toStdString()) : Json(nullptr);
}

} // namespace

// A goal without a target date is returned as parsed. Otherwise copyWith replaces that one field
// by local midnight of the day date() gives; the JSON passed in is not changed.
Goal GoalRepository::readGoal(const Json& json) {
    Goal goal = Goal::fromJson(json);
    if (const std::optional<DateTime>& target = goal.targetDate())
        return goal.copyWith({.targetDate = DateTime::localMidnight(target->date())});
    return goal;
}

Json GoalRepository::createBody(const CreateGoalRequest& request) {
    Json body = request.toJson();
    // Has to come after toJson, whose own date values, if it writes them, are replaced here by the
    // wire forms.
    writeGoalDates(body, request.targetDate(), request.startDate());
    return body;
}

Json GoalRepository::updateBody(const UpdateGoalRequest& request) {
    Json body = request.toJson();
    // The empty second date makes writeGoalDates store a null start_date, also over one that
    // toJson may have written.
    writeGoalDates(body, request.targetDate(), std::nullopt);
    return body;
}

QCoro::Task<CachedListRead<Goal>> GoalRepository::readAllGoals(bool allowCacheFallback,
                                                               std::shared_ptr<CancelToken> cancel) {
    CachedListSpec spec = goalListSpec(allowCacheFallback);
    auto reading = readCachedList<Goal>(m_client, m_cache, m_connectivity, std::move(spec), &GoalRepository::readGoal,
                                        std::move(cancel));
    CachedListRead<Goal> read = co_await reading;
    co_return read;
}

// Allows the cache fallback and then drops the information whether the server answered. An empty
// list here can therefore mean an empty account or an empty cache; a caller that must know which
// needs readAllGoals.
QCoro::Task<QList<Goal>> GoalRepository::getAllGoals(std::shared_ptr<CancelToken> cancel) {
    auto reading = readAllGoals(true, std::move(cancel));
    CachedListRead<Goal> read = co_await reading;
    co_return std::move(read.items);
}

// The id is taken by value so that the coroutine keeps its own copy across the suspension, where a
// reference to the caller's string could dangle.
QCoro::Task<Goal> GoalRepository::getGoal(QString goalId, std::shared_ptr<CancelToken> cancel) {
    auto get = sendApiRequest(m_client, QStringLiteral("GET"), goalPath(goalId), {}, std::nullopt, std::move(cancel));
    HttpResponse response = co_await get;
    co_return readResponseObject(response.data, &GoalRepository::readGoal, goalLabel("getGoal"));
}

QCoro::Task<GoalTasksResponse> GoalRepository::getGoalTasks(QString goalId, std::shared_ptr<CancelToken> cancel) {
    auto get =
        sendApiRequest(m_client, QStringLiteral("GET"), goalPath(goalId, "tasks"), {}, std::nullopt, std::move(cancel));
    HttpResponse response = co_await get;
    co_return readResponseObject(
        response.data, [](const Json& json) { return GoalTasksResponse::fromJson(json); }, goalLabel("getGoalTasks"));
}

QCoro::Task<QList<GoalProgressEntry>> GoalRepository::getProgressHistory(QString goalId,
                                                                         std::shared_ptr<CancelToken> cancel) {
    auto get = sendApiRequest(m_client, QStringLiteral("GET"), goalPath(goalId, "progress"), {}, std::nullopt,
                              std::move(cancel));
    HttpResponse response = co_await get;
    co_return readResponseList(
        response.data, [](const Json& json) { return GoalProgressEntry::fromJson(json); },
        goalLabel("getProgressHistory"));
}

// Common path of the writes whose answer is read as just the goal. An empty `body` sends none, as
// uncompleteGoal does. The request is awaited first, so when it throws nothing reaches
// readRecordAnswer and its cache step does not run.
QCoro::Task<Goal> GoalRepository::sendGoalWrite(QString method, QString path, std::optional<Json> body, QString label,
                                                std::shared_ptr<CancelToken> cancel, HttpHeaders headers) {
    auto send = sendApiRequest(m_client, std::move(method), std::move(path), {}, std::move(body), std::move(cancel),
                               std::move(headers));
    HttpResponse response = co_await send;
    auto reading = readRecordAnswer<Goal>(std::move(response), &GoalRepository::readGoal, std::move(label), m_cache,
                                          kGoalCacheKind);
    Goal goal = co_await reading;
    co_return goal;
}

QCoro::Task<Goal> GoalRepository::createGoal(CreateGoalRequest request, std::shared_ptr<CancelToken> cancel,
                                             std::optional<QString> idempotencyKey) {
    auto writing = sendGoalWrite(QStringLiteral("POST"), QStringLiteral("/goals"), createBody(request),
                                 goalLabel("createGoal"), std::move(cancel), idempotencyHeaders(idempotencyKey));
    Goal goal = co_await writing;
    co_return goal;
}

QCoro::Task<Goal> GoalRepository::updateGoal(QString goalId, UpdateGoalRequest request,
                                             std::shared_ptr<CancelToken> cancel) {
    auto writing = sendGoalWrite(QStringLiteral("PUT"), goalPath(goalId), updateBody(request), goalLabel("updateGoal"),
                                 std::move(cancel));
    Goal goal = co_await writing;
    co_return goal;
}

QCoro::Task<Goal> GoalRepository::updateProgress(QString goalId, GoalProgressRequest request,
                                                 std::shared_ptr<CancelToken> cancel) {
    auto writing = sendGoalWrite(QStringLiteral("POST"), goalPath(goalId, "progress"), request.toJson(),
                                 goalLabel("updateProgress"), std::move(cancel));
    Goal goal = co_await writing;
    co_return goal;
}

// Does not use sendGoalWrite, which returns the goal alone, because the award has to be read from
// the same answer.
QCoro::Task<GoalCompletionResult> GoalRepository::completeGoal(QString goalId, std::shared_ptr<CancelToken> cancel) {
    auto post = sendApiRequest(m_client, QStringLiteral("POST"), goalPath(goalId, "complete"), {}, std::nullopt,
                               std::move(cancel));
    HttpResponse response = co_await post;
    GoalCompletionResult result;
    // Parsing comes before the cache step: an answer that cannot be read as a goal throws here and
    // is not stored.
    result.goal = readResponseObject(response.data, &GoalRepository::readGoal, goalLabel("completeGoal"));
    // The award is looked up in an object only, and a missing member leaves `award` empty.
    if (response.data.is_object())
        if (auto award = response.data.find("gamification"); award != response.data.end())
            result.award = xpAwardOfCompletion(*award, "GoalRepository.completeGoal");
    if (m_cache) {
        // Stored under the id found in the answer, not under the goalId that was asked for.
        auto storing = m_cache->put(kGoalCacheKind, result.goal.id(), response.data);
        co_await storing;
    }
    co_return result;
}

QCoro::Task<Goal> GoalRepository::uncompleteGoal(QString goalId, std::shared_ptr<CancelToken> cancel) {
    auto writing = sendGoalWrite(QStringLiteral("POST"), goalPath(goalId, "uncomplete"), std::nullopt,
                                 goalLabel("uncompleteGoal"), std::move(cancel));
    Goal goal = co_await writing;
    co_return goal;
}

QCoro::Task<> GoalRepository::deleteGoal(QString goalId, std::shared_ptr<CancelToken> cancel) {
    auto del =
        sendApiRequest(m_client, QStringLiteral("DELETE"), goalPath(goalId), {}, std::nullopt, std::move(cancel));
    // Throws when the request fails, which skips the removal below and leaves the goal in the
    // cache.
    co_await del;
    if (m_cache) {
        auto removing = m_cache->remove(kGoalCacheKind, goalId);
        co_await removing;
    }
}

QCoro::Task<> GoalRepository::reorderGoals(QStringList goalIds, std::shared_ptr<CancelToken> cancel) {
    Json body = Json::object();
    body["goal_ids"] = idListJson(goalIds);
    auto post = sendApiRequest(m_client, QStringLiteral("POST"), QStringLiteral("/goals/reorder"), {}, std::move(body),
                               std::move(cancel));
    // The answer's body is ignored; the await passes a failure on to the caller.
    co_await post;
}

} // namespace korvella
