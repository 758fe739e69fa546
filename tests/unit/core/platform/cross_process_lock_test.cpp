// The lock the windows share while one of them renews the session: a second taker waits for the first, and gives up
// after its bound instead of waiting for ever.
#include "core/platform/cross_process_lock.h"
#include "support/manual_timers.h"
#include "support/task_driver.h"

#include <QFile>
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
    std::shared_ptr<CrossProcessLock> held = first->get().lock;
    ASSERT_TRUE(held);

    auto second = test::start(CrossProcessLock::acquire(path, std::chrono::seconds(1), &timers));
    timers.advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(second->done) << "held by the first";
    held.reset();
    first.reset(); // its copy of the lock too
    timers.advance(CrossProcessLock::pollInterval);
    ASSERT_TRUE(second->done);
    std::shared_ptr<CrossProcessLock> next = second->get().lock;
    EXPECT_TRUE(next);

    // Another process holds it (a lock file of its own), for longer than the bound.
    next.reset();
    second.reset();
    QLockFile other(path);
    ASSERT_TRUE(other.tryLock(0));
    auto third = test::start(CrossProcessLock::acquire(path, std::chrono::milliseconds(100), &timers));
    timers.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(third->done);
    EXPECT_FALSE(third->get().lock);
    EXPECT_TRUE(third->get().heldElsewhere) << "a renewal must not go ahead without it";
}

TEST(CrossProcessLock, ALockFileThatCannotBeMadeIsNotHeldByAnyone) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("windows")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the lock's folder would be
    blocker.close();
    ManualTimers timers;
    auto attempt = test::start(CrossProcessLock::acquire(dir.filePath(QStringLiteral("windows/session-refresh.lock")),
                                                         std::chrono::seconds(1), &timers));
    ASSERT_TRUE(attempt->done) << "no wait: nobody can hold a file that cannot exist";
    EXPECT_FALSE(attempt->get().lock);
    EXPECT_FALSE(attempt->get().heldElsewhere);
}

} // namespace
} // namespace korvella
