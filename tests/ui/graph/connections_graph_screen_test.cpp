/*
 * Drives a whole connections graph screen with mouse events, keys and provider writes, then checks
 * what it shows. GraphScreenRig puts the screen in a window over a provider container whose link
 * repository, layout timers and graph data are replaced. Events go in at the canvas or the screen,
 * and results are read back from the providers, the layout frame and the overlay host. The layout
 * advances on manual timers, so a test calls settle() after an action before it reads the outcome,
 * or settleCamera() where an animation has to finish. The graph reaches its provider through one
 * global pointer, so rigs have to live one after another. The rules test works without a rig and
 * calls the free graph functions directly.
 */
#include "features/graph/connections_graph_screen.h"
#include "features/graph/graph_data_provider.h"
#include "features/graph/graph_layout_controller.h"
#include "features/graph/panel/graph_item_finder.h"
#include "features/graph/panel/graph_item_panel.h"
#include "features/graph/panel/graph_toolbar.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/page_states/empty_state.h"
#include "support/connections_view_rig.h"
#include "support/manual_timers.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace korvella {
namespace {

// The graphDataProvider override has no captures and reads the graph through this pointer. The rig
// sets it before the container is built and clears it on destruction, so two rigs alive together
// would both serve the newer one's graph.
GraphData* g_screenGraph = nullptr;

// The connection count is stored as given and not derived from the edges, so a caller has to keep
// the two in step. The title is built from the id, which is why typing "Item n3" finds n3.
GraphNode screenNode(const QString& type, const QString& id, qint64 connections) {
    GraphNode node;
    node.type = type;
    node.id = id;
    node.title = QStringLiteral("Item ") + id;
    node.connectionCount = connections;
    return node;
}

// Both ends are notes, so this cannot link the person node. The link id joins the two ids, so n0
// and n1 give "n0n1", which stays unique as long as each pair is linked once.
GraphEdge screenEdge(const QString& a, const QString& b) {
    GraphEdge edge;
    edge.sourceType = QStringLiteral("note");
    edge.sourceId = a;
    edge.targetType = QStringLiteral("note");
    edge.targetId = b;
    edge.linkId = a + b;
    edge.relevance = 0.8;
    edge.tier = EdgeTier::primary;
    return edge;
}

// Notes n0 … n5 in a chain; person p0 alone.
GraphData chainGraph() {
    GraphData graph;
    // The two ends of the chain, n0 and n5, have one neighbour and the others two. The hit test
    // depends on this count, because it expects a radius of 20 for two connections.
    for (int i = 0; i < 6; ++i)
        graph.nodes.append(screenNode(QStringLiteral("note"), QStringLiteral("n%1").arg(i), i == 0 || i == 5 ? 1 : 2));
    // p0 has no edge, so no path leads to it. With the six notes it makes the seven nodes that
    // later tests expect once the whole graph is back.
    graph.nodes.append(screenNode(QStringLiteral("person"), QStringLiteral("p0"), 0));
    // Stops at i = 4, which gives five edges, n0–n1 up to n4–n5.
    for (int i = 0; i + 1 < 6; ++i)
        graph.edges.append(screenEdge(QStringLiteral("n%1").arg(i), QStringLiteral("n%1").arg(i + 1)));
    return graph;
}

// The screen over a fixed graph, its layout run here on manual timers until it settles.
struct GraphScreenRig {
    explicit GraphScreenRig(GraphData data, QSize size = QSize(1200, 800))
        : graph(std::move(data)) {
        // Points at the member and not at the parameter, which has been moved from. This has to
        // come before the first read of graphDataProvider, because the override dereferences the
        // pointer when it runs.
        g_screenGraph = &graph;
        // The casts to the base types make each value match the type its provider holds. With the
        // timers replaced, the layout advances when settle() steps them and not with the clock, so
        // a slow machine does not change how far it gets.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            linkRepositoryProvider.overrideWithValue(std::static_pointer_cast<LinkRepository>(repository)),
            interactionsLoggerProvider.overrideWithValue(std::shared_ptr<InteractionLogger>()),
            graphLayoutTimersProvider.overrideWithValue(static_cast<TimerFactory*>(&timers)),
            graphDataProvider.overrideWith([](Ref&) -> QCoro::Task<GraphData> { co_return *g_screenGraph; }),
        });
        window = std::make_unique<QWidget>();
        window->resize(size);
        Theme::install(window.get(), Theme::light());
        setProviderScope(window.get(), *container);
        screen = new ConnectionsGraphScreen(*container, &navigator, window.get());
        // The window has no layout, so the screen is sized by hand to fill it. View coordinates in
        // the tests therefore run from 0 to the given width and height.
        screen->setGeometry(QRect(QPoint(0, 0), size));
        window->show();
        settle();
    }
    // Deletes the window first, and with it the screen, while the container the screen was built
    // on and the graph pointer are both still there.
    ~GraphScreenRig() {
        window.reset();
        g_screenGraph = nullptr;
    }
    // Alternates Qt events, provider updates and one timer step until no timer is left. Early
    // rounds may find no timer simply because the graph is still on its way through the coroutine,
    // so the loop cannot stop before i = 21. The cap of 400 rounds ends it even if the layout
    // keeps scheduling work.
    void settle() {
        for (int i = 0; i < 400; ++i) {
            QApplication::processEvents();
            container->flush();
            if (!timers.advanceToNext() && i > 20)
                break;
        }
        QApplication::processEvents();
    }
    // Layout positions are in scene coordinates; the screen's transform turns them into view
    // pixels, rounded to whole ones. An unknown key records a failure but the test goes on, with
    // the scene's origin used in its place.
    QPoint viewPointOf(const QString& key) const {
        const std::optional<QPointF> p = screen->frame().positionOf(key);
        EXPECT_TRUE(p.has_value()) << key.toStdString();
        return screen->state().transform.map(p.value_or(QPointF())).toPoint();
    }
    // Sends the event straight to the canvas, so its handler has finished when this returns. The
    // left button is named as the cause even for moves; what is held down is told by buttons,
    // which is why a release passes NoButton.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), screen->canvas()->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(screen->canvas(), &event);
    }
    // The start point is taken once, before the press, because the node may move with the pointer
    // afterwards. The drag comes in two moves: for 18 pixels the pointer goes to 9 and then to 18.
    // It does not settle, so a caller can look at the state right after the release.
    void dragBy(const QString& key, QPoint by) {
        const QPoint from = viewPointOf(key);
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(QEvent::MouseMove, from + by / 2, Qt::LeftButton);
        mouse(QEvent::MouseMove, from + by, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, from + by, Qt::NoButton);
    }
    // A drag of zero length: the press and release have two moves between them that stay on the
    // same spot, and this must still count as a click.
    void click(const QString& key) { dragBy(key, QPoint(0, 0)); }
    // Lets a camera move (350 ms) run to its end.
    void settleCamera() {
        // 420 ms of real time leaves 70 ms to spare over the move. The settle that follows then
        // runs whatever layout and provider work is still pending.
        QTest::qWait(420);
        settle();
    }
    std::optional<QString> selected() const { return container->read(graphSelectedNodeProvider); }
    Overlay* top() const { return OverlayHost::of(window.get())->topOverlay(); }
    // Sends the key to the screen itself, wherever the focus was, so it does not prove that a
    // shortcut answers from elsewhere. The test with the "Elsewhere" button covers that.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        screen->setFocus();
        QTest::keyClick(screen, Qt::Key(key), modifiers);
        settle();
    }

    // The order matters: the graph, timers, repository and navigator are declared before the
    // container and window that use them, so they are destroyed after them.
    GraphData graph;
    ManualTimers timers;
    std::shared_ptr<test::ScriptedLinkRepository> repository = std::make_shared<test::ScriptedLinkRepository>();
    test::RecordingNavigator navigator;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    // Owned by the window as its child, so it must not be used once the window has been reset.
    ConnectionsGraphScreen* screen = nullptr;
};

// Makes the same click at 1200 and 900 pixels. The width at which the screen switches between
// panel and sheet lies somewhere in between and is not pinned here.
TEST(ConnectionsGraphScreen, ANodeClickDocksThePanelWhenWideAndOpensTheSheetWhenNarrow) {
    struct Case {
        int width;
        bool docked;
    };
    for (const Case c : {Case{1200, true}, Case{900, false}}) {
        GraphScreenRig rig(chainGraph(), QSize(c.width, 800));
        ASSERT_FALSE(rig.screen->frame().isEmpty());
        rig.click(QStringLiteral("note:n2"));
        rig.settleCamera();
        EXPECT_EQ(rig.selected(), QStringLiteral("note:n2")) << c.width;
        EXPECT_EQ(rig.screen->dockedPanel() != nullptr, c.docked) << c.width;
        EXPECT_EQ(rig.top() != nullptr, !c.docked) << c.width;
        if (c.docked) {
            // The node glides to the middle of what the panel leaves.
            const QPoint at = rig.viewPointOf(QStringLiteral("note:n2"));
            // The docked panel takes 360 pixels, so the middle of the rest is (1200 - 360) / 2 =
            // 420. The tolerance of 6 covers rounding and small movements of the layout.
            EXPECT_NEAR(at.x(), (c.width - 360) / 2, 6);
        } else {
            // Closing the sheet clears the selection and puts the density back to all.
            rig.container->read(graphDensityProvider.notifier()).setState(GraphDensity::direct);
            // The density was set to direct just before, so finding it at all afterwards must come
            // from closing the sheet.
            rig.top()->dismiss();
            rig.settle();
            EXPECT_EQ(rig.selected(), std::nullopt);
            EXPECT_EQ(rig.container->read(graphDensityProvider), GraphDensity::all);
        }
    }
}

TEST(ConnectionsGraphScreen, EighteenPixelsIsAClickNineteenADragThatDropsTheNodeAndReheats) {
    GraphScreenRig rig(chainGraph());
    const QString key = QStringLiteral("note:n3");
    rig.dragBy(key, QPoint(18, 0));
    rig.settle();
    EXPECT_EQ(rig.selected(), key);
    // Clears the selection made by the first half. Without this, the empty selection expected
    // after the drag could not show that a drag does not select.
    rig.key(Qt::Key_Escape);
    ASSERT_EQ(rig.selected(), std::nullopt);

    const QPoint before = rig.viewPointOf(key);
    // Works out where the drop should land in the scene by taking the pointer's end point back
    // through the transform. At a zoom of 0.5, for instance, 19 pixels on the view are 38 units in
    // the scene.
    const QPointF scene = rig.screen->state().transform.inverted().map(QPointF(before + QPoint(19, 0)));
    // No settle() here: the dropped position has to be read before the reheated layout moves the
    // node away from it.
    rig.dragBy(key, QPoint(19, 0));
    auto& controller = rig.container->read(graphLayoutControllerProvider.notifier());
    EXPECT_EQ(rig.selected(), std::nullopt);
    // The node may be held while it is dragged, but the release must let it go, or the layout
    // could not move it again.
    EXPECT_TRUE(controller.pinned().isEmpty());
    const std::optional<QPointF> dropped = rig.container->read(graphLayoutControllerProvider).positionOf(key);
    ASSERT_TRUE(dropped);
    EXPECT_NEAR(dropped->x(), scene.x(), 1e-6);
    // Reheated: the layout runs again from the drop.
    EXPECT_GT(rig.timers.activeCount(), 0u);
    rig.settle();
    EXPECT_TRUE(rig.screen->frame().converged());
}

TEST(ConnectionsGraphScreen, ControlFFindsAnItemAndLightsThePathFromTheSelection) {
    GraphScreenRig rig(chainGraph());
    rig.click(QStringLiteral("note:n0"));
    rig.settle();
    rig.key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(rig.top(), nullptr);
    auto* finder = rig.top()->content()->findChild<GraphItemFinder*>();
    // findChild looks at descendants and not at the object itself, so it misses a finder that is
    // the overlay's content. The cast covers that case.
    if (!finder)
        finder = qobject_cast<GraphItemFinder*>(rig.top()->content());
    ASSERT_NE(finder, nullptr);
    // The selected item leads the finder's list, which here is n0, the start of the path.
    EXPECT_EQ(finder->order().front().key(), QStringLiteral("note:n0"));
    finder->choose(QStringLiteral("note:n3"));
    rig.settle();
    EXPECT_EQ(rig.selected(), QStringLiteral("note:n3"));
    // The path is kept as edges, each written as its two node keys with a bar between them. Going
    // from n0 to n3 crosses three.
    EXPECT_EQ(rig.container->read(graphHighlightedPathProvider),
              QSet<QString>({QStringLiteral("note:n0|note:n1"), QStringLiteral("note:n1|note:n2"),
                             QStringLiteral("note:n2|note:n3")}));

    // No chain to the lone person: the old path stays.
    rig.screen->goToNode(QStringLiteral("person:p0"));
    rig.settle();
    EXPECT_EQ(rig.selected(), QStringLiteral("person:p0"));
    EXPECT_EQ(rig.container->read(graphHighlightedPathProvider).size(), 3);

    // Escape clears the selection and the path; with nothing selected it does nothing.
    rig.key(Qt::Key_Escape);
    EXPECT_EQ(rig.selected(), std::nullopt);
    EXPECT_TRUE(rig.container->read(graphHighlightedPathProvider).isEmpty());
    rig.key(Qt::Key_Escape);
    EXPECT_EQ(rig.selected(), std::nullopt);
}

TEST(ConnectionsGraphScreen, ControlFAnswersAsSoonAsTheScreenShowsAndTheFinderTakesTyping) {
    GraphScreenRig rig(chainGraph());
    // Focus elsewhere in the window (a sidebar's control), then the screen shows again, as after navigating.
    auto* elsewhere = new QPushButton(QStringLiteral("Elsewhere"), rig.window.get());
    // A child added after its window is already on screen stays hidden until it is shown, and a
    // hidden button could not take the focus.
    elsewhere->show();
    rig.screen->hide();
    rig.window->activateWindow();
    // Qt reports a focus widget only in an active window, so everything below that relies on
    // focusWidget() needs this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.window.get()));
    elsewhere->setFocus();
    rig.screen->show();
    rig.settle();
    // Goes to whatever holds the focus and not to the screen by name, so it passes only if showing
    // the screen was enough to make the shortcut work.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    rig.settle();
    ASSERT_NE(rig.top(), nullptr);
    // The caret is in the search field: a typed space filters instead of pressing Close.
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("Item n3"));
    rig.settle();
    ASSERT_NE(rig.top(), nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Item n3"));
    // Return in the field chooses the first match, and the typed title leaves n3 as that match.
    QTest::keyClick(field, Qt::Key_Return);
    rig.settle();
    EXPECT_EQ(rig.selected(), QStringLiteral("note:n3"));
}

TEST(ConnectionsGraphScreen, EmptyStates) {
    {
        // The braces end this rig before the next one begins, since both would otherwise share the
        // global graph pointer. An empty graph has nothing to filter, so its message carries no
        // button.
        GraphScreenRig rig{GraphData()};
        auto* empty = rig.screen->findChild<EmptyState*>();
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->content().title, QStringLiteral("No connections yet"));
        EXPECT_EQ(empty->action(), nullptr);
    }
    GraphScreenRig rig(chainGraph());
    // Sets both the kinds and the only-connected filter, so that the button has to undo both:
    // restoring the kinds alone would still leave the person without links out.
    hideAllGraphKinds(*rig.container);
    rig.container->read(graphShowOnlyConnectedProvider.notifier()).setState(true);
    rig.settle();
    auto* empty = rig.screen->findChild<EmptyState*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->content().title, QStringLiteral("No items match these filters"));
    auto* button = qobject_cast<QPushButton*>(empty->action());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Show all types"));
    button->click();
    rig.settle();
    // Eight is the size of the full set of kinds, far more than the two kinds this graph contains.
    EXPECT_EQ(rig.container->read(graphFiltersProvider).size(), 8);
    EXPECT_FALSE(rig.container->read(graphShowOnlyConnectedProvider));
    EXPECT_EQ(rig.screen->findChild<EmptyState*>(), nullptr);
}

// "Direct" shows the selected item's neighbours; however the selection then goes, the graph comes back whole
// rather than leaving an empty screen.
TEST(ConnectionsGraphScreen, LeavingTheSelectionOfADirectViewShowsTheWorkspaceAgain) {
    // Each way has a name for the trace and a function that ends the selection. The loop below
    // runs the same checks after each on a fresh rig, so one way cannot hide a failure of another.
    const struct {
        const char* name;
        std::function<void(GraphScreenRig&)> leave;
    } ways[] = {
        {"the panel's close",
         [](GraphScreenRig& rig) {
             auto* close = rig.screen->dockedPanel()->findChild<QWidget*>(QStringLiteral("graphItemPanelClose"));
             // A failed ASSERT leaves just this lambda. The test itself goes on and then also
             // fails on the selection that was not cleared.
             ASSERT_NE(close, nullptr);
             QTest::mouseClick(close, Qt::LeftButton);
         }},
        {"Escape", [](GraphScreenRig& rig) { rig.key(Qt::Key_Escape); }},
        {"a tap beside the nodes",
         [](GraphScreenRig& rig) {
             // Looks for an empty spot at mid height, starting at x = 20 and moving right in steps
             // of 40 while a node is hit. Where the nodes lie depends on the layout, so a fixed
             // point could land on one.
             QPoint beside(20, rig.screen->canvas()->height() / 2);
             for (int x = 20; x < rig.screen->canvas()->width() && rig.screen->nodeAt(beside); x += 40)
                 beside.setX(x);
             ASSERT_FALSE(rig.screen->nodeAt(beside).has_value());
             rig.mouse(QEvent::MouseButtonPress, beside, Qt::LeftButton);
             rig.mouse(QEvent::MouseButtonRelease, beside, Qt::NoButton);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        GraphScreenRig rig(chainGraph());
        rig.click(QStringLiteral("note:n2"));
        rig.settle();
        ASSERT_NE(rig.screen->dockedPanel(), nullptr);
        auto* direct = rig.screen->dockedPanel()->findChild<QWidget*>(QStringLiteral("graph-density:direct"));
        ASSERT_NE(direct, nullptr);
        QTest::mouseClick(direct, Qt::LeftButton);
        rig.settle();
        ASSERT_EQ(rig.container->read(graphDensityProvider), GraphDensity::direct);
        // Direct keeps n2 and its two neighbours, n1 and n3. Checking this first shows that the
        // later count of seven is a real return.
        ASSERT_EQ(rig.container->read(filteredGraphDataProvider).nodes.size(), 3);

        way.leave(rig);
        rig.settle();
        EXPECT_EQ(rig.selected(), std::nullopt);
        EXPECT_EQ(rig.container->read(graphDensityProvider), GraphDensity::all);
        EXPECT_EQ(rig.container->read(filteredGraphDataProvider).nodes.size(), 7);
        auto* empty = rig.screen->findChild<EmptyState*>();
        // After these ways out the empty state may still exist as long as it is hidden; what
        // counts is that the user does not see it.
        EXPECT_TRUE(empty == nullptr || !empty->isVisible());
    }
}

// A direct view without its item, however reached, offers the way back: its button shows the workspace.
TEST(ConnectionsGraphScreen, TheEmptyStateOfADirectViewWithoutItsItemLeadsBack) {
    GraphScreenRig rig(chainGraph());
    // Writing the provider with nothing selected reaches this state without any click, so the
    // screen's own handling of a lost selection is not what is tested.
    rig.container->read(graphDensityProvider.notifier()).setState(GraphDensity::direct);
    rig.settle();
    auto* empty = rig.screen->findChild<EmptyState*>();
    ASSERT_NE(empty, nullptr);
    auto* button = qobject_cast<QPushButton*>(empty->action());
    ASSERT_NE(button, nullptr);
    button->click();
    rig.settle();
    EXPECT_EQ(rig.container->read(graphDensityProvider), GraphDensity::all);
    EXPECT_EQ(rig.container->read(filteredGraphDataProvider).nodes.size(), 7);
    EXPECT_EQ(rig.screen->findChild<EmptyState*>(), nullptr);
}

// Opened, the legend grows upwards from the bottom left as far as its rows need: its header stays above them.
TEST(ConnectionsGraphScreen, TheLegendGrowsWhenOpened) {
    GraphScreenRig rig(chainGraph());
    auto* legend = rig.screen->findChild<GraphLegend*>();
    ASSERT_NE(legend, nullptr);
    QWidget* host = legend->parentWidget();
    // The legend's host must grow upwards, so its bottom edge is noted here and compared both
    // after opening and after closing.
    const int bottom = host->geometry().bottom();
    EXPECT_EQ(host->height(), 44);
    QTest::mouseClick(legend->headerButton(), Qt::LeftButton);
    rig.settleCamera();
    ASSERT_TRUE(legend->isExpanded());
    EXPECT_GT(host->height(), 44 + 60);
    // At least the hinted height, so that no row is cut off.
    EXPECT_GE(legend->height(), legend->sizeHint().height());
    EXPECT_EQ(host->geometry().bottom(), bottom);
    EXPECT_EQ(legend->headerButton()->geometry().top(), 0);
    EXPECT_TRUE(legend->rowTexts().contains(QStringLiteral("Node types")));
    EXPECT_GE(legend->headerButton()->width(), legend->headerButton()->sizeHint().width()) << "a header to press";
    QTest::mouseClick(legend->headerButton(), Qt::LeftButton);
    rig.settleCamera();
    ASSERT_FALSE(legend->isExpanded());
    // The size hints have to shrink as well as the geometry; a hint left at the open height would
    // make the next layout pass grow the host again.
    EXPECT_EQ(legend->sizeHint().height(), 44);
    EXPECT_EQ(host->sizeHint().height(), 44);
    EXPECT_EQ(host->height(), 44);
    EXPECT_EQ(host->geometry().bottom(), bottom);
}

TEST(ConnectionsGraphScreen, AFocusRequestTurnsItsKindOnSelectsAndCentresTheItem) {
    GraphScreenRig rig(chainGraph());
    toggleGraphKind(*rig.container, QStringLiteral("person"));
    rig.settle();
    ASSERT_FALSE(rig.container->read(graphFiltersProvider).contains(QStringLiteral("person")));
    rig.container->read(graphFocusEntityProvider.notifier()).setState(QStringLiteral("person:p0"));
    rig.settle();
    EXPECT_TRUE(rig.container->read(graphFiltersProvider).contains(QStringLiteral("person")));
    EXPECT_EQ(rig.selected(), QStringLiteral("person:p0"));
    // A request that has been served is cleared, so it does not fire again, while the context
    // entity keeps the key.
    EXPECT_EQ(rig.container->read(graphFocusEntityProvider), std::nullopt);
    EXPECT_EQ(rig.container->read(graphContextEntityProvider), QStringLiteral("person:p0"));
    rig.settleCamera();
    const QPoint at = rig.viewPointOf(QStringLiteral("person:p0"));
    // Centred where the layout had it then; the run goes on moving it a little.
    EXPECT_NEAR(at.x(), (1200 - 360) / 2, 120);
    // Half of the 800 pixel height, since the panel takes its space from the width alone.
    EXPECT_NEAR(at.y(), 400, 120);

    // While a node is selected a request waits; without one, an item not in the graph is dropped.
    rig.container->read(graphFocusEntityProvider.notifier()).setState(QStringLiteral("task:missing"));
    // p0 is still selected from the first half, so the request has to stay where it is.
    rig.settle();
    EXPECT_EQ(rig.container->read(graphFocusEntityProvider), QStringLiteral("task:missing"));
    rig.key(Qt::Key_Escape);
    // The empty value in between makes the second write a change even if the earlier request is
    // still standing.
    rig.container->read(graphFocusEntityProvider.notifier()).setState(std::nullopt);
    rig.container->read(graphFocusEntityProvider.notifier()).setState(QStringLiteral("task:missing"));
    rig.settle();
    EXPECT_EQ(rig.container->read(graphFocusEntityProvider), std::nullopt);
    EXPECT_EQ(rig.selected(), std::nullopt);
}

TEST(ConnectionsGraphScreenRules, PathFitHitTestAndSignature) {
    const GraphData graph = chainGraph();
    // The result counts edges and not nodes: six notes in a row give five.
    EXPECT_EQ(graphShortestPath(graph, QStringLiteral("note:n0"), QStringLiteral("note:n5")).size(), 5);
    EXPECT_TRUE(graphShortestPath(graph, QStringLiteral("note:n0"), QStringLiteral("person:p0")).isEmpty());
    // At most seven nodes on a chain.
    GraphData longer = graph;
    // Adds n6 to n8 to lengthen the chain beyond the limit.
    for (int i = 6; i < 9; ++i) {
        longer.nodes.append(screenNode(QStringLiteral("note"), QStringLiteral("n%1").arg(i), 2));
        longer.edges.append(screenEdge(QStringLiteral("n%1").arg(i - 1), QStringLiteral("n%1").arg(i)));
    }
    // n0 to n6 is seven nodes and six edges, just within the limit; n7 would be the eighth node,
    // so the result is empty and not a shortened path.
    EXPECT_EQ(graphShortestPath(longer, QStringLiteral("note:n0"), QStringLiteral("note:n6")).size(), 6);
    EXPECT_TRUE(graphShortestPath(longer, QStringLiteral("note:n0"), QStringLiteral("note:n7")).isEmpty());
    // Inferred edges are no chain.
    GraphData inferred = graph;
    // edges[2] is n2–n3. A chain has no way round it, so this one inferred edge cuts n0 off from
    // n5.
    inferred.edges[2].relationshipState = EdgeRelationshipState::inferred;
    EXPECT_TRUE(graphShortestPath(inferred, QStringLiteral("note:n0"), QStringLiteral("note:n5")).isEmpty());

    // Fit: the spread plus 200 a side, at 0.9 of the view, centred.
    const LayoutFrame frame = LayoutFrame::fromPositions(
        {QStringLiteral("a"), QStringLiteral("b")},
        {{QStringLiteral("a"), QPointF(-300, 0)}, {QStringLiteral("b"), QPointF(300, 0)}}, true, 0);
    // The nodes are 600 apart, so the width is 600 + 400 = 1000 and gives 0.9 × 1000 / 1000 = 0.9.
    // The height is 400 and would allow 0.9 × 500 / 400 = 1.125, so the smaller scale wins.
    const QTransform fit = graphFitTransform(frame, QSizeF(1000, 500));
    EXPECT_NEAR(fit.m11(), 0.9, 1e-9);
    EXPECT_NEAR(fit.map(QPointF(0, 0)).x(), 500, 1e-9);
    const LayoutFrame far = LayoutFrame::fromPositions(
        {QStringLiteral("a"), QStringLiteral("b")},
        {{QStringLiteral("a"), QPointF(-1e6, 0)}, {QStringLiteral("b"), QPointF(1e6, 0)}}, true, 0);
    // Two million units would need a scale of about 0.00045, so this is the lower limit taking
    // over.
    EXPECT_DOUBLE_EQ(graphFitTransform(far, QSizeF(1000, 500)).m11(), 0.1);
    // The view's corner (0, 0) goes back to (0 - 100) / 2 = -50 in the scene, and a view of 200 by
    // 100 covers half as much at scale 2.
    EXPECT_EQ(graphVisibleSceneRect(QTransform(2, 0, 0, 2, 100, 0), QSizeF(200, 100)), QRectF(-50, 0, 100, 50));
    // Scale and offset are each mixed in a straight line: halfway, 1 to 3 gives 2, and (0, 0) to
    // (10, 20) gives (5, 10).
    EXPECT_EQ(interpolateGraphTransform(QTransform(), QTransform(3, 0, 0, 3, 10, 20), 0.5),
              QTransform(2, 0, 0, 2, 5, 10));

    // Only connection counts and pairs restart the layout.
    GraphData retitled = graph;
    retitled.nodes[1].title = QStringLiteral("Another title");
    retitled.edges[0].relevance = 0.1;
    EXPECT_EQ(graphLayoutSignature(retitled), graphLayoutSignature(graph));
    GraphData linked = graph;
    linked.edges.append(screenEdge(QStringLiteral("n0"), QStringLiteral("n5")));
    linked.nodes[0].connectionCount = 2;
    EXPECT_NE(graphLayoutSignature(linked), graphLayoutSignature(graph));

    // Legend note: nearby wins over truncation.
    GraphData cut;
    // The same edge 120 times over: the note counts the entries in the list, not distinct pairs.
    cut.edges = QList<GraphEdge>(120, screenEdge(QStringLiteral("a"), QStringLiteral("b")));
    cut.total = 400;
    cut.truncated = true;
    EXPECT_EQ(graphLegendNote(cut), QStringLiteral("Showing 120 of 400 relationships"));
    cut.scopeLimited = true;
    EXPECT_EQ(graphLegendNote(cut), QStringLiteral("Nearby view is limited to the strongest context."));
}

TEST(ConnectionsGraphScreen, HitTestFindsTheNodeWithinItsRadiusAndTheTolerance) {
    GraphScreenRig rig(chainGraph());
    const QString key = QStringLiteral("note:n2");
    const QPoint at = rig.viewPointOf(key);
    EXPECT_EQ(rig.screen->nodeAt(at), key);
    // The node's radius shrinks and grows with the zoom, while the tolerance of 22 is in view
    // pixels and stays the same. At a zoom of 0.5 the reach is 10 + 22 = 32.
    const double reach = 20 * rig.screen->zoom() + 22; // radius 20 for two connections
    // Probe in the direction that leads farthest from the other nodes.
    QPointF best;
    double bestGap = -1;
    // Tries 16 directions, 22.5 degrees apart, each one pixel inside the reach, and keeps the one
    // whose nearest other node is farthest away. That spare pixel also absorbs the rounding of the
    // node's position.
    for (int i = 0; i < 16; ++i) {
        const double angle = i * M_PI / 8;
        const QPointF probe = QPointF(at) + QPointF(std::cos(angle), std::sin(angle)) * (reach - 1);
        double gap = 1e9;
        for (const GraphNode& node : rig.graph.nodes)
            if (node.key() != key)
                gap = std::min(gap, QLineF(probe, QPointF(rig.viewPointOf(node.key()))).length());
        if (gap > bestGap) {
            bestGap = gap;
            best = probe;
        }
    }
    // No node here has more than two connections, so a gap above this reach means that another
    // node cannot claim the probe.
    ASSERT_GT(bestGap, reach);
    EXPECT_EQ(rig.screen->nodeAt(best), key);
    // Stretches the same direction from reach - 1 to reach + 2, two pixels outside. Another node
    // may be hit there, so the check asks just that it is not this one.
    const QPointF beyond = QPointF(at) + (best - QPointF(at)) * ((reach + 2) / (reach - 1));
    EXPECT_NE(rig.screen->nodeAt(beyond), key);
}

} // namespace
} // namespace korvella
