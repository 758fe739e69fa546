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
using Outcome = test::FakeFavoriteRepository::Outcome;

FavoriteSources threeTasks() {
    FavoriteSources s;
    s.tasks = {test::makeTask(QStringLiteral("a")), test::makeTask(QStringLiteral("b")),
               test::makeTask(QStringLiteral("c"))};
    return s;
}

QList<Favorite> favoritesOf(std::initializer_list<const char*> taskIds) {
    QList<Favorite> out;
    qint64 order = 0;
    for (const char* id : taskIds)
        out << makeFavorite(FavoriteType::task, QString::fromLatin1(id), order += 1000);
    return out;
}

QStringList rowTitles(const FavoritesScreen& screen) {
    QStringList titles;
    for (const FavoriteScreenRow* row : screen.rows())
        titles << row->favorite().title;
    return titles;
}

QString subtitleOf(const FavoritesScreen& screen) {
    for (const QLabel* label : screen.header()->findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("pinned")))
            return label->text();
    return {};
}

void sendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(w, &event);
}

void swipeLeft(QWidget* swipe) {
    const QPointF start(swipe->width() - 20, swipe->height() / 2.0);
    sendMouse(swipe, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int dx = 10; dx <= 200; dx += 10)
        sendMouse(swipe, QEvent::MouseMove, start - QPointF(dx, 0), Qt::LeftButton);
    sendMouse(swipe, QEvent::MouseButtonRelease, start - QPointF(200, 0), Qt::NoButton);
}

void pullHandle(QWidget* handle) {
    const QPointF local = QRectF(handle->rect()).center();
    sendMouse(handle, QEvent::MouseButtonPress, local, Qt::LeftButton);
    sendMouse(handle, QEvent::MouseMove, local + QPointF(0, 30), Qt::LeftButton);
}

struct ScreenRig {
    explicit ScreenRig(QList<Favorite> favorites, FavoriteSources sources = threeTasks())
        : rig(std::move(favorites), std::move(sources)) {}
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

struct PageCase {
    const char* name;
    QList<Favorite> favorites;
    bool loadFails;
    const char* body;
    const char* subtitle;
    QStringList titles;
};

class FavoritesPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(FavoritesPage, ShowsTheResolvedRowsOrItsStates) {
    const PageCase& c = GetParam();
    ScreenRig r(c.favorites);
    r.rig.repository->failLoad = c.loadFails;
    r.open();
    EXPECT_EQ(r.screen->bodyState(), QString::fromLatin1(c.body)) << c.name;
    EXPECT_EQ(subtitleOf(*r.screen), QString::fromUtf8(c.subtitle)) << c.name;
    EXPECT_EQ(rowTitles(*r.screen), c.titles) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    States, FavoritesPage,
    ::testing::Values(PageCase{"two rows", favoritesOf({"b", "a"}), false, "list", "2 pinned", {"Task b", "Task a"}},
                      PageCase{"one row", favoritesOf({"c"}), false, "list", "1 pinned", {"Task c"}},
                      PageCase{"favorites that all fail to resolve",
                               favoritesOf({"gone", "lost"}),
                               false,
                               "empty",
                               "Nothing pinned yet",
                               {}},
                      PageCase{"no favorites", {}, false, "empty", "Nothing pinned yet", {}},
                      PageCase{"a failed first load", favoritesOf({"a"}), true, "error", "Nothing pinned yet", {}}));

TEST(FavoritesPageActions, TryAgainReloadsAndATapPushesTheRoute) {
    ScreenRig r(favoritesOf({"a", "b"}));
    r.rig.repository->failLoad = true;
    r.open();
    ASSERT_EQ(r.screen->bodyState(), QStringLiteral("error"));
    r.rig.repository->failLoad = false;
    runSync(r.rig.container->read(favoritesProvider.notifier()).refresh());
    r.rig.settle();
    ASSERT_EQ(r.screen->bodyState(), QStringLiteral("list"));

    SwipeActionRow* swipe = r.screen->rows()[1]->swipe();
    const QPointF at(40, swipe->height() / 2.0);
    sendMouse(swipe, QEvent::MouseButtonPress, at, Qt::LeftButton);
    sendMouse(swipe, QEvent::MouseButtonRelease, at, Qt::NoButton);
    EXPECT_EQ(r.rig.navigator.went, QStringList{"push /tasks/b"});
}

// ---- unpin and reorder ---------------------------------------------------------------------------------------

struct SwipeCase {
    const char* name;
    Outcome outcome;
    QStringList titlesAfter;
    bool toast;
};

class FavoritesSwipe : public ::testing::TestWithParam<SwipeCase> {};

TEST_P(FavoritesSwipe, UnpinsAtOnceAndFollowsTheServer) {
    const SwipeCase& c = GetParam();
    ScreenRig r(favoritesOf({"a", "b", "c"}));
    r.open();
    r.rig.repository->outcome = c.outcome;
    swipeLeft(r.screen->rows()[0]->swipe());
    r.rig.settle();
    EXPECT_EQ(r.rig.repository->calls, QStringList{"remove task:a"}) << c.name;
    EXPECT_EQ(rowTitles(*r.screen), c.titlesAfter) << c.name;
    EXPECT_EQ(r.rig.toastText().has_value(), c.toast) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, FavoritesSwipe,
    ::testing::Values(SwipeCase{"accepted", Outcome::succeed, {"Task b", "Task c"}, false},
                      SwipeCase{"queued offline", Outcome::queued, {"Task b", "Task c"}, false},
                      SwipeCase{"refused: the row comes back", Outcome::fail, {"Task a", "Task b", "Task c"}, true}));

TEST(FavoritesReorder, DraggingTheFirstRowToTheEndSendsTheShownRowsAndKeepsAnUnresolvedOne) {
    QList<Favorite> favorites = favoritesOf({"a", "hidden", "b", "c"});
    ScreenRig r(favorites);
    r.open();
    ASSERT_EQ(rowTitles(*r.screen), (QStringList{"Task a", "Task b", "Task c"}));
    pullHandle(r.screen->rows()[0]->dragHandle());
    DragSession* drag = DragController::of(r.rig.window.get())->active();
    ASSERT_TRUE(drag);
    QWidget* end = r.screen->findChild<QWidget*>(QStringLiteral("favoritesListEnd"));
    ASSERT_TRUE(end);
    drag->dropAt(end->mapToGlobal(end->rect().center()));
    r.rig.settle();
    EXPECT_EQ(r.rig.repository->calls, QStringList{"reorder task:b,task:c,task:a"});
    EXPECT_EQ(rowTitles(*r.screen), (QStringList{"Task b", "Task c", "Task a"}));
    EXPECT_EQ(r.rig.listed(), (QStringList{"task:b", "task:c", "task:a", "task:hidden"}));
}

TEST(FavoritesReorder, ADropOnARowsHalvesPlacesBeforeOrAfterIt) {
    ScreenRig r(favoritesOf({"a", "b", "c"}));
    r.open();
    FavoriteScreenRow* last = r.screen->rows()[2];
    EXPECT_EQ(last->slotAt(2), 2);
    EXPECT_EQ(last->slotAt(last->height() - 2), 3);
    // Onto the upper half of the row below itself: nothing moves, nothing is sent.
    pullHandle(r.screen->rows()[0]->dragHandle());
    DragSession* drag = DragController::of(r.rig.window.get())->active();
    ASSERT_TRUE(drag);
    FavoriteScreenRow* second = r.screen->rows()[1];
    drag->dropAt(second->mapToGlobal(QPoint(second->width() / 2, 3)));
    r.rig.settle();
    EXPECT_TRUE(r.rig.repository->calls.isEmpty());
}

struct MoveCase {
    qsizetype from;
    qsizetype to;
    std::optional<QStringList> order;
};

class FavoritesMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(FavoritesMove, FollowsTheListsMoveRule) {
    const MoveCase& c = GetParam();
    const QList<ResolvedFavorite> rows = resolveFavorites(favoritesOf({"a", "b", "c"}), threeTasks());
    const auto moved = favoritesAfterMove(rows, c.from, c.to);
    ASSERT_EQ(moved.has_value(), c.order.has_value()) << c.from << "->" << c.to;
    if (moved) {
        EXPECT_EQ(test::favoriteKeys(*moved), *c.order);
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, FavoritesMove,
                         ::testing::Values(MoveCase{0, 3, QStringList{"task:b", "task:c", "task:a"}},
                                           MoveCase{2, 0, QStringList{"task:c", "task:a", "task:b"}},
                                           MoveCase{0, 2, QStringList{"task:b", "task:a", "task:c"}},
                                           MoveCase{1, 1, std::nullopt}, MoveCase{1, 2, std::nullopt},
                                           MoveCase{5, 0, std::nullopt}));

// ---- the star ------------------------------------------------------------------------------------------------

TEST(FavoriteToggle, FlipsAtOnceAndFollowsTheReloadedListWhenRefused) {
    FavoriteViewRig rig({});
    auto* star = new FavoriteToggleButton(*rig.container, QStringLiteral("n1"), FavoriteType::note, rig.window.get());
    rig.window->show();
    rig.settle();
    EXPECT_FALSE(star->isFavorited());
    EXPECT_EQ(star->toolTip(), QStringLiteral("Add to favorites"));

    rig.repository->holdWrites = true;
    sendMouse(star, QEvent::MouseButtonPress, QPointF(20, 20), Qt::LeftButton);
    sendMouse(star, QEvent::MouseButtonRelease, QPointF(20, 20), Qt::NoButton);
    rig.settle();
    EXPECT_TRUE(star->isFavorited()) << "before the server answered";
    EXPECT_EQ(star->toolTip(), QStringLiteral("Remove from favorites"));

    rig.repository->outcome = Outcome::fail;
    rig.repository->held.resolve();
    rig.settle();
    EXPECT_FALSE(star->isFavorited());
    EXPECT_TRUE(rig.toastText().has_value());
}

// ---- the sidebar block ---------------------------------------------------------------------------------------

TEST(SidebarFavorites, TakesNoRoomWithoutResolvedRowsAndLeavesWithTheLastOne) {
    FavoriteViewRig rig(favoritesOf({"gone"}), threeTasks());
    auto* section = new FavoritesSidebarSection(*rig.container, &rig.navigator, rig.window.get());
    rig.window->show();
    rig.settle();
    EXPECT_FALSE(section->isVisible());

    runSync(rig.container->read(favoritesProvider.notifier()).addFavorite(QStringLiteral("a"), FavoriteType::task));
    rig.settle();
    EXPECT_TRUE(section->isVisible());
    ASSERT_EQ(section->rows().size(), 1);

    section->setExpanded(false);
    EXPECT_FALSE(section->rows()[0]->isVisible());
    section->setExpanded(true);

    runSync(rig.container->read(favoritesProvider.notifier()).removeFavorite(QStringLiteral("a"), FavoriteType::task));
    rig.settle();
    EXPECT_FALSE(section->isVisible());
}

struct SelectionCase {
    const char* route;
    FavoriteType type;
    const char* location;
    bool selected;
};

class SidebarFavoriteSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SidebarFavoriteSelection, FollowsTheLocation) {
    const SelectionCase& c = GetParam();
    ResolvedFavorite favorite;
    favorite.favorite = makeFavorite(c.type, QStringLiteral("p1"));
    favorite.route = QString::fromLatin1(c.route);
    EXPECT_EQ(isFavoriteSelected(favorite, QString::fromLatin1(c.location)), c.selected) << c.location;
}

INSTANTIATE_TEST_SUITE_P(Locations, SidebarFavoriteSelection,
                         ::testing::Values(SelectionCase{"/projects/p1", FavoriteType::project, "/projects/p1", true},
                                           SelectionCase{"/projects/p1", FavoriteType::project, "/projects/p1/board/x",
                                                         true},
                                           SelectionCase{"/projects/p1", FavoriteType::project, "/projects/p10", false},
                                           SelectionCase{"/projects/p1", FavoriteType::project, "/projects", false},
                                           SelectionCase{"", FavoriteType::filter, "/filters/p1", true},
                                           SelectionCase{"", FavoriteType::filter, "/filters/p1/x", false},
                                           SelectionCase{"", FavoriteType::filter, "/tasks/today", false}));

TEST(SidebarFavorites, OpensARowByGoingToItsRouteAndMarksTheOpenOne) {
    FavoriteViewRig rig(favoritesOf({"a", "b"}), threeTasks());
    auto* section = new FavoritesSidebarSection(*rig.container, &rig.navigator, rig.window.get());
    rig.window->show();
    rig.settle();
    section->setLocation(QStringLiteral("/tasks/b"));
    ASSERT_EQ(section->rows().size(), 2);
    EXPECT_FALSE(section->rows()[0]->spec().selected);
    EXPECT_TRUE(section->rows()[1]->spec().selected);
    sendMouse(section->rows()[0], QEvent::MouseButtonPress, QPointF(40, 18), Qt::LeftButton);
    sendMouse(section->rows()[0], QEvent::MouseButtonRelease, QPointF(40, 18), Qt::NoButton);
    EXPECT_EQ(rig.navigator.went, QStringList{"/tasks/a"});
}

} // namespace
} // namespace korvella
