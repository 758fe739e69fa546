/*
 * Runs the whole habits screen against the fake repository and checks its header, rows, empty
 * state, drag reordering, navigation, and loading and error bodies. Most of the tests start with
 * open, which loads the habits before the screen is built; the two about the first load build the
 * screen themselves so that they can see it before data arrives. Rows are reached through the
 * list's model, and effects are read from the repository's calls, the navigator and the recorded
 * editor openings.
 */
#include "features/habits/habit_drag.h"
#include "features/habits/habit_list_row.h"
#include "features/habits/habit_row_parts.h"
#include "features/habits/habits_screen.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/retry_button.h"
#include "ui/habits/habit_view_rig.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::makeHabit;

class HabitsScreenViewTest : public test::HabitViewTest {
protected:
    void TearDown() override {
        // The screen is a child of the window, which the base class deletes next, so the pointer
        // is only cleared here and not deleted.
        screen = nullptr;
        test::HabitViewTest::TearDown();
    }
    void open(QList<Habit> habits) {
        // Creates the container and the window that the constructor below needs, and waits for the
        // list to load, so the screen starts with data.
        startWith(std::move(habits));
        // Instead of opening an editor, the callback records which habit it was asked to edit;
        // nullopt stands for a new one.
        screen = new HabitsScreen(
            *container, &navigator,
            [this](ProviderContainer&, QWidget*, std::optional<Habit> habit,
                   std::function<void(std::optional<Habit>)>) { editorOpenings << habit; },
            window.get());
        show(screen);
    }
    template <class W> QList<W*> rowsOf() const {
        QList<W*> out;
        // Walks the rows in model order and keeps those that have a widget of type W. A row for
        // which the list returns no widget is left out, so the result can be shorter than the
        // model.
        for (int i = 0; i < screen->model()->rowCount(); ++i)
            if (auto* w = qobject_cast<W*>(screen->list()->widgetForRow(i)))
                out << w;
        return out;
    }
    HabitsHeaderRow* header() const {
        const QList<HabitsHeaderRow*> rows = rowsOf<HabitsHeaderRow>();
        return rows.isEmpty() ? nullptr : rows.front();
    }
    QWidget* rowWidget(const QString& key) const {
        return screen->list()->widgetForRow(screen->model()->indexOfKey(key));
    }
    // Presses the handle and moves 30 pixels down without releasing, which leaves the drag session
    // active for the caller to finish with dropAt.
    static void pullHandle(QWidget* handle) {
        const QPointF local = QRectF(handle->rect()).center();
        const QPointF global = handle->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &press);
        QMouseEvent move(QEvent::MouseMove, local + QPointF(0, 30), global + QPointF(0, 30), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
    }
    DragSession* activeDrag() const { return DragController::of(window.get())->active(); }
    // In global coordinates, which is what dropAt is given.
    static QPoint centre(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

    QList<std::optional<Habit>> editorOpenings;
    HabitsScreen* screen = nullptr;
};

// Makes h1 to h5 in order, the first `done` of them complete for today: fiveHabits(2) completes h1
// and h2, which the pill shows as "2 of 5".
QList<Habit> fiveHabits(int done) {
    QList<Habit> habits;
    for (int i = 0; i < 5; ++i) {
        Habit habit = makeHabit(QStringLiteral("h%1").arg(i + 1), QStringLiteral("Habit %1").arg(i + 1), i);
        if (i < done)
            habit = habit.copyWith({.todayValue = 1.0, .periodComplete = true, .isExpectedToday = false});
        habits << habit;
    }
    return habits;
}

TEST_F(HabitsScreenViewTest, ThePillCountsTheHabitsDoneToday) {
    open(fiveHabits(2));
    ASSERT_EQ(screen->bodyState(), HabitsScreen::BodyState::data);
    ASSERT_TRUE(header());
    EXPECT_EQ(header()->pillText(), QStringLiteral("2 of 5"));
    EXPECT_TRUE(header()->header()->hasProgress());
    EXPECT_EQ(rowsOf<HabitListRow>().size(), 5);
    EXPECT_FALSE(screen->findChild<EmptyState*>());
}

TEST_F(HabitsScreenViewTest, WithoutHabitsTheHeaderHasNoPillAndTheEmptyStateShows) {
    open({});
    ASSERT_TRUE(header());
    EXPECT_TRUE(header()->pillText().isEmpty());
    EXPECT_FALSE(header()->header()->hasProgress());
    auto* empty = screen->findChild<EmptyState*>(QStringLiteral("habitsEmptyState"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->content().title, QStringLiteral("No habits yet"));
    EXPECT_EQ(empty->content().subtitle, QStringLiteral("Tap \"Add a habit\" to start building a daily streak."));
    EXPECT_EQ(empty->content().icon, char32_t(0xEEDD));

    auto* add = screen->findChild<AddHabitRow*>();
    ASSERT_TRUE(add);
    add->press();
    ASSERT_EQ(editorOpenings.size(), 1);
    // The outer list holds one opening and its value is empty: the editor was asked for, but
    // without a habit.
    EXPECT_EQ(editorOpenings.front(), std::nullopt) << "a new habit";
}

TEST_F(HabitsScreenViewTest, DraggingTheThirdRowToTheTopSendsItsIdFirst) {
    open(fiveHabits(0));
    QList<HabitListRow*> rows = rowsOf<HabitListRow>();
    ASSERT_EQ(rows.size(), 5);
    pullHandle(rows[2]->dragHandle());
    ASSERT_TRUE(activeDrag());
    // Lets the list react to the started drag before the drop zone is looked up by its key.
    settle();
    QWidget* top = rowWidget(QStringLiteral("zone:"));
    // Also fails on a null widget, so a missing zone stops the test before centre uses the
    // pointer.
    ASSERT_TRUE(qobject_cast<HabitDropZone*>(top));
    activeDrag()->dropAt(centre(top));
    settle();
    // The repository records other operations too, so the reorder call is searched for by name and
    // not by position.
    const auto reorder = std::find_if(repo->calls.cbegin(), repo->calls.cend(),
                                      [](const test::HabitCall& call) { return call.op == QStringLiteral("reorder"); });
    ASSERT_NE(reorder, repo->calls.cend());
    // The call carries the full new order and not just the moved id: h3 leaves the third place and
    // the other four keep their relative order.
    EXPECT_EQ(reorder->ids, (QStringList{"h3", "h1", "h2", "h4", "h5"}));
    EXPECT_EQ(screen->habits().front().id(), QStringLiteral("h3")) << "shown at once";
    EXPECT_FALSE(container->read(draggedHabitProvider));

    // Dropped on its own place: nothing goes out.
    const qsizetype calls = repo->calls.size();
    // The list is now h3, h1, h2, h4, h5, so habits()[1] is h1. Targets 1 and 2 are the gaps
    // directly before and after it, and dropping into either leaves the order as it was.
    screen->dropHabit(screen->habits()[1], 1);
    screen->dropHabit(screen->habits()[1], 2);
    settle();
    EXPECT_EQ(repo->calls.size(), calls);
}

TEST_F(HabitsScreenViewTest, ARowOpensItsHabit) {
    open(fiveHabits(0));
    click(rowsOf<HabitListRow>().front()->body());
    EXPECT_EQ(navigator.went, (QStringList{"push /habits/h1"}));
}

TEST_F(HabitsScreenViewTest, TheFirstLoadShowsThePlaceholder) {
    // Set before the container exists, so that the very first read is held. Loading is skipped in
    // startWith because waiting there for a held read would not end.
    repo->holdReads = true;
    startWith({makeHabit()}, false);
    screen = new HabitsScreen(*container, &navigator, {}, window.get());
    show(screen);
    EXPECT_EQ(screen->bodyState(), HabitsScreen::BodyState::loading);
    EXPECT_EQ(screen->bodyWidget()->objectName(), QStringLiteral("habitsLoading"));
    // Shows that the screen itself has started a read, and guards releaseRead against having
    // nothing to release.
    ASSERT_FALSE(repo->heldReads.empty());
    repo->releaseRead();
    settle();
    settle();
    EXPECT_EQ(screen->bodyState(), HabitsScreen::BodyState::data);
}

TEST_F(HabitsScreenViewTest, AFailedFirstLoadShowsTheErrorAndRetryLoadsAgain) {
    // The failure has to be in place before the screen asks for the list, and startWith must not
    // load, or the error would surface there and not on the screen.
    repo->readFailure = std::make_exception_ptr(test::habitApiError(500));
    startWith({makeHabit()}, false);
    screen = new HabitsScreen(*container, &navigator, {}, window.get());
    show(screen);
    ASSERT_EQ(screen->bodyState(), HabitsScreen::BodyState::error);
    auto* error = qobject_cast<ErrorStateView*>(screen->bodyWidget());
    ASSERT_TRUE(error);
    ASSERT_TRUE(error->showsRetry());
    // Cleared before the click, so the read started by the retry can succeed and bring the single
    // habit.
    repo->readFailure = nullptr;
    auto* retry = error->findChild<RetryButton*>();
    ASSERT_TRUE(retry);
    click(retry);
    settle();
    settle();
    EXPECT_EQ(screen->bodyState(), HabitsScreen::BodyState::data);
    EXPECT_EQ(rowsOf<HabitListRow>().size(), 1);
}

} // namespace
} // namespace korvella
