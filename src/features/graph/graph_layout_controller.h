#pragma once

#include "core/async/timer.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "features/graph/graph_records.h"
#include "features/graph/layout/force_layout.h"
#include "features/graph/layout/layout_frame.h"
#include "features/graph/layout/layout_worker.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace korvella {

// Runs the force layout of the graph the screen shows and publishes its frames: small graphs on this
// thread in short timer slices, graphs of 100 nodes or more on a worker thread. Every run has an id, so
// nothing of an older run is ever published; pins, releases and reheats reach whichever runs.
class GraphLayoutController final : public Notifier<LayoutFrame> {
public:
    static constexpr int kWorkerThreshold = 100;
    static constexpr int kStepsPerTick = 3;

    ~GraphLayoutController() override;
    LayoutFrame build(Ref& ref) override;

    // Starts a run for a new graph from the previous positions (the current frame's, or none). Fails only
    // when the worker cannot be started while this run is still the current one.
    QCoro::Task<> update(GraphData graph, std::optional<LayoutPositions> previous);

    void pin(const QString& key, double x, double y);
    void release(const QString& key);
    void reheat();
    // Ends whatever runs and forgets the pins; the published frame stays.
    void stop();

    bool usesWorker() const { return m_usesWorker; }
    quint64 runId() const { return m_runId; }
    const LayoutPositions& pinned() const { return m_pinned; }

private:
    void runInProcess(const LayoutGraphSpec& graph, const std::optional<LayoutPositions>& previous, quint64 runId);
    QCoro::Task<> startWorker(LayoutGraphSpec graph, std::optional<LayoutPositions> previous, quint64 runId);
    void onWorkerMessage(quint64 runId, const LayoutWorkerHandle* worker, const LayoutInitMessage& init,
                         const LayoutWorkerMessage& message);
    void scheduleTicks(quint64 runId, bool publishEach);
    void tick(quint64 runId, bool publishEach);
    void dispose();

    TimerFactory* m_timers = nullptr;
    LayoutWorkerSpawner* m_spawner = nullptr;
    quint64 m_runId = 0;
    bool m_disposed = false;
    bool m_usesWorker = false;
    LayoutPositions m_pinned;
    std::unique_ptr<ForceLayout> m_layout;
    std::unique_ptr<Timer> m_tickTimer;
    std::shared_ptr<LayoutWorkerHandle> m_worker;
    bool m_workerReady = false; // its first message came: commands may go to it
    std::shared_ptr<LayoutInbox> m_inbox;
    std::shared_ptr<const LayoutKeyIndex> m_workerKeys; // the node keys of the worker's run, in its order
};

// The layout of the graph screen; made when the screen first watches it, ended when nothing does.
extern const NotifierProvider<GraphLayoutController> graphLayoutControllerProvider;
// The layout's 0 ms and 16 ms tick timers.
extern const Provider<TimerFactory*> graphLayoutTimersProvider;
// Where the layout workers come from.
extern const Provider<LayoutWorkerSpawner*> layoutWorkerSpawnerProvider;

} // namespace korvella
