#include "core/async/timers.h"
#include "support/pending_result.h"
#include "support/run_sync.h"

#include <QObject>

#include <gtest/gtest.h>

#include <stdexcept>

using korvella::runSync;
using korvella::RunSyncTimeout;

TEST(RunSync, ReturnsTheValueOfATaskThatSuspends) {
    QObject context;
    auto task = [](QObject* ctx) -> QCoro::Task<int> {
        co_await korvella::nextTurn(ctx);
        co_return 42;
    }(&context);
    EXPECT_EQ(runSync(std::move(task)), 42);
}

TEST(RunSync, RethrowsTheExceptionOfTheTask) {
    QObject context;
    auto task = [](QObject* ctx) -> QCoro::Task<> {
        co_await korvella::nextTurn(ctx);
        throw std::invalid_argument("broken");
    }(&context);
    EXPECT_THROW(runSync(std::move(task)), std::invalid_argument);
}

TEST(RunSync, ThrowsInsteadOfHangingWhenTheTaskNeverFinishes) {
    korvella::test::PendingResult<int> never;
    EXPECT_THROW(runSync(never.wait(), std::chrono::milliseconds(5)), RunSyncTimeout);
    never.resolve(0); // let the abandoned task end so nothing leaks
}
