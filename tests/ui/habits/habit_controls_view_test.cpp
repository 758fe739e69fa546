/*
 * Checks three habit widgets by themselves, with no server: the round check-in button, the week
 * strip and the log-amount dialog. Each widget gets callbacks that count or record what it asks
 * for, and the tests compare those records with what the widget shows. Animation time is moved by
 * hand through advance(), so a test can look before, during and after a movement. Where an action
 * ends through queued events, settle() has to run before the result is read.
 */
#include "features/habits/habit_checkin_button.h"
#include "features/habits/habit_display.h"
#include "features/habits/habit_week_strip.h"
#include "features/habits/log_amount_dialog.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/utils/motion_settings.h"
#include "support/manual_frame_time.h"
#include "support/pending_result.h"
#include "unit/features/habits/habit_fixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

using test::makeHabit;
using test::makeMeasurableHabit;

// Sends the press and release straight to the widget's centre, so both are handled before this
// returns. It clicks whatever it is given: day cells and the dialog's cancel button use it too.
void pressCheckIn(QWidget* w) {
    const QPoint at = w->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(w, &release);
}

// A button with counters behind its two callbacks.
struct CountedButton {
    explicit CountedButton(const Habit& habit, int size = HabitCheckInButton::listSize)
        : button(std::make_unique<HabitCheckInButton>(habit, size)) {
        // Both callbacks capture this, so a CountedButton has to stay at the address where it was
        // built. Moving one would leave the button counting into the old object.
        button->setOnCheckIn([this] { ++checkIns; });
        button->setOnReset([this] { ++resets; });
    }
    std::unique_ptr<HabitCheckInButton> button;
    int checkIns = 0;
    int resets = 0;
};

class HabitControlsViewTest : public testing::ManualFrameTime {
protected:
    void TearDown() override {
        // MotionSettings is one shared instance, so a test that turns animations off would
        // otherwise change the tests that run after it.
        MotionSettings::instance().setDisableAnimations(false);
        testing::ManualFrameTime::TearDown();
    }
};

TEST_F(HabitControlsViewTest, ATickedYesNoRingResetsOnTapAndOnLongPress) {
    // The callbacks only count and never change the habit, so the ring is still done after the tap
    // and the long press can reset it again: resets goes to 1, then 2.
    CountedButton done(makeHabit().copyWith({.todayValue = 1.0, .periodComplete = true}));
    EXPECT_TRUE(done.button->isDone());
    EXPECT_EQ(done.button->accessibleName(), QStringLiteral("Completed — long-press to reset"));
    EXPECT_EQ(accessibleRoleOf(done.button.get()), QAccessible::Button);
    pressCheckIn(done.button.get());
    EXPECT_EQ(done.resets, 1);
    EXPECT_EQ(done.checkIns, 0);
    done.button->longPress();
    EXPECT_EQ(done.resets, 2);

    CountedButton open(makeHabit());
    EXPECT_EQ(open.button->accessibleName(), QStringLiteral("Check in"));
    pressCheckIn(open.button.get());
    EXPECT_EQ(open.checkIns, 1);
    open.button->longPress();
    EXPECT_EQ(open.resets, 0) << "nothing logged today: a long press does nothing";
}

TEST_F(HabitControlsViewTest, AMeasuredHabitAtItsTargetShowsTheMarkAndStillChecksIn) {
    // With 8 of 8 logged, the mark takes the place of the number. Unlike the yes/no ring above, a
    // tap here is a check-in and only the long press resets.
    CountedButton button(makeMeasurableHabit(QStringLiteral("m"), 8)
                             .copyWith({.todayValue = 8.0, .periodValue = 8.0, .periodComplete = true}));
    EXPECT_TRUE(button.button->isDone());
    EXPECT_TRUE(button.button->showsCheckMark());
    EXPECT_TRUE(button.button->centreText().isEmpty());
    pressCheckIn(button.button.get());
    EXPECT_EQ(button.checkIns, 1) << "a tap adds another check-in";
    button.button->longPress();
    EXPECT_EQ(button.resets, 1);

    CountedButton partway(makeMeasurableHabit(QStringLiteral("m"), 8).copyWith({.todayValue = 3.0}));
    EXPECT_FALSE(partway.button->showsCheckMark());
    EXPECT_EQ(partway.button->centreText(), QStringLiteral("3"));
    EXPECT_EQ(partway.button->centreTextColor(), habitDisplayColor(partway.button->habit()));
}

TEST_F(HabitControlsViewTest, ALimitOverItsTargetDrawsInTheDangerColourWithoutAMark) {
    // For an at_most habit, periodComplete does not mean done: 5 against a limit of 3 keeps its
    // number and gets no mark.
    const Habit over = makeHabit().copyWith(
        {.periodTarget = 3.0, .goalDirection = QStringLiteral("at_most"), .todayValue = 5.0, .periodComplete = true});
    CountedButton button(over);
    EXPECT_EQ(button.button->ringColor(), QColor(0xB0, 0x43, 0x2A));
    EXPECT_FALSE(button.button->isDone());
    EXPECT_FALSE(button.button->showsCheckMark());
    EXPECT_EQ(button.button->centreText(), QStringLiteral("5"));
    EXPECT_EQ(button.button->centreTextColor(), QColor(0xB0, 0x43, 0x2A));
    // 5 of 3 would be a ratio of about 1.67, but the fill stops at a full ring.
    EXPECT_DOUBLE_EQ(button.button->targetFill(), 1.0);

    // A limit of 0 leaves no ratio to work out, so both ends are checked: nothing logged is empty,
    // and the first slip fills the ring.
    const Habit zero = makeHabit().copyWith({.periodTarget = 0.0, .goalDirection = QStringLiteral("at_most")});
    EXPECT_DOUBLE_EQ(CountedButton(zero).button->targetFill(), 0.0) << "no slips: an empty ring";
    EXPECT_DOUBLE_EQ(CountedButton(zero.copyWith({.todayValue = 1.0})).button->targetFill(), 1.0);
}

TEST_F(HabitControlsViewTest, TheStrokeFollowsTheSize) {
    EXPECT_EQ(CountedButton(makeHabit(), HabitCheckInButton::detailSize).button->strokeWidth(), 4);
    EXPECT_EQ(CountedButton(makeHabit(), HabitCheckInButton::dueRowSize).button->strokeWidth(), 3);
    EXPECT_EQ(CountedButton(makeHabit(), HabitCheckInButton::detailSize).button->sizeHint(), QSize(112, 112));
}

TEST_F(HabitControlsViewTest, TheFillEasesToANewValueAndADoneHabitBounces) {
    const Habit habit = makeMeasurableHabit(QStringLiteral("m"), 4);
    CountedButton button(habit);
    button.button->show();
    button.button->setHabit(habit.copyWith({.todayValue = 2.0}));
    EXPECT_DOUBLE_EQ(button.button->targetFill(), 0.5);
    EXPECT_LT(button.button->drawnFill(), 0.5) << "the fill starts where it was";
    advance(400);
    EXPECT_DOUBLE_EQ(button.button->drawnFill(), 0.5);
    EXPECT_FALSE(button.button->isBouncing());

    // Going from 2 to 4 of 4 makes the habit done and starts the bounce: enlarged at 60, and back
    // at exactly 1.0 by 260.
    button.button->setHabit(habit.copyWith({.todayValue = 4.0, .periodComplete = true}));
    advance(60);
    EXPECT_GT(button.button->bounceScale(), 1.0);
    advance(200);
    EXPECT_DOUBLE_EQ(button.button->bounceScale(), 1.0);

    // A limit reaching its target never bounces.
    const Habit limit = makeHabit().copyWith({.periodTarget = 2.0, .goalDirection = QStringLiteral("at_most")});
    CountedButton limited(limit);
    limited.button->show();
    // periodComplete turns true here as it did above, so it is the at_most direction that holds
    // the bounce back.
    limited.button->setHabit(limit.copyWith({.todayValue = 1.0, .periodComplete = true}));
    advance(60);
    EXPECT_FALSE(limited.button->isBouncing());
}

TEST_F(HabitControlsViewTest, WithReducedMotionTheFillJumpsAndNothingBounces) {
    MotionSettings::instance().setDisableAnimations(true);
    CountedButton button(makeHabit());
    button.button->show();
    button.button->setHabit(makeHabit().copyWith({.todayValue = 1.0, .periodComplete = true}));
    // No time has been advanced since setHabit(), so a full ring here means the fill was set
    // directly and not eased.
    EXPECT_DOUBLE_EQ(button.button->drawnFill(), 1.0);
    advance(60);
    EXPECT_FALSE(button.button->isBouncing());
    EXPECT_DOUBLE_EQ(button.button->bounceScale(), 1.0);
}

// ---- the week strip ----------------------------------------------------------------------------------

struct StripCalls {
    struct Call {
        bool log = false;
        Date date;
        std::optional<double> amount;
    };
    QList<Call> calls;
    // Each call waits on the object held here when it is made, so a test decides when an action
    // ends and can swap in a new one.
    std::shared_ptr<test::PendingResult<void>> pending = std::make_shared<test::PendingResult<void>>();
};

class HabitWeekStripViewTest : public HabitControlsViewTest {
protected:
    std::unique_ptr<HabitWeekStrip> makeStrip(const Habit& habit, QList<HabitDaySummary> history = {}) {
        // The callbacks keep their own shared_ptr to the record instead of a pointer to the
        // fixture, so it lives as long as the strip may call them.
        auto calls = m_calls;
        auto strip = std::make_unique<HabitWeekStrip>(
            habit, std::move(history), QList<Date>{}, today,
            [calls](Date date, std::optional<double> amount) {
                calls->calls << StripCalls::Call{true, date, amount};
                return calls->pending->wait();
            },
            [calls](Date date) {
                calls->calls << StripCalls::Call{false, date, std::nullopt};
                return calls->pending->wait();
            });
        strip->resize(400, 60);
        strip->show();
        return strip;
    }
    void settle() {
        // One pass can queue work for the next, so a single processEvents() might stop before the
        // strip has noticed that its action ended.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    Date today = Date::fromYmd(2026, 3, 10);
    std::shared_ptr<StripCalls> m_calls = std::make_shared<StripCalls>();
};

TEST_F(HabitWeekStripViewTest, ARunningDayTakesNoSecondTapUntilItsActionEnds) {
    const Date past = today.addDays(-2);
    const Habit habit = makeMeasurableHabit(QStringLiteral("m"), 8);
    auto strip = makeStrip(habit, {HabitDaySummary(HabitDaySummary::Fields{
                                      .day = DateTime::localMidnight(past), .total = 3, .complete = false})});
    HabitDayCell* cell = strip->cell(past);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->objectName(), QStringLiteral("week-strip-2026-3-8"));
    pressCheckIn(cell);
    ASSERT_EQ(m_calls->calls.size(), 1);
    EXPECT_TRUE(m_calls->calls.front().log);
    EXPECT_EQ(m_calls->calls.front().date, past);
    EXPECT_EQ(m_calls->calls.front().amount, 5.0) << "3 of 8 logged: the tap logs the 5 missing";
    EXPECT_TRUE(strip->isRunning(past));

    pressCheckIn(cell);
    EXPECT_EQ(m_calls->calls.size(), 1) << "the first action still runs";

    m_calls->pending->resolve();
    settle();
    EXPECT_FALSE(strip->isRunning(past));
    // The old object is already resolved, so a fresh one goes in before the tap to make the second
    // action wait as well.
    m_calls->pending = std::make_shared<test::PendingResult<void>>();
    pressCheckIn(cell);
    EXPECT_EQ(m_calls->calls.size(), 2);
    m_calls->pending->resolve();
    settle();
}

TEST_F(HabitWeekStripViewTest, AFailedActionAlsoFreesItsDay) {
    auto strip = makeStrip(makeHabit());
    strip->tapDay(today);
    ASSERT_TRUE(strip->isRunning(today));
    m_calls->pending->fail(std::runtime_error("refused"));
    settle();
    EXPECT_FALSE(strip->isRunning(today));
}

TEST_F(HabitWeekStripViewTest, DaysBeforeTheHabitExistedAreNoButtons) {
    // The habit is created at 9:00 on March 8. March 7 is closed, but March 8 is open from its
    // start, because whole days count.
    const Habit habit = makeHabit().copyWith({.createdAt = DateTime::local(2026, 3, 8, 9)});
    auto strip = makeStrip(habit);
    HabitDayCell* before = strip->cell(today.addDays(-3));
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->isTappable());
    EXPECT_NE(accessibleRoleOf(before), QAccessible::Button);
    EXPECT_TRUE(before->accessibleName().endsWith(QStringLiteral(" — before this habit existed")));
    EXPECT_EQ(before->circleFill(), QColor(Qt::transparent));
    pressCheckIn(before);
    strip->tapDay(before->state().date);
    EXPECT_TRUE(m_calls->calls.isEmpty());

    HabitDayCell* created = strip->cell(today.addDays(-2));
    EXPECT_TRUE(created->isTappable());
    EXPECT_EQ(accessibleRoleOf(created), QAccessible::Button);
    EXPECT_EQ(created->accessibleName(), QStringLiteral("Sun, Mar 8 — not done, tap to check in"));
}

TEST_F(HabitWeekStripViewTest, ADayThatBecomesDoneBouncesAndAPartDayIsTinted) {
    const Date past = today.addDays(-1);
    const Habit habit = makeMeasurableHabit(QStringLiteral("m"), 8);
    auto strip = makeStrip(habit, {HabitDaySummary(HabitDaySummary::Fields{
                                      .day = DateTime::localMidnight(past), .total = 4, .complete = false})});
    // 4 of 8 is half the target, so the expected alpha is 0.18 + 0.37 * 0.5 = 0.365.
    EXPECT_NEAR(strip->cell(past)->circleFill().alphaF(), 0.18 + 0.37 * 0.5, 0.01);
    // The same strip gets new data, which takes the day from not complete to complete: that change
    // is what the bounce answers.
    strip->setData(
        habit,
        {HabitDaySummary(HabitDaySummary::Fields{.day = DateTime::localMidnight(past), .total = 8, .complete = true})},
        {}, today);
    advance(60);
    EXPECT_GT(strip->cell(past)->bounceScale(), 1.0);
    EXPECT_EQ(strip->cell(past)->circleFill(), habitDisplayColor(habit));
}

// ---- the log-amount dialog ---------------------------------------------------------------------------

class LogAmountDialogViewTest : public HabitControlsViewTest {
protected:
    void SetUp() override {
        HabitControlsViewTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(600, 600);
        window->show();
    }
    void TearDown() override {
        window.reset();
        HabitControlsViewTest::TearDown();
    }
    LogAmountDialog* open(const Habit& habit) {
        // Clearing first lets each caller expect exactly one answer. The returned pointer is null
        // when no dialog came up, so callers assert on it.
        answers.clear();
        openLogAmountDialog(window.get(), habit, [this](std::optional<double> amount) { answers << amount; });
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return window->findChild<LogAmountDialog*>();
    }
    void settle() {
        // Six rounds advance the animation time by 600 in total and handle events in between, so a
        // dialog that closes with an animation can finish.
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            advance(100);
            // processEvents() may leave deferred deletions queued when no event loop is running,
            // so they are delivered here. Otherwise findChild() could still find a dialog that has
            // closed.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    std::unique_ptr<QWidget> window;
    QList<std::optional<double>> answers;
};

TEST_F(LogAmountDialogViewTest, EnterConfirmsTheNumberTypedAndNothingElseChecksIn) {
    struct Case {
        const char* typed;
        std::optional<double> answer;
    };
    // Spaces around a number are ignored, and 0 is a real answer. Text that is no number, or an
    // empty field, still closes the dialog and answers once, with nullopt.
    const Case cases[] = {{"2.5", 2.5}, {" 3 ", 3.0}, {"0", 0.0}, {"abc", std::nullopt}, {"", std::nullopt}};
    for (const Case& c : cases) {
        LogAmountDialog* dialog = open(makeMeasurableHabit(QStringLiteral("m"), 8, QStringLiteral("glasses")));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->title(), QStringLiteral("Log glasses"));
        EXPECT_TRUE(dialog->field()->hasFocus());
        QTest::keyClicks(dialog->field(), QString::fromLatin1(c.typed));
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        settle();
        ASSERT_EQ(answers.size(), 1) << c.typed;
        EXPECT_EQ(answers.front(), c.answer) << c.typed;
        EXPECT_FALSE(window->findChild<LogAmountDialog*>()) << "closed";
    }
}

TEST_F(LogAmountDialogViewTest, CancelClosesWithNothing) {
    LogAmountDialog* dialog = open(makeHabit());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), QStringLiteral("Log amount"));
    // A valid number is typed first, so the nullopt below shows that cancelling drops it.
    QTest::keyClicks(dialog->field(), QStringLiteral("4"));
    pressCheckIn(dialog->cancelButton());
    settle();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.front(), std::nullopt);
}

} // namespace
} // namespace korvella
