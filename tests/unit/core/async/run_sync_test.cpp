#include "core/async/timers.h"
#include "support/pending_result.h"
#include "support/run_sync.h"
#include "support/settle_sync.h"

#include <QObject>

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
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

namespace {

QCoro::Task<int> settledValue(QObject* context) {
    co_await korvella::nextTurn(context);
    co_return 7;
}

QCoro::Task<> settledFailure(QObject* context) {
    co_await korvella::nextTurn(context);
    throw std::invalid_argument("the write failed");
}

// Waits in its destructor, as the rigs that own a cache folder do.
struct SettlingRig {
    korvella::test::PendingResult<void>* never;
    ~SettlingRig() { korvella::test::settleSync(never->wait(), std::chrono::milliseconds(5)); }
};

} // namespace

// An exception out of a destructor ends the whole test process (std::terminate): a failure or a time-out met while
// settling there fails the running test with its reason, and the test (and every later one) goes on.
TEST(SettleSync, AFailureOrATimeOutFailsTheTestWithoutThrowing) {
    QObject context;
    EXPECT_EQ(korvella::test::settleSync(settledValue(&context)), 7);

    korvella::test::PendingResult<void> never;
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        { SettlingRig rig{&never}; }
        EXPECT_FALSE(korvella::test::settleSync(settledFailure(&context)));
    }
    never.resolve(); // the abandoned wait ends, so nothing leaks
    ASSERT_EQ(failures.size(), 2);
    EXPECT_THAT(failures.GetTestPartResult(0).message(), ::testing::HasSubstr("did not finish within 5 ms"));
    EXPECT_THAT(failures.GetTestPartResult(1).message(), ::testing::HasSubstr("the write failed"));
    EXPECT_TRUE(failures.GetTestPartResult(1).nonfatally_failed());
}
