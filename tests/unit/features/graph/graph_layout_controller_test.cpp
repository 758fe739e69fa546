/*
 * Runs the graph layout controller inside a provider container whose timers and worker spawner are
 * fakes, so a test decides when a tick happens and what a worker says. The controller hands an
 * inbox to the spawner; the test posts ready and position messages into it, reads the commands
 * recorded by the fake worker, and compares the frames a listener has collected. A worker has to
 * say it is ready before it is sent a command, and every update starts a new run that silences the
 * one before. The final tests drop the fakes and exercise the inbox alone, then the real worker
 * thread, waiting by pumping the event loop.
 */
#include "core/async/shared_completion.h"
#include "core/state/provider_container.h"
#include "features/graph/graph_layout_controller.h"
#include "support/manual_timers.h"
#include "support/pump_until.h"
#include "support/run_sync.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace korvella {
namespace {

using namespace std::chrono_literals;

// A graph of n notes, each linked to the next, the last edge inferred.
GraphData noteChain(int n) {
    GraphData graph;
    for (int i = 0; i < n; ++i) {
        GraphNode node;
        node.id = QStringLiteral("n%1").arg(i);
        node.type = QStringLiteral("note");
        node.title = node.id;
        graph.nodes.append(node);
    }
    // Gives n - 1 edges, and none for a graph of zero or one note.
    for (int i = 0; i + 1 < n; ++i) {
        GraphEdge edge;
        edge.sourceId = QStringLiteral("n%1").arg(i);
        edge.sourceType = QStringLiteral("note");
        edge.targetId = QStringLiteral("n%1").arg(i + 1);
        edge.targetType = QStringLiteral("note");
        // True for the last edge alone: with n = 100 that is i = 98, the edge the worker test
        // expects to be inferred.
        edge.relationshipState = i + 2 == n ? EdgeRelationshipState::inferred : EdgeRelationshipState::established;
        graph.edges.append(edge);
    }
    return graph;
}

// Positions and pins are addressed as type:id, so this has to agree with the type and ids
// noteChain writes: noteKey(3) is note:n3.
QString noteKey(int i) {
    return QStringLiteral("note:n%1").arg(i);
}

// Records what it is told and does nothing about it, so a test can count commands after a run has
// been replaced or disposed.
class FakeLayoutWorker final : public LayoutWorkerHandle {
public:
    void send(LayoutCommand command) override { sent.push_back(std::move(command)); }
    void kill() override { killed = true; }
    template <class M> int sentCount() const {
        int count = 0;
        for (const auto& c : sent)
            count += std::holds_alternative<M>(c) ? 1 : 0;
        return count;
    }
    std::vector<LayoutCommand> sent;
    bool killed = false;
};

// Workers that do nothing by themselves: the test speaks for them through their inboxes.
class FakeLayoutSpawner final : public LayoutWorkerSpawner {
public:
    // Shares ownership of both ends, so a test can still post to the inbox and inspect the worker
    // after the controller has let go of them.
    struct Spawned {
        std::shared_ptr<LayoutInbox> inbox;
        std::shared_ptr<FakeLayoutWorker> worker;
    };
    // The entry is recorded before the first suspension, so a test sees the spawn while the gate
    // still holds it back. Without a gate the coroutine finishes without waiting.
    QCoro::Task<std::shared_ptr<LayoutWorkerHandle>> spawn(std::shared_ptr<LayoutInbox> inbox) override {
        auto worker = std::make_shared<FakeLayoutWorker>();
        spawned.push_back(Spawned{inbox, worker});
        if (gate)
            co_await SharedCompletion::wait(gate);
        // Checked after the gate, so a start can be held open and then fail, by which time a newer
        // run may have taken over.
        if (fail)
            throw std::runtime_error("no thread");
        co_return worker;
    }
    // A later spawn may reallocate this vector, so a reference or structured binding into it lasts
    // only until the next update that starts a worker. A test that needs an entry beyond that
    // copies it or indexes again.
    std::vector<Spawned> spawned;
    std::shared_ptr<SharedCompletion> gate;
    bool fail = false;
};

// Point i lies at (x + i, 7): positionsAt(100, 300) puts n4 at (304, 7). The points carry no keys,
// so they are matched to the graph's nodes by their order.
LayoutPositionsMessage positionsAt(int n, double x, bool converged = false) {
    LayoutPositionsMessage m;
    for (int i = 0; i < n; ++i)
        m.points.emplace_back(x + i, 7);
    m.converged = converged;
    m.movement = 3;
    return m;
}

class GraphLayoutControl : public ::testing::Test {
protected:
    GraphLayoutControl() {
        // The subscription keeps the provider alive for the test. Clearing afterwards drops
        // anything delivered while subscribing, so frame counts start at zero.
        keep = container.listenSync(graphLayoutControllerProvider,
                                    [this](const LayoutFrame& frame) { frames.push_back(frame); });
        frames.clear();
    }
    GraphLayoutController& controller() { return container.read(graphLayoutControllerProvider.notifier()); }
    LayoutFrame published() { return container.read(graphLayoutControllerProvider); }
    void update(const GraphData& graph, std::optional<LayoutPositions> previous = std::nullopt) {
        runSync(controller().update(graph, std::move(previous)));
    }
    // Ends when no timer is left, so it needs a run that converges; the in-process layout stops
    // asking for ticks at that point.
    void runTimersOut() {
        while (timers.advanceToNext()) {
        }
    }
    // Dropping the last listener does not remove the provider at once, hence the wait until the
    // container no longer has it. A failed ASSERT here leaves this helper, not the test that
    // called it.
    void dispose() {
        keep = Subscription();
        ASSERT_TRUE(test::pumpUntil([&] { return disposedSeen(); }));
    }
    bool disposedSeen() { return !container.exists(graphLayoutControllerProvider); }

    // The order of declaration matters. The container keeps raw pointers to the timers and the
    // spawner, so they come first and outlive it; keep comes last, so it is gone before the frames
    // its callback appends to.
    ManualTimers timers;
    FakeLayoutSpawner spawner;
    ProviderContainer container{std::vector<ProviderOverride>{
        graphLayoutTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers)),
        layoutWorkerSpawnerProvider.overrideWithValue(static_cast<LayoutWorkerSpawner*>(&spawner))}};
    std::vector<LayoutFrame> frames;
    Subscription keep;
};

TEST_F(GraphLayoutControl, EmptyGraphPublishesAConvergedEmptyFrameAndStartsNothing) {
    update(GraphData());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], LayoutFrame::emptyConverged());
    EXPECT_EQ(timers.activeCount(), 0u);
    EXPECT_TRUE(spawner.spawned.empty());
}

// 99 is the largest graph laid out on this thread. Its first run publishes the start and the
// converged result, and the ticks between them stay silent, unlike those after a reheat.
TEST_F(GraphLayoutControl, BelowAHundredNodesRunsHereWithTwoFrames) {
    const LayoutPositions previous{{noteKey(3), QPointF(10, 20)}, {QStringLiteral("task:gone"), QPointF(1, 1)}};
    update(noteChain(99), previous);
    EXPECT_FALSE(controller().usesWorker());
    EXPECT_TRUE(spawner.spawned.empty());
    ASSERT_EQ(frames.size(), 1u);
    // The start shows only previous positions of nodes still in the graph.
    EXPECT_EQ(frames[0].positions(), (LayoutPositions{{noteKey(3), QPointF(10, 20)}}));
    EXPECT_FALSE(frames[0].converged());

    // The first tick is due at once but still goes through a timer, so update returns before any
    // step has been published.
    EXPECT_EQ(timers.nextDueIn(), 0ms);
    runTimersOut();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[1].converged());
    EXPECT_EQ(frames[1].size(), 99);

    // The same graph stepped alone ends on the same frame.
    ForceLayout reference;
    // Takes the same graph and the same previous positions as the controller, stale key included.
    // The comparison below relies on the layout being deterministic.
    reference.seedKeepingPositions(noteChain(99), previous);
    LayoutFrame last;
    do
        last = reference.step();
    while (!last.converged());
    EXPECT_EQ(frames[1], last);
}

TEST_F(GraphLayoutControl, AHundredNodesGoToTheWorker) {
    update(noteChain(100), LayoutPositions{{noteKey(0), QPointF(5, 5)}});
    EXPECT_TRUE(controller().usesWorker());
    ASSERT_EQ(spawner.spawned.size(), 1u);
    EXPECT_EQ(timers.activeCount(), 0u);
    auto& [inbox, worker] = spawner.spawned[0];
    EXPECT_TRUE(worker->sent.empty()); // nothing goes before the worker says it is ready

    // The message is handled within post itself, which is why the init command can be checked on
    // the next line.
    inbox->post(LayoutWorkerReady{});
    ASSERT_EQ(worker->sent.size(), 1u);
    const auto& init = std::get<LayoutInitMessage>(worker->sent[0]);
    ASSERT_EQ(init.graph.nodes.size(), 100u);
    EXPECT_EQ(init.graph.nodes[2], (LayoutNodeSpec{QStringLiteral("n2"), QStringLiteral("note"), 0}));
    ASSERT_EQ(init.graph.edges.size(), 99u);
    EXPECT_TRUE(init.graph.edges[98].inferred);
    EXPECT_FALSE(init.graph.edges[0].inferred);
    EXPECT_EQ(init.previous, (LayoutPositions{{noteKey(0), QPointF(5, 5)}}));

    // The second frame after the start's own. Node 4 is expected at 300 + 4 = 304.
    inbox->post(positionsAt(100, 300));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].positionOf(noteKey(4)), QPointF(304, 7));
    EXPECT_EQ(frames[1].keyIndex(), frames.back().keyIndex());
    inbox->post(positionsAt(100, 400, true));
    EXPECT_TRUE(published().converged());
    EXPECT_FALSE(worker->killed); // it stays for pins and reheats
}

TEST_F(GraphLayoutControl, ASecondUpdateSilencesTheFirstRun) {
    update(noteChain(120));
    // A copy, because the second update appends to the vector this entry lives in.
    auto first = spawner.spawned[0];
    first.inbox->post(LayoutWorkerReady{});
    update(noteChain(130));
    EXPECT_EQ(first.worker->sentCount<LayoutStopMessage>(), 1);
    EXPECT_TRUE(first.worker->killed);
    EXPECT_TRUE(first.inbox->isClosed());
    const std::size_t afterSecondStart = frames.size();

    first.inbox->post(positionsAt(120, 0, true)); // late, from the first worker
    EXPECT_EQ(frames.size(), afterSecondStart);

    auto second = spawner.spawned[1];
    second.inbox->post(LayoutWorkerReady{});
    second.inbox->post(positionsAt(130, 50));
    ASSERT_EQ(frames.size(), afterSecondStart + 1);
    EXPECT_EQ(published().size(), 130);

    // In process too: the first run's ticks never publish after the second run started.
    update(noteChain(10));
    // Replaces the 10-note run while its tick is still pending. Just one more frame may follow,
    // with 12 nodes; a surviving tick of the first run would add another.
    update(noteChain(12));
    const std::size_t started = frames.size();
    runTimersOut();
    ASSERT_EQ(frames.size(), started + 1);
    EXPECT_EQ(frames.back().size(), 12);
    EXPECT_TRUE(frames.back().converged());
}

TEST_F(GraphLayoutControl, APinOutlivesOlderWorkerFrames) {
    update(noteChain(100));
    auto& [inbox, worker] = spawner.spawned[0];
    controller().pin(noteKey(1), 1, 2); // before the worker is ready: kept here only
    EXPECT_EQ(published().positionOf(noteKey(1)), QPointF(1, 2));
    EXPECT_FALSE(published().converged());
    inbox->post(LayoutWorkerReady{});
    // Saying ready does not send the earlier pin as a message of its own. It still holds, because
    // the controller lays its pins over incoming worker frames, as the check on n1 below shows.
    EXPECT_EQ(worker->sentCount<LayoutPinMessage>(), 0);

    controller().pin(noteKey(5), 50, 60);
    EXPECT_EQ(worker->sentCount<LayoutPinMessage>(), 1);
    inbox->post(positionsAt(100, 900)); // computed before the worker learnt of the pins
    EXPECT_EQ(published().positionOf(noteKey(5)), QPointF(50, 60));
    EXPECT_EQ(published().positionOf(noteKey(1)), QPointF(1, 2));
    EXPECT_EQ(published().positionOf(noteKey(6)), QPointF(906, 7));

    controller().release(noteKey(5));
    EXPECT_EQ(worker->sentCount<LayoutReleaseMessage>(), 1);
    // The same message as before the release: n5 now takes the worker's 900 + 5 = 905 instead of
    // the pinned point.
    inbox->post(positionsAt(100, 900));
    EXPECT_EQ(published().positionOf(noteKey(5)), QPointF(905, 7));

    controller().reheat();
    EXPECT_EQ(worker->sentCount<LayoutReheatMessage>(), 1);
    EXPECT_FALSE(published().converged());

    // A new run forgets every pin.
    update(noteChain(100));
    EXPECT_TRUE(controller().pinned().isEmpty());
    spawner.spawned[1].inbox->post(LayoutWorkerReady{});
    spawner.spawned[1].inbox->post(positionsAt(100, 0));
    // The worker's point for n1 is (0 + 1, 7). Its x equals that of the old pin at (1, 2), so it
    // is the y that proves the pin is gone.
    EXPECT_EQ(published().positionOf(noteKey(1)), QPointF(1, 7));
}

TEST_F(GraphLayoutControl, ReheatWaitsForConvergenceThenPublishesEveryTick) {
    update(noteChain(20), LayoutPositions{{noteKey(2), QPointF(400, 400)}});
    controller().reheat(); // still ticking: nothing
    EXPECT_EQ(frames.size(), 1u);
    runTimersOut();
    ASSERT_EQ(frames.size(), 2u);

    controller().pin(noteKey(0), 100, 100);
    controller().reheat();
    // Counted after the pin and the reheat, since both may publish; from here on one frame per
    // tick is expected.
    const std::size_t reheated = frames.size();
    EXPECT_FALSE(frames.back().converged());
    // A reheated layout is watched while it moves, so its ticks are spaced out, whereas the first
    // run's tick is due at 0 ms.
    EXPECT_EQ(timers.nextDueIn(), 16ms);
    // 20 ticks of 3 steps make 60, one short of 61, so at least 21 are needed.
    int ticks = 0;
    while (timers.advanceToNext())
        ++ticks;
    EXPECT_GE(ticks, 21); // 61 steps at least, 3 a tick
    EXPECT_EQ(frames.size(), reheated + static_cast<std::size_t>(ticks));
    EXPECT_TRUE(frames.back().converged());
    EXPECT_EQ(frames.back().positionOf(noteKey(0)), QPointF(100, 100));
}

TEST_F(GraphLayoutControl, DisposalDuringAWorkerStartKillsTheLateWorker) {
    spawner.gate = SharedCompletion::create();
    // Held as a task and not run to its end, which would wait on the gate for ever. The task
    // starts eagerly, so the spawn is already recorded on the next line.
    QCoro::Task<> start = controller().update(noteChain(150), std::nullopt);
    ASSERT_EQ(spawner.spawned.size(), 1u);
    const std::size_t before = frames.size();
    dispose();
    // The spawn delivers its worker only now, with the controller disposed. The resumed update has
    // to notice and kill it, as nobody else would stop it.
    spawner.gate->complete();
    runSync(std::move(start));
    EXPECT_TRUE(spawner.spawned[0].worker->killed);
    EXPECT_TRUE(spawner.spawned[0].inbox->isClosed());
    spawner.spawned[0].inbox->post(LayoutWorkerReady{});
    EXPECT_TRUE(spawner.spawned[0].worker->sent.empty());
    EXPECT_EQ(frames.size(), before);
}

TEST_F(GraphLayoutControl, DisposalSilencesPendingTicksAndLateMessages) {
    update(noteChain(100));
    auto worker = spawner.spawned[0];
    worker.inbox->post(LayoutWorkerReady{});
    dispose();
    EXPECT_EQ(worker.worker->sentCount<LayoutStopMessage>(), 1);
    EXPECT_TRUE(worker.worker->killed);
    const std::size_t before = frames.size();
    worker.inbox->post(positionsAt(100, 1));
    EXPECT_EQ(frames.size(), before);
}

TEST_F(GraphLayoutControl, DisposalStopsAnInProcessRun) {
    update(noteChain(30));
    // One tick is pending between steps. Disposal has to cancel it, or it would fire for a
    // controller that is gone.
    EXPECT_EQ(timers.activeCount(), 1u);
    dispose();
    EXPECT_EQ(timers.activeCount(), 0u);
}

TEST_F(GraphLayoutControl, AFailedWorkerStartFailsOnlyTheCurrentRun) {
    spawner.fail = true;
    EXPECT_THROW(update(noteChain(100)), std::runtime_error);
    EXPECT_TRUE(spawner.spawned[0].inbox->isClosed());
    // Without previous positions the start's frame places no node, so its size is 0 even for 100
    // notes.
    EXPECT_EQ(published().size(), 0); // the start's frame stays

    // fail is still set, so both starts wait on this one gate and then throw. The superseded run
    // swallows the error because its outcome no longer matters; the newer one passes it to its
    // caller.
    spawner.gate = SharedCompletion::create();
    QCoro::Task<> superseded = controller().update(noteChain(100), std::nullopt);
    QCoro::Task<> newer = controller().update(noteChain(101), std::nullopt);
    spawner.gate->complete();
    EXPECT_NO_THROW(runSync(std::move(superseded)));
    EXPECT_THROW(runSync(std::move(newer)), std::runtime_error);
}

TEST(GraphLayoutInbox, HoldsUntilListenedAndDropsOnceClosed) {
    LayoutInbox inbox;
    std::vector<int> seen; // 0 for ready, else the first point's x
    auto record = [&](const LayoutWorkerMessage& m) {
        if (const auto* p = std::get_if<LayoutPositionsMessage>(&m))
            seen.push_back(static_cast<int>(p->points.front().x()));
        else
            seen.push_back(0);
    };
    inbox.post(LayoutWorkerReady{});
    inbox.post(positionsAt(1, 5));
    EXPECT_TRUE(seen.empty());
    // Listening hands over what was held, in the order it was posted, before it returns.
    inbox.listen(record);
    EXPECT_EQ(seen, (std::vector<int>{0, 5}));
    inbox.post(positionsAt(1, 6));
    EXPECT_EQ(seen, (std::vector<int>{0, 5, 6}));

    // A handler that closes the inbox stops what was still held.
    LayoutInbox closing;
    closing.post(positionsAt(1, 1));
    closing.post(positionsAt(1, 2));
    std::vector<int> first;
    // Of the held messages 1 and 2 the handler sees 1 and closes the inbox, so the handover has to
    // look at the closed state again before each message.
    closing.listen([&](const LayoutWorkerMessage& m) {
        first.push_back(static_cast<int>(std::get<LayoutPositionsMessage>(m).points.front().x()));
        closing.close();
    });
    EXPECT_EQ(first, std::vector<int>{1});
    closing.post(positionsAt(1, 3));
    EXPECT_EQ(first, std::vector<int>{1});
}

TEST(GraphLayoutWorkerThread, SaysReadyFirstAndNothingOnceKilled) {
    auto inbox = std::make_shared<LayoutInbox>();
    std::vector<LayoutWorkerMessage> received;
    inbox->listen([&](const LayoutWorkerMessage& m) { received.push_back(m); });
    std::shared_ptr<LayoutWorkerHandle> worker = runSync(threadLayoutWorkers().spawn(inbox));
    ASSERT_TRUE(test::pumpUntil([&] { return !received.empty(); }));
    EXPECT_TRUE(std::holds_alternative<LayoutWorkerReady>(received.front()));

    // 400 notes are enough that the first positions sent back are not yet converged.
    LayoutInitMessage init;
    init.graph = layoutGraphSpecOf(noteChain(400));
    worker->send(init);
    ASSERT_TRUE(test::pumpUntil([&] { return received.size() >= 2; }));
    const auto& first = std::get<LayoutPositionsMessage>(received[1]);
    EXPECT_EQ(first.points.size(), 400u);
    EXPECT_FALSE(first.converged);

    worker->kill();
    const std::size_t atKill = received.size();
    QElapsedTimer waited;
    waited.start();
    // Pumps events instead of sleeping, so a message already queued for this thread would be
    // delivered and counted.
    while (waited.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(received.size(), atKill);
}

// The real worker thread lays out exactly what this thread would.
TEST(GraphLayoutWorkerThread, EndsOnTheInProcessConvergedFrameBitForBit) {
    const GraphData graph = noteChain(140);
    ForceLayout reference;
    reference.seed(graph);
    LayoutFrame expected;
    do
        expected = reference.step();
    while (!expected.converged());

    // No overrides here: the real timers and the real worker thread are used, and 140 notes are
    // enough to need the worker.
    ProviderContainer container;
    std::vector<LayoutFrame> frames;
    Subscription keep =
        container.listenSync(graphLayoutControllerProvider, [&](const LayoutFrame& frame) { frames.push_back(frame); });
    auto& controller = container.read(graphLayoutControllerProvider.notifier());
    runSync(controller.update(graph, std::nullopt));
    EXPECT_TRUE(controller.usesWorker());
    ASSERT_TRUE(test::pumpUntil([&] { return container.read(graphLayoutControllerProvider).converged(); }));
    const LayoutFrame last = container.read(graphLayoutControllerProvider);
    EXPECT_EQ(last.keyIndex()->keys(), expected.keyIndex()->keys());
    EXPECT_EQ(last.points(), expected.points());
    EXPECT_EQ(last.movement(), expected.movement());
    EXPECT_GE(frames.size(), 2u); // the start, then what came from the worker

    // A pin reaches the live worker, and a reheat settles again around it.
    controller.pin(noteKey(0), 10, 10);
    controller.reheat();
    // The reheat has already published an unconverged frame, so this wait cannot succeed on the
    // earlier result.
    ASSERT_TRUE(test::pumpUntil([&] { return container.read(graphLayoutControllerProvider).converged(); }));
    EXPECT_EQ(container.read(graphLayoutControllerProvider).positionOf(noteKey(0)), QPointF(10, 10));
    EXPECT_NE(container.read(graphLayoutControllerProvider).positionOf(noteKey(1)), last.positionOf(noteKey(1)));
    // Released last, because the controller reference is valid only while the provider is kept
    // alive.
    keep = Subscription();
}

} // namespace
} // namespace korvella
