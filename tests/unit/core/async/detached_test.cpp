/*
 * Checks what becomes of a task handed to detach, whose result no caller awaits. A failure becomes
 * one log line and one call of the non-fatal reporter, while a value or a CancelledError leaves no
 * trace. Each test detaches work that is still pending and then settles it, and the effects are
 * expected as soon as that call returns, with no event loop running.
 */
#include "core/async/detached.h"
#include "support/log_capture.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

using korvella::detach;
using korvella::test::PendingResult;
using korvella::test::ScopedLogCapture;

namespace {

// Installs a recording reporter for the test and restores the previous one.
class DetachTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda captures this, so it must not stay installed once the fixture is gone.
        m_previous = korvella::setNonFatalReporter([this](const QString& tag, std::exception_ptr error) {
            reportedTags.append(tag);
            reported.push_back(error);
        });
    }
    void TearDown() override { korvella::setNonFatalReporter(m_previous); }

    ScopedLogCapture log;
    QStringList reportedTags;
    std::vector<std::exception_ptr> reported;

private:
    korvella::NonFatalReporter m_previous;
};

// The coroutine keeps only a reference to the gate, which must therefore outlive the wait. The
// error is a by-value parameter and lives in the coroutine frame.
QCoro::Task<> failLater(PendingResult<void>& gate, std::exception_ptr error) {
    co_await gate.wait();
    std::rethrow_exception(error);
}

} // namespace

TEST_F(DetachTest, AFailureIsLoggedAsNonFatalAndReported) {
    PendingResult<void> gate;
    detach(failLater(gate, std::make_exception_ptr(std::runtime_error("boom"))), QStringLiteral("[TaskRow]"));
    EXPECT_TRUE(log.lines().isEmpty());
    gate.resolve(); // the failure happens after the caller has long moved on
    EXPECT_THAT(log.lines(), ::testing::ElementsAre(QStringLiteral("[TaskRow] non-fatal: boom")));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reportedTags.front(), QStringLiteral("[TaskRow]"));
    EXPECT_THROW(std::rethrow_exception(reported.front()), std::runtime_error);
}

TEST_F(DetachTest, ValuesSuccessAndCancellationAreSilent) {
    PendingResult<int> value;
    detach(value.wait(), QStringLiteral("[A]"));
    value.resolve(1);
    PendingResult<int> cancelled;
    detach(cancelled.wait(), QStringLiteral("[B]"));
    cancelled.fail(korvella::CancelledError());
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(reported.empty());
}

TEST_F(DetachTest, AnExceptionOfAnyTypeAndAFailingReporterStayContained) {
    // This replaces the recording reporter from SetUp; m_previous still holds the one from before,
    // so TearDown restores the right one.
    korvella::setNonFatalReporter(
        [](const QString&, std::exception_ptr) { throw std::runtime_error("reporter down"); });
    PendingResult<void> gate;
    // An int is not a std::exception and has no what(), so the log line falls back to a fixed
    // text.
    detach(failLater(gate, std::make_exception_ptr(42)), QStringLiteral("[Sync]"));
    EXPECT_NO_THROW(gate.resolve());
    EXPECT_THAT(log.lines(), ::testing::ElementsAre(QStringLiteral("[Sync] non-fatal: unknown error")));
}
