/*
 * Coroutines suspend in wait() and add their name to a shared log once resumed, so the log shows
 * who ran and in what order. The cases tell open(), which also lets later waits through, from
 * wake(), which resumes only those already waiting, and check that the remaining waiters still run
 * after one of them destroys the list.
 */
#include "core/async/wait_list.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace korvella {
namespace {

// The coroutine frame holds list and log by reference, so each must live until its last use. The
// name is taken by value because the temporary made from the literal is gone once the call
// returns.
QCoro::Task<> waitOn(WaitList& list, std::vector<std::string>& log, std::string name) {
    co_await list.wait();
    log.push_back(name);
}

TEST(WaitList, OpeningResumesEveryWaiterInOrderAndLetsLaterWaitsPass) {
    WaitList list;
    std::vector<std::string> log;
    auto a = waitOn(list, log, "a");
    auto b = waitOn(list, log, "b");
    EXPECT_TRUE(list.hasWaiters());
    EXPECT_TRUE(log.empty());
    list.open();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    auto c = waitOn(list, log, "c"); // passes at once
    EXPECT_EQ(log.back(), "c");
    list.open(); // again: nothing to resume, nothing resumed twice
    EXPECT_EQ(log.size(), 3u);
    EXPECT_TRUE(a.isReady() && b.isReady() && c.isReady());
}

TEST(WaitList, WakingResumesOnlyThoseWaitingAndStaysClosed) {
    WaitList list;
    std::vector<std::string> log;
    auto first = waitOn(list, log, "first");
    list.wake();
    auto second = waitOn(list, log, "second");
    EXPECT_EQ(log, std::vector<std::string>{"first"});
    EXPECT_FALSE(second.isReady());
    list.wake();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

QCoro::Task<> waitThenDrop(std::unique_ptr<WaitList>& owner, std::vector<std::string>& log) {
    co_await owner->wait();
    owner.reset(); // the list goes while it is still resuming others
    log.push_back("dropped");
}

TEST(WaitList, AResumedWaiterMayDestroyTheList) {
    auto list = std::make_unique<WaitList>();
    std::vector<std::string> log;
    auto dropper = waitThenDrop(list, log);
    auto other = waitOn(*list, log, "other");
    list->open();
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"dropped", "other"}));
}

} // namespace
} // namespace korvella
