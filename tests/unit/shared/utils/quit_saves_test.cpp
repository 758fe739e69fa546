/*
 * Registers save callbacks with QuitSaves and flushes them under a time bound, using timers that
 * move when the test advances them. A flush ends when its saves have ended or the bound has
 * passed, whichever comes first. A registration lasts as long as the handle returned by add(), so
 * each test keeps its handles in locals.
 */
#include "core/async/detached.h"
#include "core/async/wait_list.h"
#include "shared/utils/quit_saves.h"
#include "support/manual_timers.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

QCoro::Task<> quitSavesCounted(int* count) {
    ++*count;
    co_return;
}

// The gate is taken by value so the suspended coroutine shares its ownership; finished is a plain
// pointer and must outlive the wait.
QCoro::Task<> quitSavesHeld(std::shared_ptr<WaitList> gate, bool* finished) {
    co_await gate->wait();
    *finished = true;
}

// The unreachable co_return makes this a coroutine, so the exception is stored in the task and
// surfaces when awaited, not at the call.
QCoro::Task<> quitSavesFailing() {
    throw std::runtime_error("server down");
    co_return;
}

QCoro::Task<> quitSavesMarkDone(QuitSaves& saves, std::chrono::milliseconds bound, bool* done) {
    co_await saves.flushAll(bound);
    *done = true;
}

TEST(QuitSaves, RunsEveryRegisteredFlushAndForgetsAReleasedOne) {
    ManualTimers timers;
    QuitSaves saves(timers);
    int first = 0;
    int second = 0;
    auto keep = saves.add([&first] { return quitSavesCounted(&first); });
    {
        // The handle dies with this block, which withdraws the callback before the flush.
        auto dropped = saves.add([&second] { return quitSavesCounted(&second); });
    }
    auto failing = saves.add([] { return quitSavesFailing(); });
    // One callback throws, yet runSync must return normally: a failed save does not fail the
    // flush.
    runSync(saves.flushAll(std::chrono::seconds(5)));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0) << "a destroyed registration is not flushed";

    keep.reset();
    failing.reset();
    EXPECT_TRUE(saves.isEmpty());
}

TEST(QuitSaves, ABoundEndsTheWaitForASaveThatHangs) {
    ManualTimers timers;
    QuitSaves saves(timers);
    auto gate = std::make_shared<WaitList>();
    bool slowFinished = false;
    int quick = 0;
    auto slow = saves.add([gate, &slowFinished] { return quitSavesHeld(gate, &slowFinished); });
    auto fast = saves.add([&quick] { return quitSavesCounted(&quick); });

    bool done = false;
    detach(quitSavesMarkDone(saves, std::chrono::seconds(5), &done), QStringLiteral("test"));
    EXPECT_EQ(quick, 1);
    EXPECT_FALSE(done) << "waits for the slow save";
    // 4999 ms is one short of the 5 s bound; the next single millisecond reaches it exactly.
    timers.advance(std::chrono::milliseconds(4999));
    EXPECT_FALSE(done);
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(done) << "the bound passed";
    EXPECT_FALSE(slowFinished);

    gate->open(); // the save may still end later; nothing waits for it any more
    EXPECT_TRUE(slowFinished);
}

TEST(QuitSaves, CompletesAsSoonAsEverySaveDid) {
    ManualTimers timers;
    QuitSaves saves(timers);
    auto gate = std::make_shared<WaitList>();
    bool finished = false;
    auto held = saves.add([gate, &finished] { return quitSavesHeld(gate, &finished); });
    bool done = false;
    detach(quitSavesMarkDone(saves, std::chrono::seconds(5), &done), QStringLiteral("test"));
    EXPECT_FALSE(done);
    // The timers were never advanced, so completion can come from the save alone.
    gate->open();
    EXPECT_TRUE(done) << "no wait for the bound once all saves ended";
}

} // namespace
} // namespace korvella
