// The memory the connections graph screen holds above an empty window, offscreen at 1,600 × 1,000 over a seeded
// graph of 10,000 nodes with three edges a node (or the size given as the first argument): laid out on the worker
// and painted; then 20 opens and closes, each painted once its first layout frame is in, to show no growth. RSS from
// /proc/self/statm after malloc_trim.
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/graph/connections_graph_screen.h"
#include "features/graph/graph_data_provider.h"
#include "features/graph/layout/layout_random.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <unistd.h>

using namespace korvella;

namespace {

const char* const kMemoryKinds[] = {"task", "note", "project", "person", "organization", "goal", "habit"};
const QSize kWindowSize(1600, 1000);

// Resident memory of the whole process, from the second number in statm. That number counts pages:
// 25,600 pages of 4,096 bytes come out as 100 MiB. If the file can't be read, the result is 0.
double rssMiB() {
    QApplication::processEvents();
    // Hands freed heap pages back to the system; without it, memory already freed by a closed
    // screen could still count as resident.
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The fixed seed gives the same graph for the same n on every run. Adding, removing or reordering
// a draw from the generator changes everything drawn after it, and so the figures.
GraphData seededGraph(int n) {
    GraphData graph;
    SplitMix64 random(11);
    for (int i = 0; i < n; ++i) {
        GraphNode node;
        node.id = QString::number(i);
        node.type = QString::fromLatin1(kMemoryKinds[i % 7]);
        node.title = QStringLiteral("Item number %1").arg(i);
        node.connectionCount = 1 + qint64(random.next() % 12);
        graph.nodes.append(node);
    }
    for (int i = 0; i < n; ++i)
        for (int e = 0; e < 3; ++e) {
            int j = int(random.next() % std::uint64_t(n));
            // An edge to itself moves on to the next node, wrapping at the end: with n = 10, node
            // 9 gets node 0. Only n = 1 still leaves self-edges, since (0 + 1) % 1 is 0.
            if (j == i)
                j = (j + 1) % n;
            GraphEdge edge;
            edge.linkId = QStringLiteral("l%1-%2").arg(i).arg(e);
            edge.sourceId = graph.nodes[i].id;
            edge.sourceType = graph.nodes[i].type;
            edge.targetId = graph.nodes[j].id;
            edge.targetType = graph.nodes[j].type;
            edge.relevance = double(random.next() % 100) / 100;
            // Relevance runs from 0.00 to 0.99 in steps of 0.01, so about 30 in 100 edges are
            // primary, 30 secondary and 40 weak.
            edge.tier = edge.relevance >= 0.7   ? EdgeTier::primary
                        : edge.relevance >= 0.4 ? EdgeTier::secondary
                                                : EdgeTier::weak;
            graph.edges.append(edge);
        }
    return graph;
}

// Gives the screen a navigator that ignores every request, so the route stays the same and nothing
// leaves the page during a measurement.
class StillNavigator final : public RouteNavigator {
public:
    void go(const QString&) override {}
    void push(const QString&) override {}
    void replace(const QString&) override {}
    bool canPop() const override { return false; }
    void pop() override {}
    QString location() const override { return QStringLiteral("/graph"); }
};

// Read without a null check when the provider runs, so main has to set it before the first
// OpenGraph. The graph it points to must outlive them all.
const GraphData* g_memoryGraph = nullptr;

// One open of the screen in a window of its own; closed on destruction.
struct OpenGraph {
    OpenGraph() {
        // The container comes first because the window's scope and the screen both refer to it.
        // Its overrides supply a null logger and the graph already in memory, so no data is loaded
        // from elsewhere.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            interactionsLoggerProvider.overrideWithValue(std::shared_ptr<InteractionLogger>()),
            graphDataProvider.overrideWith([](Ref&) -> QCoro::Task<GraphData> { co_return *g_memoryGraph; }),
        });
        window = std::make_unique<QWidget>();
        window->resize(kWindowSize);
        Theme::install(window.get(), Theme::light());
        setProviderScope(window.get(), *container);
        screen = new ConnectionsGraphScreen(*container, &navigator, window.get());
        screen->setGeometry(QRect(QPoint(0, 0), kWindowSize));
        window->show();
    }
    // The window goes first and takes the screen with it, while the container that the screen
    // refers to is still alive. Events run last, with both gone, so that leftover work is done
    // before the next reading.
    ~OpenGraph() {
        window.reset();
        container.reset();
        QApplication::processEvents();
    }
    // Runs events until a frame is in (and, with `settled`, the layout converged) or the time is up.
    bool waitForLayout(bool settled, int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            // Each turn handles events for at most about 20 ms, so the time limit is checked
            // regularly even when events keep coming.
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            container->flush();
            const LayoutFrame& frame = screen->frame();
            if (!frame.isEmpty() && (!settled || frame.converged()))
                break;
        }
        // Paints at once instead of waiting for a paint event, so what painting allocates is there
        // before memory is read. This also happens when the time ran out.
        window->repaint();
        QApplication::processEvents();
        // Asks the screen again because the events just handled may have brought another frame.
        return !screen->frame().isEmpty() && (!settled || screen->frame().converged());
    }

    // Declared first, so it is destroyed last; the screen was given its address.
    StillNavigator navigator;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    ConnectionsGraphScreen* screen = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Text that is not a number reads as 0 and becomes 1, so the graph has at least one node.
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const GraphData graph = seededGraph(n);
    g_memoryGraph = &graph;

    double emptyRss = 0;
    {
        QWidget empty;
        empty.resize(kWindowSize);
        Theme::install(&empty, Theme::light());
        empty.show();
        empty.repaint();
        QApplication::processEvents();
        // Read while the empty window is still open and the graph already exists, so neither the
        // graph nor the basic cost of a window counts towards the screen.
        emptyRss = rssMiB();
    }

    double openRss = 0;
    bool settled = false;
    {
        OpenGraph open;
        settled = open.waitForLayout(true, 60000);
        // Read inside the block, with the screen still open; the next reading comes after the
        // block has closed it.
        openRss = rssMiB();
    }
    const double afterFirst = rssMiB();
    std::vector<double> afterClose;
    for (int run = 0; run < 20; ++run) {
        {
            OpenGraph open;
            // Waits for the first frame only, since these runs look for memory left behind by a
            // close and not for a finished layout.
            open.waitForLayout(false, 20000);
        }
        afterClose.push_back(rssMiB());
    }
    std::printf("graph memory, %d nodes, %lld edges, window %dx%d\n", n, qlonglong(graph.edges.size()),
                kWindowSize.width(), kWindowSize.height());
    std::printf("  empty window rss        %8.1f MiB\n", emptyRss);
    std::printf("  laid out and painted    %8.1f MiB above it (%s)\n", openRss - emptyRss,
                settled ? "converged" : "not converged within a minute");
    std::printf("  after the first close   %8.1f MiB above it\n", afterFirst - emptyRss);
    // Index 9 is the reading after the tenth close, so the last figure covers closes 11 to 20.
    // Growth over the 20 counts from the first, settled open, which is not one of them.
    std::printf(
        "  after 20 opens, closes  %8.1f MiB above it (growth over the 20: %+.1f MiB, over the last 10: %+.1f)\n",
        afterClose.back() - emptyRss, afterClose.back() - afterFirst, afterClose.back() - afterClose[9]);
    std::printf("  after each close        ");
    for (double rss : afterClose)
        std::printf(" %.1f", rss - emptyRss);
    std::printf("\n");
    return 0;
}
