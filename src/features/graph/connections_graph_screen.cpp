/*
 * Shows linked items as a graph on a canvas that can be panned, zoomed and rearranged, with
 * toolbar, legend, minimap and detail panel around it. Provider watches feed it: graph data leads
 * to rebuild(), which schedules a layout, and the positions come back through onFrame(). The
 * canvas widget passes pointer events to the screen, which moves the view, pins a node or changes
 * the selection. A selection is written to its provider first and returns through a watch. One
 * transform from scene to canvas coordinates serves painting, hit testing and the minimap.
 */
#include "features/graph/connections_graph_screen.h"

#include "core/state/provider_container.h"
#include "features/graph/graph_data_provider.h"
#include "features/graph/graph_layout_controller.h"
#include "features/graph/layout/force_layout.h"
#include "features/graph/layout/layout_random.h"
#include "features/graph/panel/graph_item_finder.h"
#include "features/graph/panel/graph_item_panel.h"
#include "features/graph/panel/graph_toolbar.h"
#include "shared/components/animation/curves.h"
#include "shared/components/frames/detail_back_button.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/motion_settings.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QQueue>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr int kCameraMs = 350;
constexpr int kEntranceMs = 550;
constexpr int kDimMs = 200;
constexpr int kMinimapNodes = 100;
const CubicBezierCurve kCameraCurve(0.645, 0.045, 0.355, 1.0);

// Folds a value into a running hash and then scrambles the bits with shifts and multiplications.
// The result depends on the order in which values are folded in, and the unsigned arithmetic may
// wrap freely.
quint64 mixGraphHash(quint64 seed, quint64 value) {
    quint64 z = seed ^ (value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

quint64 textHash(const QString& text) {
    return layoutKeyHash(text);
}

} // namespace

// The scope note wins, so a graph that is both limited and truncated shows that one alone.
// Otherwise 200 edges with a total of 950 read as "Showing 200 of 950 relationships", and a
// complete graph gives an empty text, for which the legend adds no label.
QString graphLegendNote(const GraphData& graph) {
    if (graph.scopeLimited)
        return QStringLiteral("Nearby view is limited to the strongest context.");
    if (graph.truncated)
        return QStringLiteral("Showing ") + QString::number(graph.edges.size()) + QStringLiteral(" of ") +
               QString::number(graph.total) + QStringLiteral(" relationships");
    return {};
}

// Scales and then shifts so that the scene point lands on the centre of the area. For scene (100,
// 50), zoom 2 and an 800 by 600 area at the origin, the shift is 400 - 200 = 200 across and 300 -
// 100 = 200 down; 100 * 2 + 200 gives the centre's 400 again.
QTransform graphCentredTransform(QPointF scene, double zoom, const QRectF& area) {
    const QPointF centre = area.center();
    return QTransform(zoom, 0, 0, zoom, centre.x() - scene.x() * zoom, centre.y() - scene.y() * zoom);
}

// An empty frame or a view without size gives the identity transform.
QTransform graphFitTransform(const LayoutFrame& frame, QSizeF view) {
    if (frame.isEmpty() || view.isEmpty())
        return {};
    // The two adjustments add up to a margin of 150 on each side, so even bounds of no size become
    // 300 wide and the divisions below hold. Bounds of 700 by 300 become 1000 by 600; in an 800 by
    // 600 view the ratios are 0.8 and 1.0, and the smaller one times 0.9 gives a zoom of 0.72
    // before the limits apply.
    const QRectF spread = graphPositionBounds(frame).adjusted(50, 50, -50, -50).adjusted(-200, -200, 200, 200);
    const double zoom = std::clamp(std::min(view.width() / spread.width(), view.height() / spread.height()) * 0.9,
                                   ConnectionsGraphScreenState::kMinZoom, ConnectionsGraphScreenState::kMaxZoom);
    return graphCentredTransform(spread.center(), zoom, QRectF(QPointF(0, 0), view));
}

// Maps two opposite corners of the view back into the scene, which is enough because the
// transforms built here scale and shift but do not rotate. With zoom 2 and a shift of (200, 200),
// an 800 by 600 view shows the scene from (-100, -100) to (300, 200).
QRectF graphVisibleSceneRect(const QTransform& transform, QSizeF view) {
    const QTransform inverse = transform.inverted();
    return QRectF(inverse.map(QPointF(0, 0)), inverse.map(QPointF(view.width(), view.height()))).normalized();
}

// Moves each matrix element in a straight line, so zoom and shift advance together. Halfway from
// zoom 1 with no shift to zoom 3 with a shift of -400, the result is zoom 2 with a shift of -200.
QTransform interpolateGraphTransform(const QTransform& a, const QTransform& b, double t) {
    auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    return QTransform(lerp(a.m11(), b.m11()), lerp(a.m12(), b.m12()), lerp(a.m13(), b.m13()), lerp(a.m21(), b.m21()),
                      lerp(a.m22(), b.m22()), lerp(a.m23(), b.m23()), lerp(a.m31(), b.m31()), lerp(a.m32(), b.m32()),
                      lerp(a.m33(), b.m33()));
}

// Covers just what should cause a new layout: the node keys with their connection counts, the edge
// pairs and both totals. A graph that differs in something else has the same signature and keeps
// its positions. The order of nodes and edges counts too, since the hash depends on it.
quint64 graphLayoutSignature(const GraphData& graph) {
    quint64 nodes = 0;
    for (const GraphNode& node : graph.nodes)
        nodes = mixGraphHash(mixGraphHash(nodes, textHash(node.key())), quint64(node.connectionCount));
    quint64 edges = 0;
    for (const GraphEdge& edge : graph.edges)
        edges = mixGraphHash(edges, textHash(graphPairKey(edge)));
    return mixGraphHash(mixGraphHash(mixGraphHash(quint64(graph.nodes.size()), nodes), edges),
                        quint64(graph.edges.size()));
}

// Breadth-first search that takes edges in both directions and leaves out inferred ones. Returns
// the pair keys of the edges along one shortest path, not the nodes. The set is empty when both
// ends are the same, when no path joins them or when the path would need more than seven nodes.
QSet<QString> graphShortestPath(const GraphData& graph, const QString& from, const QString& to) {
    constexpr int kMaxNodes = 7;
    if (from == to)
        return {};
    QHash<QString, QStringList> neighbours;
    for (const GraphEdge& edge : graph.edges) {
        if (edge.isInferred())
            continue;
        neighbours[edge.sourceKey()].append(edge.targetKey());
        neighbours[edge.targetKey()].append(edge.sourceKey());
    }
    QHash<QString, QString> previous;
    QHash<QString, int> depth;
    QQueue<QString> queue;
    queue.enqueue(from);
    // The start counts as depth 1, so depth is the number of nodes on the path so far. The table
    // also marks visited nodes: the first visit is over a shortest way, and a repeated edge cannot
    // queue a node twice.
    depth.insert(from, 1);
    while (!queue.isEmpty()) {
        const QString at = queue.dequeue();
        if (at == to)
            break;
        // A node at depth 7 may be the target but is not expanded, which limits a path to seven
        // nodes and six edges.
        if (depth.value(at) >= kMaxNodes)
            continue;
        for (const QString& next : neighbours.value(at)) {
            if (depth.contains(next))
                continue;
            depth.insert(next, depth.value(at) + 1);
            previous.insert(next, at);
            queue.enqueue(next);
        }
    }
    if (!depth.contains(to))
        return {};
    QSet<QString> path;
    // Follows the predecessors back from the target. For A, B, C it adds the pair B and C, then A
    // and B. The walk ends because each reached node other than the start has a predecessor.
    for (QString at = to; at != from; at = previous.value(at))
        path.insert(graphPairKey(previous.value(at), at));
    return path;
}

// The canvas, pages and minimap are created before the watches, whose callbacks use them without a
// null test. The toolbar, legend and panel come later, in rebuild(), and are tested for null where
// they are used.
ConnectionsGraphScreen::ConnectionsGraphScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator) {
    setObjectName(QStringLiteral("connectionsGraphScreen"));
    m_state.handles = startGraphViewState(container);
    // Both pointers start on an empty graph, because rebuild() and the painting code read them
    // without a null test.
    m_graph = std::make_shared<const GraphData>();
    m_allGraph = m_graph;

    m_entrance = new QVariantAnimation(this);
    m_entrance->setDuration(kEntranceMs);
    m_entrance->setStartValue(0.0);
    m_entrance->setEndValue(1.0);
    m_camera = new QVariantAnimation(this);
    m_camera->setDuration(kCameraMs);
    m_camera->setStartValue(0.0);
    m_camera->setEndValue(1.0);
    m_dim = new QVariantAnimation(this);
    m_dim->setDuration(kDimMs);
    m_dim->setStartValue(0.0);
    m_dim->setEndValue(1.0);
    // Rests at its end value, so anything painted before the first layout counts as fully entered.
    // onGraphChange() restarts it from 0 for a new layout.
    m_entrance->setCurrentTime(kEntranceMs);
    connect(m_entrance, &QVariantAnimation::valueChanged, this, [this] {
        if (m_canvas)
            m_canvas->update();
    });
    connect(m_dim, &QVariantAnimation::valueChanged, this, [this] {
        if (m_canvas)
            m_canvas->update();
    });
    // The animation itself runs evenly from 0 to 1; the curve is applied here, on the way to the
    // transform between the stored start and target.
    connect(m_camera, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        setTransform(interpolateGraphTransform(m_cameraFrom, m_cameraTo, kCameraCurve(v.toDouble())));
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_navigator && m_navigator->canPop()) {
        auto* bar = new QHBoxLayout();
        bar->setContentsMargins(8, 8, 8, 0);
        RouteNavigator* nav = m_navigator;
        bar->addWidget(new DetailBackButton([nav] { nav->pop(); }, nav, std::nullopt, QStringLiteral("Back"), this));
        bar->addStretch(1);
        column->addLayout(bar);
    }
    auto* pagesHost = new QWidget(this);
    m_pages = new QStackedLayout(pagesHost);
    column->addWidget(pagesHost, 1);

    m_loading = new GraphLoadingView(pagesHost);
    m_pages->addWidget(m_loading);

    m_body = new QWidget(pagesHost);
    auto* row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_canvasArea = new QWidget(m_body);
    row->addWidget(m_canvasArea, 1);
    m_canvas = new GraphCanvasView(this, m_canvasArea);
    m_canvas->setAccessibleName(QStringLiteral("Connections graph"));
    m_canvas->setAccessibleDescription(
        QStringLiteral("Drag to move around, pinch or scroll to zoom, and select an item for details. Use Find an "
                       "item or Control F for an accessible list."));
    m_minimap = new GraphMinimap([this](QPointF p) { centreOnScenePoint(p); }, m_canvasArea);
    // placeOverlays() shows it once the graph is large enough and has positions.
    m_minimap->hide();
    m_pages->addWidget(m_body);

    // Window-wide while the screen shows: the focus may still sit where the user came from (the button that
    // opened the graph, the sidebar). Hidden screens' bindings are inactive, and a text field's own Ctrl+F wins
    // through its shortcut override.
    auto* finder = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    finder->setContext(Qt::WindowShortcut);
    connect(finder, &QShortcut::activated, this, &ConnectionsGraphScreen::openItemFinder);
    auto* finderMeta = new QShortcut(QKeySequence(Qt::META | Qt::Key_F), this);
    finderMeta->setContext(Qt::WindowShortcut);
    connect(finderMeta, &QShortcut::activated, this, &ConnectionsGraphScreen::openItemFinder);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Narrower than the find keys: Escape answers only while the focus is in this screen or a
    // child of it, so it does not act on the graph from elsewhere in the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_state.selectedKey) {
            clearSelection();
            m_container.read(graphHighlightedPathProvider.notifier()).setState(QSet<QString>());
        }
    });
    setFocusPolicy(Qt::StrongFocus);

    // The one place where m_state.selectedKey is assigned. Taps, the finder and the panel write to
    // the provider, and the change arrives here to be passed on to the toolbar, the connected keys
    // and the panel. An unchanged key returns early, so nothing is rebuilt for it.
    m_selectionWatch = watch(container, graphSelectedNodeProvider, this, [this](const std::optional<QString>& key) {
        if (key == m_state.selectedKey)
            return;
        m_state.selectedKey = key;
        if (m_toolbar)
            m_toolbar->setSelectedKey(key);
        watchConnectedKeys();
        // The fade starts only when it is below full strength and not running already, so going
        // from one selected or hovered node to another does not make the dimming flicker. With
        // reduced motion it jumps to the end.
        if (m_state.selectedKey || m_state.hoveredKey) {
            if (reduceMotionOf(this))
                m_dim->setCurrentTime(kDimMs);
            else if (m_dim->state() != QAbstractAnimation::Running && m_dim->currentValue().toDouble() < 1)
                m_dim->start();
        }
        updatePanel();
        if (m_canvas)
            m_canvas->update();
    });
    // Each change makes a new shared set instead of altering the old one, so paint inputs that
    // still hold the earlier pointer keep a set that does not change under them.
    m_matchesWatch = watch(container, graphSearchMatchesProvider, this, [this](const QSet<QString>& matches) {
        m_matches = std::make_shared<const QSet<QString>>(matches);
        m_canvas->update();
    });
    m_pathWatch = watch(container, graphHighlightedPathProvider, this, [this](const QSet<QString>& path) {
        m_path = std::make_shared<const QSet<QString>>(path);
        m_canvas->update();
    });
    m_frameWatch =
        watch(container, graphLayoutControllerProvider, this, [this](const LayoutFrame& frame) { onFrame(frame); });
    // m_graph is the filtered graph, which is drawn, laid out and searched. m_allGraph, set by the
    // next watch, is the unfiltered one; it decides between the loading, error and empty pages and
    // resolves focus requests.
    m_filteredWatch = watch(container, filteredGraphDataProvider, this, [this](const GraphData& graph) {
        m_graph = std::make_shared<const GraphData>(graph);
        rebuild();
    });
    m_dataWatch = watch(container, graphDataProvider, this, [this](const AsyncValue<GraphData>& value) {
        // m_dataState is 0 while loading, 1 on an error and 2 with data. The value is tested
        // first, so one that also carries an error counts as data. The other two branches leave
        // m_allGraph alone, which lets rebuild() keep showing the last graph during a reload or
        // after a failed one.
        if (value.hasValue()) {
            m_dataState = 2;
            m_allGraph = std::make_shared<const GraphData>(value.value());
        } else if (value.hasError()) {
            m_dataState = 1;
            // The old view's own callback invalidates the provider, so a new result may arrive
            // while that view is still handling the click. deleteLater frees it after control is
            // back in the event loop.
            if (m_error)
                m_error->deleteLater();
            m_error = new ErrorStateView(
                value.error(), [this] { m_container.invalidate(graphDataProvider); }, false, m_pages->parentWidget());
            m_pages->addWidget(m_error);
        } else {
            m_dataState = 0;
        }
        rebuild();
    });
    // Handles requests that come in while data is there. An earlier one stays in the provider
    // until rebuild() runs with data and applies it.
    m_focusWatch = watch(container, graphFocusEntityProvider, this, [this](const std::optional<QString>&) {
        if (m_dataState == 2)
            QTimer::singleShot(0, this, [this] { applyFocusRequest(*m_allGraph); });
    });
}

ConnectionsGraphScreen::~ConnectionsGraphScreen() {
    // Must come before the sheet is dismissed. The sheet's callback holds a QPointer that is still
    // valid inside this destructor, and without the flag it could change the selection or move the
    // camera of a screen being torn down.
    m_closed = true;
    if (m_sheet)
        m_sheet->dismiss();
    resetGraphViewStateAfterClose(m_container, m_state.handles);
}

// Takes the lengths of the two scaled axes and returns the larger. With the uniform scales used
// here both are equal: a transform of zoom 2 gives 2, whatever its shift.
double ConnectionsGraphScreen::zoom() const {
    return std::max(std::hypot(m_state.transform.m11(), m_state.transform.m12()),
                    std::hypot(m_state.transform.m21(), m_state.transform.m22()));
}

QRectF ConnectionsGraphScreen::visibleSceneRect() const {
    return graphVisibleSceneRect(m_state.transform, m_canvas ? QSizeF(m_canvas->size()) : QSizeF(size()));
}

// Gathers what one paint needs. Graph and sets are shared by pointer, not copied. The last of the
// colour fields is true when the background is dark, that is, when its lightness is below 0.5.
GraphPaintInputs ConnectionsGraphScreen::paintInputs() const {
    GraphPaintInputs in;
    in.graph = m_graph;
    in.frame = m_frame;
    in.zoom = zoom();
    in.viewport = visibleSceneRect();
    in.hoveredKey = m_state.hoveredKey;
    in.selectedKey = m_state.selectedKey;
    const AppColors& colours = AppColors::of(this);
    in.colours = {colours.textPrimary, colours.textSecondary, colours.surfaceRaised,
                  colours.background.lightnessF() < 0.5};
    in.connectedKeys = m_connected;
    in.searchMatches = m_matches;
    in.highlightedPath = m_path;
    in.entrance = m_entrance->currentValue().toDouble();
    in.dim = m_dim->currentValue().toDouble();
    return in;
}

// Chooses the page, then brings toolbar, legend, empty state and layout in line with m_graph. The
// loading and error pages appear only while no graph has been loaded or the loaded one is empty.
// Called for a change in the filtered graph as well as in the data, so it has to cope with running
// twice in a row.
void ConnectionsGraphScreen::rebuild() {
    if (m_closed)
        return;
    if (m_dataState == 0 && m_allGraph->isEmpty()) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    if (m_dataState == 1 && m_allGraph->isEmpty() && m_error) {
        m_pages->setCurrentWidget(m_error);
        return;
    }
    m_pages->setCurrentWidget(m_body);
    if (m_dataState == 2)
        applyFocusRequest(*m_allGraph);

    // Created on the first pass that gets beyond the loading and error pages; later passes only
    // hand it the new graph, so the widget and its state remain.
    if (!m_toolbar) {
        GraphToolbar::Callbacks callbacks{[this] { fitAll(); }, [this](const QString& key) { goToNode(key); }};
        m_toolbar = new GraphToolbar(m_container, *m_graph, m_state.selectedKey, callbacks, m_canvasArea);
        m_toolbar->show();
    } else {
        m_toolbar->setGraph(*m_graph);
    }
    updateLegend();

    if (m_graph->nodes.isEmpty()) {
        // There are two empty views: one for a workspace without items and one, with a button, for
        // filters that hide everything. The existing view is kept while its kind still fits and is
        // replaced when the kind changes.
        const bool nothingAtAll = m_allGraph->nodes.isEmpty();
        if (m_empty && m_emptyForNothing != nothingAtAll) {
            m_empty->deleteLater();
            m_empty = nullptr;
        }
        if (!m_empty) {
            m_emptyForNothing = nothingAtAll;
            EmptyState::Content content;
            content.icon = char32_t(0xF0616);
            content.iconSize = 64;
            QWidget* action = nullptr;
            if (nothingAtAll) {
                content.title = QStringLiteral("No connections yet");
                content.subtitle = QStringLiteral("Create tasks, notes, or contacts to see how they connect");
            } else {
                content.title = QStringLiteral("No items match these filters");
                content.subtitle = QStringLiteral("Adjust connection settings or restore every item type.");
                auto* button = new QPushButton(QStringLiteral("Show all types"));
                button->setObjectName(QStringLiteral("graphShowAllTypes"));
                button->setMinimumHeight(44);
                button->setProperty("kind", QStringLiteral("filled"));
                connect(button, &QPushButton::clicked, this, [this] {
                    showAllGraphKinds(m_container);
                    m_container.read(graphShowOnlyConnectedProvider.notifier()).setState(false);
                    // A direct or nearby view without its item shows nothing whatever the types: the whole
                    // workspace again.
                    if (!m_state.selectedKey && !m_container.read(graphFocusEntityProvider))
                        m_container.read(graphDensityProvider.notifier()).setState(GraphDensity::all);
                });
                action = button;
            }
            m_empty = new EmptyState(content, action, m_canvasArea);
            m_empty->setObjectName(QStringLiteral("graphEmptyState"));
        }
        // This branch returns without scheduling a layout, so m_frame and the signature stay those
        // of the last graph laid out. If the same nodes and edges come back when the filter is
        // lifted, they reappear in their old places without a new run.
        m_empty->show();
        m_canvas->hide();
        placeOverlays();
        return;
    }
    if (m_empty) {
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    m_canvas->show();
    scheduleLayout(m_graph);
    updatePanel();
    placeOverlays();
    m_canvas->update();
}

// Turns a request to show an entity into a selection. The writes to other providers wait for the
// next turn of the event loop, because this is also called from inside a provider's callback.
// lastFocusRequest marks the request as under way, so several rebuilds in one turn queue it once.
// With a node already selected, the request is left alone.
void ConnectionsGraphScreen::applyFocusRequest(const GraphData& graph) {
    const std::optional<QString> f = m_container.read(graphFocusEntityProvider);
    if (!f || m_state.selectedKey || f == m_state.lastFocusRequest)
        return;
    const std::optional<QString> resolved = resolveGraphNodeKey(graph, *f);
    m_state.lastFocusRequest = f;
    const QString request = *f;
    QTimer::singleShot(0, this, [this, request, resolved] {
        if (m_closed)
            return;
        // Cleared first, so that the same entity can be asked for again later. If the request was
        // replaced or withdrawn during the wait, this run stops here.
        m_state.lastFocusRequest.reset();
        if (m_container.read(graphFocusEntityProvider) != request)
            return;
        // An entity that is not in the graph has its request removed; otherwise each later rebuild
        // would try it again.
        if (!resolved) {
            m_container.read(graphFocusEntityProvider.notifier()).setState(std::nullopt);
            return;
        }
        // The part before the first colon is the kind: "note:42" gives "note". It is toggled only
        // when missing from the filters, so that the node to be shown is not filtered out.
        const QString kind = request.section(QLatin1Char(':'), 0, 0);
        if (!m_container.read(graphFiltersProvider).contains(kind))
            toggleGraphKind(m_container, kind);
        m_container.read(graphShowOnlyConnectedProvider.notifier()).setState(false);
        m_container.read(graphContextEntityProvider.notifier()).setState(request);
        m_container.read(graphFocusEntityProvider.notifier()).setState(std::nullopt);
        // The changed filters may need a new layout before the node has a position. The key
        // therefore waits in pendingFocusKey for onFrame(), unless the current frame already has
        // the node and the view can move at once.
        m_state.pendingFocusKey = resolved;
        selectNode(resolved);
        if (m_frame.contains(*resolved)) {
            m_state.pendingFocusKey.reset();
            centreOnNode(*resolved);
        }
    });
}

// Joins several calls in one turn of the event loop into one layout run. Each call replaces the
// waiting graph, so only the last is laid out; this matters because a data change can reach
// rebuild() through two watches.
void ConnectionsGraphScreen::scheduleLayout(std::shared_ptr<const GraphData> graph) {
    m_state.pendingLayoutGraph = std::move(graph);
    if (m_state.layoutScheduled)
        return;
    m_state.layoutScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_state.layoutScheduled = false;
        auto pending = std::move(m_state.pendingLayoutGraph);
        m_state.pendingLayoutGraph.reset();
        if (pending && !m_closed)
            onGraphChange(pending);
    });
}

// Starts a layout only for a graph that needs one. The pointer test is a cheap way out for the
// same object; the signature then catches a new object with the same nodes, counts and edges. Past
// both tests, the flags are reset so that onFrame() fits the view to the new run.
void ConnectionsGraphScreen::onGraphChange(const std::shared_ptr<const GraphData>& graph) {
    if (graph == m_state.lastLaidOutGraph)
        return;
    m_state.lastLaidOutGraph = graph;
    const quint64 signature = graphLayoutSignature(*graph);
    if (m_state.layoutSignature == signature)
        return;
    m_state.layoutSignature = signature;
    m_state.fitPending = true;
    m_state.autoFitDone = false;
    m_state.framesWithPositions = 0;
    // Copied before update() is called, since frames of the new run replace m_frame through
    // onFrame(). It stays unset when there are no positions yet, as on the first layout.
    std::optional<LayoutPositions> previous;
    if (!m_frame.isEmpty())
        previous = m_frame.positions();
    auto& controller = m_container.read(graphLayoutControllerProvider.notifier());
    // The task is not awaited: the results arrive as frames through the watch on the controller's
    // provider.
    QCoro::Task<> run = controller.update(*graph, std::move(previous));
    Q_UNUSED(run);
    if (reduceMotionOf(this)) {
        m_entrance->stop();
        m_entrance->setCurrentTime(kEntranceMs);
    } else {
        // start() does nothing on an animation that is running, so it is stopped first to begin
        // again from 0.
        m_entrance->stop();
        m_entrance->start();
    }
}

void ConnectionsGraphScreen::onFrame(const LayoutFrame& frame) {
    m_frame = frame;
    if (!frame.isEmpty())
        ++m_state.framesWithPositions;
    // Auto-fit: the first frame with positions fits at once, the converged one fits again.
    if (!frame.isEmpty() && m_state.fitPending) {
        if (!m_state.autoFitDone) {
            setTransform(graphFitTransform(frame, m_canvas->size()));
            m_state.autoFitDone = true;
        }
        if (frame.converged()) {
            // Once the converged frame is fitted, later frames, such as those after a dragged node
            // is let go, leave the camera where the user has it. The camera animation is stopped
            // because its next step would overwrite the fit.
            m_state.fitPending = false;
            m_camera->stop();
            setTransform(graphFitTransform(frame, m_canvas->size()));
        }
    }
    // Comes after the fit and waits one more turn, so the move to the node starts from the fitted
    // view and is not overwritten by it.
    if (m_state.pendingFocusKey && frame.contains(*m_state.pendingFocusKey)) {
        const QString key = *m_state.pendingFocusKey;
        m_state.pendingFocusKey.reset();
        QTimer::singleShot(0, this, [this, key] {
            if (!m_closed)
                centreOnNode(key);
        });
    }
    placeOverlays();
    m_canvas->update();
}

// All changes of m_state.transform go through here, which keeps the canvas and the viewport mark
// on the minimap in step. The minimap gets its own bounds back, since a camera move does not
// change the node positions.
void ConnectionsGraphScreen::setTransform(const QTransform& transform) {
    m_state.transform = transform;
    if (m_minimap && m_minimap->isVisible())
        m_minimap->setContent(m_graph, m_frame, visibleSceneRect(), m_minimap->bounds());
    m_canvas->update();
}

// Starts from the transform as it is now, so a move that interrupts another continues from the
// point reached instead of jumping. With reduced motion the target applies at once.
void ConnectionsGraphScreen::animateTo(const QTransform& target) {
    m_camera->stop();
    if (reduceMotionOf(this)) {
        setTransform(target);
        return;
    }
    m_cameraFrom = m_state.transform;
    m_cameraTo = target;
    m_camera->start();
}

QRectF ConnectionsGraphScreen::cameraArea() const {
    return QRectF(QPointF(0, 0), QSizeF(m_canvas->size()));
}

void ConnectionsGraphScreen::centreOnScenePoint(QPointF scene) {
    animateTo(graphCentredTransform(scene, zoom(), cameraArea()));
}

// Does nothing for a node that has no position in the current frame.
void ConnectionsGraphScreen::centreOnNode(const QString& key) {
    if (const auto p = m_frame.positionOf(key)) {
        // A camera move the user asked for wins over the fit of a converging run.
        m_state.fitPending = false;
        // May run right after selectNode(), before the row has made room for the panel. The free
        // width is therefore worked out from the body, whose width docking does not change, and
        // not from the canvas, which may still be too wide.
        QRectF area = cameraArea();
        // A selected node's panel docks (or has docked) at the right: centre in what it leaves of the canvas.
        if (isWide() && m_container.read(graphSelectedNodeProvider) == key)
            area.setWidth(std::max(0, m_body->width() - ConnectionsGraphScreenState::kPanelWidth));
        animateTo(graphCentredTransform(*p, zoom(), area));
    }
}

void ConnectionsGraphScreen::fitAll() {
    if (m_frame.isEmpty())
        return;
    animateTo(graphFitTransform(m_frame, m_canvas->size()));
    // During a run that has not converged, this asks for one more fit at the end. Setting
    // autoFitDone keeps the frames in between from jumping the view while the animation is under
    // way.
    if (!m_frame.converged()) {
        m_state.fitPending = true;
        m_state.autoFitDone = true;
    }
}

void ConnectionsGraphScreen::selectNode(std::optional<QString> key) {
    m_container.read(graphSelectedNodeProvider.notifier()).select(std::move(key));
}

void ConnectionsGraphScreen::clearSelection() {
    // The density first: the graph never passes through an empty one on the way.
    m_container.read(graphDensityProvider.notifier()).setState(GraphDensity::all);
    selectNode(std::nullopt);
}

// A wide screen docks the panel through updatePanel() when the selection arrives; a narrow one has
// no room for it and opens a sheet instead.
void ConnectionsGraphScreen::handleNodeTap(const QString& key) {
    selectNode(key);
    centreOnNode(key);
    if (!isWide())
        showItemPanelSheet(key);
}

// Unlike a tap, this also highlights the way from the old selection to the new one. The path must
// be found before selectNode(), because the change of selection replaces m_state.selectedKey,
// where the path starts. A key that cannot be resolved is used as it is.
void ConnectionsGraphScreen::goToNode(const QString& key) {
    const std::optional<QString> resolved = resolveGraphNodeKey(*m_graph, key);
    const QString target = resolved.value_or(key);
    if (m_state.selectedKey && *m_state.selectedKey != target) {
        const QSet<QString> path = graphShortestPath(*m_graph, *m_state.selectedKey, target);
        if (!path.isEmpty())
            m_container.read(graphHighlightedPathProvider.notifier()).setState(path);
    }
    selectNode(target);
    centreOnNode(target);
}

void ConnectionsGraphScreen::openItemFinder() {
    // The finder may call back after the screen is gone, which the QPointer then shows as null. An
    // empty key means that nothing was chosen, and the view stays as it is.
    QPointer<ConnectionsGraphScreen> self = this;
    showGraphItemFinder(this, m_graph->nodes, m_state.selectedKey, [self](std::optional<QString> key) {
        if (self && !self->m_closed && key)
            self->goToNode(*key);
    });
}

void ConnectionsGraphScreen::showItemPanelSheet(const QString& key) {
    const std::optional<GraphNode> node = findGraphNode(*m_graph, key);
    if (!node)
        return;
    if (m_sheet)
        m_sheet->dismiss();
    QPointer<ConnectionsGraphScreen> self = this;
    m_sheet =
        showGraphItemPanelSheet(this, m_container, m_navigator, *node, *m_graph, [self](std::optional<QString> chosen) {
            if (!self || self->m_closed)
                return;
            // An item chosen in the sheet becomes the next selection; a sheet closed without a
            // choice ends the selection.
            if (chosen) {
                self->goToNode(*chosen);
                return;
            }
            self->clearSelection();
        });
}

void ConnectionsGraphScreen::updateLegend() {
    QStringList types;
    for (const GraphNode& node : m_graph->nodes)
        types.append(node.type);
    const QStringList kinds = orderEntityKinds(types);
    const bool possible =
        std::any_of(m_graph->edges.begin(), m_graph->edges.end(), [](const GraphEdge& e) { return e.isInferred(); });
    const QString note = graphLegendNote(*m_graph);
    // An unchanged legend keeps its widget, and with it whether it stands open. Without this test
    // each rebuild would close it.
    if (m_legend && kinds == m_legendKinds && possible == m_legendPossible && note == m_legendNote)
        return;
    m_legendKinds = kinds;
    m_legendPossible = possible;
    m_legendNote = note;
    if (m_legend)
        m_legend->deleteLater();
    m_legend = new QWidget(m_canvasArea);
    m_legend->setObjectName(QStringLiteral("graphLegendHost"));
    // The host is placed by hand in the canvas area, so no layout reacts when its size hint
    // changes. The filter catches the layout request and lets placeLegend() follow.
    m_legend->installEventFilter(this);
    auto* column = new QVBoxLayout(m_legend);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* legend = new GraphLegend(kinds, possible, m_legend);
    // Bounded by the canvas, not by the host around it, which takes the legend's own size.
    legend->setArea(m_canvasArea);
    column->addWidget(legend);
    if (!note.isEmpty()) {
        auto* label = new QLabel(note, m_legend);
        label->setObjectName(QStringLiteral("graphLegendNote"));
        QFont font = label->font();
        font.setPixelSize(11);
        label->setFont(font);
        const AppColors& colours = AppColors::of(this);
        QColor surface = colours.surface;
        surface.setAlphaF(0.85f);
        // The HexArgb form keeps the alpha of the surface colour in the style sheet; the plain
        // name() would drop it and paint the note opaque.
        label->setStyleSheet(
            QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; padding: 4px 8px; }")
                .arg(surface.name(QColor::HexArgb), colours.textTertiary.name()));
        column->addWidget(label, 0, Qt::AlignLeft);
    }
    m_legend->show();
}

// The hovered node wins over the selected one, and when the hover ends the selection's neighbours
// come back. The old subscription is dropped before the new one is made, so a late change for the
// former node cannot replace the new set.
void ConnectionsGraphScreen::watchConnectedKeys() {
    const std::optional<QString> focus = m_state.hoveredKey ? m_state.hoveredKey : m_state.selectedKey;
    if (focus == m_connectedFor)
        return;
    m_connectedFor = focus;
    m_connectedWatch = Subscription();
    if (!focus) {
        m_connected.reset();
        return;
    }
    m_connectedWatch = watch(m_container, graphConnectedKeysProvider(*focus), this, [this](const QSet<QString>& keys) {
        m_connected = std::make_shared<const QSet<QString>>(keys);
        m_canvas->update();
    });
}

// Brings the docked panel in line with selection, graph and width. It is rebuilt when its node
// changes or when it has to appear or go; for a mere change of graph the same panel is given the
// new data. A selected key that is not in m_graph counts as no panel.
void ConnectionsGraphScreen::updatePanel() {
    const std::optional<GraphNode> node =
        m_state.selectedKey ? findGraphNode(*m_graph, *m_state.selectedKey) : std::nullopt;
    const bool dock = node && isWide();
    const std::optional<QString> key = dock ? std::optional<QString>(node->key()) : std::nullopt;
    if (key == m_panelKey && (m_panel != nullptr) == dock) {
        // The property holds the address of the graph the panel got last and is only compared, not
        // followed. A new panel has no such property, which reads as null, so the next update
        // hands it the graph once more.
        if (m_panel && m_panel->property("graph").value<const void*>() != m_graph.get()) {
            m_panel->setGraph(*m_graph);
            m_panel->setProperty("graph", QVariant::fromValue<const void*>(m_graph.get()));
        }
        return;
    }
    // A click inside the panel can change the selection and lead here, so the panel must outlive
    // the call and is freed later.
    if (m_panel) {
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    m_panelKey = key;
    if (!dock)
        return;
    GraphNodeDetailPanel::Callbacks callbacks{[this](const QString& next) { goToNode(next); },
                                              [this] { clearSelection(); }};
    m_panel = new GraphNodeDetailPanel(m_container, m_navigator, *node, *m_graph, callbacks, m_body);
    m_panel->setObjectName(QStringLiteral("graphDockedPanel"));
    m_panel->setFixedWidth(ConnectionsGraphScreenState::kPanelWidth);
    // The cast relies on the row layout that the constructor gives m_body.
    static_cast<QHBoxLayout*>(m_body->layout())->addWidget(m_panel);
}

// The children of the canvas area have no layout and are placed here by hand, so this has to run
// after each change of size, content or frame. The calls to raise() put toolbar, legend and
// minimap above the canvas and the empty view.
void ConnectionsGraphScreen::placeOverlays() {
    if (!m_canvasArea)
        return;
    const QRect area = m_canvasArea->rect();
    m_canvas->setGeometry(area);
    if (m_empty)
        m_empty->setGeometry(area);
    if (m_toolbar) {
        m_toolbar->setGeometry(16, 16, std::max(0, area.width() - 32), m_toolbar->sizeHint().height());
        m_toolbar->raise();
    }
    placeLegend();
    const bool showMinimap = m_graph->nodes.size() >= kMinimapNodes && !m_frame.isEmpty() && m_canvas->isVisible();
    m_minimap->setVisible(showMinimap);
    if (showMinimap) {
        // Leaves 16 pixels to the right and bottom edges. In an area of 800 by 600 the corner is
        // at 800 - 16 - 160 = 624 and 600 - 16 - 120 = 464.
        m_minimap->setGeometry(area.width() - 16 - 160, area.height() - 16 - 120, 160, 120);
        m_minimap->setContent(m_graph, m_frame, visibleSceneRect(), graphPositionBounds(m_frame));
        m_minimap->raise();
    }
}

// The bottom edge stays fixed and the legend grows upwards. In an area 600 high, a legend of 120
// starts at 464 and one of 200 at 384; both end at 584.
void ConnectionsGraphScreen::placeLegend() {
    if (!m_legend || !m_canvasArea)
        return;
    const QRect area = m_canvasArea->rect();
    const QSize hint = m_legend->sizeHint();
    m_legend->setGeometry(16, area.height() - 16 - hint.height(), hint.width(), hint.height());
    m_legend->raise();
}

bool ConnectionsGraphScreen::eventFilter(QObject* watched, QEvent* event) {
    // The legend opening or closing asks for another size: its place follows, each step of its animation too.
    if (watched == m_legend && event->type() == QEvent::LayoutRequest)
        placeLegend();
    return QWidget::eventFilter(watched, event);
}

void ConnectionsGraphScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The new width may cross the limit between panel and sheet, so the panel is docked or removed
    // before the overlays are placed.
    updatePanel();
    placeOverlays();
}

void ConnectionsGraphScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

// Finds the node under a point of the canvas in two steps: a wide search for the nearest node
// centre, then an exact test against that node's drawn size. Only the nearest candidate is tested.
std::optional<QString> ConnectionsGraphScreen::nodeAt(QPointF viewPoint) {
    if (m_frame.isEmpty())
        return std::nullopt;
    // The index is rebuilt on the first hit test after the frame has changed, not with each frame,
    // so a running layout costs nothing here while the pointer rests.
    if (!m_state.hitIndexBuilt || !m_state.hitIndex.isBuiltFrom(m_frame)) {
        m_state.hitIndex.rebuild(m_frame);
        m_state.hitIndexBuilt = true;
    }
    const double z = zoom();
    const QPointF scene = m_state.transform.inverted().map(viewPoint);
    // The search radius is in scene units, so the tolerance, which is in pixels, is divided by the
    // zoom. Zoomed out, the same number of pixels covers more of the scene.
    const double radius =
        std::max(ConnectionsGraphScreenState::kHitSearchRadius, ConnectionsGraphScreenState::kHitTolerance / z + 40);
    const std::optional<QString> key = m_state.hitIndex.nearestWithin(scene, radius);
    if (!key)
        return std::nullopt;
    const std::optional<GraphNode> node = findGraphNode(*m_graph, *key);
    // The frame may still belong to an earlier graph and hold a node that m_graph lacks; such a
    // node counts with a radius of 14.
    const double r = node ? graphNodeRadius(int(node->connectionCount), int(m_graph->nodes.size())) : 14;
    const QPointF p = *m_frame.positionOf(*key);
    // Compares in pixels: a node of radius 14 at zoom 0.5 is 7 pixels on the canvas, and the
    // tolerance is added unscaled. Small nodes therefore stay easy to hit when zoomed out.
    if (std::hypot(p.x() - scene.x(), p.y() - scene.y()) * z > r * z + ConnectionsGraphScreenState::kHitTolerance)
        return std::nullopt;
    return key;
}

// Follows the node under the pointer and keeps connected keys, dimming and cursor in line with it.
// When nothing is hovered or selected any more, the dimming goes back to 0 at once, without a
// fade.
void ConnectionsGraphScreen::setHovered(std::optional<QString> key) {
    if (key == m_state.hoveredKey)
        return;
    m_state.hoveredKey = std::move(key);
    watchConnectedKeys();
    if (m_state.hoveredKey || m_state.selectedKey) {
        if (reduceMotionOf(this))
            m_dim->setCurrentTime(kDimMs);
        else if (m_dim->currentValue().toDouble() < 1 && m_dim->state() != QAbstractAnimation::Running)
            m_dim->start();
    } else {
        m_dim->stop();
        m_dim->setCurrentTime(0);
    }
    m_canvas->setCursor(m_state.hoveredKey ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_canvas->update();
}

// Decides by what lies under the pointer whether the press belongs to a node or pans the view.
// Nothing is selected yet; that waits for pointerUp(). A running camera move is stopped so that
// the scene does not slide away under the pointer.
void ConnectionsGraphScreen::pointerDown(QPointF viewPoint) {
    const std::optional<QString> key = nodeAt(viewPoint);
    m_state.drag = NodeDragState{key, viewPoint, false};
    m_state.downOnBackground = !key;
    m_panning = !key;
    m_panFrom = viewPoint;
    m_camera->stop();
}

void ConnectionsGraphScreen::pointerMove(QPointF viewPoint, bool pressed) {
    if (!pressed) {
        setHovered(nodeAt(viewPoint));
        return;
    }
    if (m_state.drag.key) {
        const QPointF d = viewPoint - *m_state.drag.downPosition;
        // Up to the threshold the press still counts as a tap, which forgives a slightly unsteady
        // hand. Once passed, moved stays true even if the pointer returns to where it started.
        if (!m_state.drag.moved && std::hypot(d.x(), d.y()) > ConnectionsGraphScreenState::kDragThreshold) {
            m_state.drag.moved = true;
            m_canvas->setCursor(Qt::ClosedHandCursor);
        }
        if (m_state.drag.moved) {
            const QPointF scene = m_state.transform.inverted().map(viewPoint);
            m_container.read(graphLayoutControllerProvider.notifier()).pin(*m_state.drag.key, scene.x(), scene.y());
        }
        return;
    }
    if (m_panning) {
        const QPointF d = viewPoint - m_panFrom;
        m_panFrom = viewPoint;
        QTransform t = m_state.transform;
        // The last row of the matrix holds the shift in canvas pixels, so the pointer's step is
        // added without dividing by the zoom.
        t.setMatrix(t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31() + d.x(), t.m32() + d.y(), t.m33());
        setTransform(t);
        // Measured from the press, not from the last move, since each single step may be tiny.
        // Past the threshold the press is a pan, and its release no longer clears the selection.
        const QPointF total = viewPoint - *m_state.drag.downPosition;
        if (std::hypot(total.x(), total.y()) > ConnectionsGraphScreenState::kDragThreshold)
            m_state.downOnBackground = false;
    }
}

void ConnectionsGraphScreen::pointerUp(QPointF viewPoint) {
    // The press is copied and cleared before anything acts on it, so code reached from the tap
    // handlers, such as an opening sheet, finds no drag in progress.
    const NodeDragState drag = m_state.drag;
    const bool background = m_state.downOnBackground;
    m_state.drag = NodeDragState{};
    m_panning = false;
    m_state.downOnBackground = false;
    if (drag.key) {
        if (drag.moved) {
            auto& controller = m_container.read(graphLayoutControllerProvider.notifier());
            // Pins the node at the point of release before letting it go, as the last move event
            // may have been somewhere else.
            const QPointF scene = m_state.transform.inverted().map(viewPoint);
            controller.pin(*drag.key, scene.x(), scene.y());
            controller.release(*drag.key);
            controller.reheat();
            m_canvas->setCursor(m_state.hoveredKey ? Qt::PointingHandCursor : Qt::ArrowCursor);
        } else {
            handleNodeTap(*drag.key);
        }
        return;
    }
    if (background)
        backgroundTap();
}

// Ends a press without a tap. Only a node that was moved has been pinned, so only that one needs
// releasing.
void ConnectionsGraphScreen::pointerCancel() {
    if (m_state.drag.key && m_state.drag.moved)
        m_container.read(graphLayoutControllerProvider.notifier()).release(*m_state.drag.key);
    m_state.drag = NodeDragState{};
    m_panning = false;
    m_state.downOnBackground = false;
}

void ConnectionsGraphScreen::backgroundTap() {
    if (m_state.selectedKey)
        clearSelection();
}

// Zooms around the pointer by keeping the scene point under it in place. From zoom 1 without
// shift, a factor of 1.1 at (300, 200) gives a shift of 300 - 330 = -30 and 200 - 220 = -20, and
// 300 * 1.1 - 30 is 300 again. At a zoom limit nothing happens, and a zoom of 0 has no inverse to
// work with.
void ConnectionsGraphScreen::wheelZoom(QPointF viewPoint, double factor) {
    const double z = zoom();
    const double next =
        std::clamp(z * factor, ConnectionsGraphScreenState::kMinZoom, ConnectionsGraphScreenState::kMaxZoom);
    if (next == z || z <= 0)
        return;
    const QPointF scene = m_state.transform.inverted().map(viewPoint);
    m_camera->stop();
    setTransform(QTransform(next, 0, 0, next, viewPoint.x() - scene.x() * next, viewPoint.y() - scene.y() * next));
}

GraphCanvasView::GraphCanvasView(ConnectionsGraphScreen* screen, QWidget* parent)
    : QWidget(parent)
    , m_screen(screen) {
    setObjectName(QStringLiteral("graphCanvas"));
    // Without tracking, Qt sends move events only while a button is down, and hovering would not
    // work.
    setMouseTracking(true);
    // Qt then does not clear the widget before painting, so paintEvent() has to cover the whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GraphCanvasView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Filled before the transform is set, so that the rectangle is in widget coordinates and
    // covers all of it at any zoom.
    p.fillRect(rect(), AppColors::of(this).background);
    p.setTransform(m_screen->state().transform);
    ConnectionsGraphPainter(m_screen->paintInputs()).paint(p);
}

void ConnectionsGraphScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Ctrl+F and Escape are bound to the screen and what is inside it: take the focus when it is elsewhere, so
    // they answer as soon as the screen shows.
    if (!isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != this)
        setFocus(Qt::OtherFocusReason);
}

void GraphCanvasView::mousePressEvent(QMouseEvent* event) {
    // The canvas takes no focus itself; a press puts it on the screen, where its keys are bound.
    m_screen->setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton)
        m_screen->pointerDown(event->position());
}

void GraphCanvasView::mouseMoveEvent(QMouseEvent* event) {
    m_screen->pointerMove(event->position(), event->buttons() & Qt::LeftButton);
}

void GraphCanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_screen->pointerUp(event->position());
}

void GraphCanvasView::wheelEvent(QWheelEvent* event) {
    // A usual wheel notch is 120 units. A delta of 240 gives two steps and a factor of 1.21, and
    // -120 gives about 0.91; fine touchpad deltas give fractions of a step.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        m_screen->wheelZoom(event->position(), std::pow(1.1, steps));
    event->accept();
}

void GraphCanvasView::leaveEvent(QEvent*) {
    // A point this far away is near no node, so the hover and its dimming end when the pointer
    // leaves.
    m_screen->pointerMove(QPointF(-1e9, -1e9), false);
}

GraphMinimap::GraphMinimap(std::function<void(QPointF)> centreOn, QWidget* parent)
    : QWidget(parent)
    , m_centreOn(std::move(centreOn)) {
    setObjectName(QStringLiteral("graphMinimap"));
    setFixedSize(160, 120);
}

// Takes over all that the minimap draws. The bounds are kept as well, because mousePressEvent()
// needs them to turn a click back into a scene point.
void GraphMinimap::setContent(std::shared_ptr<const GraphData> graph, LayoutFrame frame, QRectF viewport,
                              QRectF bounds) {
    m_graph = std::move(graph);
    m_frame = std::move(frame);
    m_viewport = viewport;
    m_bounds = bounds;
    update();
}

void GraphMinimap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colours = AppColors::of(this);
    QColor surface = colours.surfaceRaised;
    surface.setAlphaF(0.85f);
    QColor edge = colours.textPrimary;
    edge.setAlphaF(0.15f);
    p.setPen(QPen(edge, 1));
    p.setBrush(surface);
    // The inset of half a pixel keeps the one-pixel border inside the widget and on whole pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    GraphMinimapPainter(m_graph, m_frame, m_viewport, m_bounds, colours.textPrimary).paint(p, QSizeF(size()));
}

void GraphMinimap::mousePressEvent(QMouseEvent* event) {
    // Bounds without width or height, as before the first content, give no scale by which a click
    // could be mapped back.
    if (m_bounds.width() <= 0 || m_bounds.height() <= 0)
        return;
    m_centreOn(minimapFit(m_bounds, QSizeF(size())).toScene(event->position()));
}

GraphLoadingView::GraphLoadingView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("graphLoadingView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    auto* header = new QHBoxLayout();
    auto* tile = new QLabel(this);
    tile->setFixedSize(48, 48);
    auto* tileRow = new QHBoxLayout(tile);
    tileRow->setContentsMargins(0, 0, 0, 0);
    auto* hub = new IconView(0xE33C, 24, tile);
    hub->setColor(accentColor);
    tileRow->addWidget(hub, 0, Qt::AlignCenter);
    // An alpha of 51 out of 255 makes the gradient one fifth opaque.
    tile->setStyleSheet(QStringLiteral("color: #E2725B; border-radius: 12px; background: qlineargradient(x1:0, y1:0, "
                                       "x2:1, y2:0, stop:0 rgba(226,114,91,51), stop:1 rgba(62,87,102,51));"));
    header->addWidget(tile);
    header->addSpacing(16);
    auto* title = new QLabel(QStringLiteral("Connections"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(28);
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    column->addLayout(header);
    // This stretch and the equal one after the spinner share the space below the header, which
    // centres the spinner there.
    column->addStretch(1);
    column->addWidget(new LoadingSpinner(32, 2, std::nullopt, this), 0, Qt::AlignCenter);
    column->addStretch(1);
}

void GraphLoadingView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

} // namespace korvella
