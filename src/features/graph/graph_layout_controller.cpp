/*
 * Drives a force layout to convergence and publishes its frames as notifier state, either in timer
 * slices on this thread or from a worker's messages. A new run raises the run id, stops what went
 * before, publishes a starting frame and picks the route by node count. Ticks and messages carry
 * the id they were made with and are dropped when it is no longer current. Pins, releases and
 * reheats go to whichever layout runs, and stop() clears both routes.
 */
#include "features/graph/graph_layout_controller.h"

#include <chrono>

namespace korvella {

using namespace std::chrono_literals;

GraphLayoutController::~GraphLayoutController() {
    stop();
}

LayoutFrame GraphLayoutController::build(Ref& ref) {
    m_timers = ref.read(graphLayoutTimersProvider);
    m_spawner = ref.read(layoutWorkerSpawnerProvider);
    // Cleared here so the object works again if it is built after a dispose.
    m_disposed = false;
    ref.onDispose([this] { dispose(); });
    return LayoutFrame();
}

void GraphLayoutController::dispose() {
    m_disposed = true;
    // Raising the id keeps pending work stale even if a later build clears the disposed flag.
    ++m_runId;
    stop();
}

QCoro::Task<> GraphLayoutController::update(GraphData graph, std::optional<LayoutPositions> previous) {
    // Keeps the controller alive while the coroutine waits for the worker.
    auto self = shared_from_this();
    // Raised before anything else, so the older run is out of date even when the new graph is
    // empty.
    const quint64 runId = ++m_runId;
    stop();
    if (m_disposed)
        co_return;
    if (graph.nodes.isEmpty()) {
        setState(LayoutFrame::emptyConverged());
        co_return;
    }
    LayoutGraphSpec spec = layoutGraphSpecOf(graph);
    // Published before the layout runs, so the screen has points at once. The keys must be taken
    // here, since the spec is moved into the worker below.
    setState(LayoutFrame::fromPositions(spec.nodeKeys(), previous.value_or(LayoutPositions()), false, 0));
    m_usesWorker = graph.nodes.size() >= kWorkerThreshold;
    if (m_usesWorker)
        co_await startWorker(std::move(spec), std::move(previous), runId);
    else
        runInProcess(spec, previous, runId);
}

void GraphLayoutController::runInProcess(const LayoutGraphSpec& graph, const std::optional<LayoutPositions>& previous,
                                         quint64 runId) {
    if (m_disposed || runId != m_runId)
        return;
    m_layout = std::make_unique<ForceLayout>();
    if (!previous || previous->isEmpty())
        m_layout->seed(graph);
    else
        m_layout->seedKeepingPositions(graph, *previous);
    m_tickTimer.reset();
    // A first run is silent and publishes only its converged frame; after a reheat each tick is
    // published.
    scheduleTicks(runId, false);
}

void GraphLayoutController::scheduleTicks(quint64 runId, bool publishEach) {
    m_tickTimer = m_timers->createTimer([this, runId, publishEach] { tick(runId, publishEach); });
    // At 0 ms the event loop gets a turn between silent slices; 16 ms gives visible motion about
    // sixty frames a second.
    m_tickTimer->start(publishEach ? 16ms : 0ms);
}

void GraphLayoutController::tick(quint64 runId, bool publishEach) {
    if (m_disposed || runId != m_runId || !m_layout) {
        m_tickTimer.reset();
        return;
    }
    LayoutFrame frame;
    for (int i = 0; i < kStepsPerTick; ++i) {
        frame = m_layout->step();
        if (frame.converged())
            break;
    }
    if (m_disposed || runId != m_runId)
        return;
    if (frame.converged()) {
        // An empty timer marks the layout as idle, which reheat() tests. The layout itself is kept
        // so that it can be restarted.
        m_tickTimer.reset();
        setState(std::move(frame));
        return;
    }
    if (publishEach)
        setState(std::move(frame));
    scheduleTicks(runId, publishEach);
}

QCoro::Task<> GraphLayoutController::startWorker(LayoutGraphSpec graph, std::optional<LayoutPositions> previous,
                                                 quint64 runId) {
    auto self = shared_from_this();
    auto inbox = std::make_shared<LayoutInbox>();
    std::shared_ptr<LayoutWorkerHandle> worker;
    try {
        worker = co_await m_spawner->spawn(inbox);
    } catch (...) {
        inbox->close();
        // A failed start matters only to the current run; for a replaced one it is swallowed, as a
        // newer run has taken its place.
        if (!m_disposed && runId == m_runId)
            throw;
        co_return;
    }
    // While the worker was starting, stop() could not reach it because m_worker was not set yet,
    // so a replaced run ends its worker here.
    if (m_disposed || runId != m_runId) {
        worker->kill();
        inbox->close();
        co_return;
    }
    LayoutInitMessage init;
    init.graph = std::move(graph);
    if (previous && !previous->isEmpty())
        init.previous = std::move(previous);
    // Position messages hold points without keys; this index names them, in the order the worker
    // was given.
    m_workerKeys = std::make_shared<const LayoutKeyIndex>(init.graph.nodeKeys());
    m_worker = worker;
    m_workerReady = false;
    m_inbox = inbox;
    // The pointer is only compared, so the callback does not keep the worker alive.
    const LayoutWorkerHandle* identity = worker.get();
    // The graph waits in the callback until the worker reports ready, by which time this coroutine
    // has ended.
    auto initParts = std::make_shared<const LayoutInitMessage>(std::move(init));
    inbox->listen([this, runId, identity, initParts](const LayoutWorkerMessage& message) {
        onWorkerMessage(runId, identity, *initParts, message);
    });
}

void GraphLayoutController::onWorkerMessage(quint64 runId, const LayoutWorkerHandle* worker,
                                            const LayoutInitMessage& init, const LayoutWorkerMessage& message) {
    if (m_disposed || runId != m_runId || m_worker.get() != worker)
        return;
    if (std::holds_alternative<LayoutWorkerReady>(message)) {
        m_workerReady = true;
        m_worker->send(init);
        return;
    }
    const auto& positions = std::get<LayoutPositionsMessage>(message);
    // A pinned node never jumps back to where the worker put it before it learnt of the pin.
    setState(LayoutFrame(m_workerKeys, positions.points, positions.converged, positions.movement).withPins(m_pinned));
}

void GraphLayoutController::pin(const QString& key, double x, double y) {
    if (m_disposed)
        return;
    m_pinned.insert(key, QPointF(x, y));
    if (!m_usesWorker) {
        if (m_layout)
            m_layout->pin(key, x, y);
    } else if (m_worker && m_workerReady) {
        m_worker->send(LayoutPinMessage{key, x, y});
    }
    // The dragged node moves in the published frame at once, without waiting for the next layout
    // step.
    const LayoutFrame current = state();
    setState(current.withPoint(key, QPointF(x, y), false));
}

void GraphLayoutController::release(const QString& key) {
    if (m_disposed)
        return;
    m_pinned.remove(key);
    if (!m_usesWorker) {
        if (m_layout)
            m_layout->release(key);
    } else if (m_worker && m_workerReady) {
        m_worker->send(LayoutReleaseMessage{key});
    }
}

void GraphLayoutController::reheat() {
    // In process there is nothing to reheat without a layout, and a pending timer means the run is
    // still going.
    if (m_disposed || (!m_usesWorker && (!m_layout || m_tickTimer)))
        return;
    const LayoutFrame current = state();
    setState(LayoutFrame(current.keyIndex(), current.points(), false, current.movement()));
    if (!m_usesWorker) {
        m_layout->restart();
        scheduleTicks(m_runId, true);
    } else if (m_worker && m_workerReady) {
        m_worker->send(LayoutReheatMessage{});
    }
}

void GraphLayoutController::stop() {
    m_pinned.clear();
    m_tickTimer.reset();
    m_layout.reset();
    // The handles leave the members before anything is called on them, so a message arriving
    // during shutdown fails the check of the worker's identity.
    std::shared_ptr<LayoutWorkerHandle> worker = std::move(m_worker);
    std::shared_ptr<LayoutInbox> inbox = std::move(m_inbox);
    const bool ready = m_workerReady;
    m_worker.reset();
    m_inbox.reset();
    m_workerReady = false;
    if (worker && ready)
        worker->send(LayoutStopMessage{});
    if (worker)
        worker->kill();
    if (inbox)
        inbox->close();
}

extern const Provider<TimerFactory*> graphLayoutTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

extern const Provider<LayoutWorkerSpawner*> layoutWorkerSpawnerProvider =
    Provider<LayoutWorkerSpawner*>([](Ref&) -> LayoutWorkerSpawner* { return &threadLayoutWorkers(); });

extern const NotifierProvider<GraphLayoutController> graphLayoutControllerProvider =
    NotifierProvider<GraphLayoutController>(ProviderOptions{.autoDispose = true, .name = "graphLayoutController"});

} // namespace korvella
