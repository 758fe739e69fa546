/*
 * Checks that awaitAll ends only after every task it was given has ended, and only then passes on
 * a failure. Each task waits on a PendingResult, so the test decides when and how it ends. The
 * flag set behind the await shows whether the awaiting coroutine ever got past it.
 */
#include "core/async/await_all.h"
#include "support/pending_result.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvella {
namespace {

QCoro::Task<> settleAll(std::vector<QCoro::Task<>> tasks, bool* ended) {
    // A failure is thrown out of this await and skips the next line, so the flag stays false both
    // while waiting and after a failure.
    co_await awaitAll(std::move(tasks));
    *ended = true;
}

TEST(AwaitAll, WaitsForEveryTaskAndFailsWithTheFirstFailure) {
    test::PendingResult<void> first;
    test::PendingResult<void> second;
    test::PendingResult<void> third;
    std::vector<QCoro::Task<>> tasks;
    tasks.push_back(first.wait());
    tasks.push_back(second.wait());
    tasks.push_back(third.wait());
    bool ended = false;
    auto all = settleAll(std::move(tasks), &ended);
    second.fail(std::runtime_error("second"));
    third.fail(std::logic_error("third"));
    EXPECT_FALSE(ended);
    EXPECT_FALSE(all.isReady()); // the first is still running
    first.resolve();
    try {
        runSync(std::move(all));
        FAIL() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "second"); // the earlier task in the list, not the later failure
    }
    EXPECT_FALSE(ended);
}

TEST(AwaitAll, EndsWhenAllSucceed) {
    test::PendingResult<int> a;
    test::PendingResult<int> b;
    std::vector<QCoro::Task<int>> tasks;
    tasks.push_back(a.wait());
    tasks.push_back(b.wait());
    auto all = awaitAll(std::move(tasks));
    b.resolve(2);
    a.resolve(1);
    EXPECT_NO_THROW(runSync(std::move(all)));
    // An empty list has nothing to wait for and must still end.
    EXPECT_NO_THROW(runSync(awaitAll(std::vector<QCoro::Task<>>{})));
}

} // namespace
} // namespace korvella
