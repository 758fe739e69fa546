#include "core/async/rerun_gate.h"
#include "support/pending_result.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace korvella {
namespace {

// Runs whose ends the test decides: each run waits for its own result.
struct HeldRuns {
    QCoro::Task<> work() {
        auto hold = std::make_shared<test::PendingResult<void>>();
        holds.push_back(hold);
        co_await hold->wait();
    }
    std::vector<std::shared_ptr<test::PendingResult<void>>> holds;
};

TEST(RerunGate, ARunAskedForMeanwhileWaitsThenRunsOnceMore) {
    RerunGate gate;
    HeldRuns runs;
    int finished = 0;
    const auto ask = [&]() -> QCoro::Task<> {
        co_await gate.run([&] { return runs.work(); });
        ++finished;
    };
    auto first = ask();
    auto second = ask();
    auto third = ask();
    ASSERT_EQ(runs.holds.size(), 1u);
    runs.holds[0]->resolve();
    // The first is done; the two that asked meanwhile share one more round.
    EXPECT_EQ(finished, 1);
    ASSERT_EQ(runs.holds.size(), 2u);
    EXPECT_TRUE(gate.running());
    runs.holds[1]->resolve();
    EXPECT_EQ(finished, 3);
    EXPECT_FALSE(gate.running());

    auto fourth = ask();
    ASSERT_EQ(runs.holds.size(), 3u);
    runs.holds[2]->resolve();
    EXPECT_EQ(finished, 4);
}

} // namespace
} // namespace korvella
