// Gallery pages of the graph's panel views: the item panel with grouped connections and possible matches, the
// toolbar with filters active, the legend open, and the item finder; and the painter at four zooms.
#include "features/graph/connections_graph_screen.h"
#include "features/graph/graph_data_provider.h"
#include "features/graph/graph_layout_controller.h"
#include "features/graph/graph_painter.h"
#include "features/graph/graph_view_state.h"
#include "features/graph/layout/force_layout.h"
#include "features/graph/layout/layout_random.h"
#include "features/graph/panel/graph_item_finder.h"
#include "features/graph/panel/graph_item_panel.h"
#include "features/graph/panel/graph_toolbar.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/motion_settings.h"
#include "support/connections_view_rig.h"
#include "support/manual_timers.h"
#include "ui/gallery.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// Draws the graph's views from graphs built in code. The small graph feeds the panel, toolbar,
// legend, finder and painter tiles; a larger seeded one is laid out for the zoom tiles; a star
// around one hub fills the whole screen view. Nodes are found by a key of type and id, such as
// "person:ana", and positions, selections and connected sets must spell it the same way. Rigs are
// allocated and not deleted, because widgets on the canvas keep using their containers after the
// page function returns. Views with a container need it settled before their content can be relied
// on.
GraphNode galleryGraphNode(const char* type, const char* id, const char* title, qint64 connections, qint64 stack = 1) {
    GraphNode node;
    node.type = QString::fromLatin1(type);
    node.id = QString::fromLatin1(id);
    node.title = QString::fromUtf8(title);
    node.connectionCount = connections;
    node.stackCount = stack;
    return node;
}

// The direction runs from a to b. One flag sets two fields together, so an edge is either system
// and inferred or manual and established, with no mix of the two. The received ids are set equal
// to the plain ones.
GraphEdge galleryGraphEdge(const GraphNode& a, const GraphNode& b, const char* linkId, const char* relation,
                           bool inferred, const char* explanation = "") {
    GraphEdge edge;
    edge.linkId = QString::fromLatin1(linkId);
    edge.sourceType = a.type;
    edge.sourceId = edge.receivedSourceId = a.id;
    edge.targetType = b.type;
    edge.targetId = edge.receivedTargetId = b.id;
    edge.relationType = QString::fromLatin1(relation);
    edge.linkType = QStringLiteral("related");
    edge.sourceKind = inferred ? EdgeSourceKind::system : EdgeSourceKind::manual;
    edge.relationshipState = inferred ? EdgeRelationshipState::inferred : EdgeRelationshipState::established;
    edge.explanation = QString::fromUtf8(explanation);
    return edge;
}

// Ana must stay first, as the item panel page opens nodes[0] and then looks for a section named
// after her. The connection counts are written by hand, not summed from the edges, so adding an
// edge here does not change them. Ana's two inferred edges supply the possible matches.
GraphData galleryGraph() {
    const GraphNode ana = galleryGraphNode("person", "ana", "Ana Ruiz", 4);
    const GraphNode acme = galleryGraphNode("organization", "acme", "Acme Corp", 2);
    const GraphNode budget = galleryGraphNode("task", "budget", "Quarterly budget review", 1, 4);
    const GraphNode hiring = galleryGraphNode("note", "hiring", "Hiring plan", 2);
    const GraphNode offsite = galleryGraphNode("note", "offsite", "Offsite ideas", 1);
    const GraphNode design = galleryGraphNode("task", "design", "Design review", 0);
    GraphData graph;
    graph.nodes = {ana, acme, budget, hiring, offsite, design};
    graph.edges = {
        galleryGraphEdge(ana, acme, "l1", "works_at", false),
        galleryGraphEdge(ana, budget, "l2", "", false),
        galleryGraphEdge(hiring, ana, "l3", "mentioned_in", false, "Mentions \"Ana\" twice"),
        galleryGraphEdge(ana, offsite, "s1", "similar_to", true, "Both talk about the team offsite"),
        galleryGraphEdge(ana, design, "s2", "references", true),
    };
    return graph;
}

// Each call makes a separate rig with its own container. The toolbar page depends on this to
// filter one toolbar and leave the other alone.
test::ConnectionsViewRig& graphGalleryRig() {
    return *new test::ConnectionsViewRig(QSize(1200, 900));
}

// The gallery graph painted around its middle at one zoom, with the painter's inputs as the screen fills them.
class GalleryGraphTile : public QWidget {
public:
    GalleryGraphTile(double zoom, std::optional<QString> selected, std::optional<QString> hovered, bool path)
        : m_zoom(zoom)
        , m_selected(std::move(selected))
        , m_hovered(std::move(hovered))
        , m_path(path) {}

protected:
    // Graph and positions are static, built at the first paint and shared by all tiles; what
    // differs between tiles comes from the members. The background is filled while the painter
    // still works in widget pixels, before the scene transform is set.
    void paintEvent(QPaintEvent*) override {
        static const auto graph = std::make_shared<const GraphData>(galleryGraph());
        // Scene coordinates with Ana at the origin. Each key must equal the key() of a node in
        // galleryGraph, since the frame is made by matching these entries against the node keys.
        static const LayoutPositions positions{{QStringLiteral("person:ana"), QPointF(0, 0)},
                                               {QStringLiteral("organization:acme"), QPointF(-150, -90)},
                                               {QStringLiteral("task:budget"), QPointF(160, -70)},
                                               {QStringLiteral("note:hiring"), QPointF(-130, 110)},
                                               {QStringLiteral("note:offsite"), QPointF(150, 100)},
                                               {QStringLiteral("task:design"), QPointF(20, 170)}};
        QStringList keys;
        for (const GraphNode& node : graph->nodes)
            keys << node.key();
        const AppColors& colours = AppColors::of(this);
        QPainter p(this);
        p.fillRect(rect(), colours.background);
        // Scales the scene and puts its origin at the middle of the tile, raised by 20 scene units
        // because the nodes reach further down (170) than up (-90). In a tile 400 high at zoom
        // 1.2, Ana lands at y 200 - 24 = 176.
        const QTransform transform(m_zoom, 0, 0, m_zoom, width() / 2.0, height() / 2.0 - 20 * m_zoom);
        GraphPaintInputs in;
        in.graph = graph;
        in.frame = LayoutFrame::fromPositions(keys, positions, true, 0);
        in.zoom = m_zoom;
        // Taken from the same transform the painter gets below, so the visible area in scene
        // coordinates agrees with what is drawn.
        in.viewport = graphVisibleSceneRect(transform, QSizeF(size()));
        in.selectedKey = m_selected;
        in.hoveredKey = m_hovered;
        // The last value tells the painter that the theme is dark, judged by a background
        // lightness under one half.
        in.colours = {colours.textPrimary, colours.textSecondary, colours.surfaceRaised,
                      colours.background.lightnessF() < 0.5};
        // A hovered node takes precedence over a selected one. With neither, the connected set
        // stays empty and nothing is dimmed.
        const std::optional<QString> focus = m_hovered ? m_hovered : m_selected;
        QSet<QString> connected;
        // The focus goes in first, so it counts as connected even if no edge touches it. Both ends
        // of each matching edge are added and the set drops repeats: for "task:budget" the result
        // is the budget review and Ana.
        if (focus) {
            connected.insert(*focus);
            for (const GraphEdge& e : graph->edges)
                if (e.sourceKey() == *focus || e.targetKey() == *focus)
                    connected << e.sourceKey() << e.targetKey();
        }
        in.connectedKeys = std::make_shared<const QSet<QString>>(connected);
        QSet<QString> path;
        // The pair key names the two ends of the mention edge l3, so the lit path is a single link
        // that exists in the graph.
        if (m_path)
            path.insert(graphPairKey(QStringLiteral("note:hiring"), QStringLiteral("person:ana")));
        in.highlightedPath = std::make_shared<const QSet<QString>>(path);
        in.dim = focus ? 1 : 0;
        p.setTransform(transform);
        ConnectionsGraphPainter(in).paint(p);
    }

private:
    double m_zoom;
    std::optional<QString> m_selected;
    std::optional<QString> m_hovered;
    bool m_path;
};

} // namespace

// Dots at 0.15, small shapes at 0.3, medium with a hover at 0.6, and full detail with a selection, its labels and
// a path at 1.2.
KORVELLA_GALLERY_PAGE(graph_painter_zooms, QSize(1000, 760), [](gallery::Page& page) {
    auto* grid = new QGridLayout(page.canvas);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    grid->addWidget(new GalleryGraphTile(0.15, std::nullopt, std::nullopt, false), 0, 0);
    grid->addWidget(new GalleryGraphTile(0.3, std::nullopt, std::nullopt, false), 0, 1);
    // Hover and selection are tried in separate tiles, because a hover would take the focus from a
    // selection in the same one.
    grid->addWidget(new GalleryGraphTile(0.6, std::nullopt, QStringLiteral("person:ana"), false), 1, 0);
    grid->addWidget(new GalleryGraphTile(1.2, QStringLiteral("person:ana"), std::nullopt, true), 1, 1);
});

KORVELLA_GALLERY_PAGE(graph_item_panel, QSize(360, 900), [](gallery::Page& page) {
    test::ConnectionsViewRig& rig = graphGalleryRig();
    setProviderScope(page.canvas, *rig.container);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    const GraphData graph = galleryGraph();
    auto* panel = new GraphNodeDetailPanel(*rig.container, &rig.navigator, graph.nodes[0], graph, {});
    column->addWidget(panel);
    // The first settle lets the panel build its sections; a search before it could miss the
    // possible matches.
    rig.settle();
    // Keyboard focus goes to the header of the possible matches, so its focused look is in the
    // picture. If section or header is absent, the page is still drawn, only without focus.
    if (auto* section = panel->findChild<QWidget*>(QStringLiteral("graph-possible:person:ana")))
        if (auto* header = section->findChild<PressableControl*>())
            header->setFocus();
    page.advance(std::chrono::milliseconds(400));
    rig.settle();
});

KORVELLA_GALLERY_PAGE(graph_toolbar, QSize(520, 220), [](gallery::Page& page) {
    test::ConnectionsViewRig& rig = graphGalleryRig();
    setProviderScope(page.canvas, *rig.container);
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(new GraphToolbar(*rig.container, galleryGraph(), std::nullopt, {}), 0, Qt::AlignLeft);
    // A second container, so one toolbar shows its filters active.
    auto& filtered = graphGalleryRig();
    // Only the second container's filter state changes. The canvas scope belongs to the first one,
    // so the second toolbar gets its container through its constructor.
    toggleGraphKind(*filtered.container, QStringLiteral("habit"));
    column->addWidget(new GraphToolbar(*filtered.container, galleryGraph(), std::nullopt, {}), 0, Qt::AlignLeft);
    column->addStretch(1);
    // Each rig is settled by itself, as the two containers share no state.
    rig.settle();
    filtered.settle();
});

KORVELLA_GALLERY_PAGE(graph_legend, QSize(480, 420), [](gallery::Page& page) {
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    const QStringList kinds{QStringLiteral("person"), QStringLiteral("organization"), QStringLiteral("task"),
                            QStringLiteral("note")};
    row->addWidget(new GraphLegend(kinds, true), 0, Qt::AlignTop);
    auto* open = new GraphLegend(kinds, true);
    row->addWidget(open, 0, Qt::AlignTop);
    row->addStretch(1);
    // Opened before time is advanced, so the 400 ms cover the opening and the picture shows its
    // end. The first legend is left as built for comparison.
    open->setExpanded(true);
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(graph_item_finder, QSize(520, 560), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new GraphItemFinder(galleryGraph().nodes, QStringLiteral("task:budget"), {}));
});

// The canvas at four zooms over one settled graph: dots only, small shapes, medium with some labels, and full
// detail around a selected node with its connections lit.
namespace {

// The page prepares the graph, frame, zoom and selection. Viewport and colours depend on the
// tile's size and theme, so they are filled in at paint time on a copy of the stored inputs.
class GraphZoomTile : public QWidget {
public:
    GraphZoomTile(GraphPaintInputs inputs, QPointF centre, QWidget* parent)
        : QWidget(parent)
        , m_in(std::move(inputs))
        , m_centre(centre) {
        // The graph_zooms page works out its fitting zoom from the same 380 by 300; change both
        // together.
        setFixedSize(380, 300);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const AppColors& colours = AppColors::of(this);
        p.fillRect(rect(), colours.background);
        // Qt applies the last call first: a point is moved by minus the centre, scaled, then moved
        // to the middle of the tile. With centre (100, 50) and zoom 0.8, the point (110, 50) lands
        // at (190 + 8, 150).
        QTransform transform;
        transform.translate(width() / 2.0, height() / 2.0);
        transform.scale(m_in.zoom, m_in.zoom);
        transform.translate(-m_centre.x(), -m_centre.y());
        GraphPaintInputs in = m_in;
        in.viewport = graphVisibleSceneRect(transform, QSizeF(size()));
        in.colours = {colours.textPrimary, colours.textSecondary, colours.surfaceRaised,
                      colours.background.lightnessF() < 0.5};
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(transform);
        ConnectionsGraphPainter(in).paint(p);
        // The caption is drawn in widget pixels, so it keeps its size and corner whatever the
        // zoom.
        p.resetTransform();
        p.setPen(colours.textSecondary);
        p.drawText(QRectF(10, 8, 200, 18), QStringLiteral("Zoom %1").arg(m_in.zoom, 0, 'f', 2));
    }

private:
    GraphPaintInputs m_in;
    QPointF m_centre;
};

// Builds 90 nodes and 89 edges. Each node after the first links to one earlier node, so the graph
// is connected and has no self links or double links. Kind and title repeat with periods 7 and 10,
// so ids come from the index to keep keys unique.
std::shared_ptr<const GraphData> zoomGalleryGraph() {
    static const char* const kinds[] = {"task", "note", "project", "person", "organization", "goal", "habit"};
    static const char* const titles[] = {
        "Quarterly budget review", "Hiring plan",   "Website relaunch", "Ana Ruiz",         "Acme Corp",
        "Run a half marathon",     "Morning pages", "Offsite ideas",    "Call the plumber", "Reading list"};
    auto graph = std::make_shared<GraphData>();
    // A fixed seed gives the same graph on each run. An added, removed or reordered draw below
    // changes all that follow it, and with them the whole picture.
    SplitMix64 random(5);
    const int n = 90;
    for (int i = 0; i < n; ++i) {
        GraphNode node;
        node.type = QString::fromLatin1(kinds[i % 7]);
        node.id = QStringLiteral("n%1").arg(i);
        node.title = QString::fromUtf8(titles[i % 10]);
        graph->nodes.append(node);
    }
    // A few hubs with many links, the rest in loose chains, one in four links inferred.
    for (int i = 1; i < n; ++i) {
        // Indices 9, 18 and so on up to 81 go straight to node 0 and use no draw. The others pick
        // a number from 0 to i - 1, which is always an earlier node; i = 1 can only pick 0. Node 0
        // therefore has at least ten links.
        const int j = i % 9 == 0 ? 0 : int(random.next() % std::uint64_t(i));
        GraphEdge edge = galleryGraphEdge(graph->nodes[i], graph->nodes[j], "", "", random.next() % 4 == 0);
        edge.linkId = QStringLiteral("z%1").arg(i);
        edge.relevance = double(random.next() % 100) / 100;
        // Relevance runs from 0.00 to 0.99 in hundredths, and the lower bounds are inclusive: 0.70
        // is primary, 0.69 and 0.40 are secondary, 0.39 is weak.
        edge.tier = edge.relevance >= 0.7   ? EdgeTier::primary
                    : edge.relevance >= 0.4 ? EdgeTier::secondary
                                            : EdgeTier::weak;
        graph->edges.append(edge);
    }
    for (const GraphEdge& edge : graph->edges)
        for (GraphNode& node : graph->nodes)
            if (node.key() == edge.sourceKey() || node.key() == edge.targetKey())
                ++node.connectionCount;
    // The counts were taken after the last edge was added and include inferred links, so over all
    // nodes they sum to 178, two for each edge.
    return graph;
}

} // namespace

KORVELLA_GALLERY_PAGE(graph_zooms, QSize(800, 640), [](gallery::Page& page) {
    const auto graph = zoomGalleryGraph();
    ForceLayout layout;
    layout.seed(*graph);
    // The cap of 400 steps ends the loop even if the layout has not converged by then.
    for (int s = 0; s < 400 && !layout.converged(); ++s)
        layout.step();
    QStringList keys;
    std::vector<QPointF> points;
    // Keys and points are filled in one pass because the frame pairs them by index; position(i) is
    // read as the place of nodes[i].
    for (int i = 0; i < int(graph->nodes.size()); ++i) {
        keys.append(graph->nodes[i].key());
        points.push_back(layout.position(i));
    }
    const LayoutFrame frame(std::make_shared<const LayoutKeyIndex>(keys), std::move(points), true, 1);
    const QRectF bounds = graphPositionBounds(frame);
    const QString hub = graph->nodes[0].key();
    const QPointF hubAt = frame.positionOf(hub).value_or(bounds.center());
    // Holds the far end of each link at node 0, and then node 0 itself, so that the selected node
    // is not treated as unconnected.
    auto connected = std::make_shared<QSet<QString>>();
    for (const GraphEdge& edge : graph->edges)
        if (edge.sourceKey() == hub || edge.targetKey() == hub)
            connected->insert(edge.sourceKey() == hub ? edge.targetKey() : edge.sourceKey());
    connected->insert(hub);

    auto* grid = new QGridLayout(page.canvas);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setSpacing(12);
    // The smaller ratio makes both sides fit. Bounds of 1000 by 600 give min(0.38, 0.5) = 0.38,
    // and the first tile then uses 0.6 of it, 0.228, but never less than 0.1.
    const double fitZoom = std::min(380 / bounds.width(), 300 / bounds.height());
    const struct {
        double zoom;
        bool selected;
    } tiles[] = {{std::max(0.1, fitZoom * 0.6), false}, {0.45, false}, {0.8, false}, {1.25, true}};
    for (int t = 0; t < 4; ++t) {
        GraphPaintInputs in;
        in.graph = graph;
        in.frame = frame;
        in.zoom = tiles[t].zoom;
        if (tiles[t].selected) {
            in.selectedKey = hub;
            in.connectedKeys = connected;
        }
        // The first tile is centred on the whole graph, the closer ones on the hub, where there is
        // something to see at high zoom. The index fills the grid row by row.
        grid->addWidget(new GraphZoomTile(in, t == 0 ? bounds.center() : hubAt, page.canvas), t / 2, t % 2);
    }
});

// The screen over a crowded little graph: the legend opened over the canvas's bottom left, and the Direct view of
// a hub whose neighbours sit close together, their labels kept apart.
namespace {

// A star: each of the nine items links only to Ana, whose count of 9 is written by hand and must
// follow the number of titles. All links share one relevance and tier, so none stands out by
// weight.
GraphData crowdedGalleryGraph() {
    GraphData graph;
    const GraphNode hub = galleryGraphNode("person", "ana", "Ana Ruiz", 9);
    graph.nodes.append(hub);
    const char* const titles[] = {"Quarterly budget review", "Hiring plan", "Offsite ideas", "Design review",
                                  "Website relaunch",        "Call Acme",   "Reading list",  "Team retro",
                                  "Onboarding checklist"};
    for (int i = 0; i < 9; ++i) {
        const QByteArray id = QByteArray("n") + QByteArray::number(i);
        const GraphNode node = galleryGraphNode(i % 2 ? "task" : "note", id.constData(), titles[i], 1);
        graph.nodes.append(node);
        GraphEdge edge = galleryGraphEdge(hub, node, (QByteArray("c") + id).constData(), "", false);
        edge.relevance = 0.8;
        edge.tier = EdgeTier::primary;
        graph.edges.append(edge);
    }
    return graph;
}

// Runs the real screen on manual timers and scripted data. The constructor switches animations off
// for the whole program, so each page must call finish to put the setting back. Timers, navigator
// and repository are declared before the container that refers to them, so they are built first
// and would be destroyed after it.
struct GalleryGraphScreen {
    GraphData graph = crowdedGalleryGraph();
    ManualTimers timers;
    test::RecordingNavigator navigator;
    std::shared_ptr<test::ScriptedLinkRepository> repository = std::make_shared<test::ScriptedLinkRepository>();
    std::unique_ptr<ProviderContainer> container;
    ConnectionsGraphScreen* screen = nullptr;

    explicit GalleryGraphScreen(gallery::Page& page) {
        // The provider's lambda keeps its own copy, so loading the data does not reach back into
        // the rig.
        const GraphData data = graph;
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            linkRepositoryProvider.overrideWithValue(std::static_pointer_cast<LinkRepository>(repository)),
            interactionsLoggerProvider.overrideWithValue(std::shared_ptr<InteractionLogger>()),
            graphLayoutTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers)),
            graphDataProvider.overrideWith([data](Ref&) -> QCoro::Task<GraphData> { co_return data; }),
        });
        setProviderScope(page.canvas, *container);
        auto* column = new QVBoxLayout(page.canvas);
        column->setContentsMargins(0, 0, 0, 0);
        // The nodes' entrance and the camera run on real time, which stands still here: they jump to their end
        // until `finish`.
        animated = !MotionSettings::instance().disableAnimations();
        MotionSettings::instance().setDisableAnimations(true);
        screen = new ConnectionsGraphScreen(*container, &navigator, page.canvas);
        column->addWidget(screen);
        settle();
    }
    // Frames on: the layout's last frame, then the fit that follows it after a frame.
    void finish(gallery::Page& page) {
        for (int i = 0; i < 4; ++i) {
            settle();
            page.advance(std::chrono::milliseconds(100));
        }
        screen->fitAll(); // at once: no motion
        settle();
        // Comes after the fit, which needs animations off to take effect at once. The value saved
        // by the constructor is restored, so a program that started with animations disabled keeps
        // them so.
        MotionSettings::instance().setDisableAnimations(!animated);
    }
    bool animated = true;
    // Each round handles events, flushes the providers and fires the next timer. Running out of
    // timers does not end the loop before the 22nd round, since a load may still be about to start
    // one; the limit of 400 stops timers that keep renewing themselves. The last event pass
    // handles what the final round posted.
    void settle() {
        for (int i = 0; i < 400; ++i) {
            QApplication::processEvents();
            container->flush();
            if (!timers.advanceToNext() && i > 20)
                break;
        }
        QApplication::processEvents();
    }
};

} // namespace

KORVELLA_GALLERY_PAGE(graph_screen_legend_open, QSize(1000, 640), [](gallery::Page& page) {
    auto* rig = new GalleryGraphScreen(page); // lives as long as the gallery, as the other rigs here
    // The legend is opened before finish, so the final fit of the view happens with it already
    // open.
    if (auto* legend = rig->screen->findChild<GraphLegend*>())
        legend->setExpanded(true);
    page.advance(std::chrono::milliseconds(400));
    rig->finish(page);
});

KORVELLA_GALLERY_PAGE(graph_screen_direct_labels, QSize(1000, 640), [](gallery::Page& page) {
    auto* rig = new GalleryGraphScreen(page); // lives as long as the gallery, as the other rigs here
    // Ana is selected before the density changes, so the Direct view finds its hub in place. The
    // rounds that follow let the change reach the screen before finish fits it.
    rig->container->read(graphSelectedNodeProvider.notifier()).select(QStringLiteral("person:ana"));
    rig->container->read(graphDensityProvider.notifier()).setState(GraphDensity::direct);
    rig->settle();
    page.advance(std::chrono::milliseconds(600));
    rig->finish(page);
});

// The hover card at a far zoom and a near one: the same size on the screen at both.
KORVELLA_GALLERY_PAGE(graph_hover_card_zooms, QSize(1000, 380), [](gallery::Page& page) {
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(new GalleryGraphTile(0.25, std::nullopt, QStringLiteral("task:budget"), false));
    row->addWidget(new GalleryGraphTile(1.4, std::nullopt, QStringLiteral("task:budget"), false));
});
