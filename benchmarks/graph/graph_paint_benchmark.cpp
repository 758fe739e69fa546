// Figures of the graph painter on an offscreen 1,600 × 1,000 image over seeded graphs of 1,000, 10,000 and 50,000
// nodes with three edges a node: a frame at full zoom-out (the fit of the whole layout) and over 200 pan steps at
// zoom 0.5 and 1.0, each beside a plain pass drawing the same visible nodes as circles and edges as lines; and the
// same pans while a new layout frame arrives before every paint (applied, then painted).
#include "features/graph/connections_graph_screen.h"
#include "features/graph/graph_painter.h"
#include "features/graph/layout/force_layout.h"
#include "features/graph/layout/layout_random.h"
#include "support/bench_percentiles.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace korvella {
namespace {

const char* const kPaintKinds[] = {"task", "note", "project", "person", "organization", "goal", "habit"};
const QSize kImageSize(1600, 1000);

// A graph and the node positions to paint it with. The graph is shared and const, so panRun can
// pair it with a new frame at each step without copying it.
struct PaintScene {
    std::shared_ptr<const GraphData> graph;
    LayoutFrame frame;
};

// n nodes of mixed kinds, three edges a node to seeded random others (one in five inferred), placed by the
// layout's seeding and a few steps.
PaintScene seededScene(int n) {
    auto graph = std::make_shared<GraphData>();
    SplitMix64 random(11);
    for (int i = 0; i < n; ++i) {
        GraphNode node;
        node.id = QString::number(i);
        node.type = QString::fromLatin1(kPaintKinds[i % 7]);
        node.title = QStringLiteral("Item number %1").arg(i);
        // Drawn from 1 to 12 to vary the node sizes; it is not the number of edges made below.
        node.connectionCount = 1 + qint64(random.next() % 12);
        graph->nodes.append(node);
    }
    for (int i = 0; i < n; ++i)
        for (int e = 0; e < 3; ++e) {
            int j = int(random.next() % std::uint64_t(n));
            if (j == i)
                j = (j + 1) % n;
            GraphEdge edge;
            edge.sourceId = graph->nodes[i].id;
            edge.sourceType = graph->nodes[i].type;
            edge.targetId = graph->nodes[j].id;
            edge.targetType = graph->nodes[j].type;
            edge.relevance = double(random.next() % 100) / 100;
            // With relevance from 0.00 to 0.99, about 30 in 100 edges are primary, 30 secondary
            // and 40 weak.
            edge.tier = edge.relevance >= 0.7   ? EdgeTier::primary
                        : edge.relevance >= 0.4 ? EdgeTier::secondary
                                                : EdgeTier::weak;
            // A draw of its own, so whether an edge is inferred does not depend on its relevance.
            edge.relationshipState =
                random.next() % 5 == 0 ? EdgeRelationshipState::inferred : EdgeRelationshipState::established;
            graph->edges.append(edge);
        }
    ForceLayout layout;
    layout.seed(*graph);
    for (int s = 0; s < 3; ++s)
        layout.step();
    QStringList keys;
    std::vector<QPointF> points;
    for (int i = 0; i < n; ++i) {
        // Keys and points are filled in the same order, so entry i of both belongs to node i. The
        // frame finds a point through its key's index, so the two lists must stay in step.
        keys.append(graph->nodes[i].key());
        points.push_back(layout.position(i));
    }
    PaintScene scene;
    scene.graph = graph;
    scene.frame = LayoutFrame(std::make_shared<const LayoutKeyIndex>(keys), std::move(points), false, 1);
    return scene;
}

// Builds the painter's inputs for one view. The zoom is the transform's horizontal scale, which
// holds as long as transforms only shift and scale evenly, without rotation.
GraphPaintInputs inputsFor(const PaintScene& scene, const QTransform& transform) {
    GraphPaintInputs in;
    in.graph = scene.graph;
    in.frame = scene.frame;
    in.zoom = transform.m11();
    in.viewport = graphVisibleSceneRect(transform, QSizeF(kImageSize));
    in.colours = {QColor(0x24, 0x1F, 0x1B), QColor(0x6B, 0x66, 0x60), QColor(Qt::white), false};
    return in;
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Times a whole frame from an open painter to a closed one, including the white fill and the
// building of the graph painter. The inputs are made by the caller and are not in this figure.
double paintOnce(QImage& image, const GraphPaintInputs& in, const QTransform& transform) {
    const auto start = std::chrono::steady_clock::now();
    QPainter p(&image);
    // Filled before the transform is set, so the rectangle is in image pixels and clears the whole
    // picture.
    p.fillRect(image.rect(), Qt::white);
    p.setTransform(transform);
    ConnectionsGraphPainter(in).paint(p);
    p.end();
    return msSince(start);
}

// The reference: the same culling, every visible node a circle and every chosen visible edge a line.
double plainOnce(QImage& image, const GraphPaintInputs& in, const QTransform& transform) {
    // The same span as in paintOnce, with the same fill and transform, so the two figures can be
    // set side by side.
    const auto start = std::chrono::steady_clock::now();
    QPainter p(&image);
    p.fillRect(image.rect(), Qt::white);
    p.setTransform(transform);
    p.setRenderHint(QPainter::Antialiasing);
    // In scene units, like the positions, so on the image this margin shrinks with the zoom: 50
    // units are 25 px at zoom 0.5.
    const QRectF grown = in.viewport.adjusted(-50, -50, 50, 50);
    // Below a zoom of 0.1 no edges are drawn at all, which matters for the full zoom-out of a
    // large layout.
    if (in.zoom >= 0.1) {
        p.setPen(QPen(QColor(0, 0, 0, 100), 1));
        // Yields indices into the graph's edges. Choosing them is part of the timed work.
        for (int i : chooseGraphEdges(in.graph->edges, std::nullopt, {})) {
            const GraphEdge& e = in.graph->edges[i];
            const auto a = in.frame.positionOf(e.sourceKey());
            const auto b = in.frame.positionOf(e.targetKey());
            // An edge is left out when either end has no position. Testing the segment and not its
            // ends keeps an edge that crosses the view with both ends outside it.
            if (a && b && segmentMeetsRect(*a, *b, grown))
                p.drawLine(*a, *b);
        }
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3E, 0x57, 0x66));
    const int n = int(in.graph->nodes.size());
    for (const GraphNode& node : in.graph->nodes) {
        const auto c = in.frame.positionOf(node.key());
        const double r = graphNodeRadius(int(node.connectionCount), n);
        // The view is widened by the radius plus 60 units, so a node whose centre lies just
        // outside is still drawn: with a radius of 10, up to 70 units away. Below a zoom of 0.2
        // each node gets a radius of 3 units whatever its connections.
        if (c && in.viewport.adjusted(-(r + 60), -(r + 60), r + 60, r + 60).contains(*c))
            p.drawEllipse(*c, in.zoom < 0.2 ? 3 : r, in.zoom < 0.2 ? 3 : r);
    }
    p.end();
    return msSince(start);
}

// With KORVELLA_GRAPH_FRAMES naming a folder, a painted frame of each kind is saved there to look at.
void saveFrame(const QImage& image, const char* name, std::int64_t n) {
    // Read on each call; unset or empty means nothing is saved. The name "full" with 1,000 nodes
    // becomes full-1000.png. The folder has to exist, as saving does not create it, and a failed
    // save is not reported.
    const QString folder = qEnvironmentVariable("KORVELLA_GRAPH_FRAMES");
    if (!folder.isEmpty())
        image.save(QStringLiteral("%1/%2-%3.png").arg(folder, QString::fromLatin1(name)).arg(n));
}

const PaintScene& sceneOf(int n) {
    // Each size is built once and shared by the benchmarks, so they all paint the same layout.
    // References into a std::map stay valid when other sizes are added, so callers may keep
    // theirs.
    static std::map<int, PaintScene> scenes;
    auto it = scenes.find(n);
    if (it == scenes.end())
        it = scenes.emplace(n, seededScene(n)).first;
    return it->second;
}

void BM_PaintFullZoomOut(benchmark::State& state) {
    const PaintScene& scene = sceneOf(int(state.range(0)));
    const QTransform fit = graphFitTransform(scene.frame, QSizeF(kImageSize));
    QImage image(kImageSize, QImage::Format_ARGB32_Premultiplied);
    const GraphPaintInputs in = inputsFor(scene, fit);
    paintOnce(image, in, fit); // sprites made
    saveFrame(image, "full", state.range(0));
    // Painted once untimed as well, so both sides start warm.
    plainOnce(image, in, fit);
    saveFrame(image, "full-plain", state.range(0));
    std::vector<double> ours, plain;
    for (auto _ : state)
        for (int i = 0; i < 30; ++i) {
            // The two passes take turns frame by frame, so a change in the machine's speed falls
            // on both.
            ours.push_back(paintOnce(image, in, fit));
            plain.push_back(plainOnce(image, in, fit));
        }
    state.counters["zoom"] = fit.m11();
    bench::reportBeside(state, "paint", ours, "plain", plain);
}

// 200 pan steps of 12 px from the middle of the layout at a fixed zoom; with `frames`, a new layout frame
// (every point moved a little) arrives before each paint.
void panRun(benchmark::State& state, double zoom, bool frames) {
    const PaintScene& scene = sceneOf(int(state.range(0)));
    const QPointF centre = graphPositionBounds(scene.frame).center();
    QImage image(kImageSize, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ours, plain;
    for (auto _ : state) {
        // A copy, so the shared scene keeps its positions for later iterations and benchmarks.
        LayoutFrame frame = scene.frame;
        for (int step = 0; step < 200; ++step) {
            // Dividing by the zoom turns pixels into scene units: at zoom 0.5 a step of 12 px is
            // 24 units. The view also moves 4 px down a step, so the last one, step 199, is 2,388
            // px right and 796 px down from the middle.
            const QTransform t = graphCentredTransform(centre + QPointF(step * 12 / zoom, step * 4 / zoom), zoom,
                                                       QRectF(QPointF(0, 0), QSizeF(kImageSize)));
            const auto start = std::chrono::steady_clock::now();
            if (frames) {
                // The points are copied, moved and put into a new frame, and that cost is meant to
                // be in the figure. The key index is reused, which is right because the order of
                // the nodes does not change.
                std::vector<QPointF> points = frame.points();
                for (QPointF& p : points)
                    p += QPointF(0.5, -0.5);
                frame = LayoutFrame(frame.keyIndex(), std::move(points), false, 1);
            }
            PaintScene moved{scene.graph, frame};
            const GraphPaintInputs in = inputsFor(moved, t);
            // The time to make the new frame, if there is one, and the inputs. It is measured once
            // and added to both sides, so their difference comes from painting alone.
            const double applied = msSince(start);
            ours.push_back(applied + paintOnce(image, in, t));
            // Saving falls outside both timings, because paintOnce and plainOnce keep their own
            // clocks. Runs with moving frames save nothing; they would write over the same file
            // names.
            if (step == 100 && !frames)
                saveFrame(image, zoom < 1 ? "pan-half" : "pan-one", state.range(0));
            plain.push_back(applied + plainOnce(image, in, t));
            if (step == 100 && !frames)
                saveFrame(image, zoom < 1 ? "pan-half-plain" : "pan-one-plain", state.range(0));
        }
    }
    bench::reportBeside(state, "paint", ours, "plain", plain);
}

void BM_PanZoomHalf(benchmark::State& state) {
    panRun(state, 0.5, false);
}
void BM_PanZoomOne(benchmark::State& state) {
    panRun(state, 1.0, false);
}
void BM_PanZoomHalfWithFrames(benchmark::State& state) {
    panRun(state, 0.5, true);
}
void BM_PanZoomOneWithFrames(benchmark::State& state) {
    panRun(state, 1.0, true);
}

} // namespace

// One iteration is enough here and below, because each benchmark loops inside it: 30 frames for
// the full zoom-out and 200 steps for a pan, each giving one sample a side.
BENCHMARK(BM_PaintFullZoomOut)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanZoomHalf)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanZoomOne)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanZoomHalfWithFrames)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanZoomOneWithFrames)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace korvella

int main(int argc, char** argv) {
    // Created before the benchmarks run, since Qt needs an application object to draw text.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
