/*
 * Checks the section of habits due today, its rows, the habit list row and the streak badge, with
 * a fake repository behind them and a navigator that records where taps lead. In the section tests
 * open() seeds the habits, sets tracking and shows the section. A check-in on a row then goes to
 * the repository, and the outcome decides whether the row shrinks away, stays or comes back. The
 * tests move time forward in measured steps, so a row can be looked at in the middle of its
 * animation as well as after it.
 */
#include "features/habits/due_habit_row.h"
#include "features/habits/habit_checkin_button.h"
#include "features/habits/habit_list_row.h"
#include "features/habits/habit_milestones.h"
#include "features/habits/habit_row_parts.h"
#include "features/habits/today_habits_section.h"
#include "features/tasks/task_list_rows.h"
#include "shared/components/painters/burst_overlay.h"
#include "shared/components/rows/swipe_action_row.h"
#include "shared/components/sections/collapsible_section_header.h"
#include "shared/utils/motion_settings.h"
#include "ui/habits/habit_view_rig.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::makeHabit;
using test::makeMeasurableHabit;

class TodayHabitsSectionTest : public test::HabitViewTest {
protected:
    // The section has the window as its parent and is not deleted here; the pointer is just
    // dropped before the base fixture cleans up. The animation switch is process-wide, so the test
    // that turns it on must not leave it on for the next.
    void TearDown() override {
        section = nullptr;
        MotionSettings::instance().setDisableAnimations(false);
        test::HabitViewTest::TearDown();
    }
    // Tracking is set before the section is made, so its first build already sees the right value.
    // The section starts expanded, and a tap on its header does nothing here.
    void open(QList<Habit> habits, bool tracking = true) {
        startWith(std::move(habits));
        setTracking(tracking);
        section = new TodayHabitsSection(
            *container, false, [] {}, window.get(), &navigator);
        show(section);
    }
    // Lists the rows in the order the section holds them. A row that is still animating away is
    // included, which the tests use to see when it is really gone.
    QStringList rowIds() const {
        QStringList ids;
        for (DueHabitRow* row : section->rows())
            ids << row->habit().id();
        return ids;
    }
    TodayHabitsSection* section = nullptr;
};

TEST_F(TodayHabitsSectionTest, WithHabitTrackingOffTheSectionTakesNoRoom) {
    open({makeHabit(QStringLiteral("a"), QStringLiteral("Read"), 0)}, false);
    EXPECT_TRUE(section->isHidden());
    EXPECT_TRUE(section->rows().isEmpty());

    // The same section has to appear and disappear as the setting changes, without being built
    // anew.
    setTracking(true);
    EXPECT_FALSE(section->isHidden());
    EXPECT_EQ(section->header()->fields().count, 1);
    EXPECT_EQ(section->header()->displayTitle(), QStringLiteral("HABITS"));
    setTracking(false);
    EXPECT_TRUE(section->isHidden());
}

TEST_F(TodayHabitsSectionTest, MadeForTodaysListWithNothingDueItTakesNoRoomInItsFrame) {
    startWith({makeHabit(QStringLiteral("a"), QStringLiteral("Read"), 0)});
    setTracking(false);
    // Today's list makes the section without a parent and hands it to a slot frame.
    auto* frame = new ListSlotFrame(makeTodayHabitsSection(
                                        *container, false, [] {}, nullptr, &navigator),
                                    window.get());
    show(frame);
    EXPECT_TRUE(frame->child()->isHidden());
    // A hidden child must not leave a gap in the list, so the frame asks for no height at all.
    EXPECT_EQ(frame->heightForWidth(400), 0);
}

TEST_F(TodayHabitsSectionTest, ATickedHabitShrinksAwayAndTheCountDrops) {
    open({makeHabit(QStringLiteral("a"), QStringLiteral("Read"), 0),
          makeHabit(QStringLiteral("b"), QStringLiteral("Run"), 1)});
    ASSERT_EQ(rowIds(), (QStringList{"a", "b"}));
    EXPECT_EQ(section->header()->fields().count, 2);

    DueHabitRow* row = section->row(QStringLiteral("a"));
    const int before = row->height();
    row->checkIn();
    // A single short step: the row has begun to leave, but the wait for the burst is not over, so
    // the row is still in the list and the count still says 2.
    settle(1);
    EXPECT_TRUE(row->isLeaving());
    EXPECT_TRUE(row->body()->titleDimmed());
    EXPECT_EQ(rowIds(), (QStringList{"a", "b"})) << "the row stays while it animates";
    EXPECT_EQ(section->header()->fields().count, 2);

    // Stops halfway through the shrinking, after the wait for the burst, where the row must still
    // exist but be lower than before.
    run(DueHabitRow::burstWaitMs + DueHabitRow::leaveMs / 2);
    ASSERT_TRUE(section->row(QStringLiteral("a")));
    EXPECT_LT(section->row(QStringLiteral("a"))->height(), before);
    // With the half already run this makes one and a half times the leaving time, well past its
    // end, so the row is removed and the count drops to 1.
    run(DueHabitRow::leaveMs);
    EXPECT_EQ(rowIds(), (QStringList{"b"}));
    EXPECT_EQ(section->header()->fields().count, 1);
    EXPECT_FALSE(container->read(habitsTouchedTodayProvider).contains(QStringLiteral("a")));

    // The last one done: the whole section goes.
    section->row(QStringLiteral("b"))->checkIn();
    run(DueHabitRow::burstWaitMs + 2 * DueHabitRow::leaveMs);
    EXPECT_TRUE(section->rows().isEmpty());
    EXPECT_TRUE(section->isHidden());
}

TEST_F(TodayHabitsSectionTest, ACheckInTheServerDoesNotCountBringsTheRowBack) {
    open({makeHabit(QStringLiteral("a"), QStringLiteral("Read"), 0)});
    // The server still expects the habit today.
    repo->answers.push_back(repo->habits.front().copyWith({.todayValue = 1.0, .isExpectedToday = true}));
    DueHabitRow* row = section->row(QStringLiteral("a"));
    row->checkIn();
    // Allows time for the row to shrink and to grow back before it is checked.
    run(DueHabitRow::burstWaitMs + 3 * DueHabitRow::leaveMs);
    // Compares pointers: the row has to be kept and restored, not replaced by a new one for the
    // same habit.
    ASSERT_EQ(section->row(QStringLiteral("a")), row) << "the same row came back";
    EXPECT_FALSE(row->isLeaving());
    EXPECT_DOUBLE_EQ(row->leaveProgress(), 0.0);
    EXPECT_EQ(section->header()->fields().count, 1);
}

TEST_F(TodayHabitsSectionTest, AFailedCheckInBringsTheRowBackWithItsToast) {
    open({makeHabit(QStringLiteral("a"), QStringLiteral("Read"), 0)});
    // The queued error makes the check-in fail, and the row has to return in the same way as when
    // the server does not count it.
    repo->failures.push_back(std::make_exception_ptr(test::habitApiError(500)));
    DueHabitRow* row = section->row(QStringLiteral("a"));
    row->checkIn();
    run(DueHabitRow::burstWaitMs + 3 * DueHabitRow::leaveMs);
    ASSERT_EQ(section->row(QStringLiteral("a")), row);
    EXPECT_FALSE(row->isLeaving());
    EXPECT_EQ(toastText(), QStringLiteral("Couldn't check in Read"));
}

TEST_F(TodayHabitsSectionTest, ACollapsedSectionShowsOnlyItsHeaderWithTheCount) {
    startWith({makeHabit(QStringLiteral("a"), QStringLiteral("Read"), 0),
               makeHabit(QStringLiteral("b"), QStringLiteral("Run"), 1)});
    setTracking(true);
    int toggles = 0;
    // The collapsed state is handed in by the caller, and a tap on the header goes back out
    // through the callback, so the test counts the calls. The count of 2 comes from the due
    // habits, since a collapsed section builds no rows.
    section = new TodayHabitsSection(
        *container, true, [&toggles] { ++toggles; }, window.get(), &navigator);
    show(section);
    EXPECT_TRUE(section->rows().isEmpty());
    EXPECT_EQ(section->header()->fields().count, 2);
    EXPECT_TRUE(section->header()->fields().collapsed);
    EXPECT_EQ(section->heightForWidth(600), section->header()->sizeHint().height());
    click(section->header());
    EXPECT_EQ(toggles, 1);
}

// One check-in brings the value to 1 of 8, so the habit is still due. The test waits as long as a
// leaving row would need, so a late removal would show up too.
TEST_F(TodayHabitsSectionTest, AMeasuredHabitShortOfItsTargetKeepsItsRow) {
    open({makeMeasurableHabit(QStringLiteral("w"), 8)});
    DueHabitRow* row = section->row(QStringLiteral("w"));
    row->checkIn();
    run(DueHabitRow::burstWaitMs + 2 * DueHabitRow::leaveMs);
    EXPECT_EQ(section->row(QStringLiteral("w")), row);
    EXPECT_FALSE(row->isLeaving());
    ASSERT_FALSE(repo->calls.isEmpty());
    EXPECT_EQ(repo->calls.back().op, QStringLiteral("checkin"));
    EXPECT_EQ(row->habit().todayValue(), 1.0);
}

// Without animation there is no leaving phase: the row is not marked as leaving right after the
// check-in and is gone once the updates have settled. The set of touched habits must be empty by
// then as well.
TEST_F(TodayHabitsSectionTest, WithReducedMotionAFinishingCheckInRemovesTheRowAtOnce) {
    MotionSettings::instance().setDisableAnimations(true);
    open({makeHabit(QStringLiteral("a"), QStringLiteral("Read"), 0),
          makeHabit(QStringLiteral("b"), QStringLiteral("Run"), 1)});
    DueHabitRow* row = section->row(QStringLiteral("a"));
    row->checkIn();
    EXPECT_FALSE(row->isLeaving());
    settle();
    EXPECT_EQ(rowIds(), (QStringList{"b"}));
    EXPECT_TRUE(container->read(habitsTouchedTodayProvider).isEmpty());
}

// A limit and a habit that may be done several times a day cannot be skipped, so they get no swipe
// row and a long press on them sends nothing. They are pressed before the ordinary habit because
// the recorded calls add up, and its skip would otherwise spoil the check for none.
TEST_F(TodayHabitsSectionTest, OnlyHabitsThatCanBeSkippedSwipeOrSkipOnALongPress) {
    const Habit limit = makeHabit(QStringLiteral("l"), QStringLiteral("Sweets"), 1)
                            .copyWith({.periodTarget = 2.0, .goalDirection = QStringLiteral("at_most")});
    const Habit several = makeHabit(QStringLiteral("s"), QStringLiteral("Stretch"), 2)
                              .copyWith({.scheduleType = QStringLiteral("times_per_period"),
                                         .period = QStringLiteral("week"),
                                         .periodTarget = 5.0,
                                         .allowMultiplePerDay = true});
    open({makeHabit(QStringLiteral("a"), QStringLiteral("Read"), 0), limit, several});
    EXPECT_TRUE(section->row(QStringLiteral("a"))->swipeRow());
    EXPECT_FALSE(section->row(QStringLiteral("l"))->swipeRow());
    EXPECT_FALSE(section->row(QStringLiteral("s"))->swipeRow());

    section->row(QStringLiteral("l"))->body()->longPress();
    section->row(QStringLiteral("s"))->body()->longPress();
    settle();
    EXPECT_TRUE(std::none_of(repo->calls.cbegin(), repo->calls.cend(),
                             [](const test::HabitCall& call) { return call.op == QStringLiteral("skip"); }));

    section->row(QStringLiteral("a"))->body()->longPress();
    settle();
    ASSERT_FALSE(repo->calls.isEmpty());
    EXPECT_EQ(repo->calls.back().op, QStringLiteral("skip"));
    EXPECT_EQ(repo->calls.back().habitId, QStringLiteral("a"));
}

TEST_F(TodayHabitsSectionTest, SwipingTheRowPastTheThresholdSkipsToday) {
    open({makeHabit(QStringLiteral("a"), QStringLiteral("Read"), 0)});
    HabitRowBody* body = section->row(QStringLiteral("a"))->body();
    QPointF at = QRectF(body->rect()).center();
    // The press goes to the row's body and the moves go to the swipe row around it, so the points
    // are converted through global coordinates from one widget to the other.
    QMouseEvent press(QEvent::MouseButtonPress, at, body->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(body, &press);
    SwipeActionRow* swipe = section->row(QStringLiteral("a"))->swipeRow();
    // Twelve moves at offsets of 12, 24 and so on up to 144 pixels imitate a steady drag, and the
    // release follows at the same 144. A move carries no button of its own, only the left one as
    // held down.
    for (int step = 1; step <= 12; ++step) {
        const QPointF p = swipe->mapFromGlobal(body->mapToGlobal(at)) + QPointF(12.0 * step, 0);
        QMouseEvent move(QEvent::MouseMove, p, swipe->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(swipe, &move);
    }
    const QPointF end = swipe->mapFromGlobal(body->mapToGlobal(at)) + QPointF(144, 0);
    QMouseEvent release(QEvent::MouseButtonRelease, end, swipe->mapToGlobal(end), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(swipe, &release);
    settle();
    ASSERT_FALSE(repo->calls.isEmpty());
    EXPECT_EQ(repo->calls.back().op, QStringLiteral("skip"));
    EXPECT_TRUE(navigator.went.isEmpty()) << "a swipe opens nothing";
}

TEST_F(TodayHabitsSectionTest, ATapOnTheRowOpensTheHabit) {
    open({makeHabit(QStringLiteral("a"), QStringLiteral("Read"), 0)});
    // A plain tap, with no drag, is the counterpart to the swipe above and opens the habit's page.
    click(section->row(QStringLiteral("a"))->body());
    EXPECT_EQ(navigator.went, (QStringList{"push /habits/a"}));
}

// ---- list row and streak badge ---------------------------------------------------------------------------

class HabitListRowTest : public test::HabitViewTest {};

TEST_F(HabitListRowTest, TickingADailyHabitStrikesItsTitleAndTheRowStays) {
    startWith({makeHabit(QStringLiteral("a"), QStringLiteral("Read"), 0)});
    auto* row = new HabitListRow(*container, &navigator, window.get());
    row->setHabit(repo->habits.front(), 0);
    show(row);
    EXPECT_FALSE(row->body()->titleStruck());
    click(row->checkInButton());
    settle();
    // The row is not relied on to follow the provider here: the ticked habit is read back from the
    // container and given to the row by hand, as its owner would do.
    const std::optional<Habit> ticked = container->read(habitDetailProvider(QStringLiteral("a")));
    ASSERT_TRUE(ticked);
    row->setHabit(*ticked, 0);
    EXPECT_TRUE(row->body()->titleStruck());
    EXPECT_TRUE(row->checkInButton()->isDone());

    // Even at 8 of 8 with the period complete, a measured habit keeps its title plain, so being
    // done is not by itself enough for the strike.
    const Habit measured =
        makeMeasurableHabit(QStringLiteral("a"), 8).copyWith({.todayValue = 8.0, .periodComplete = true});
    row->setHabit(measured, 0);
    EXPECT_FALSE(row->body()->titleStruck()) << "a measured habit is never struck through";
}

TEST_F(HabitListRowTest, TheBadgeShowsStreaksFromOneAndBouncesOnlyForItsOwnMilestone) {
    startWith({makeHabit(QStringLiteral("a"), QStringLiteral("Read"), 0)});
    HabitStreakBadge badge(*container, makeHabit().copyWith({.id = QStringLiteral("a"), .currentStreak = 0}));
    badge.show();
    EXPECT_FALSE(badge.showsStreak());
    // With a streak of 0 the badge takes no room in a layout, instead of leaving an empty space.
    EXPECT_EQ(badge.sizeHint(), QSize(0, 0));
    badge.setHabit(makeHabit().copyWith({.id = QStringLiteral("a"), .currentStreak = 7}));
    EXPECT_EQ(badge.streakText(), QStringLiteral("7"));

    auto& milestones = container->read(habitMilestoneProvider.notifier());
    // Both milestones carry the same streak of 7, so the habit's id is what decides whether this
    // badge bounces.
    milestones.set(HabitMilestone{QStringLiteral("other"), QStringLiteral("Run"), QStringLiteral("day"), 7});
    settle(1);
    EXPECT_FALSE(badge.isBouncing());
    milestones.set(HabitMilestone{QStringLiteral("a"), QStringLiteral("Read"), QStringLiteral("day"), 7});
    // The flush delivers the milestone to the badge, the events let the animation start, and the
    // step in time then carries it far enough to be seen moving.
    container->flush();
    QCoreApplication::processEvents();
    advance(40);
    EXPECT_TRUE(badge.isBouncing());
}

} // namespace
} // namespace korvella
