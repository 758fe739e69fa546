// Figures of the graph layout. Every size reports a step's p50 and p99 as the worker runs it (large graphs share
// the repulsion among the pool's threads), the same step on one thread beside an exact all-pairs repulsion pass
// over the same positions (at 50,000 nodes that pass is timed over a sample of nodes and scaled up), and the
// one-thread step's growth from 1,000 nodes against n log n (1 means exactly n log n; below 1 is better).
#include "features/graph/graph_layout_controller.h"
#include "features/graph/layout/force_layout.h"
#include "features/graph/layout/layout_random.h"
#include "features/graph/layout/layout_worker.h"
#include "support/bench_percentiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace korvella {
namespace {

const char* const kKinds[] = {"task", "note", "project", "person", "organization", "goal", "habit"};

// n nodes of mixed kinds and three edges a node to seeded random others, one in five inferred.
LayoutGraphSpec seededGraph(int n) {
    LayoutGraphSpec g;
    g.nodes.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        g.nodes.push_back(LayoutNodeSpec{QString::number(i), QString::fromLatin1(kKinds[i % 7]), 3});
    SplitMix64 random(7);
    g.edges.reserve(static_cast<std::size_t>(n) * 3);
    for (int i = 0; i < n; ++i)
        for (int e = 0; e < 3; ++e) {
            int j = static_cast<int>(random.next() % static_cast<std::uint64_t>(n));
            if (j == i)
                j = (j + 1) % n;
            const auto& a = g.nodes[static_cast<std::size_t>(i)];
            const auto& b = g.nodes[static_cast<std::size_t>(j)];
            g.edges.push_back(LayoutEdgeSpec{a.id, a.type, b.id, b.type, random.next() % 5 == 0});
        }
    return g;
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Exact repulsion on every node from every other, the sum the quadtree approximates; over `sampled` nodes
// (every k-th), scaled to all of them.
double allPairsRepulsionMs(const ForceLayout& layout, int sampled) {
    const int n = layout.nodeCount();
    std::vector<double> x(static_cast<std::size_t>(n)), y(x.size()), mass(x.size());
    for (int i = 0; i < n; ++i) {
        x[static_cast<std::size_t>(i)] = layout.position(i).x();
        y[static_cast<std::size_t>(i)] = layout.position(i).y();
        mass[static_cast<std::size_t>(i)] = layout.mass(i);
    }
    const int stride = std::max(1, n / sampled);
    double sink = 0;
    const auto start = std::chrono::steady_clock::now();
    int visited = 0;
    for (int i = 0; i < n; i += stride, ++visited) {
        const auto a = static_cast<std::size_t>(i);
        double fx = 0, fy = 0;
        for (std::size_t b = 0; b < x.size(); ++b) {
            const double dx = x[a] - x[b];
            const double dy = y[a] - y[b];
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d < 1)
                continue;
            const double g = mass[a] * ForceLayout::kRepulsion / (d * d);
            fx += dx / d * g;
            fy += dy / d * g;
        }
        sink += fx + fy;
    }
    const double ms = msSince(start);
    benchmark::DoNotOptimize(sink);
    return ms * static_cast<double>(n) / static_cast<double>(visited);
}

struct SizeFigures {
    double stepP50 = 0;
    double stepP99 = 0;
    double aloneP50 = 0; // the same steps on one thread
    double allPairsMs = 0;
};
std::map<int, SizeFigures> g_figures;

void BM_LayoutStep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const LayoutGraphSpec graph = seededGraph(n);
    std::vector<double> steps;
    std::vector<double> alone;
    double allPairs = 0;
    for (auto _ : state) {
        ForceLayout layout;
        layout.seed(graph);
        ForceLayout single;
        single.setSharesWork(false);
        single.seed(graph);
        const int count = n >= 50000 ? 12 : 30;
        for (int i = 0; i < count; ++i) {
            auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(layout.step());
            steps.push_back(msSince(start));
            start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(single.step());
            alone.push_back(msSince(start));
        }
        allPairs = allPairsRepulsionMs(layout, n >= 50000 ? 1000 : n);
    }
    SizeFigures& f = g_figures[n];
    f.stepP50 = bench::percentile(steps, 0.5);
    f.stepP99 = bench::percentile(steps, 0.99);
    f.aloneP50 = bench::percentile(alone, 0.5);
    f.allPairsMs = allPairs;
    bench::reportPercentiles(state, "step", steps);
    bench::reportPercentiles(state, "one_thread_step", alone);
    state.counters["all_pairs_ms"] = allPairs;
    state.counters["one_thread_step_over_all_pairs"] = allPairs > 0 ? f.aloneP50 / allPairs : 0;
}
BENCHMARK(BM_LayoutStep)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A whole run of 10,000 nodes on the worker thread through the controller, until its converged frame: what the
// screen waits, and the time per step seen from here.
double g_workerRunMs = 0;
int g_workerFrames = 0;
void BM_WorkerRun10k(benchmark::State& state) {
    GraphData graph;
    const LayoutGraphSpec spec = seededGraph(10000);
    for (const auto& node : spec.nodes) {
        GraphNode g;
        g.id = node.id;
        g.type = node.type;
        graph.nodes.append(g);
    }
    for (const auto& edge : spec.edges) {
        GraphEdge e;
        e.sourceId = edge.sourceId;
        e.sourceType = edge.sourceType;
        e.targetId = edge.targetId;
        e.targetType = edge.targetType;
        e.relationshipState = edge.inferred ? EdgeRelationshipState::inferred : EdgeRelationshipState::established;
        graph.edges.append(e);
    }
    for (auto _ : state) {
        ProviderContainer container;
        int frames = 0;
        Subscription keep = container.listenSync(graphLayoutControllerProvider, [&](const LayoutFrame&) { ++frames; });
        auto& controller = container.read(graphLayoutControllerProvider.notifier());
        QElapsedTimer timer;
        timer.start();
        auto run = controller.update(graph, std::nullopt);
        while (!container.read(graphLayoutControllerProvider).converged())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        g_workerRunMs = static_cast<double>(timer.elapsed());
        g_workerFrames = frames;
        keep = Subscription();
    }
    state.counters["run_ms"] = g_workerRunMs;
    state.counters["frames_applied"] = g_workerFrames;
}
BENCHMARK(BM_WorkerRun10k)->Iterations(1)->Unit(benchmark::kMillisecond);

void printLayoutSummary() {
    std::printf("\ngraph layout, three edges a node:\n");
    const auto base = g_figures.find(1000);
    for (const auto& [n, f] : g_figures) {
        const double nlogn = n * std::log2(static_cast<double>(n));
        double growth = 0;
        if (base != g_figures.end() && base->second.aloneP50 > 0)
            growth = (f.aloneP50 / base->second.aloneP50) / (nlogn / (1000 * std::log2(1000.0)));
        std::printf("  %6d nodes: step p50 %.2f ms, p99 %.2f ms%s; on one thread p50 %.2f ms beside an all-pairs "
                    "repulsion pass of %.1f ms%s (%.3fx); one-thread growth vs n log n from 1k %.2f (goal <= 1)\n",
                    n, f.stepP50, f.stepP99, n == 10000 ? " (goal <= 10 ms)" : "", f.aloneP50, f.allPairsMs,
                    n >= 50000 ? ", sampled" : "", f.allPairsMs > 0 ? f.aloneP50 / f.allPairsMs : 0, growth);
    }
    std::printf("  10000 nodes on the worker: converged after %.0f ms, %d frames applied\n", g_workerRunMs,
                g_workerFrames);
}

} // namespace
} // namespace korvella

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    korvella::printLayoutSummary();
    return 0;
}
