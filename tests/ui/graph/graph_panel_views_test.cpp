// The graph's item panel, toolbar, legend, item finder and settings panel, offscreen over scripted link calls.
#include "core/services/interaction_logger.h"
#include "features/graph/graph_view_state.h"
#include "features/graph/panel/graph_item_finder.h"
#include "features/graph/panel/graph_item_panel.h"
#include "features/graph/panel/graph_settings_panel.h"
#include "features/graph/panel/graph_toolbar.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/utils/entity_kinds.h"
#include "support/connections_view_rig.h"
#include "support/log_capture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Splits a "type:id" key at the colon and uses the first two parts, so the key needs a colon.
// Without a title the node gets "Item " and its id, the text that the toasts and the finder tests
// look for.
GraphNode viewNode(const char* key, const char* title = nullptr) {
    const QStringList parts = QString::fromLatin1(key).split(QLatin1Char(':'));
    GraphNode node;
    node.type = parts[0];
    node.id = parts[1];
    node.title = title ? QString::fromUtf8(title) : QStringLiteral("Item ") + parts[1];
    return node;
}

// Writes each id to the received field as well, so the two agree. The source kind is system, which
// the click test relies on as a kind whose clicks are recorded.
GraphEdge viewEdge(const char* source, const char* target, QString linkId,
                   EdgeRelationshipState state = EdgeRelationshipState::established) {
    const QStringList s = QString::fromLatin1(source).split(QLatin1Char(':'));
    const QStringList t = QString::fromLatin1(target).split(QLatin1Char(':'));
    GraphEdge edge;
    edge.linkId = std::move(linkId);
    edge.sourceType = s[0];
    edge.sourceId = s[1];
    edge.receivedSourceId = s[1];
    edge.targetType = t[0];
    edge.targetId = t[1];
    edge.receivedTargetId = t[1];
    edge.relationshipState = state;
    edge.sourceKind = EdgeSourceKind::system;
    edge.relationType = QStringLiteral("similar_to");
    return edge;
}

// An anchor person:a with `inferred` possible matches to notes n0… and `established` tasks t0….
GraphData panelGraph(int established, int inferred) {
    GraphData graph;
    // The anchor comes first, then the tasks, then the notes, and the edges follow the same order.
    // Tests index into this: edges[1] of panelGraph(2, 0) belongs to t1, and nodes[1] of
    // panelGraph(0, 7) is n0.
    graph.nodes << viewNode("person:a", "Ana");
    for (int i = 0; i < established; ++i) {
        GraphNode node = viewNode("task:x");
        node.id = QStringLiteral("t%1").arg(i);
        node.title = QStringLiteral("Item ") + node.id;
        graph.nodes << node;
        GraphEdge edge = viewEdge("person:a", "task:x", QStringLiteral("e%1").arg(i));
        // The edge was made with a placeholder target, so both target fields have to be replaced;
        // changing one would leave them pointing at different items.
        edge.targetId = edge.receivedTargetId = node.id;
        graph.edges << edge;
    }
    // Possible matches have link ids starting with s and established ones with e, so a test can
    // name either without a clash.
    for (int i = 0; i < inferred; ++i) {
        GraphNode node = viewNode("note:x");
        node.id = QStringLiteral("n%1").arg(i);
        node.title = QStringLiteral("Item ") + node.id;
        graph.nodes << node;
        GraphEdge edge = viewEdge("person:a", "note:x", QStringLiteral("s%1").arg(i), EdgeRelationshipState::inferred);
        edge.targetId = edge.receivedTargetId = node.id;
        graph.edges << edge;
    }
    return graph;
}

// Adds a panel to the shared rig and records what it asks of its owner: keys to go to and requests
// to close. Nothing acts on them, so the panel keeps its node after a neighbour is opened.
struct GraphViewsRig : test::ConnectionsViewRig {
    explicit GraphViewsRig(std::shared_ptr<InteractionLogger> logger = {})
        : test::ConnectionsViewRig(QSize(1200, 800), false, std::move(logger)) {}
    // The node is passed apart from the graph and need not be in it. The callbacks are set up
    // before the panel is built, and the panel is a child of the window, which owns it.
    GraphNodeDetailPanel& showPanel(GraphData graph, GraphNode node = viewNode("person:a", "Ana")) {
        GraphNodeDetailPanel::Callbacks callbacks;
        callbacks.goToNode = [this](const QString& key) { visited << key; };
        callbacks.close = [this] { ++closes; };
        panel = new GraphNodeDetailPanel(*container, &navigator, std::move(node), std::move(graph),
                                         std::move(callbacks), window.get());
        panel->setGeometry(0, 0, 360, 780);
        show();
        settle();
        return *panel;
    }
    Overlay* top() const { return OverlayHost::of(window.get())->topOverlay(); }
    // Gives an empty string when no toast is showing, so a comparison with an expected message
    // fails instead of reading a missing value.
    QString toastText() const {
        const std::optional<Toast> toast = container->read(toastProvider);
        return toast ? toast->message() : QString();
    }
    // Turns null by itself if the panel is deleted along with its parent.
    QPointer<GraphNodeDetailPanel> panel;
    QStringList visited;
    int closes = 0;
};

// The wording depends on whether inferred edges exist. With two of them the note points at the
// section below; with none it is shorter and the section must be missing altogether, not just
// empty.
TEST(GraphItemPanel, SaysWhatItHasWhenThereAreNoEstablishedConnections) {
    struct Case {
        const char* name;
        int inferred;
        const char* note;
        bool possibleSection;
    };
    for (const Case& c : {Case{"two possible", 2, "No established connections yet. Possible matches are below.", true},
                          Case{"nothing", 0, "No established connections yet", false}}) {
        SCOPED_TRACE(c.name);
        GraphViewsRig rig;
        GraphNodeDetailPanel& panel = rig.showPanel(panelGraph(0, c.inferred));
        EXPECT_TRUE(panel.bodyTexts().contains(QString::fromLatin1(c.note)));
        EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("graph-possible:person:a")) != nullptr, c.possibleSection);
        EXPECT_EQ(panel.possibleRowIds().size(), c.inferred);
    }
}

TEST(GraphItemPanel, ListsNeighboursByKindAndOpensThem) {
    GraphViewsRig rig;
    GraphNodeDetailPanel& panel = rig.showPanel(panelGraph(2, 0));
    const QStringList texts = panel.bodyTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Direct connections")));
    // The heading is the plural of the kind with its count, and the two established tasks fall
    // into one group.
    EXPECT_TRUE(texts.contains(QStringLiteral("Tasks (2)")));
    EXPECT_FALSE(texts.contains(QStringLiteral("No established connections yet")));
    QWidget* row = panel.findChild<QWidget*>(QStringLiteral("graph-connection:task:t1"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 10));
    // Comparing the whole list also shows that one click asks for one visit.
    EXPECT_EQ(rig.visited, QStringList{QStringLiteral("task:t1")});
}

TEST(GraphItemPanel, OpeningANeighbourRecordsTheClickOfItsLinkUnlessStructural) {
    struct Case {
        const char* name;
        std::optional<EdgeSourceKind> kind; // none: the neighbour's edge has no link id
        int recorded;
    };
    for (const Case& c :
         {Case{"system link", EdgeSourceKind::system, 1}, Case{"manual link", EdgeSourceKind::manual, 1},
          Case{"structural", EdgeSourceKind::structural, 0}, Case{"no link id", std::nullopt, 0}}) {
        SCOPED_TRACE(c.name);
        auto logger = std::make_shared<InteractionLogger>(nullptr);
        GraphViewsRig rig(logger);
        GraphData graph = panelGraph(2, 0);
        // edges[1] is the link of the row clicked below. Without a link id the kind stays system,
        // which would be recorded, so a count of zero there can come from nothing but the missing
        // id.
        graph.edges[1].sourceKind = c.kind.value_or(EdgeSourceKind::system);
        if (!c.kind)
            graph.edges[1].linkId.reset();
        GraphNodeDetailPanel& panel = rig.showPanel(std::move(graph));
        QWidget* row = panel.findChild<QWidget*>(QStringLiteral("graph-connection:task:t1"));
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 10));
        // The neighbour opens in all four cases; only the recording differs.
        EXPECT_EQ(rig.visited, QStringList{QStringLiteral("task:t1")});
        EXPECT_EQ(logger->queued(), c.recorded);
        logger->dispose();
    }
}

TEST(GraphItemPanel, ShowsFivePossibleMatchesUntilShowAll) {
    GraphViewsRig rig;
    GraphNodeDetailPanel& panel = rig.showPanel(panelGraph(0, 7));
    // Seven matches are above the limit of five, which is what brings up the button. The panel's
    // own method is called below, so the button is checked for its presence and not pressed.
    EXPECT_EQ(panel.possibleRowIds().size(), 5);
    auto* more = panel.findChild<QWidget*>(QStringLiteral("graph-show-all"));
    ASSERT_NE(more, nullptr);
    panel.showAllPossible();
    rig.settle();
    EXPECT_EQ(panel.possibleRowIds().size(), 7);
    EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("graph-show-all")), nullptr);

    // Another node resets the flag; the panel itself stays.
    GraphData graph = panelGraph(0, 7);
    // nodes[1] is the note n0, so the panel really changes from the person to another item.
    panel.setNode(graph.nodes[1]);
    EXPECT_FALSE(panel.showsAllPossible());
}

// An empty end lets the write succeed and a text makes it fail with that message. Both runs go
// through the same steps up to the server's answer.
TEST(GraphItemPanel, ADismissedMatchLeavesAtOnceAndComesBackWhenTheServerRefuses) {
    for (const QString& end : {QString(), QStringLiteral("Server error")}) {
        SCOPED_TRACE(end.toStdString());
        GraphViewsRig rig;
        test::ScopedLogCapture log;
        rig.repository->writeEnd = end;
        // Holds the answer back until the gate is resolved, so that the panel can be checked while
        // the write is still under way.
        rig.repository->holdFeedback = true;
        GraphNodeDetailPanel& panel = rig.showPanel(panelGraph(0, 2));
        ASSERT_TRUE(panel.dismissPossible(QStringLiteral("s0")));
        rig.settle();
        // The row is already gone although the server has not answered, while the call itself has
        // been made.
        EXPECT_EQ(panel.possibleRowIds(), QStringList{QStringLiteral("s1")});
        EXPECT_TRUE(rig.repository->calls.contains(QStringLiteral("feedback s0 rejected")));
        rig.repository->feedbackGate.resolve();
        rig.settle();
        if (end.isEmpty()) {
            EXPECT_EQ(panel.possibleRowIds(), QStringList{QStringLiteral("s1")});
            EXPECT_EQ(rig.toastText(), QStringLiteral("Marked \"Item n0\" as not related"));
        } else {
            // A refused match returns to its old place, before s1, and not to the end of the list.
            EXPECT_EQ(panel.possibleRowIds(), (QStringList{QStringLiteral("s0"), QStringLiteral("s1")}));
            EXPECT_EQ(rig.toastText(), QStringLiteral("Couldn't save that feedback."));
        }
    }
}

TEST(GraphItemPanel, ARetryOfAMatchGoneFromTheGraphSendsNothingAndRestoresIt) {
    GraphViewsRig rig;
    test::ScopedLogCapture log;
    rig.repository->writeEnd = QStringLiteral("Server error");
    GraphNodeDetailPanel& panel = rig.showPanel(panelGraph(0, 2));
    ASSERT_TRUE(panel.confirmPossible(QStringLiteral("s0")));
    rig.settle();
    // Keeps a copy of the toast, because its retry is run later, after the graph has changed.
    const std::optional<Toast> failure = rig.container->read(toastProvider);
    ASSERT_TRUE(failure);
    ASSERT_TRUE(failure->action().callback());
    // The graph reloads without the match before the user retries.
    GraphData reloaded = panelGraph(0, 2);
    // The first edge is the one for s0. Its node stays in the graph, so it is the missing link
    // that has to stop the retry.
    reloaded.edges.removeFirst();
    panel.setGraph(reloaded);
    // From here on a write would succeed, and the record of the first attempt is wiped. Any
    // "feedback s0 confirmed" found afterwards would therefore have been sent by the retry.
    rig.repository->writeEnd.clear();
    rig.repository->calls.clear();
    // The inner call fetches the stored function and the outer one runs it, as pressing the
    // toast's action would.
    failure->action().callback()();
    rig.settle();
    EXPECT_FALSE(rig.repository->calls.contains(QStringLiteral("feedback s0 confirmed")));
    EXPECT_TRUE(log.containsPart(QStringLiteral("Relationship s0 is no longer shown")));
    // The id must not stay hidden: if a later reload brought the match back, it would otherwise be
    // left out of the list.
    EXPECT_FALSE(panel.hiddenLinkIds().contains(QStringLiteral("s0")));
}

TEST(GraphItemPanel, ViewControlWritesTheDensityAndHeaderOpensTheItem) {
    GraphViewsRig rig;
    // The date is not one of the graph's nodes, so the panel has to work from the node it was
    // given.
    GraphNodeDetailPanel& panel = rig.showPanel(panelGraph(1, 0), viewNode("date:2026-05-01", "1 May"));
    QWidget* nearby = panel.findChild<QWidget*>(QStringLiteral("graph-density:nearby"));
    ASSERT_NE(nearby, nullptr);
    QTest::mouseClick(nearby, Qt::LeftButton);
    rig.settle();
    EXPECT_EQ(rig.container->read(graphDensityProvider), GraphDensity::nearby);
    EXPECT_TRUE(panel.bodyTexts().contains(QStringLiteral("Adds one step beyond direct links and possible matches.")));

    QTest::mouseClick(panel.header()->openButton(), Qt::LeftButton);
    // The address is made from the kind in the plural and the id, and it is pushed, so going back
    // returns to the graph.
    EXPECT_EQ(rig.navigator.went, QStringList{QStringLiteral("push /dates/2026-05-01")});
    QTest::mouseClick(panel.header()->closeButton(), Qt::LeftButton);
    EXPECT_EQ(rig.closes, 1);
    EXPECT_EQ(panel.accentColor(), entityKindColor(QStringLiteral("date")));
}

TEST(GraphItemPanelSheet, ClosesWithTheChosenNeighbourOrNone) {
    GraphViewsRig rig;
    rig.show();
    // One list collects the answers of both sheets, so the final size of two shows that each sheet
    // reported exactly once.
    std::vector<std::optional<QString>> results;
    Overlay* sheet =
        showGraphItemPanelSheet(rig.window.get(), *rig.container, &rig.navigator, viewNode("person:a"),
                                panelGraph(1, 0), [&](std::optional<QString> key) { results.push_back(key); });
    rig.settle();
    auto* panel = sheet->content()->findChild<GraphNodeDetailPanel*>();
    ASSERT_NE(panel, nullptr);
    // In the sheet, choosing a neighbour closes it with that key, whereas the dismissal further
    // down reports no key.
    panel->goToNode(QStringLiteral("task:t0"));
    rig.settle();
    Overlay* second =
        showGraphItemPanelSheet(rig.window.get(), *rig.container, &rig.navigator, viewNode("person:a"),
                                panelGraph(1, 0), [&](std::optional<QString> key) { results.push_back(key); });
    rig.settle();
    second->dismiss();
    rig.settle();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], QStringLiteral("task:t0"));
    EXPECT_EQ(results[1], std::nullopt);
}

TEST(GraphToolbar, ShowsFiltersActiveAndResetsThem) {
    GraphViewsRig rig;
    int fits = 0;
    auto* toolbar = new GraphToolbar(*rig.container, panelGraph(2, 3), std::nullopt,
                                     {.fitAll = [&] { ++fits; }, .itemFound = {}}, rig.window.get());
    rig.show();
    rig.settle();
    // Six items are the person, two tasks and three notes. Established and possible links are
    // counted apart, two and three.
    EXPECT_EQ(toolbar->subtitleText(), QStringLiteral("6 items • 2 relationships · 3 possible"));
    EXPECT_FALSE(toolbar->filtersActiveShown());
    EXPECT_FALSE(toolbar->settingsButton()->isActive());
    EXPECT_EQ(toolbar->findButton()->toolTip(), QStringLiteral("Find an item"));

    // No item in this graph is a habit, yet the filters count as active: what matters is the set
    // of kinds and not what it hides.
    toggleGraphKind(*rig.container, QStringLiteral("habit"));
    rig.settle();
    EXPECT_TRUE(toolbar->filtersActiveShown());
    EXPECT_TRUE(toolbar->settingsButton()->isActive());
    // Changes a second setting, so that the reset has to restore more than the kinds.
    rig.container->read(graphShowWeakProvider.notifier()).setState(true);
    QTest::mouseClick(toolbar->resetButton(), Qt::LeftButton);
    rig.settle();
    EXPECT_EQ(rig.container->read(graphFiltersProvider).size(), 8);
    EXPECT_FALSE(rig.container->read(graphShowWeakProvider));
    EXPECT_FALSE(toolbar->filtersActiveShown());

    QTest::mouseClick(toolbar->fitButton(), Qt::LeftButton);
    EXPECT_EQ(fits, 1);
}

TEST(GraphToolbar, TheFinderHandsBackTheChosenKeyWhileTheToolbarLives) {
    GraphViewsRig rig;
    QStringList found;
    auto* toolbar =
        new GraphToolbar(*rig.container, panelGraph(2, 0), QStringLiteral("task:t1"),
                         {.fitAll = {}, .itemFound = [&](const QString& key) { found << key; }}, rig.window.get());
    rig.show();
    toolbar->pickEntity();
    rig.settle();
    auto* finder = qobject_cast<GraphItemFinder*>(rig.top()->content());
    ASSERT_NE(finder, nullptr);
    // t1 was given as the selected item and so comes first, ahead of the person and t0.
    EXPECT_EQ(finder->order().front().key(), QStringLiteral("task:t1"));
    finder->choose(QStringLiteral("person:a"));
    rig.settle();
    EXPECT_EQ(found, QStringList{QStringLiteral("person:a")});

    toolbar->pickEntity();
    rig.settle();
    finder = qobject_cast<GraphItemFinder*>(rig.top()->content());
    // The finder lives in the overlay and outlasts the toolbar that opened it. A choice made now
    // has no one to go to, so the list must keep its single earlier entry.
    delete toolbar;
    finder->choose(QStringLiteral("task:t0"));
    rig.settle();
    EXPECT_EQ(found, QStringList{QStringLiteral("person:a")});
}

TEST(GraphItemFinder, FiltersAsTypedAndSubmitsTheFirstMatch) {
    std::vector<std::optional<QString>> closed;
    GraphData graph = panelGraph(2, 1);
    // The title sorts after "Item …", so the person could not come first by its name alone.
    graph.nodes[0].title = QStringLiteral("Zed");
    GraphItemFinder finder(graph.nodes, QStringLiteral("person:a"),
                           [&](std::optional<QString> key) { closed.push_back(key); });
    EXPECT_EQ(finder.shownKeys().front(), QStringLiteral("person:a")); // first although it sorts last
    EXPECT_EQ(finder.shownKeys().size(), 4);

    finder.searchInput()->setText(QStringLiteral("nothing like it"));
    EXPECT_TRUE(finder.showsNoMatches());
    // With nothing to choose, submitting must leave the finder open and not close it with an empty
    // answer.
    finder.submit();
    EXPECT_TRUE(closed.empty());

    // The titles here are like "Item t0" and do not contain "task", so the match comes from the
    // kind, and upper case makes no difference.
    finder.searchInput()->setText(QStringLiteral("TASK"));
    EXPECT_FALSE(finder.showsNoMatches());
    EXPECT_EQ(finder.shownKeys(), (QStringList{QStringLiteral("task:t0"), QStringLiteral("task:t1")}));
    QTest::keyClick(finder.searchInput(), Qt::Key_Return);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0], QStringLiteral("task:t0"));
    finder.closeWithoutChoice(); // once closed it stays closed
    EXPECT_EQ(closed.size(), 1u);
}

TEST(GraphSettingsPanel, OpensAsADialogFrom600PixelsAndActsAtOnce) {
    // One width on each side of the limit: 599 gives a bottom sheet, 600 a dialog.
    for (int width : {599, 600}) {
        SCOPED_TRACE(width);
        GraphViewsRig rig;
        // The width is set before the panel opens, because that is when its form is chosen.
        rig.window->resize(width, 800);
        rig.show();
        Overlay* overlay = showGraphSettingsPanel(rig.window.get(), *rig.container);
        rig.settle();
        EXPECT_EQ(overlay->kind(), width >= 600 ? OverlayKind::dialog : OverlayKind::bottomSheet);
        auto* panel = qobject_cast<GraphSettingsPanel*>(overlay->content());
        ASSERT_NE(panel, nullptr);

        QTest::mouseClick(panel->hideAllButton(), Qt::LeftButton);
        rig.settle();
        // The filter is already empty while the panel is still open, so nothing waits for Done.
        EXPECT_TRUE(rig.container->read(graphFiltersProvider).isEmpty());
        EXPECT_FALSE(panel->kindCheck(QStringLiteral("task"))->isChecked());
        // Two clicks without a settle between them, on and then off again. The second has to build
        // on what the first wrote, or the note would stay in the filter.
        panel->kindCheck(QStringLiteral("note"))->click();
        panel->kindCheck(QStringLiteral("note"))->click();
        rig.settle();
        EXPECT_TRUE(rig.container->read(graphFiltersProvider).isEmpty());
        panel->onlyConnectedSwitch()->click();
        // Density is changed here to show that the reset leaves it alone: the kinds and the
        // only-connected switch go back, while direct stays.
        rig.container->read(graphDensityProvider.notifier()).setState(GraphDensity::direct);
        QTest::mouseClick(panel->resetButton(), Qt::LeftButton);
        rig.settle();
        EXPECT_EQ(rig.container->read(graphFiltersProvider).size(), 8);
        EXPECT_FALSE(rig.container->read(graphShowOnlyConnectedProvider));
        EXPECT_EQ(rig.container->read(graphDensityProvider), GraphDensity::direct);
        EXPECT_TRUE(panel->kindCheck(QStringLiteral("habit"))->isChecked());
        QTest::mouseClick(panel->doneButton(), Qt::LeftButton);
        rig.settle();
        EXPECT_FALSE(overlay->isOpen());
    }
}

TEST(GraphLegend, HiddenWithoutKindsAndListsWhatTheGraphHolds) {
    GraphViewsRig rig;
    // A legend without kinds has nothing to explain, so it must stay hidden even after the window
    // has been shown.
    auto* empty = new GraphLegend({}, false, rig.window.get());
    auto* legend = new GraphLegend({QStringLiteral("task"), QStringLiteral("person")}, false, rig.window.get());
    rig.show();
    rig.settle();
    EXPECT_TRUE(empty->isHidden());
    EXPECT_FALSE(legend->isExpanded());
    // While it is closed the legend has no row texts at all.
    EXPECT_TRUE(legend->rowTexts().isEmpty());
    EXPECT_EQ(legend->headerButton()->accessibleName(), QStringLiteral("Connections legend"));
    QTest::mouseClick(legend->headerButton(), Qt::LeftButton);
    EXPECT_TRUE(legend->isExpanded());
    // The kinds are listed in the order they were given, under their singular names. There is no
    // line about dashed links, because the second argument was false.
    EXPECT_EQ(legend->rowTexts(), (QStringList{"Node types", "Task", "Person", "Connections", "Solid = established",
                                               "Larger = more connections"}));
    // Changes the kinds while the legend is open; its rows must follow at once, with the dashed
    // line added because the flag is now true.
    legend->setKinds({QStringLiteral("note")}, true);
    EXPECT_TRUE(legend->rowTexts().contains(QStringLiteral("Dashed = possible")));
}

} // namespace
} // namespace korvella
