/*
 * Pins down the order in which an optimistic write calls its callbacks and what reaches the caller
 * for each way the commit can end. The callbacks append their names to a shared list, and the
 * tests compare that list with the expected sequence, along with the result or error and sometimes
 * the log. Commits and refetches in the larger tests answer one event loop turn later, so the
 * write really suspends and the owner can disappear in between. The shorter tests at the end cover
 * missing callbacks and steps that throw.
 */
#include "core/async/timers.h"
#include "core/network/api_error.h"
#include "data/writes/optimistic_write.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

// The write has to tell these apart by the error alone: the queued case by its OFFLINE_QUEUED
// message, the conflict by status 409, the network failure as an ApiError without a status, and
// the last as an exception of another type.
enum class CommitOutcome { accepted, queuedOffline, conflict, network, otherError };

std::exception_ptr failureOf(CommitOutcome outcome) {
    switch (outcome) {
    case CommitOutcome::accepted:
        return nullptr;
    case CommitOutcome::queuedOffline:
        return std::make_exception_ptr(ApiError(QStringLiteral("OFFLINE_QUEUED")));
    case CommitOutcome::conflict:
        return std::make_exception_ptr(ApiError(QStringLiteral("Version conflict"), 409));
    case CommitOutcome::network:
        return std::make_exception_ptr(
            ApiError(QStringLiteral("Connection refused"), std::nullopt, std::nullopt, std::nullopt, false, true));
    case CommitOutcome::otherError:
        return std::make_exception_ptr(std::runtime_error("disk full"));
    }
    return nullptr;
}

// The address of the error object inside `error`, to tell the very same error from a copy.
const void* addressOf(const std::exception_ptr& error) {
    // The address stays usable after the handler because the caller's exception_ptr keeps the
    // object alive. It is only compared, never read through.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return &e;
    }
}

// One exchange with a server: noted in `steps`, answered a turn later with `answer` or `failure`.
QCoro::Task<int> answerLater(QObject* context, QStringList* steps, QString name, std::exception_ptr failure,
                             int answer) {
    *steps << name;
    // Suspending before the failure is thrown makes the error arrive through the awaited task, as
    // a network answer would, and not during the call that starts it.
    co_await nextTurn(context);
    if (failure)
        std::rethrow_exception(failure);
    co_return answer;
}

// The answer is copied into the coroutine frame, so it remains valid after the turn even though
// the callback receives it by reference.
QCoro::Task<> followUpLater(QObject* context, QStringList* steps, int answer, bool fails) {
    *steps << QStringLiteral("afterSuccess %1").arg(answer);
    co_await nextTurn(context);
    if (fails)
        throw std::runtime_error("cache write failed");
}

// Which step of the write fails besides the commit.
enum class AlsoFails { nothing, onSuccess, afterSuccess, refetch };

struct WriteCase {
    const char* name;
    CommitOutcome commit;
    // Whether the refetch callback is set at all; without it a conflict goes straight to the
    // rollback.
    bool withRefetch;
    AlsoFails alsoFails;
    QStringList steps;         // the callbacks in the order they ran
    std::optional<int> result; // nothing: the commit's own error reaches the caller
    const char* logged;        // a part of the log, or "" when nothing is logged
};

class RunOptimisticWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(RunOptimisticWrite, KeepsShowsTheServerCopyOrRollsBack) {
    const WriteCase& c = GetParam();
    QObject context;
    QStringList steps;
    // Kept in a local so that the same error object can be compared with what the caller catches.
    const std::exception_ptr commitFailure = failureOf(c.commit);
    const std::exception_ptr refetchFailure =
        c.alsoFails == AlsoFails::refetch ? std::make_exception_ptr(std::runtime_error("offline now")) : nullptr;
    // Has to exist before the write is created, since a QCoro task starts running at once and is
    // not held back until it is awaited.
    test::ScopedLogCapture log;

    // The callbacks capture locals by reference, which holds because the task is run to its end
    // within this test. The asynchronous ones are plain lambdas that call a coroutine with copied
    // arguments or pointers to these locals, so the lambda's own captures need not survive the
    // suspension.
    OptimisticWrite<int> write{
        .apply = [&] { steps << "apply"; },
        .commit = [&] { return answerLater(&context, &steps, QStringLiteral("commit"), commitFailure, 7); },
        .onSuccess =
            [&](const int& answer) {
                steps << QStringLiteral("onSuccess %1").arg(answer);
                if (c.alsoFails == AlsoFails::onSuccess)
                    throw std::runtime_error("cache write failed");
            },
        .afterSuccess =
            [&](const int& answer) {
                return followUpLater(&context, &steps, answer, c.alsoFails == AlsoFails::afterSuccess);
            },
        .onQueued =
            [&] {
                steps << "onQueued";
                // Differs from the commit's 7 and the refetch's 9, so the result alone shows which
                // path produced it.
                return 42;
            },
        .rollback = [&] { steps << "rollback"; },
        .onConflict = [&](const int& server) { steps << QStringLiteral("onConflict %1").arg(server); },
    };
    // Left unset otherwise, so the same table covers writes that can show the server's copy and
    // writes that can only roll back.
    if (c.withRefetch)
        write.refetch = [&] { return answerLater(&context, &steps, QStringLiteral("refetch"), refetchFailure, 9); };
    auto run = runOptimisticWrite<int>(std::move(write));

    if (c.result) {
        EXPECT_EQ(runSync(std::move(run)), *c.result);
    } else {
        try {
            runSync(std::move(run));
            ADD_FAILURE() << "the commit's failure was swallowed";
        } catch (...) {
            // Comparing addresses is stricter than comparing type or text: a new error with the
            // same message would fail. It proves that neither a rollback nor a failed refetch
            // replaced the commit's error.
            EXPECT_EQ(addressOf(std::current_exception()), addressOf(commitFailure));
        }
    }
    EXPECT_EQ(steps, c.steps);
    // An empty string means nothing is expected from the write itself. Log lines from elsewhere
    // are tolerated, as only the name runOptimisticWrite is searched for.
    if (*c.logged) {
        EXPECT_TRUE(log.containsPart(c.logged)) << c.logged;
    } else {
        EXPECT_FALSE(log.containsPart("runOptimisticWrite"));
    }
}

// In "AcceptedButAdoptFails" onSuccess throws, so afterSuccess is skipped, yet the caller still
// gets 7 and nothing is rolled back. In "ConflictShowsTheServerCopy" the refetched 9 goes to
// onConflict in place of a rollback, and the caller still receives the conflict. If that refetch
// fails, the rollback runs after all. "NetworkFailure" and "OtherError" have a refetch available
// but do not use it: it belongs to conflicts.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, RunOptimisticWrite,
    ::testing::Values(WriteCase{"Accepted",
                                CommitOutcome::accepted,
                                true,
                                AlsoFails::nothing,
                                {"apply", "commit", "onSuccess 7", "afterSuccess 7"},
                                7,
                                ""},
                      // The server holds the write: a failure to adopt its answer must not undo it locally.
                      WriteCase{"AcceptedButAdoptFails",
                                CommitOutcome::accepted,
                                false,
                                AlsoFails::onSuccess,
                                {"apply", "commit", "onSuccess 7"},
                                7,
                                "adopting its answer failed: cache write failed"},
                      WriteCase{"AcceptedButFollowUpFails",
                                CommitOutcome::accepted,
                                false,
                                AlsoFails::afterSuccess,
                                {"apply", "commit", "onSuccess 7", "afterSuccess 7"},
                                7,
                                "adopting its answer failed: cache write failed"},
                      // Queued offline the change stands, even where a conflict would have refetched.
                      WriteCase{"QueuedOffline",
                                CommitOutcome::queuedOffline,
                                true,
                                AlsoFails::nothing,
                                {"apply", "commit", "onQueued"},
                                42,
                                ""},
                      WriteCase{"ConflictWithoutRefetch",
                                CommitOutcome::conflict,
                                false,
                                AlsoFails::nothing,
                                {"apply", "commit", "rollback"},
                                std::nullopt,
                                ""},
                      WriteCase{"ConflictShowsTheServerCopy",
                                CommitOutcome::conflict,
                                true,
                                AlsoFails::nothing,
                                {"apply", "commit", "refetch", "onConflict 9"},
                                std::nullopt,
                                ""},
                      WriteCase{"ConflictWhoseRefetchFails",
                                CommitOutcome::conflict,
                                true,
                                AlsoFails::refetch,
                                {"apply", "commit", "refetch", "rollback"},
                                std::nullopt,
                                "conflict refetch failed: offline now"},
                      WriteCase{"NetworkFailure",
                                CommitOutcome::network,
                                true,
                                AlsoFails::nothing,
                                {"apply", "commit", "rollback"},
                                std::nullopt,
                                ""},
                      WriteCase{"OtherError",
                                CommitOutcome::otherError,
                                true,
                                AlsoFails::nothing,
                                {"apply", "commit", "rollback"},
                                std::nullopt,
                                ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever the server answers, a write whose owner went while it waited touches nothing more.
class OwnerGoneWhileWaiting : public ::testing::TestWithParam<CommitOutcome> {};

// Even a failed commit is not rolled back here, since the state the rollback would touch belongs
// to the owner that has gone. The caller gets CancelledError instead of the commit's result or
// error.
TEST_P(OwnerGoneWhileWaiting, UnwindsWithTheCancellationAndRunsNoFurtherStep) {
    QObject context;
    QStringList steps;
    bool alive = true;
    const std::exception_ptr commitFailure = failureOf(GetParam());
    auto run = runOptimisticWrite<int>({
        .apply = [&] { steps << "apply"; },
        .commit = [&] { return answerLater(&context, &steps, QStringLiteral("commit"), commitFailure, 7); },
        .onSuccess = [&](const int&) { steps << "onSuccess"; },
        .onQueued =
            [&] {
                steps << "onQueued";
                return 42;
            },
        .rollback = [&] { steps << "rollback"; },
        .refetch = [&] { return answerLater(&context, &steps, QStringLiteral("refetch"), nullptr, 9); },
        .onConflict = [&](const int&) { steps << "onConflict"; },
        .alive = [&] { return alive; },
    });
    // By now the task has already run apply and started the commit, which is waiting for the next
    // turn. The flag therefore changes exactly while the write is suspended.
    alive = false;
    EXPECT_THROW(runSync(std::move(run)), CancelledError);
    EXPECT_EQ(steps, (QStringList{"apply", "commit"}));
}

INSTANTIATE_TEST_SUITE_P(Outcomes, OwnerGoneWhileWaiting,
                         ::testing::Values(CommitOutcome::accepted, CommitOutcome::queuedOffline,
                                           CommitOutcome::conflict, CommitOutcome::otherError));

// Covers the second wait of a write. The owner is still there when the conflict arrives, so the
// refetch starts, and the check after it must stop both onConflict and the rollback.
TEST(RunOptimisticWriteSteps, AnOwnerGoneDuringTheConflictRefetchNeitherShowsNorRollsBack) {
    QObject context;
    QStringList steps;
    bool alive = true;
    const std::exception_ptr conflict = failureOf(CommitOutcome::conflict);
    auto run = runOptimisticWrite<int>({
        .commit = [&] { return answerLater(&context, &steps, QStringLiteral("commit"), conflict, 7); },
        .rollback = [&] { steps << "rollback"; },
        .refetch =
            [&] {
                // Set inside the callback, because an earlier change would already stop the write
                // after the commit and the refetch would not run.
                alive = false;
                return answerLater(&context, &steps, QStringLiteral("refetch"), nullptr, 9);
            },
        .onConflict = [&](const int&) { steps << "onConflict"; },
        .alive = [&] { return alive; },
    });
    EXPECT_THROW(runSync(std::move(run)), CancelledError);
    // There is no "apply" in the list because that callback was left out; the write goes directly
    // to the commit.
    EXPECT_EQ(steps, (QStringList{"commit", "refetch"}));
}

QCoro::Task<> noAnswer() {
    co_return;
}
QCoro::Task<> queuedOffline() {
    throw ApiError(QStringLiteral("OFFLINE_QUEUED"));
    // Not reached, but needed: the keyword makes this function a coroutine. Without it the
    // exception would leave the call itself instead of being stored in the task.
    co_return;
}
QCoro::Task<std::optional<QString>> queuedOfflineWithAnswer() {
    throw ApiError(QStringLiteral("OFFLINE_QUEUED"));
    // The value is not returned, as the throw comes first. It is there to make the function a
    // coroutine with the right result type.
    co_return QStringLiteral("never");
}
QCoro::Task<> conflictWithoutAnswer() {
    throw ApiError(QStringLiteral("Version conflict"), 409);
    co_return;
}

// When apply throws there is no finished local change to undo, so the write ends before the commit
// and passes the error on.
TEST(RunOptimisticWriteSteps, AFailingApplyRollsNothingBackAndCommitsNothing) {
    QStringList steps;
    auto run = runOptimisticWrite({
        .apply = [&] { throw std::runtime_error("bad input"); },
        .commit =
            [&] {
                steps << "commit";
                return noAnswer();
            },
        .rollback = [&] { steps << "rollback"; },
    });
    // The task starts at once, but its exception is stored and appears when runSync awaits it.
    // Creating the write above therefore does not throw.
    EXPECT_THROW(runSync(std::move(run)), std::runtime_error);
    EXPECT_TRUE(steps.isEmpty());
}

// Uses the form of the write that has no result value, where onSuccess takes no argument.
TEST(RunOptimisticWriteSteps, AWriteWithoutAnAnswerAdoptsOrKeepsItsQueuedChange) {
    QStringList steps;
    runSync(runOptimisticWrite({
        .apply = [&] { steps << "apply"; },
        .commit = [] { return noAnswer(); },
        .onSuccess = [&] { steps << "onSuccess"; },
        .rollback = [&] { steps << "rollback"; },
    }));
    // The queued error must be swallowed even though no onQueued is given; if it came through,
    // runSync would throw and fail the test.
    runSync(runOptimisticWrite({
        .apply = [&] { steps << "apply"; },
        .commit = [] { return queuedOffline(); },
        .rollback = [&] { steps << "rollback"; },
    }));
    // The first write contributes "apply" and "onSuccess", the second only "apply": its change
    // stays, with neither an adoption nor a rollback.
    EXPECT_EQ(steps, (QStringList{"apply", "onSuccess", "apply"}));
}

// The default of the result type is an empty optional, so a caller can tell a queued write from an
// answered one.
TEST(RunOptimisticWriteSteps, AQueuedWriteYieldsTheDefaultWhenNoOnQueuedIsGiven) {
    auto run = runOptimisticWrite<std::optional<QString>>({.commit = [] { return queuedOfflineWithAnswer(); }});
    EXPECT_EQ(runSync(std::move(run)), std::nullopt);
}

// Two errors compete here, the 409 from the commit and the runtime_error from the rollback. The
// caller gets the first, which explains why the write failed, and the second goes to the log.
TEST(RunOptimisticWriteSteps, AFailingRollbackStillPassesTheCommitFailureOn) {
    test::ScopedLogCapture log;
    auto run = runOptimisticWrite({
        .commit = [] { return conflictWithoutAnswer(); },
        .rollback = [] { throw std::runtime_error("list gone"); },
    });
    EXPECT_THROW(runSync(std::move(run)), ApiError);
    EXPECT_TRUE(log.containsPart("rollback failed: list gone"));
}

// The missing commit must be noticed before apply runs, otherwise a local change would remain that
// no server answer could confirm or undo.
TEST(RunOptimisticWriteSteps, AWriteWithoutCommitIsRefused) {
    bool applied = false;
    auto run = runOptimisticWrite({.apply = [&] { applied = true; }});
    // The refusal also travels through the task, so it is seen when the write is run and not when
    // it is created.
    EXPECT_THROW(runSync(std::move(run)), std::invalid_argument);
    EXPECT_FALSE(applied);
}

} // namespace
} // namespace korvella
