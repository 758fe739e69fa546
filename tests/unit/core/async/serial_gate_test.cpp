/*
 * Checks that a SerialGate grants one turn at a time in the order asked, and that turns and
 * waiters may outlive it. The helper coroutine parks each Turn it gets in a list, so the gate
 * stays busy until the test releases that entry. Only then can the next waiter go on.
 */
#include "core/async/serial_gate.h"
#include "support/run_sync.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using korvella::runSync;
using korvella::SerialGate;

namespace {

// Takes a turn, records its start, and keeps the turn until the test lets go of it.
QCoro::Task<> takeTurn(SerialGate* gate, int id, std::vector<int>* started, std::vector<SerialGate::Turn>* held) {
    SerialGate::Turn turn = co_await gate->acquire();
    started->push_back(id);
    held->push_back(std::move(turn));
}

} // namespace

TEST(SerialGate, TurnsComeInTheOrderAskedAndOneAtATime) {
    SerialGate gate;
    std::vector<int> started;
    std::vector<SerialGate::Turn> held;
    // QCoro tasks start running when called, so these three calls queue up as 1, 2, 3 before the
    // test waits for the first.
    auto a = takeTurn(&gate, 1, &started, &held);
    auto b = takeTurn(&gate, 2, &started, &held);
    auto c = takeTurn(&gate, 3, &started, &held);
    runSync(std::move(a));
    EXPECT_EQ(started, (std::vector<int>{1}));
    EXPECT_TRUE(gate.busy());

    held.front().release();
    runSync(std::move(b));
    EXPECT_EQ(started, (std::vector<int>{1, 2}));
    // Released turns stay in the list as spent entries, so the current turn is the one at the
    // back.
    held.back().release();
    runSync(std::move(c));
    EXPECT_EQ(started, (std::vector<int>{1, 2, 3}));
    held.back().release();
    EXPECT_FALSE(gate.busy());
}

TEST(SerialGate, WaitersAndTurnsOutlivingTheGateEndHarmlessly) {
    auto gate = std::make_unique<SerialGate>();
    std::vector<int> started;
    std::vector<SerialGate::Turn> held;
    auto first = takeTurn(gate.get(), 1, &started, &held);
    auto waiting = takeTurn(gate.get(), 2, &started, &held);
    runSync(std::move(first));
    gate.reset();
    // The waiter resumes with an empty turn; releasing either turn touches nothing freed.
    runSync(std::move(waiting));
    EXPECT_EQ(started, (std::vector<int>{1, 2}));
    for (auto& turn : held)
        turn.release();
}
