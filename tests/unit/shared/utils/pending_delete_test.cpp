/*
 * Runs deletes through runWithPendingDelete against server replies that the test settles by hand,
 * and reads the pending ids from the container between steps. An id is in the set as soon as the
 * call returns its task, and leaves once no delete of it is still running, whether that ended well
 * or threw. runSync then finishes the task and passes its exception on.
 */
#include "shared/utils/pending_delete.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace korvella {
namespace {

class PendingDeleteTest : public ::testing::Test {
protected:
    const QSet<QString>& ids() { return container.read(pendingDeleteIdsProvider); }
    PendingDeleteIds& notifier() { return container.read(pendingDeleteIdsProvider.notifier()); }

    ProviderContainer container;
};

TEST_F(PendingDeleteTest, AnIdIsPendingOnlyWhileItsDeleteRuns) {
    test::PendingResult<void> server;
    auto run = runWithPendingDelete(container, QStringLiteral("t1"), [&] { return server.wait(); });
    EXPECT_EQ(ids(), QSet<QString>{QStringLiteral("t1")});
    server.fail(std::runtime_error("offline"));
    EXPECT_THROW(runSync(std::move(run)), std::runtime_error);
    EXPECT_TRUE(ids().isEmpty());
    // A delete that fails before it even starts its request.
    auto refused = runWithPendingDelete(container, QStringLiteral("t2"),
                                        []() -> QCoro::Task<> { throw std::invalid_argument("no such task"); });
    EXPECT_THROW(runSync(std::move(refused)), std::invalid_argument);
    EXPECT_TRUE(ids().isEmpty());
}

TEST_F(PendingDeleteTest, OverlappingDeletesOfOneIdKeepItPendingUntilTheLastEnds) {
    test::PendingResult<void> first;
    test::PendingResult<void> second;
    auto a = runWithPendingDelete(container, QStringLiteral("t1"), [&] { return first.wait(); });
    auto b = runWithPendingDelete(container, QStringLiteral("t1"), [&] { return second.wait(); });
    first.resolve();
    runSync(std::move(a));
    // One of the two deletes has ended. Dropping the id at the first end would empty the set here
    // while the second request is still open.
    EXPECT_TRUE(ids().contains(QStringLiteral("t1")));
    second.resolve();
    runSync(std::move(b));
    EXPECT_TRUE(ids().isEmpty());
}

TEST(PendingDelete, ADeleteEndingAfterItsContainerWentTouchesNothingFreed) {
    test::PendingResult<void> server;
    auto container = std::make_unique<ProviderContainer>();
    auto run = runWithPendingDelete(*container, QStringLiteral("t1"), [&] { return server.wait(); });
    // The delete is still suspended on the server, so what it does after resolve() runs with the
    // container already destroyed.
    container.reset();
    server.resolve();
    EXPECT_NO_THROW(runSync(std::move(run)));
}

TEST_F(PendingDeleteTest, RemovingAnAbsentIdNotifiesNobody) {
    notifier().add(QStringLiteral("t1"));
    int changes = 0;
    auto sub = container.listen(pendingDeleteIdsProvider, [&](const QSet<QString>&) { ++changes; });
    // Kept to compare addresses later: an equal set stored elsewhere would pass a comparison by
    // value.
    const QSet<QString>* before = &ids();
    notifier().remove(QStringLiteral("other"));
    // Flushed before the count is read, so that a change still waiting to be delivered would show.
    container.flush();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(&ids(), before);
    EXPECT_EQ(notifier().add(QStringLiteral("t2")), (QSet<QString>{QStringLiteral("t1"), QStringLiteral("t2")}));
    container.flush();
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace korvella
