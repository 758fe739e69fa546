/*
 * Simulates the goal server so that optimistic updates, queues and error handling can be tested
 * step by step. Writes start in beginWrite(), which logs the call, takes its queued failure and,
 * if asked, waits at a gate; those that edit a goal then look it up with stored(), change a copy
 * of its fields and save it with put(). A held write therefore works on the goals as they are when
 * it is released. Reads answer from the fake's own data without waiting.
 */
#pragma once

#include "core/network/api_error.h"
#include "data/repositories/goal_repository.h"
#include "support/pending_result.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <exception>
#include <memory>
#include <optional>

namespace korvella::test {

// One call the goal views or writes made.
struct GoalCall {
    QString op; // "create", "update", "progress", "complete", "uncomplete", "delete", "reorder", "get"
    QString goalId;
    std::optional<CreateGoalRequest> create;
    std::optional<UpdateGoalRequest> update;
    std::optional<GoalProgressRequest> progress;
    // Filled for "reorder" only. The calls are built by position, so a field inserted before this
    // one shifts the values in them.
    QStringList ids;
};

inline ApiError goalApiError(int status) {
    return ApiError(QStringLiteral("server said no"), status);
}
// Built without a status: the message is what marks the write as queued offline.
inline ApiError goalQueuedError() {
    return ApiError(QStringLiteral("OFFLINE_QUEUED"));
}

// A goal server in memory behind the repository's interface. Writes change `goals` as the stand-in server does
// (every write raises the version; an update with a stale expected version is a 409), unless a failure was
// queued for it in `failures` (taken one per write, in order; a null entry lets that write through). With
// `holdWrites` each write waits in `held` until the test resolves it.
class FakeGoalRepository : public GoalRepository {
public:
    FakeGoalRepository()
        : GoalRepository(nullptr) {}

    QList<Goal> goals;
    QList<GoalCall> calls;
    // Pushing null and then an error lets the first write pass and fails the second.
    std::deque<std::exception_ptr> failures;
    // Stays in force for readAllGoals() and getGoal() until cleared, unlike the queued write
    // failures.
    std::exception_ptr readFailure;
    std::optional<XpAwardResult> award;
    GoalTasksResponse tasks{{}};
    QList<GoalProgressEntry> progressEntries;
    bool holdWrites = false;
    std::deque<std::shared_ptr<PendingResult<void>>> held;

    // Runs the event loop until `count` writes wait (a write that waited for its turn resumes from the loop).
    bool awaitHeld(std::size_t count) {
        // Bounded to 400 rounds of about 5 ms, roughly two seconds, so a write that does not
        // arrive gives false instead of a hang.
        for (int i = 0; i < 400 && held.size() < count; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return held.size() >= count;
    }
    // Lets the oldest held write go on.
    void releaseOne() {
        // Needs a held write. It is removed before being resolved, so code resumed by it no longer
        // finds it in the queue.
        auto next = held.front();
        held.pop_front();
        next->resolve();
    }
    QStringList ops() const {
        QStringList out;
        for (const GoalCall& call : calls)
            out << call.op;
        return out;
    }
    std::optional<Goal> find(const QString& id) const {
        for (const Goal& goal : goals)
            if (goal.id() == id)
                return goal;
        return std::nullopt;
    }

    QCoro::Task<CachedListRead<Goal>> readAllGoals(bool, std::shared_ptr<CancelToken>) override {
        if (readFailure)
            std::rethrow_exception(readFailure);
        co_return CachedListRead<Goal>{goals, true};
    }
    QCoro::Task<Goal> getGoal(QString goalId, std::shared_ptr<CancelToken>) override {
        calls.append({QStringLiteral("get"), goalId, {}, {}, {}, {}});
        if (readFailure)
            std::rethrow_exception(readFailure);
        const std::optional<Goal> goal = find(goalId);
        if (!goal)
            throw goalApiError(404);
        co_return *goal;
    }
    QCoro::Task<GoalTasksResponse> getGoalTasks(QString, std::shared_ptr<CancelToken>) override { co_return tasks; }
    QCoro::Task<QList<GoalProgressEntry>> getProgressHistory(QString, std::shared_ptr<CancelToken>) override {
        co_return progressEntries;
    }

    QCoro::Task<Goal> createGoal(CreateGoalRequest request, std::shared_ptr<CancelToken>,
                                 std::optional<QString>) override {
        auto waiting = beginWrite({QStringLiteral("create"), request.id().value_or(QString()), request, {}, {}, {}});
        co_await waiting;
        Goal::Fields f;
        // A request without an id gets a fixed one, so two such creates end up with the same id.
        f.id = request.id().value_or(QStringLiteral("server-id"));
        f.userId = QStringLiteral("u1");
        f.title = request.title();
        f.description = request.description();
        f.goalType = request.goalType().value_or(QStringLiteral("binary"));
        f.status = request.status().value_or(QStringLiteral("not_started"));
        f.currentValue = request.currentValue();
        f.targetValue = request.targetValue();
        f.unit = request.unit();
        f.targetDate = request.targetDate();
        f.startDate = request.startDate();
        f.parentGoalId = request.parentGoalId();
        f.color = request.color();
        f.coverImageUrl = request.coverImageUrl();
        // The size before the append, so a goal created after two existing ones gets 2.
        f.sortOrder = static_cast<qint64>(goals.size());
        f.createdAt = DateTime::utc(2026, 1, 1);
        f.updatedAt = f.createdAt;
        const Goal created(std::move(f));
        goals.append(created);
        co_return created;
    }
    QCoro::Task<Goal> updateGoal(QString goalId, UpdateGoalRequest request, std::shared_ptr<CancelToken>) override {
        auto waiting = beginWrite({QStringLiteral("update"), goalId, {}, request, {}, {}});
        co_await waiting;
        // Read after the wait: if two held updates both expect version 3, releasing the first
        // saves version 4 and the second gets a 409. Without an expected version the check is
        // skipped.
        Goal::Fields f = stored(goalId).fields();
        if (request.expectedVersion() && *request.expectedVersion() != f.version)
            throw goalApiError(409);
        // Absent text leaves the member alone, an empty string clears it and anything else
        // replaces it.
        const auto text = [](const std::optional<QString>& sent, std::optional<QString>& member) {
            if (sent)
                member = sent->isEmpty() ? std::nullopt : sent;
        };
        if (request.title())
            f.title = *request.title();
        text(request.description(), f.description);
        text(request.unit(), f.unit);
        text(request.coverImageUrl(), f.coverImageUrl);
        if (request.goalType())
            f.goalType = *request.goalType();
        if (request.status())
            f.status = *request.status();
        if (request.targetValue())
            f.targetValue = request.targetValue();
        if (request.targetDate())
            f.targetDate = request.targetDate();
        co_return put(std::move(f));
    }
    QCoro::Task<Goal> updateProgress(QString goalId, GoalProgressRequest request,
                                     std::shared_ptr<CancelToken>) override {
        auto waiting = beginWrite({QStringLiteral("progress"), goalId, {}, {}, request, {}});
        co_await waiting;
        Goal::Fields f = stored(goalId).fields();
        // The value is the new total, not an amount to add: 30 followed by 40 stores 40.
        f.currentValue = request.value();
        co_return put(std::move(f));
    }
    QCoro::Task<GoalCompletionResult> completeGoal(QString goalId, std::shared_ptr<CancelToken>) override {
        auto waiting = beginWrite({QStringLiteral("complete"), goalId, {}, {}, {}, {}});
        co_await waiting;
        Goal::Fields f = stored(goalId).fields();
        f.status = QStringLiteral("completed");
        f.completedAt = DateTime::utc(2026, 3, 1);
        // The award is whatever the test set, empty by default; currentValue is not moved to the
        // target.
        co_return GoalCompletionResult{put(std::move(f)), award};
    }
    QCoro::Task<Goal> uncompleteGoal(QString goalId, std::shared_ptr<CancelToken>) override {
        auto waiting = beginWrite({QStringLiteral("uncomplete"), goalId, {}, {}, {}, {}});
        co_await waiting;
        Goal::Fields f = stored(goalId).fields();
        f.status = QStringLiteral("active");
        f.completedAt.reset();
        co_return put(std::move(f));
    }
    QCoro::Task<> deleteGoal(QString goalId, std::shared_ptr<CancelToken>) override {
        auto waiting = beginWrite({QStringLiteral("delete"), goalId, {}, {}, {}, {}});
        co_await waiting;
        // Deleting an unknown id succeeds, whereas the writes that go through stored() answer 404.
        goals.removeIf([&](const Goal& goal) { return goal.id() == goalId; });
    }
    QCoro::Task<> reorderGoals(QStringList goalIds, std::shared_ptr<CancelToken>) override {
        // Only the call is recorded; the order of `goals` and their sortOrder stay as they were.
        auto waiting = beginWrite({QStringLiteral("reorder"), {}, {}, {}, {}, goalIds});
        co_await waiting;
    }

private:
    QCoro::Task<> beginWrite(GoalCall call) {
        calls.append(std::move(call));
        std::exception_ptr failure;
        if (!failures.empty()) {
            // Taken when the write begins, before any wait, so failures match writes in the order
            // they were made.
            failure = failures.front();
            failures.pop_front();
        }
        if (holdWrites) {
            auto gate = std::make_shared<PendingResult<void>>();
            held.push_back(gate);
            auto waiting = gate->wait();
            co_await waiting;
        }
        // Thrown after the gate opens and before the caller touches `goals`, so a failed write
        // changes nothing.
        if (failure)
            std::rethrow_exception(failure);
    }
    // Returns a copy, so an edit has no effect until put() saves it.
    Goal stored(const QString& goalId) const {
        const std::optional<Goal> goal = find(goalId);
        if (!goal)
            throw goalApiError(404);
        return *goal;
    }
    Goal put(Goal::Fields f) {
        // No wait lies between stored() and put() in the callers, so the goal is still in the list
        // here.
        f.version += 1;
        const Goal saved(std::move(f));
        for (Goal& goal : goals)
            if (goal.id() == saved.id())
                goal = saved;
        return saved;
    }
};

} // namespace korvella::test
