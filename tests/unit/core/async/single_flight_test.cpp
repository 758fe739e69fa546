#include "core/async/keyed_single_flight.h"
#include "core/async/single_flight.h"
#include "support/pending_result.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

using korvella::runSync;
using korvella::SingleFlight;
using korvella::test::PendingResult;

namespace {

// Counts how often the shared work is started and lets the test finish it.
struct Work {
    int starts = 0;
    std::shared_ptr<PendingResult<int>> pending;
    auto starter() {
        return [this] {
            ++starts;
            pending = std::make_shared<PendingResult<int>>();
            return pending->wait();
        };
    }
};

} // namespace

TEST(SingleFlight, AwaitersWhileInFlightShareOneStartAndAllGetTheValue) {
    SingleFlight<int> flight;
    Work work;
    auto a = flight.run(work.starter());
    auto b = flight.run(work.starter());
    auto c = flight.run(work.starter());
    EXPECT_TRUE(flight.inFlight());
    EXPECT_EQ(work.starts, 1);

    work.pending->resolve(7);
    EXPECT_FALSE(flight.inFlight());
    EXPECT_EQ(runSync(std::move(a)), 7);
    EXPECT_EQ(runSync(std::move(b)), 7);
    EXPECT_EQ(runSync(std::move(c)), 7);
}

TEST(SingleFlight, EveryAwaiterGetsTheWholeValueNotAMovedFromOne) {
    SingleFlight<std::string> flight;
    auto pending = std::make_shared<PendingResult<std::string>>();
    auto start = [pending] { return pending->wait(); };
    auto a = flight.run(start);
    auto b = flight.run(start);
    pending->resolve(std::string(64, 'x')); // past the small-string buffer, so a move empties the source
    EXPECT_EQ(runSync(std::move(a)), std::string(64, 'x'));
    EXPECT_EQ(runSync(std::move(b)), std::string(64, 'x'));
}

TEST(SingleFlight, AFailureReachesEveryAwaiterAndIsForgotten) {
    SingleFlight<int> flight;
    Work work;
    auto a = flight.run(work.starter());
    auto b = flight.run(work.starter());
    work.pending->fail(std::runtime_error("disk gone"));
    EXPECT_FALSE(flight.inFlight());
    EXPECT_THROW(runSync(std::move(a)), std::runtime_error);
    EXPECT_THROW(runSync(std::move(b)), std::runtime_error);

    // The next call starts afresh instead of replaying the failure.
    auto retry = flight.run(work.starter());
    EXPECT_EQ(work.starts, 2);
    work.pending->resolve(3);
    EXPECT_EQ(runSync(std::move(retry)), 3);
}

TEST(SingleFlight, ASuccessIsNotCachedForLaterCalls) {
    SingleFlight<int> flight;
    Work work;
    auto first = flight.run(work.starter());
    work.pending->resolve(1);
    EXPECT_EQ(runSync(std::move(first)), 1);
    auto second = flight.run(work.starter());
    work.pending->resolve(2);
    EXPECT_EQ(runSync(std::move(second)), 2);
    EXPECT_EQ(work.starts, 2);
}

TEST(SingleFlight, WorkThatFinishesAtOnceOrThrowsBeforeItsTaskExists) {
    SingleFlight<std::string> flight;
    auto ready = flight.run([]() -> QCoro::Task<std::string> { co_return "now"; });
    EXPECT_FALSE(flight.inFlight());
    EXPECT_EQ(runSync(std::move(ready)), "now");

    // A starter that is not a coroutine may throw before returning a task.
    auto thrown = flight.run([]() -> QCoro::Task<std::string> { throw std::logic_error("bad start"); });
    EXPECT_FALSE(flight.inFlight());
    EXPECT_THROW(runSync(std::move(thrown)), std::logic_error);
}

TEST(SingleFlight, VoidWorkIsSharedToo) {
    SingleFlight<void> flight;
    int starts = 0;
    PendingResult<void> pending;
    auto starter = [&] {
        ++starts;
        return pending.wait();
    };
    auto a = flight.run(starter);
    auto b = flight.run(starter);
    pending.resolve();
    EXPECT_NO_THROW(runSync(std::move(a)));
    EXPECT_NO_THROW(runSync(std::move(b)));
    EXPECT_EQ(starts, 1);
}

TEST(SingleFlight, AbandonedAwaitersDropOutWithoutHarmingTheOthers) {
    SingleFlight<int> flight;
    Work work;
    { auto dropped = flight.run(work.starter()); } // the caller gives up at once
    auto kept = flight.run(work.starter());
    EXPECT_EQ(work.starts, 1);
    work.pending->resolve(9);
    EXPECT_EQ(runSync(std::move(kept)), 9);
}

TEST(SingleFlight, AnAwaiterMayDestroyTheFlightOrStartAgainWhenResumed) {
    auto flight = std::make_unique<SingleFlight<int>>();
    Work work;
    std::vector<int> seen;
    // The first awaiter's continuation tears the owner down, as a closing view would.
    auto first = [](SingleFlight<int>* f, Work* w, std::unique_ptr<SingleFlight<int>>* owner,
                    std::vector<int>* out) -> QCoro::Task<> {
        out->push_back(co_await f->run(w->starter()));
        owner->reset();
    }(flight.get(), &work, &flight, &seen);
    auto second = [](SingleFlight<int>* f, Work* w, std::vector<int>* out) -> QCoro::Task<> {
        out->push_back(co_await f->run(w->starter()));
    }(flight.get(), &work, &seen);

    work.pending->resolve(5);
    runSync(std::move(first));
    runSync(std::move(second));
    EXPECT_EQ(flight, nullptr);
    EXPECT_EQ(seen, (std::vector<int>{5, 5}));

    // A continuation that calls run() again gets a new flight, not the finished one.
    SingleFlight<int> again;
    Work restart;
    auto chained = [](SingleFlight<int>* f, Work* w) -> QCoro::Task<int> {
        co_await f->run(w->starter());
        co_return co_await f->run(w->starter());
    }(&again, &restart);
    restart.pending->resolve(1);
    EXPECT_TRUE(again.inFlight());
    EXPECT_EQ(restart.starts, 2);
    restart.pending->resolve(2);
    EXPECT_EQ(runSync(std::move(chained)), 2);
}

// Runs of one key share its work while it is in flight, runs of another key never do, and a key whose work ended
// starts afresh, also from the continuation of one of its awaiters (which finds its own finished flight pruned).
TEST(KeyedSingleFlight, SharesWithinOneKeyOnly) {
    korvella::KeyedSingleFlight<std::string, int> flights;
    Work seventh;
    Work eighth;
    auto a = flights.run("d7", seventh.starter());
    auto b = flights.run("d7", seventh.starter());
    auto other = flights.run("d8", eighth.starter());
    EXPECT_EQ(seventh.starts, 1);
    EXPECT_EQ(eighth.starts, 1);

    eighth.pending->resolve(8);
    EXPECT_FALSE(flights.inFlight("d8"));
    EXPECT_TRUE(flights.inFlight("d7"));
    EXPECT_EQ(runSync(std::move(other)), 8);

    auto chained = [](korvella::KeyedSingleFlight<std::string, int>* f, Work* w) -> QCoro::Task<int> {
        auto first = f->run("d7", w->starter());
        const int earlier = co_await first;
        auto again = f->run("d7", w->starter());
        const int later = co_await again;
        co_return earlier + later;
    }(&flights, &seventh);
    seventh.pending->resolve(7);
    EXPECT_EQ(runSync(std::move(a)), 7);
    EXPECT_EQ(runSync(std::move(b)), 7);
    EXPECT_EQ(seventh.starts, 2);
    EXPECT_TRUE(flights.inFlight("d7"));
    seventh.pending->resolve(1);
    EXPECT_EQ(runSync(std::move(chained)), 8);
}
