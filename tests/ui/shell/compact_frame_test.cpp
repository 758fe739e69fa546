/*
 * Tests the app shell on narrow windows: the bottom bar, the drawer, the floating add button and
 * the switch to the wide layout at 600 pixels. A MainFrame runs on a ProviderContainer whose
 * session, areas, favorites, filters and counts are overridden from an Inputs value. Control goes
 * from make, which builds the container, to show, which puts a frame on it, and then to clicks,
 * drags or moveTo. In between, settle flushes the providers and moves the manual frame time on.
 * The frame uses the container and the container uses the preferences store, so they are torn down
 * in that order.
 */
#include "app/app_router.h"
#include "app/shell/bottom_bar.h"
#include "app/shell/bottom_bar_config.h"
#include "app/shell/command_palette.h"
#include "app/shell/compact_drawer.h"
#include "app/shell/compact_frame.h"
#include "app/shell/main_frame.h"
#include "app/shell/nav_actions.h"
#include "app/shell/panel_flags.h"
#include "features/assistant/assistant_providers.h"
#include "features/favorites/favorite_providers.h"
#include "features/notes/notes_notifier.h"
#include "features/notes/scratch_pad_providers.h"
#include "features/projects/project_providers.h"
#include "features/tasks/add_task_button.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/frames/compact_top_bar.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/sidebar/drawer_section.h"
#include "shared/components/sidebar/project_progress_ring.h"
#include "support/filter_fixtures.h"
#include "support/manual_frame_time.h"
#include "support/note_server_fakes.h"
#include "support/project_overrides.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using D = NavDestinationId;

// Goes through fromJson, so the tests read areas as parsed JSON gives them. Each project gets the
// area's own id as its area_id, and an empty list makes an area without projects.
AreaWithProjects area(const char* id, const char* name, std::vector<std::pair<const char*, const char*>> projects) {
    Json list = Json::array();
    for (const auto& [projectId, projectName] : projects)
        list.push_back({{"id", projectId}, {"name", projectName}, {"area_id", id}});
    return AreaWithProjects::fromJson(Json{{"id", id},
                                           {"name", name},
                                           {"projects", list},
                                           {"created_at", "2026-01-01T00:00:00Z"},
                                           {"updated_at", "2026-01-01T00:00:00Z"}});
}

// What the drawer and the bar read, fixed per test.
struct Inputs {
    // The default is a load that has finished with nothing in it, not one still running, so a
    // drawer built from default Inputs has neither a loading nor an error block.
    AsyncValue<QList<AreaWithProjects>> areas = AsyncValue<QList<AreaWithProjects>>::data({});
    QList<ResolvedFavorite> favorites;
    AsyncValue<QList<PinnedFilter>> filters = AsyncValue<QList<PinnedFilter>>::data({});
    // Keyed by project id. A project that is missing here and one with 0 are different inputs.
    QHash<QString, int> projectCounts;
    int pendingPatches = 0;
    // When set, the areas come from this load instead of the fixed value.
    std::function<QCoro::Task<QList<AreaWithProjects>>(Ref&)> loadAreas;
    // When set, what the quick-add modal would be opened with.
    QuickAddHandler quickAdd;
};

// Fixture that owns one shell at a time. A test calls make first only when it needs other Inputs
// than the defaults; calling it again within a test throws the old shell away and starts a new
// one.
class CompactShell : public testing::ManualFrameTime {
protected:
    void make(Inputs inputs = {}) {
        // The order matters: the frame holds a reference to the container, and the container holds
        // a raw pointer to the store, so the user of each goes before the thing it uses.
        frame.reset();
        container.reset();
        store.reset();
        repository = std::make_shared<test::FakeUserRepository>();
        store = std::make_unique<PreferencesStore>(dir.path());
        // Onboarding is done, so the router keeps the locations the tests go to.
        store->setBool(OnboardingLocalFlags::keyFor(QStringLiteral("u1")), true);
        // The store goes in as a plain pointer and stays owned by the fixture. The session's user
        // id, u1, has to match the one in the onboarding flag above, or the flag would belong to
        // another user.
        std::vector<ProviderOverride> overrides{
            authStateProvider.overrideWith([] { return std::make_shared<test::FixedSession>(QStringLiteral("u1")); }),
            userRepositoryProvider.overrideWithValue(std::shared_ptr<UserRepository>(repository)),
            appPreferencesProvider.overrideWithValue(store.get()),
            navCountsProvider.overrideWithValue(NavCounts{}),
            projectTaskCountsProvider.overrideWithValue(inputs.projectCounts),
            inputs.loadAreas ? test::areasLoadedBy(inputs.loadAreas) : test::areasWithProjectsOverride(inputs.areas),
            resolvedFavoritesProvider.overrideWithValue(inputs.favorites),
            test::pinnedFiltersOverride(inputs.filters),
            patchStatsProvider.overrideWithValue(
                AsyncValue<PatchStatsResponse>::data(PatchStatsResponse({.pendingCount = inputs.pendingPatches}))),
            // The scratch pad a toggle shows loads from memory.
            noteRepositoryProvider.overrideWithValue(std::shared_ptr<NoteRepository>(
                std::make_shared<test::ScratchPadServer>(test::noteFixture(QStringLiteral("pad"), QString())))),
        };
        // Added only when a test supplies a handler, since an empty std::function would otherwise
        // replace the provider's own value and throw when called.
        if (inputs.quickAdd)
            overrides.push_back(quickAddHandlerProvider.overrideWithValue(inputs.quickAdd));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
    }
    // Frame and container go before the base class ends the manual time, so no widget is left
    // alive past it. The store is left to the member destructors.
    void TearDown() override {
        frame.reset();
        container.reset();
        ManualFrameTime::TearDown();
    }
    AppRouter& router() { return *container->read(appRouterProvider); }
    // Reuses a container that make has already prepared, so Inputs given to make still hold here.
    // The height is fixed at 700; only the width decides the layout.
    MainFrame& show(int width, const QString& location) {
        if (!container)
            make();
        frame = std::make_unique<MainFrame>(*container, router());
        setProviderScope(frame.get(), *container); // as the root view gives its window
        frame->resize(width, 700);
        // The router moves before the page is set, so that whatever reads the router's location
        // while the page goes in already sees the new one.
        router().go(location);
        frame->setPage(new PlaceholderPage(QStringLiteral("Page")), location);
        frame->show();
        settle();
        return *frame;
    }
    // Does both halves of a navigation by hand: router().go changes the location but puts no page
    // into this frame, so a test that only clicks a row still has the old page until it calls
    // this.
    void moveTo(const QString& location) {
        router().go(location);
        frame->setPage(new PlaceholderPage(QStringLiteral("Page")), location);
        settle();
    }
    // Provider changes are flushed first, so that the time step that follows also runs what they
    // started. The second round of events handles whatever that step posted. Checks made before
    // this call see the state right after the action.
    void settle() {
        container->flush();
        QApplication::processEvents();
        advance(400);
        QApplication::processEvents();
    }
    CompactFrame* compact() { return frame->compactFrame(); }
    // Dereferences compact(), which is null in the wide layout or before the frame has picked one,
    // so this and the helpers built on it work only while the compact layout is up.
    BottomBarRow* bar() { return compact()->bottomBar(); }
    // Labels come in the order of the bar's items, so comparing the list checks both which
    // destinations are in the bar and how they are sorted.
    QStringList barLabels() {
        QStringList labels;
        for (BottomBarItem* item : bar()->items())
            labels.append(bottomBarLabel(item->destination()));
        return labels;
    }
    // Gathers every highlighted item instead of stopping at the first, so a comparison with a
    // one-item list also proves that nothing else is highlighted.
    QStringList highlighted() {
        QStringList labels;
        for (BottomBarItem* item : bar()->items())
            if (item->isHighlighted())
                labels.append(bottomBarLabel(item->destination()));
        return labels;
    }
    // Null when the destination is not in the bar; the tests dereference the result directly, so
    // they ask only for items they know to be there. The search runs anew on each call, which
    // avoids keeping a pointer across a change of the bar.
    BottomBarItem* item(D destination) {
        for (BottomBarItem* i : bar()->items())
            if (i->destination() == destination)
                return i;
        return nullptr;
    }
    QStringList drawerRowLabels() {
        QStringList labels;
        for (DrawerRow* row : compact()->drawer()->rows())
            labels.append(row->spec().label);
        return labels;
    }
    // Like highlighted, it returns all matches, so an area row and a project row that were both
    // current would show up as two labels.
    QStringList currentDrawerRows() {
        QStringList labels;
        for (DrawerRow* row : compact()->drawer()->rows())
            if (row->spec().current)
                labels.append(row->spec().label);
        return labels;
    }

    // Members are destroyed in reverse order, so the directory, declared first, outlives the store
    // that was opened on its path, and the frame, declared last, goes first.
    QTemporaryDir dir;
    std::shared_ptr<test::FakeUserRepository> repository;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<MainFrame> frame;
};

// Checks both sides of the limit: 599 is compact and 600 is already wide.
TEST_F(CompactShell, BelowSixHundredThePageSitsAboveTheBottomBar) {
    show(599, QStringLiteral("/tasks/today"));
    ASSERT_TRUE(compact());
    EXPECT_FALSE(frame->isWide());
    EXPECT_EQ(bar()->height(), 56);
    // QRect::bottom() is top plus height minus 1, so a bar that touches the lower edge ends at
    // height - 1. In a compact frame 700 high, the 56-pixel bar covers rows 644 to 699 and the
    // page ends at 643.
    EXPECT_EQ(bar()->geometry().bottom(), compact()->height() - 1);
    EXPECT_EQ(frame->page()->geometry().bottom(), bar()->geometry().top() - 1);
    EXPECT_EQ(barLabels(), (QStringList{"Today", "Inbox", "Notes", "AI Chat", "Settings"}));
    // 599 pixels cannot be split evenly among five items, as each would get 119.8, so widths may
    // differ by one pixel.
    const int width = bar()->items().first()->width();
    for (BottomBarItem* i : bar()->items())
        EXPECT_NEAR(i->width(), width, 1) << "items share the width equally";

    frame->resize(600, 700);
    settle();
    EXPECT_TRUE(frame->isWide());
    EXPECT_FALSE(compactFrameKey.frame()) << "the key forgets the compact page once it is gone";
    frame->resize(599, 700);
    settle();
    EXPECT_TRUE(compact());
    EXPECT_TRUE(frame->page()) << "the page survives both swaps";
}

// Qt gives a child widget a provisional size of 100 by 30 until a layout places it. Taken at its
// word, 100 is below 600 and would build a compact layout that is thrown away at once, so neither
// layout may exist before the window is shown.
TEST_F(CompactShell, AFrameGivenItsPageBeforeItsWidthBuildsOnlyTheLayoutOfThatWidth) {
    make();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    frame = std::make_unique<MainFrame>(*container, router());
    column->addWidget(frame.get());
    frame->setPage(new PlaceholderPage(QStringLiteral("Page")), QStringLiteral("/tasks/today"));
    EXPECT_FALSE(frame->wideFrame());
    EXPECT_FALSE(compact()) << "a child's placeholder width must not pick the compact layout";
    // Only now does the column layout hand the frame its real width, 1200, which picks the wide
    // layout and takes in the page set earlier.
    window.resize(1200, 700);
    window.show();
    settle();
    EXPECT_TRUE(frame->isWide());
    EXPECT_TRUE(frame->page()->isVisible());
    // Without this both the window and the fixture would delete the frame. Only EXPECTs come
    // before it, so it is reached even when a check fails; an ASSERT above would return early and
    // skip it.
    frame.release(); // the window owns it now and deletes it first
}

// Locations below a destination count for it, as /notes/n1 does for Notes, and /home counts for
// Today. A project page belongs to no item, so the list is empty and selectedIndex holds no value.
TEST_F(CompactShell, TheItemOfTheCurrentLocationIsSelected) {
    struct Case {
        const char* location;
        QStringList selected;
    };
    show(400, QStringLiteral("/tasks/today"));
    for (const Case& c :
         {Case{"/tasks/today", {"Today"}}, Case{"/home", {"Today"}}, Case{"/notes/n1", {"Notes"}},
          Case{"/projects/p1", {}}, Case{"/settings/profile", {"Settings"}}, Case{"/tasks/inbox", {"Inbox"}}}) {
        moveTo(QString::fromLatin1(c.location));
        EXPECT_EQ(highlighted(), c.selected) << c.location;
        EXPECT_EQ(bar()->selectedIndex().has_value(), !c.selected.isEmpty()) << c.location;
    }
}

TEST_F(CompactShell, TappingAnItemGoesThereButTheCurrentOneAndAiChatStayPut) {
    show(400, QStringLiteral("/tasks/today"));
    int moves = 0;
    // The frame is the connection's context object, so the connection ends together with the
    // frame.
    QObject::connect(&router(), &AppRouter::locationChanged, frame.get(), [&moves] { ++moves; });
    QTest::mouseClick(item(D::today), Qt::LeftButton);
    EXPECT_EQ(moves, 0) << "the selected item does not navigate";

    // AI Chat flips a panel instead of navigating: the provider turns true while the location
    // stays the same.
    QTest::mouseClick(item(D::aiChat), Qt::LeftButton);
    settle();
    EXPECT_TRUE(container->read(aiPanelProvider));
    EXPECT_EQ(router().location(), QStringLiteral("/tasks/today"));
    EXPECT_TRUE(item(D::aiChat)->isHighlighted()) << "AI Chat is highlighted while its panel is open";

    QTest::mouseClick(item(D::inbox), Qt::LeftButton);
    EXPECT_EQ(router().location(), QStringLiteral("/tasks/inbox"));
}

// Follows edit mode from the long press that starts it to the Done button that ends it, with the
// selection hidden in between and back afterwards.
TEST_F(CompactShell, EditModeSelectsNothingAndEndsWithDone) {
    show(400, QStringLiteral("/tasks/today"));
    item(D::notes)->longPress();
    settle();
    EXPECT_TRUE(container->read(bottomBarEditModeProvider));
    EXPECT_TRUE(highlighted().isEmpty());
    ASSERT_TRUE(bar()->doneButton());
    // Done sits to the right of the items, so the row has to give up some width for it; each item
    // must end before the button begins.
    for (BottomBarItem* i : bar()->items())
        EXPECT_LT(i->geometry().right(), bar()->doneButton()->geometry().left());
    EXPECT_TRUE(item(D::today)->isWobbling());
    // Moves the wobble on from the point where settle left it. Today and Inbox are neighbours, at
    // positions 0 and 1, so they fall on different sides of the alternation.
    advance(55);
    EXPECT_NE(item(D::today)->rotationTurns(), item(D::inbox)->rotationTurns()) << "alternate items wobble out of step";

    // A tap in edit mode does nothing.
    QTest::mouseClick(item(D::inbox), Qt::LeftButton);
    EXPECT_EQ(router().location(), QStringLiteral("/tasks/today"));

    QTest::mouseClick(bar()->doneButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(container->read(bottomBarEditModeProvider));
    EXPECT_FALSE(bar()->doneButton());
    EXPECT_EQ(highlighted(), QStringList{"Today"});
    EXPECT_FALSE(item(D::today)->isWobbling());
}

// Walks one bar through four changes, each starting from the result of the one before, so the
// steps cannot be reordered.
TEST_F(CompactShell, DropsAndTheRemoveBadgeChangeTheBar) {
    show(400, QStringLiteral("/tasks/today"));
    container->read(bottomBarEditModeProvider.notifier()).setTrue();
    settle();
    // Goals is not in the bar, and the bar already holds five items, so the drop is refused.
    item(D::inbox)->acceptDrop(D::goals);
    settle();
    EXPECT_EQ(barLabels(), (QStringList{"Today", "Inbox", "Notes", "AI Chat", "Settings"}))
        << "a full bar takes nothing new";

    // The click has to land on the badge, whose rectangle is in the item's own coordinates;
    // elsewhere on the item a tap in edit mode does nothing. Removing Settings leaves four items
    // and room for one.
    QTest::mouseClick(item(D::settings), Qt::LeftButton, {}, item(D::settings)->removeBadgeRect().center());
    settle();
    EXPECT_EQ(barLabels(), (QStringList{"Today", "Inbox", "Notes", "AI Chat"}));
    // A new destination goes in just before the item it is dropped on, so Next 7 lands between
    // Today and Inbox and the bar is full again.
    item(D::inbox)->acceptDrop(D::next7Days);
    settle();
    EXPECT_EQ(barLabels(), (QStringList{"Today", "Next 7", "Inbox", "Notes", "AI Chat"}));
    // A full bar still accepts a destination it already holds, because that is a move: Today
    // leaves the front and goes in before AI Chat, and the count stays at five.
    item(D::aiChat)->acceptDrop(D::today);
    settle();
    EXPECT_EQ(barLabels(), (QStringList{"Next 7", "Inbox", "Notes", "Today", "AI Chat"}));
}

// Global coordinates, as the drag calls take them; a position for a mouse event has to be mapped
// back to the receiving widget.
QPoint centreOf(QWidget* w) {
    return w->mapToGlobal(w->rect().center());
}

// Drives the same reordering through a real drag session, including the hover state on the way.
TEST_F(CompactShell, AnItemDraggedOntoAnotherLandsJustBeforeIt) {
    show(400, QStringLiteral("/tasks/today"));
    container->read(bottomBarEditModeProvider.notifier()).setTrue();
    settle();
    item(D::today)->startDrag(centreOf(item(D::today)));
    DragSession* drag = DragController::of(item(D::today))->active();
    ASSERT_TRUE(drag);
    EXPECT_TRUE(item(D::today)->isDragged());
    drag->moveTo(centreOf(item(D::today)));
    EXPECT_FALSE(drag->hoveredWidget()) << "an item takes no drop of itself";
    drag->moveTo(centreOf(item(D::aiChat)));
    EXPECT_TRUE(item(D::aiChat)->isDropHover());
    // The release is sent to the session itself, which is the widget that handles the mouse during
    // a drag, and so the point is mapped into its coordinates.
    QTest::mouseRelease(drag, Qt::LeftButton, {}, drag->mapFromGlobal(centreOf(item(D::aiChat))));
    settle();
    EXPECT_FALSE(DragController::of(item(D::today))->active());
    EXPECT_EQ(barLabels(), (QStringList{"Inbox", "Notes", "Today", "AI Chat", "Settings"}));
    EXPECT_FALSE(item(D::aiChat)->isDropHover());
}

// The drag begins on a widget in the drawer and ends on one in the bar, so the session has to
// outlive the closing of the drawer it came from.
TEST_F(CompactShell, ADrawerRowDraggedIntoTheBarClosesTheDrawerAndIsInserted) {
    show(400, QStringLiteral("/tasks/today"));
    // Three items leave room for the drop, since a bar with five would refuse a new one. runSync
    // finishes the change of order before the test goes on.
    runSync(container->read(bottomBarConfigProvider.notifier()).setOrder({D::today, D::inbox, D::notes}));
    container->read(bottomBarEditModeProvider.notifier()).setTrue();
    compact()->openDrawer();
    settle();
    EXPECT_FALSE(compact()->drawer()->rowLabelled(QStringLiteral("Today"))->spec().draggable) << "already in the bar";
    DrawerRow* tomorrow = compact()->drawer()->rowLabelled(QStringLiteral("Tomorrow"));
    ASSERT_TRUE(tomorrow && tomorrow->spec().draggable);
    tomorrow->startDrag(centreOf(tomorrow));
    EXPECT_TRUE(tomorrow->isDragged());
    EXPECT_FALSE(compact()->isDrawerOpen()) << "starting the drag closes the drawer";
    settle();
    // No settle comes between startDrag and the check above, so the drawer must count as closed at
    // once. The session is then found through a bar item, not through the row that started it.
    DragController::of(item(D::inbox))->active()->dropAt(centreOf(item(D::inbox)));
    settle();
    EXPECT_EQ(barLabels(), (QStringList{"Today", "Tomorrow", "Inbox", "Notes"}));
    EXPECT_TRUE(container->read(bottomBarEditModeProvider)) << "edit mode survives the drawer closing";
}

// The item keeps the true count, 12, and only the text is capped: 9 still shows as 9, while 10 and
// above become 9+.
TEST_F(CompactShell, TheAiChatBadgeCountsPendingPatches) {
    EXPECT_EQ(bottomBarBadgeText(0), QString());
    EXPECT_EQ(bottomBarBadgeText(9), QStringLiteral("9"));
    EXPECT_EQ(bottomBarBadgeText(10), QStringLiteral("9+"));
    make({.pendingPatches = 12});
    show(400, QStringLiteral("/tasks/today"));
    EXPECT_EQ(item(D::aiChat)->count(), 12);
    EXPECT_EQ(item(D::inbox)->count(), 0) << "only AI Chat has a badge";
}

TEST_F(CompactShell, TheAddTaskButtonFloatsAboveTheBarUnderTheDrawerAndKnowsTheLocation) {
    std::optional<QuickAddPresets> opened;
    // The handler records the presets instead of opening the modal, so the test can see what the
    // button would have passed.
    make({.quickAdd = [&opened](QWidget*, const QuickAddPresets& p) { opened = p; }});
    show(400, QStringLiteral("/projects/p7"));
    AddTaskButton* button = compact()->addTaskButton();
    ASSERT_TRUE(button && button->isVisible());
    // The circle is given in the button's coordinates, so it is moved by the button's position
    // before it is compared with the frame.
    const QRect circle = button->circle().translated(button->pos()).toRect();
    // QRect::right() is one less than the true edge, hence the + 1: the circle ends at 380 in a
    // frame 400 wide.
    EXPECT_EQ(circle.right() + 1, 400 - 20);
    EXPECT_EQ(circle.bottom() + 1, bar()->y() - 16) << "16 above the bottom bar";
    // Qt paints sibling widgets in the order of the children list, the last one on top, so a
    // higher index means lying above.
    const auto order = compact()->children();
    EXPECT_GT(order.indexOf(button), order.indexOf(compact()->page())) << "over the page";

    QTest::mouseClick(button, Qt::LeftButton, {}, button->circle().center().toPoint());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->projectId, QStringLiteral("p7")) << "from the router's location";

    // The button pointer from before is used again here, so changing the page must keep the button
    // and must not leave the new page on top of it.
    moveTo(QStringLiteral("/tasks/inbox"));
    EXPECT_GT(compact()->children().indexOf(button), compact()->children().indexOf(compact()->page()))
        << "a new page goes under it";
    compact()->openDrawer();
    settle();
    EXPECT_GT(compact()->children().indexOf(compact()->drawer()), compact()->children().indexOf(button));
}

// Takes the path a user takes: the menu button in the page's top bar opens the drawer, and a tap
// on a row both navigates and closes it.
TEST_F(CompactShell, MenuOpensTheDrawerAndARowNavigates) {
    show(400, QStringLiteral("/tasks/today"));
    auto* header = frame->page()->findChild<PageHeader*>();
    ASSERT_TRUE(header && header->showsTopBar());
    EXPECT_FALSE(compact()->isDrawerOpen());
    QTest::mouseClick(header->topBar()->menuButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(compact()->isDrawerOpen());
    EXPECT_EQ(compact()->drawer()->x(), 0);
    DrawerRow* inbox = compact()->drawer()->rowLabelled(QStringLiteral("Inbox"));
    ASSERT_TRUE(inbox);
    QTest::mouseClick(inbox, Qt::LeftButton);
    settle();
    EXPECT_EQ(router().location(), QStringLiteral("/tasks/inbox"));
    EXPECT_FALSE(compact()->isDrawerOpen());
    EXPECT_FALSE(compact()->drawer()->isVisible());
    moveTo(router().location()); // as the router view does
    EXPECT_EQ(highlighted(), QStringList{"Inbox"});
}

TEST_F(CompactShell, EscapeClosesTheDrawerAndTheFocusComesBack) {
    show(400, QStringLiteral("/tasks/today"));
    // Qt reports a focus widget only within an active window, so without this the focus checks
    // below would see null.
    QApplication::setActiveWindow(frame.get());
    auto* header = frame->page()->findChild<PageHeader*>();
    ASSERT_TRUE(header);
    // Opened from the page's menu with the focus on the page, and from the keyboard layer's own focus.
    for (QWidget* before : {static_cast<QWidget*>(frame->page()), static_cast<QWidget*>(frame.get())}) {
        before->setFocusPolicy(Qt::StrongFocus);
        before->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), before);
        // Opened through the key and not by a click, because a click could move the focus by
        // itself and blur what is being tested.
        compactFrameKey.openDrawer();
        settle();
        ASSERT_TRUE(compact()->isDrawerOpen());
        QWidget* inside = QApplication::focusWidget();
        ASSERT_TRUE(inside);
        EXPECT_TRUE(inside == compact()->drawer() || compact()->drawer()->isAncestorOf(inside))
            << "the keys go to the drawer";
        // The key goes to whichever widget holds the focus, as a real key press would, so this
        // also fails if the drawer handles Escape only on itself.
        QTest::keyClick(inside, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(compact()->isDrawerOpen());
        EXPECT_FALSE(compact()->drawer()->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), before) << "the focus is back";
    }
}

TEST_F(CompactShell, ADialogsBarrierCoversTheWholeWindowBarAndFloatingButtonToo) {
    show(400, QStringLiteral("/tasks/today"));
    openCommandPalette(frame.get());
    settle();
    Overlay* top = OverlayHost::of(frame.get())->topOverlay();
    ASSERT_TRUE(top);
    // The overlay's content sits inside a layer widget, and that layer is the barrier; it must be
    // as large as the whole frame, not just the page area.
    QWidget* layer = top->content()->parentWidget();
    EXPECT_EQ(layer->geometry(), frame->rect());
    // Below the card, over the bottom bar and the floating button: the barrier takes the press.
    for (QWidget* under : {static_cast<QWidget*>(bar()), static_cast<QWidget*>(compact()->addTaskButton())}) {
        const QPoint point = under->mapTo(frame.get(), under->rect().center());
        // A precondition for the next check: under the card, childAt would find the card's widgets
        // and say nothing about the barrier.
        ASSERT_FALSE(top->contentGeometry().contains(point));
        EXPECT_EQ(frame->childAt(point), layer) << under->metaObject()->className();
    }
    top->dismiss();
}

TEST_F(CompactShell, SearchOpensTheCommandPaletteOverTheWindow) {
    show(400, QStringLiteral("/tasks/today"));
    auto* header = frame->page()->findChild<PageHeader*>();
    ASSERT_TRUE(header);
    QTest::mouseClick(header->topBar()->searchButton(), Qt::LeftButton);
    // There is no settle after the click, so the palette's overlay has to exist as soon as the
    // click has been handled.
    ASSERT_TRUE(OverlayHost::of(frame.get())->topOverlay());
    EXPECT_EQ(OverlayHost::of(frame.get())->topOverlay()->content()->objectName(), QStringLiteral("commandPalette"));
    OverlayHost::of(frame.get())->topOverlay()->dismiss();
}

TEST_F(CompactShell, MenuDoesNothingWhenTheCompactLayoutIsNotShown) {
    show(1000, QStringLiteral("/tasks/today"));
    // The call reports false when there is no compact frame to open, which lets callers use it at
    // any width.
    EXPECT_FALSE(compactFrameKey.openDrawer());
    auto* header = frame->page()->findChild<PageHeader*>();
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->showsTopBar()) << "wide windows have no top bar";
}

// The default Inputs have no areas, favorites or filters, so only VIEWS has a title; Scratch Pad
// and Settings follow without one. The drawer has its own wording, such as Next 7 Days where the
// bar says Next 7, and rowLabelled needs the drawer's.
TEST_F(CompactShell, TheDrawerListsTheConfiguredViewsThenScratchPadAndSettings) {
    show(400, QStringLiteral("/tasks/today"));
    EXPECT_EQ(compact()->drawer()->sectionTitles(), QStringList{"VIEWS"});
    EXPECT_EQ(drawerRowLabels(), (QStringList{"Inbox", "Today", "Tomorrow", "Next 7 Days", "Someday", "Completed",
                                              "Scratch Pad", "Settings"}));
    EXPECT_EQ(currentDrawerRows(), QStringList{"Today"});
    moveTo(QStringLiteral("/settings/profile"));
    EXPECT_EQ(currentDrawerRows(), QStringList{"Settings"});
}

// On /areas/a1 the area's row is current. On /projects/p2 the row for Hiring is, and Work, the
// area that holds it, is not.
TEST_F(CompactShell, AnAreaPageMakesItsRowCurrentAndAProjectPageOnlyTheProjectRow) {
    make({.areas = AsyncValue<QList<AreaWithProjects>>::data(
              {area("a1", "Work", {{"p1", "Launch"}, {"p2", "Hiring"}}), area("a2", "Home", {})}),
          .projectCounts = {{"p1", 3}, {"p2", 0}}});
    show(400, QStringLiteral("/areas/a1"));
    EXPECT_EQ(compact()->drawer()->rowLabelled(QStringLiteral("Launch"))->spec().count, 3);
    // A count of 0 becomes no count at all, not a badge that says 0.
    EXPECT_EQ(compact()->drawer()->rowLabelled(QStringLiteral("Hiring"))->spec().count, std::nullopt)
        << "a project shows its open count only from 1";
    EXPECT_EQ(compact()->drawer()->sectionTitles(), (QStringList{"VIEWS", "AREAS"}));
    EXPECT_EQ(currentDrawerRows(), QStringList{"Work"});
    EXPECT_TRUE(highlighted().isEmpty()) << "an area is no bottom-bar destination";
    moveTo(QStringLiteral("/projects/p2"));
    EXPECT_EQ(currentDrawerRows(), QStringList{"Hiring"});
    DrawerRow* project = compact()->drawer()->rowLabelled(QStringLiteral("Hiring"));
    EXPECT_EQ(project->spec().indent, 20);
}

// Runs the whole deletion twice, each time with a fresh shell. When the deleted project is the
// open page, the user is sent to /tasks/today; when an area page is open, the location stays.
TEST_F(CompactShell, AProjectRowsSheetDeletesWithUndoAndLeavesTheOpenProject) {
    const struct {
        const char* choice;
        const char* location; // where the user is when the sheet opens
        const char* after;
        bool toast;
    } cases[] = {
        {"delete", "/projects/p1", "/tasks/today", true},
        {"delete", "/areas/a1", "/areas/a1", true},
    };
    for (const auto& c : cases) {
        make({.areas = AsyncValue<QList<AreaWithProjects>>::data(
                  {area("a1", "Work", {{"p1", "Launch"}, {"p2", "Hiring"}})})});
        show(400, QString::fromLatin1(c.location));
        compact()->openDrawer();
        settle();
        auto* row = qobject_cast<DrawerProjectRow*>(compact()->drawer()->rowLabelled(QStringLiteral("Launch")));
        ASSERT_TRUE(row);
        ASSERT_TRUE(row->ring());
        EXPECT_EQ(row->ring()->spec().size, 16);
        // The ring is drawn as selected only while the project's own page is open, which is true
        // in the first case and false in the second.
        EXPECT_EQ(row->ring()->spec().selected, QString::fromLatin1(c.location) == QLatin1String("/projects/p1"));
        QTest::mousePress(row, Qt::RightButton, {}, row->rect().center());
        settle();
        Overlay* sheet = OverlayHost::of(frame.get())->topOverlay();
        ASSERT_TRUE(sheet);
        auto* entries = sheet->content()->findChild<ContextMenu*>();
        ASSERT_TRUE(entries);
        EXPECT_EQ(entries->labels(), (QStringList{"Add to favorites", "Edit project", "Archive", "Delete"}));
        entries->choose(QString::fromLatin1(c.choice));
        settle();
        // Choosing Delete only leads to a question, so the top overlay has to be fetched again: it
        // is now the confirmation and no longer the sheet.
        Overlay* confirm = OverlayHost::of(frame.get())->topOverlay();
        ASSERT_TRUE(confirm);
        auto* question = qobject_cast<ChoiceDialog*>(confirm->content());
        // findChild searches descendants and not the widget itself, so the dialog is looked for
        // both as the overlay's content and inside it.
        if (!question)
            question = confirm->content()->findChild<ChoiceDialog*>();
        ASSERT_TRUE(question);
        EXPECT_EQ(question->text(), QStringLiteral("This will permanently delete this project."));
        question->choose(QStringLiteral("delete"));
        settle();
        EXPECT_FALSE(compact()->isDrawerOpen()) << c.location;
        EXPECT_EQ(router().location(), QString::fromLatin1(c.after)) << c.location;
        EXPECT_FALSE(compact()->drawer()->rowLabelled(QStringLiteral("Launch"))) << "gone at once";
        const std::optional<Toast> toast = container->read(toastProvider);
        ASSERT_TRUE(toast);
        EXPECT_EQ(toast->message(), QStringLiteral("Project \"Launch\" deleted"));
        // callback() returns the stored function and the second pair of parentheses runs it, which
        // is what pressing Undo would do.
        toast->action().callback()();
        settle();
        EXPECT_TRUE(compact()->drawer()->rowLabelled(QStringLiteral("Launch"))) << "Undo brings it back";
    }
}

TEST_F(CompactShell, FavoritesAndSavedFiltersGetTheirSections) {
    const Favorite filterFavorite = Favorite::fromJson(
        Json{{"id", "f1"}, {"entity_id", "flt9"}, {"entity_type", "filter"}, {"created_at", "2026-01-01T00:00:00Z"}});
    const Favorite personFavorite = Favorite::fromJson(
        Json{{"id", "f2"}, {"entity_id", "pe1"}, {"entity_type", "person"}, {"created_at", "2026-01-01T00:00:00Z"}});
    const PinnedFilter filter = PinnedFilter::fromJson(Json{{"id", "flt1"},
                                                            {"name", "Urgent"},
                                                            {"criteria", Json::object()},
                                                            {"created_at", "2026-01-01T00:00:00Z"},
                                                            {"updated_at", "2026-01-01T00:00:00Z"}});
    // The filter favorite carries a route that must not show up: its row builds one from the
    // entity id instead, giving /filters/flt9.
    make({.favorites =
              {{.favorite = filterFavorite, .title = QStringLiteral("Big rocks"), .route = QStringLiteral("/ignored")},
               {.favorite = personFavorite, .title = QStringLiteral("Ada"), .route = QStringLiteral("/people/pe1")}},
          .filters = AsyncValue<QList<PinnedFilter>>::data({filter})});
    show(400, QStringLiteral("/filters/flt9"));
    EXPECT_EQ(compact()->drawer()->sectionTitles(), (QStringList{"VIEWS", "FAVORITES", "SAVED FILTERS"}));
    EXPECT_EQ(compact()->drawer()->rowLabelled(QStringLiteral("Big rocks"))->spec().route,
              QStringLiteral("/filters/flt9"));
    EXPECT_EQ(currentDrawerRows(), QStringList{"Big rocks"});
    // This location lies below the person's route, /people/pe1, so matching by prefix would
    // wrongly mark Ada as current. The bottom bar differs here, since /notes/n1 does select Notes.
    moveTo(QStringLiteral("/people/pe1/notes"));
    EXPECT_TRUE(currentDrawerRows().isEmpty()) << "a favorite is current only on its exact route";

    // A saved filter's row closes the drawer, then goes to the filter.
    compact()->openDrawer();
    settle();
    auto* urgent = compact()->drawer()->findChild<DrawerFilterRow*>();
    ASSERT_TRUE(urgent);
    EXPECT_EQ(urgent->filter().name(), QStringLiteral("Urgent"));
    QTest::mouseClick(urgent, Qt::LeftButton, {}, urgent->rect().center());
    settle();
    EXPECT_FALSE(compact()->isDrawerOpen());
    // flt1 is the saved filter's own id; flt9 belongs to the favorite, so the two sections cannot
    // be confused.
    EXPECT_EQ(router().location(), QStringLiteral("/filters/flt1"));
}

// Builds two shells in turn, one with the areas still loading and one with a failed load, and
// tells the blocks apart by object name.
TEST_F(CompactShell, TheAreasBlockShowsLoadingAndAFailureWithRetry) {
    make({.areas = AsyncValue<QList<AreaWithProjects>>::loading()});
    show(400, QStringLiteral("/tasks/today"));
    EXPECT_EQ(compact()->drawer()->areasBlock()->objectName(), QStringLiteral("drawerAreasLoading"));

    make({.areas = AsyncValue<QList<AreaWithProjects>>::error(std::make_exception_ptr(
              ApiError(QStringLiteral("No connection"), std::nullopt, std::nullopt, std::nullopt, false, true)))});
    show(400, QStringLiteral("/tasks/today"));
    EXPECT_EQ(compact()->drawer()->areasBlock()->objectName(), QStringLiteral("drawerAreasError"));
    auto* error = compact()->drawer()->areasBlock()->findChild<ErrorStateView*>();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->compact());
    EXPECT_TRUE(error->showsRetry()) << "a lost connection can be retried";
    // Saved filters that failed show nothing.
    EXPECT_EQ(compact()->drawer()->sectionTitles(), QStringList{"VIEWS"});
}

// Uses a loader in place of a fixed value, because a retry has to run the load again and get a
// different answer.
TEST_F(CompactShell, RetryingTheAreasReloadsThem) {
    auto loads = std::make_shared<int>(0);
    make({.loadAreas = [loads](Ref&) -> QCoro::Task<QList<AreaWithProjects>> {
        // The first call sees 0 and fails, and the second sees 1 and returns the area. As this is
        // a coroutine, the exception travels in the task and does not leave the call itself.
        if ((*loads)++ == 0)
            throw ApiError(QStringLiteral("No connection"), std::nullopt, std::nullopt, std::nullopt, false, true);
        co_return QList<AreaWithProjects>{area("a1", "Work", {})};
    }});
    show(400, QStringLiteral("/tasks/today"));
    ASSERT_EQ(compact()->drawer()->areasBlock()->objectName(), QStringLiteral("drawerAreasError"));
    auto* retry = compact()->drawer()->areasBlock()->findChild<IconButton*>();
    ASSERT_TRUE(retry);
    // The button was found while the drawer was closed. Opening the drawer makes it visible for
    // the click, and must not rebuild the block it belongs to.
    compact()->openDrawer();
    settle();
    QTest::mouseClick(retry, Qt::LeftButton);
    settle();
    // Exactly one failed load and one retry; a higher number would mean that something else
    // reloads the areas too.
    EXPECT_EQ(*loads, 2);
    EXPECT_EQ(compact()->drawer()->sectionTitles(), (QStringList{"VIEWS", "AREAS"}));
}

// Scratch Pad is a switch and not a destination: the row turns the pad's visibility on and closes
// the drawer, and the location does not move.
TEST_F(CompactShell, TheScratchPadRowClosesTheDrawerAndFlipsThePad) {
    show(400, QStringLiteral("/tasks/today"));
    compact()->openDrawer();
    settle();
    QTest::mouseClick(compact()->drawer()->rowLabelled(QStringLiteral("Scratch Pad")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(container->read(scratchPadVisibilityProvider));
    EXPECT_FALSE(compact()->isDrawerOpen());
    EXPECT_EQ(router().location(), QStringLiteral("/tasks/today"));
}

TEST_F(CompactShell, InEditModeDrawerRowsOfBarDestinationsArePinned) {
    show(400, QStringLiteral("/tasks/today"));
    container->read(bottomBarEditModeProvider.notifier()).setTrue();
    settle();
    QStringList pinned;
    for (DrawerRow* row : compact()->drawer()->rows())
        if (row->spec().pinned)
            pinned.append(row->spec().label);
    // The bar also holds Notes and AI Chat, but the drawer has no rows for those, so three labels
    // remain. They follow the drawer's order, with Inbox before Today, and not the bar's.
    EXPECT_EQ(pinned, (QStringList{"Inbox", "Today", "Settings"}));
}

} // namespace
} // namespace korvella
