/*
 * Drives the favorites page, the star button and the sidebar block over a fake repository, and
 * checks both what is shown and which calls reach the repository. Mouse events go straight to the
 * widgets, then settle() lets pending work finish before the result is read. Ids resolve only
 * against the sources a rig is given, so an id outside them is a stored favorite without a row.
 * Switches such as failLoad, outcome and holdWrites must be set before the step they are to
 * affect.
 */
#include "app/shell/favorites_sidebar_section.h"
#include "features/favorites/favorite_toggle_button.h"
#include "features/favorites/favorites_screen.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/drag/row_drag_parts.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/rows/swipe_action_row.h"
#include "shared/components/sidebar/sidebar_favorite_row.h"
#include "support/favorite_view_rig.h"
#include "support/qt_printers.h"
#include "support/task_fixtures.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::FavoriteViewRig;
using test::makeFavorite;
using FavoriteWriteOutcome = test::FakeFavoriteRepository::Outcome;

// Only a, b and c exist as tasks here. Favorites for other ids, such as gone, lost or hidden, are
// stored but find no task, which is how the tests get unresolved rows.
FavoriteSources favoriteThreeTasks() {
    FavoriteSources s;
    s.tasks = {test::makeTask(QStringLiteral("a")), test::makeTask(QStringLiteral("b")),
               test::makeTask(QStringLiteral("c"))};
    return s;
}

// The order value grows before each call, so {"b", "a"} gives b 1000 and a 2000. The argument
// order is thereby the stored order, whatever the order in the sources.
QList<Favorite> favoritesOfTasks(std::initializer_list<const char*> taskIds) {
    QList<Favorite> out;
    qint64 order = 0;
    for (const char* id : taskIds)
        out << makeFavorite(FavoriteType::task, QString::fromLatin1(id), order += 1000);
    return out;
}

QStringList favoriteRowTitles(const FavoritesScreen& screen) {
    QStringList titles;
    for (const FavoriteScreenRow* row : screen.rows())
        titles << row->favorite().title;
    return titles;
}

// Finds the subtitle by its wording, since both "2 pinned" and "Nothing pinned yet" contain the
// word.
QString favoritesSubtitleOf(const FavoritesScreen& screen) {
    for (const QLabel* label : screen.header()->findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("pinned")))
            return label->text();
    return {};
}

// buttons tells what is held after the event: LeftButton for a press or a held move, NoButton for
// a release. sendEvent delivers before it returns, so the event can live on the stack.
void favoriteSendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(w, &event);
}

// Starts 20 pixels inside the right edge and goes 200 to the left in twenty moves of 10, a gradual
// drag instead of one jump. The release repeats the position of the last move.
void favoriteSwipeLeft(QWidget* swipe) {
    const QPointF start(swipe->width() - 20, swipe->height() / 2.0);
    favoriteSendMouse(swipe, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int dx = 10; dx <= 200; dx += 10)
        favoriteSendMouse(swipe, QEvent::MouseMove, start - QPointF(dx, 0), Qt::LeftButton);
    favoriteSendMouse(swipe, QEvent::MouseButtonRelease, start - QPointF(200, 0), Qt::NoButton);
}

// Moves 30 pixels down with the button held and sends no release, so the drag is still active on
// return. The reorder tests then take the session from DragController and finish it with dropAt.
void favoritePullHandle(QWidget* handle) {
    const QPointF local = QRectF(handle->rect()).center();
    favoriteSendMouse(handle, QEvent::MouseButtonPress, local, Qt::LeftButton);
    favoriteSendMouse(handle, QEvent::MouseMove, local + QPointF(0, 30), Qt::LeftButton);
}

struct FavoritesScreenRig {
    explicit FavoritesScreenRig(QList<Favorite> favorites, FavoriteSources sources = favoriteThreeTasks())
        : rig(std::move(favorites), std::move(sources)) {}
    // Kept apart from the constructor so that a test can set failLoad before the page first loads.
    // settle() runs last so that callers can read the rows at once.
    void open() {
        screen = new FavoritesScreen(*rig.container, &rig.navigator, rig.window.get());
        screen->resize(rig.window->size());
        rig.window->show();
        screen->show();
        rig.settle();
    }
    FavoriteViewRig rig;
    FavoritesScreen* screen = nullptr;
};

// ---- the page's states ---------------------------------------------------------------------------------------

struct FavoritesPageCase {
    const char* name;
    QList<Favorite> favorites;
    bool loadFails;
    const char* body;
    const char* subtitle;
    QStringList titles;
};

class FavoritesPage : public ::testing::TestWithParam<FavoritesPageCase> {};

TEST_P(FavoritesPage, ShowsTheResolvedRowsOrItsStates) {
    const FavoritesPageCase& c = GetParam();
    FavoritesScreenRig r(c.favorites);
    r.rig.repository->failLoad = c.loadFails;
    r.open();
    EXPECT_EQ(r.screen->bodyState(), QString::fromLatin1(c.body)) << c.name;
    EXPECT_EQ(favoritesSubtitleOf(*r.screen), QString::fromUtf8(c.subtitle)) << c.name;
    EXPECT_EQ(favoriteRowTitles(*r.screen), c.titles) << c.name;
}

// The b, a case shows that stored order wins over the a, b, c of the sources. Two favorites that
// resolve to nothing count as none, so the subtitle is not "2 pinned". In the failed load task a
// could be resolved, but the body must be an error, not a list.
INSTANTIATE_TEST_SUITE_P(
    States, FavoritesPage,
    ::testing::Values(
        FavoritesPageCase{"two rows", favoritesOfTasks({"b", "a"}), false, "list", "2 pinned", {"Task b", "Task a"}},
        FavoritesPageCase{"one row", favoritesOfTasks({"c"}), false, "list", "1 pinned", {"Task c"}},
        FavoritesPageCase{"favorites that all fail to resolve",
                          favoritesOfTasks({"gone", "lost"}),
                          false,
                          "empty",
                          "Nothing pinned yet",
                          {}},
        FavoritesPageCase{"no favorites", {}, false, "empty", "Nothing pinned yet", {}},
        FavoritesPageCase{"a failed first load", favoritesOfTasks({"a"}), true, "error", "Nothing pinned yet", {}}));

TEST(FavoritesPageActions, TryAgainReloadsAndATapPushesTheRoute) {
    FavoritesScreenRig r(favoritesOfTasks({"a", "b"}));
    r.rig.repository->failLoad = true;
    r.open();
    ASSERT_EQ(r.screen->bodyState(), QStringLiteral("error"));
    r.rig.repository->failLoad = false;
    runSync(r.rig.container->read(favoritesProvider.notifier()).refresh());
    r.rig.settle();
    ASSERT_EQ(r.screen->bodyState(), QStringLiteral("list"));

    SwipeActionRow* swipe = r.screen->rows()[1]->swipe();
    // Press and release at one point with no move between them, so the row takes it as a tap and
    // not as a swipe.
    const QPointF at(40, swipe->height() / 2.0);
    favoriteSendMouse(swipe, QEvent::MouseButtonPress, at, Qt::LeftButton);
    favoriteSendMouse(swipe, QEvent::MouseButtonRelease, at, Qt::NoButton);
    EXPECT_EQ(r.rig.navigator.went, QStringList{"push /tasks/b"});
}

// ---- unpin and reorder ---------------------------------------------------------------------------------------

struct FavoriteSwipeCase {
    const char* name;
    FavoriteWriteOutcome outcome;
    QStringList titlesAfter;
    bool toast;
};

class FavoritesSwipe : public ::testing::TestWithParam<FavoriteSwipeCase> {};

TEST_P(FavoritesSwipe, UnpinsAtOnceAndFollowsTheServer) {
    const FavoriteSwipeCase& c = GetParam();
    FavoritesScreenRig r(favoritesOfTasks({"a", "b", "c"}));
    r.open();
    r.rig.repository->outcome = c.outcome;
    favoriteSwipeLeft(r.screen->rows()[0]->swipe());
    r.rig.settle();
    EXPECT_EQ(r.rig.repository->calls, QStringList{"remove task:a"}) << c.name;
    EXPECT_EQ(favoriteRowTitles(*r.screen), c.titlesAfter) << c.name;
    EXPECT_EQ(r.rig.toastText().has_value(), c.toast) << c.name;
}

// A queued write leaves the list as an accepted one does, without a toast. A refused one restores
// task a to its first place, not to the end, and raises a toast.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, FavoritesSwipe,
    ::testing::Values(FavoriteSwipeCase{"accepted", FavoriteWriteOutcome::succeed, {"Task b", "Task c"}, false},
                      FavoriteSwipeCase{"queued offline", FavoriteWriteOutcome::queued, {"Task b", "Task c"}, false},
                      FavoriteSwipeCase{"refused: the row comes back",
                                        FavoriteWriteOutcome::fail,
                                        {"Task a", "Task b", "Task c"},
                                        true}));

TEST(FavoritesReorder, DraggingTheFirstRowToTheEndSendsTheShownRowsAndKeepsAnUnresolvedOne) {
    // hidden is stored second but has no task, so the page numbers its rows a, b, c as 0, 1, 2
    // while the stored list has four entries.
    QList<Favorite> favorites = favoritesOfTasks({"a", "hidden", "b", "c"});
    FavoritesScreenRig r(favorites);
    r.open();
    ASSERT_EQ(favoriteRowTitles(*r.screen), (QStringList{"Task a", "Task b", "Task c"}));
    favoritePullHandle(r.screen->rows()[0]->dragHandle());
    DragSession* drag = DragController::of(r.rig.window.get())->active();
    ASSERT_TRUE(drag);
    QWidget* end = r.screen->findChild<QWidget*>(QStringLiteral("favoritesListEnd"));
    ASSERT_TRUE(end);
    drag->dropAt(end->mapToGlobal(end->rect().center()));
    r.rig.settle();
    // Only the three shown keys are sent. The unresolved favorite is not dropped from the list: it
    // ends up behind them, although it was stored between a and b.
    EXPECT_EQ(r.rig.repository->calls, QStringList{"reorder task:b,task:c,task:a"});
    EXPECT_EQ(favoriteRowTitles(*r.screen), (QStringList{"Task b", "Task c", "Task a"}));
    EXPECT_EQ(r.rig.listed(), (QStringList{"task:b", "task:c", "task:a", "task:hidden"}));
}

TEST(FavoritesReorder, ADropOnARowsHalvesPlacesBeforeOrAfterIt) {
    FavoritesScreenRig r(favoritesOfTasks({"a", "b", "c"}));
    r.open();
    FavoriteScreenRow* last = r.screen->rows()[2];
    // Near its top, row 2 answers slot 2, the place before itself; near its bottom it answers 3,
    // the place after.
    EXPECT_EQ(last->slotAt(2), 2);
    EXPECT_EQ(last->slotAt(last->height() - 2), 3);
    // Onto the upper half of the row below itself: nothing moves, nothing is sent.
    favoritePullHandle(r.screen->rows()[0]->dragHandle());
    DragSession* drag = DragController::of(r.rig.window.get())->active();
    ASSERT_TRUE(drag);
    FavoriteScreenRow* second = r.screen->rows()[1];
    // Three pixels into row 1 means slot 1, directly below row 0, which is where the dragged row
    // already lies.
    drag->dropAt(second->mapToGlobal(QPoint(second->width() / 2, 3)));
    r.rig.settle();
    EXPECT_TRUE(r.rig.repository->calls.isEmpty());
}

struct FavoriteMoveCase {
    qsizetype from;
    // A slot between rows, counted while the moved row is still in the list, so three rows have
    // the slots 0 to 3.
    qsizetype to;
    // Empty when the move changes nothing or from is out of range.
    std::optional<QStringList> order;
};

class FavoritesMove : public ::testing::TestWithParam<FavoriteMoveCase> {};

TEST_P(FavoritesMove, FollowsTheListsMoveRule) {
    const FavoriteMoveCase& c = GetParam();
    const QList<ResolvedFavorite> rows = resolveFavorites(favoritesOfTasks({"a", "b", "c"}), favoriteThreeTasks());
    const auto moved = favoritesAfterMove(rows, c.from, c.to);
    // Stops the test on a mismatch, so *c.order below is read only when it holds a list.
    ASSERT_EQ(moved.has_value(), c.order.has_value()) << c.from << "->" << c.to;
    if (moved) {
        EXPECT_EQ(test::favoriteKeys(*moved), *c.order);
    }
}

// Taking out a row shifts the ones behind it: 0 to 3 removes a, leaving b, c, and inserts at 3 - 1
// = 2, giving b, c, a. In the same way 0 to 2 gives b, a, c, while moving up from 2 to 0 needs no
// shift. Slots 1 and 2 both touch row 1, so neither moves it, and row 5 does not exist.
INSTANTIATE_TEST_SUITE_P(Moves, FavoritesMove,
                         ::testing::Values(FavoriteMoveCase{0, 3, QStringList{"task:b", "task:c", "task:a"}},
                                           FavoriteMoveCase{2, 0, QStringList{"task:c", "task:a", "task:b"}},
                                           FavoriteMoveCase{0, 2, QStringList{"task:b", "task:a", "task:c"}},
                                           FavoriteMoveCase{1, 1, std::nullopt}, FavoriteMoveCase{1, 2, std::nullopt},
                                           FavoriteMoveCase{5, 0, std::nullopt}));

// ---- the star ------------------------------------------------------------------------------------------------

TEST(FavoriteToggle, FlipsAtOnceAndFollowsTheReloadedListWhenRefused) {
    FavoriteViewRig rig(QList<Favorite>{});
    auto* star = new FavoriteToggleButton(*rig.container, QStringLiteral("n1"), FavoriteType::note, rig.window.get());
    rig.window->show();
    rig.settle();
    EXPECT_FALSE(star->isFavorited());
    EXPECT_EQ(star->toolTip(), QStringLiteral("Add to favorites"));

    // Keeps the write unanswered until held.resolve(), which gives the test time to see the star
    // already flipped.
    rig.repository->holdWrites = true;
    favoriteSendMouse(star, QEvent::MouseButtonPress, QPointF(20, 20), Qt::LeftButton);
    favoriteSendMouse(star, QEvent::MouseButtonRelease, QPointF(20, 20), Qt::NoButton);
    rig.settle();
    EXPECT_TRUE(star->isFavorited()) << "before the server answered";
    EXPECT_EQ(star->toolTip(), QStringLiteral("Remove from favorites"));

    // Chosen while the write is still held, so that the resumed write fails and the star goes
    // back.
    rig.repository->outcome = FavoriteWriteOutcome::fail;
    rig.repository->held.resolve();
    rig.settle();
    EXPECT_FALSE(star->isFavorited());
    EXPECT_TRUE(rig.toastText().has_value());
}

// ---- the sidebar block ---------------------------------------------------------------------------------------

TEST(SidebarFavorites, TakesNoRoomWithoutResolvedRowsAndLeavesWithTheLastOne) {
    FavoriteViewRig rig(favoritesOfTasks({"gone"}), favoriteThreeTasks());
    auto* section = new FavoritesSidebarSection(*rig.container, &rig.navigator, rig.window.get());
    rig.window->show();
    rig.settle();
    EXPECT_FALSE(section->isVisible());

    // The stored list now holds two favorites, but only a resolves, hence one row.
    runSync(rig.container->read(favoritesProvider.notifier()).addFavorite(QStringLiteral("a"), FavoriteType::task));
    rig.settle();
    EXPECT_TRUE(section->isVisible());
    ASSERT_EQ(section->rows().size(), 1);

    // Collapsing hides the row widget but keeps it in rows(), so it can still be asked.
    section->setExpanded(false);
    EXPECT_FALSE(section->rows()[0]->isVisible());
    section->setExpanded(true);

    runSync(rig.container->read(favoritesProvider.notifier()).removeFavorite(QStringLiteral("a"), FavoriteType::task));
    rig.settle();
    EXPECT_FALSE(section->isVisible());
}

struct FavoriteSelectionCase {
    const char* route;
    FavoriteType type;
    const char* location;
    bool selected;
};

class SidebarFavoriteSelection : public ::testing::TestWithParam<FavoriteSelectionCase> {};

TEST_P(SidebarFavoriteSelection, FollowsTheLocation) {
    const FavoriteSelectionCase& c = GetParam();
    ResolvedFavorite favorite;
    favorite.favorite = makeFavorite(c.type, QStringLiteral("p1"));
    favorite.route = QString::fromLatin1(c.route);
    EXPECT_EQ(isFavoriteSelected(favorite, QString::fromLatin1(c.location)), c.selected) << c.location;
}

// A path below the route still counts as open, but only at a slash: /projects/p1/board/x matches
// and /projects/p10 does not. The filter cases have an empty route and are matched by id against
// /filters/p1 exactly, so /filters/p1/x is not selected.
INSTANTIATE_TEST_SUITE_P(
    Locations, SidebarFavoriteSelection,
    ::testing::Values(FavoriteSelectionCase{"/projects/p1", FavoriteType::project, "/projects/p1", true},
                      FavoriteSelectionCase{"/projects/p1", FavoriteType::project, "/projects/p1/board/x", true},
                      FavoriteSelectionCase{"/projects/p1", FavoriteType::project, "/projects/p10", false},
                      FavoriteSelectionCase{"/projects/p1", FavoriteType::project, "/projects", false},
                      FavoriteSelectionCase{"", FavoriteType::filter, "/filters/p1", true},
                      FavoriteSelectionCase{"", FavoriteType::filter, "/filters/p1/x", false},
                      FavoriteSelectionCase{"", FavoriteType::filter, "/tasks/today", false}));

TEST(SidebarFavorites, OpensARowByGoingToItsRouteAndMarksTheOpenOne) {
    FavoriteViewRig rig(favoritesOfTasks({"a", "b"}), favoriteThreeTasks());
    auto* section = new FavoritesSidebarSection(*rig.container, &rig.navigator, rig.window.get());
    rig.window->show();
    rig.settle();
    section->setLocation(QStringLiteral("/tasks/b"));
    ASSERT_EQ(section->rows().size(), 2);
    EXPECT_FALSE(section->rows()[0]->spec().selected);
    EXPECT_TRUE(section->rows()[1]->spec().selected);
    favoriteSendMouse(section->rows()[0], QEvent::MouseButtonPress, QPointF(40, 18), Qt::LeftButton);
    favoriteSendMouse(section->rows()[0], QEvent::MouseButtonRelease, QPointF(40, 18), Qt::NoButton);
    EXPECT_EQ(rig.navigator.went, QStringList{"/tasks/a"});
}

} // namespace
} // namespace korvella
