/*
 * Checks runOptimisticMutation, which applies a local change first, then awaits the commit and
 * lets its outcome choose the next callback. An accepted write goes to onSuccess, one queued
 * offline to onQueued, and any other failure tested here to rollback, after which the commit's
 * error reaches the caller. The parameterised test records the callbacks in one list and compares
 * their order and the result for each outcome. The single tests cover a failing apply, a failing
 * rollback and callbacks that are left out.
 */
#include "shared/utils/optimistic_mutation.h"

#include "core/async/run_sync.h"
#include "core/async/timers.h"
#include "core/network/api_error.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"

#include <QObject>
#include <QStringList>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace korvella {
namespace {

enum class CommitOutcome { accepted, queuedOffline, conflict, network, otherError };

// Builds the error that the commit throws, or null for an accepted write. The queued case is
// marked by its message alone, the conflict by status 409, and the network case by the last
// constructor argument.
std::exception_ptr failureOf(CommitOutcome outcome) {
    switch (outcome) {
    case CommitOutcome::accepted:
        return nullptr;
    case CommitOutcome::queuedOffline:
        return std::make_exception_ptr(ApiError(QStringLiteral("OFFLINE_QUEUED")));
    case CommitOutcome::conflict:
        return std::make_exception_ptr(ApiError(QStringLiteral("Version conflict"), 409));
    case CommitOutcome::network:
        return std::make_exception_ptr(ApiError(QStringLiteral("Connection refused"), std::nullopt, std::nullopt,
                                                std::nullopt, false, true));
    case CommitOutcome::otherError:
        return std::make_exception_ptr(std::runtime_error("disk full"));
    }
    return nullptr;
}

struct MutationCase {
    // Becomes the last part of the test's name, so it has to be unique and may hold only letters
    // and digits.
    const char* name;
    CommitOutcome commit;
    bool onSuccessFails;
    QStringList steps;         // the callbacks in the order they ran
    std::optional<int> result; // nothing: the commit's own error reaches the caller
};

class RunOptimisticMutation : public ::testing::TestWithParam<MutationCase> {};

TEST_P(RunOptimisticMutation, KeepsOrRollsBackTheChange) {
    const MutationCase& c = GetParam();
    // The callbacks resume through this object and capture the locals by reference, so all of
    // these are declared before the run and outlive it.
    QObject context;
    QStringList steps;
    const std::exception_ptr commitFailure = failureOf(c.commit);
    test::ScopedLogCapture log;

    auto run = runOptimisticMutation<int>({
        .apply = [&] { steps << "apply"; },
        .commit = [&]() -> QCoro::Task<int> {
            steps << "commit";
            co_await nextTurn(&context); // the answer comes later, as from a server
            // Thrown after the suspension, so the failure arrives while the run is already
            // awaiting the commit. With null the commit goes on to return 7.
            if (commitFailure) std::rethrow_exception(commitFailure);
            co_return 7;
        },
        .onSuccess = [&](const int& answer) -> QCoro::Task<> {
            steps << QStringLiteral("onSuccess %1").arg(answer);
            co_await nextTurn(&context);
            if (c.onSuccessFails) throw std::runtime_error("cache write failed");
        },
        .rollback = [&] { steps << "rollback"; },
        .onQueued = [&] {
            steps << "onQueued";
            return 42;
        },
    });

    // A value is expected for accepted writes, 7 from the commit, and for queued ones, 42 from
    // onQueued.
    if (c.result) {
        EXPECT_EQ(runSync(std::move(run)), *c.result);
    } else {
        try {
            runSync(std::move(run));
            ADD_FAILURE() << "the commit's failure was swallowed";
        } catch (...) {
            // The very same error object, not a copy or a mapped failure.
            const std::exception_ptr received = std::current_exception();
            // Rethrows the stored error to get the address of the exception object. Both pointers
            // stay alive during the comparison, so the addresses remain valid after the catch. It
            // relies on the errors deriving from std::exception.
            const auto address = [](const std::exception_ptr& e) -> const void* {
                try {
                    std::rethrow_exception(e);
                } catch (const std::exception& ex) {
                    return &ex;
                }
            };
            EXPECT_EQ(address(received), address(commitFailure));
        }
    }
    EXPECT_EQ(steps, c.steps);
    // The log line must appear in the row whose onSuccess throws and in no other, since there the
    // failure does not reach the caller.
    EXPECT_EQ(log.containsPart("adopting its answer failed: cache write failed"), c.onSuccessFails);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, RunOptimisticMutation,
    ::testing::Values(
        MutationCase{"Accepted", CommitOutcome::accepted, false, {"apply", "commit", "onSuccess 7"}, 7},
        // The server holds the write: a failure to adopt its answer must not undo it locally.
        MutationCase{"AcceptedButAdoptFails", CommitOutcome::accepted, true, {"apply", "commit", "onSuccess 7"}, 7},
        MutationCase{"QueuedOffline", CommitOutcome::queuedOffline, false, {"apply", "commit", "onQueued"}, 42},
        MutationCase{"Conflict", CommitOutcome::conflict, false, {"apply", "commit", "rollback"}, std::nullopt},
        MutationCase{"NetworkFailure", CommitOutcome::network, false, {"apply", "commit", "rollback"}, std::nullopt},
        MutationCase{"OtherError", CommitOutcome::otherError, false, {"apply", "commit", "rollback"}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunOptimisticMutationSteps, AFailingApplyRollsNothingBackAndCommitsNothing) {
    QStringList steps;
    auto run = runOptimisticMutation({
        .apply = [&] { throw std::runtime_error("bad input"); },
        .commit = [&]() -> QCoro::Task<> {
            steps << "commit";
            co_return;
        },
        .rollback = [&] { steps << "rollback"; },
    });
    EXPECT_THROW(runSync(std::move(run)), std::runtime_error);
    // Both the commit and the rollback would add a step, so an empty list shows that neither ran.
    EXPECT_TRUE(steps.isEmpty());
}

TEST(RunOptimisticMutationSteps, SynchronousCallbacksAndDefaultsWithoutAResult) {
    QStringList steps;
    // A void write with a plain onSuccess, and one queued offline with no onQueued at all.
    runSync(runOptimisticMutation({
        .apply = [&] { steps << "apply"; },
        .commit = []() -> QCoro::Task<> { co_return; },
        .onSuccess = [&] { steps << "onSuccess"; },
        .rollback = [&] { steps << "rollback"; },
    }));
    runSync(runOptimisticMutation({
        .apply = [&] { steps << "apply"; },
        .commit = []() -> QCoro::Task<> { throw ApiError(QStringLiteral("OFFLINE_QUEUED")); co_return; },
        .rollback = [&] { steps << "rollback"; },
    }));
    // The first run gives "apply" and "onSuccess", the second only "apply". A queued write counts
    // as kept, so its exception neither reaches the caller nor triggers the rollback.
    EXPECT_EQ(steps, (QStringList{"apply", "onSuccess", "apply"}));
}

TEST(RunOptimisticMutationSteps, AQueuedWriteYieldsTheDefaultWhenNoOnQueuedIsGiven) {
    // For this result type the default value is an empty optional, so the caller cannot mistake it
    // for an answer. Apply and rollback are left out as well.
    auto run = runOptimisticMutation<std::optional<QString>>({
        .commit = []() -> QCoro::Task<std::optional<QString>> {
            throw ApiError(QStringLiteral("OFFLINE_QUEUED"));
            co_return QStringLiteral("never");
        },
    });
    EXPECT_EQ(runSync(std::move(run)), std::nullopt);
}

TEST(RunOptimisticMutationSteps, AFailingRollbackStillPassesTheCommitFailureOn) {
    test::ScopedLogCapture log;
    auto run = runOptimisticMutation({
        .commit = []() -> QCoro::Task<> {
            throw ApiError(QStringLiteral("Version conflict"), 409);
            // Never reached, but without it the lambda would not be a coroutine and the error
            // would leave the call directly instead of through the task.
            co_return;
        },
        .rollback = [] { throw std::runtime_error("list gone"); },
    });
    // The type matters: the rollback throws a std::runtime_error with its own message, which must
    // end up in the log and not replace the conflict.
    EXPECT_THROW(runSync(std::move(run)), ApiError);
    EXPECT_TRUE(log.containsPart("rollback failed: list gone"));
}

} // namespace
} // namespace korvella
