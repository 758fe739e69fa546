// The lock the windows share while one of them renews the session: a second taker waits for the first, and gives up
// after its bound instead of waiting for ever.
#include "core/platform/cross_process_lock.h"
#include "support/manual_timers.h"
#include "support/task_driver.h"

#include <QLockFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(CrossProcessLock, ASecondTakerWaitsForTheFirstAndGivesUpAfterItsBound) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("windows/session-refresh.lock"));
    ManualTimers timers;
    auto first = test::start(CrossProcessLock::acquire(path, std::chrono::seconds(1), &timers));
    ASSERT_TRUE(first->done);
    std::shared_ptr<CrossProcessLock> held = first->get();
    ASSERT_TRUE(held);

    auto second = test::start(CrossProcessLock::acquire(path, std::chrono::seconds(1), &timers));
    timers.advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(second->done) << "held by the first";
    held.reset();
    first.reset(); // its copy of the lock too
    timers.advance(CrossProcessLock::pollInterval);
    ASSERT_TRUE(second->done);
    std::shared_ptr<CrossProcessLock> next = second->get();
    EXPECT_TRUE(next);

    // Another process holds it (a lock file of its own), for longer than the bound.
    next.reset();
    second.reset();
    QLockFile other(path);
    ASSERT_TRUE(other.tryLock(0));
    auto third = test::start(CrossProcessLock::acquire(path, std::chrono::milliseconds(100), &timers));
    timers.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(third->done);
    EXPECT_FALSE(third->get());
}

} // namespace
} // namespace korvella
