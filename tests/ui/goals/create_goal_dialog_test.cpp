/*
 * Drives the create-goal dialog as a user would and checks two ends of it: the request that
 * reaches the repository and the goal that reaches the caller. A test calls start(), then open(),
 * which launches a detached coroutine that shows the dialog and waits for its result. fill()
 * enters the form, and the test submits, cancels or picks a date. Requests are then read from
 * repository->creates and the caller's result from the shared outcome. Since the dialog works
 * asynchronously, settle() has to run between an action and the checks on its effect.
 */
#include "core/async/detached.h"
#include "features/goals/create_goal_dialog.h"
#include "features/notes/add_note_dialog.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/pickers/date_picker_dialog.h"
#include "shared/components/pickers/month_date_picker.h"
#include "support/qt_printers.h"
#include "ui/goals/goal_form_rig.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// What the caller of the dialog got. An empty goal alone is ambiguous: it means "cancelled" when
// finished is true and "still open" when it is false.
struct CreateGoalOutcome {
    bool finished = false;
    std::optional<Goal> goal;
};

// Stands in for the code that opens the dialog. The outcome is taken by value, so this coroutine
// keeps its own share of it while it is suspended, even after a later open() gives the fixture a
// new one. The container and window are plain pointers and must outlive the wait.
QCoro::Task<> awaitCreateGoalDialog(ProviderContainer* container, QWidget* window, std::optional<QString> parentId,
                                    std::shared_ptr<CreateGoalOutcome> outcome) {
    auto showing = showCreateGoalDialog(*container, window, std::move(parentId));
    outcome->goal = co_await showing;
    // Set after goal, so whoever sees finished as true can rely on goal being final.
    outcome->finished = true;
}

class CreateGoalDialogs : public test::GoalFormTest {
protected:
    // Shows the dialog and returns it for the test to act on; the result is null if something else
    // is on top, hence the ASSERT_TRUE after each call.
    CreateGoalDialog* open(std::optional<QString> parentId = std::nullopt) {
        // A new outcome for each dialog, so that a test which opens several in a loop does not
        // read finished from the one before.
        outcome = std::make_shared<CreateGoalOutcome>();
        // The test cannot await this itself: the result comes only once the test has acted on the
        // dialog.
        detach(awaitCreateGoalDialog(container.get(), window.get(), std::move(parentId), outcome),
               QStringLiteral("[test]"));
        settle();
        return topContent<CreateGoalDialog>();
    }
    // Title, kind and the target row's texts, as a user would enter them.
    void fill(CreateGoalDialog* dialog, const QString& title, const QString& kind, const QString& target = {},
              const QString& unit = {}) {
        // The setters replace what was there, so fill() can be called again on the same dialog.
        // Leaving out target and unit empties both fields.
        dialog->titleField()->setPlainText(title);
        dialog->chooseKind(kind);
        dialog->targetFields()->targetField()->setText(target);
        dialog->targetFields()->unitField()->setText(unit);
        settle();
    }

    // Belongs to the latest open().
    std::shared_ptr<CreateGoalOutcome> outcome;
};

TEST_F(CreateGoalDialogs, OpensOnYesNoWithTheTitleFocusedAndNothingToSend) {
    start();
    CreateGoalDialog* dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->kind(), QStringLiteral("binary"));
    EXPECT_TRUE(dialog->chip(QStringLiteral("binary"))->chosen());
    EXPECT_FALSE(dialog->chip(QStringLiteral("currency"))->chosen());
    EXPECT_EQ(dialog->chip(QStringLiteral("currency"))->accessibleName(), QStringLiteral("Money goal type"));
    EXPECT_TRUE(dialog->titleField()->hasFocus());
    // Off for want of a title: "binary" needs nothing more, as the next tests show.
    EXPECT_FALSE(dialog->submitButton()->isEnabled());
    EXPECT_FALSE(dialog->targetFields()->isVisible());
    EXPECT_FALSE(dialog->deadlineRow()->isVisible());
}

TEST_F(CreateGoalDialogs, TabGoesFromTheTitleToTheDescriptionAndOnToTheKinds) {
    start();
    CreateGoalDialog* dialog = open();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->titleField()->hasFocus());
    // Multi-line Qt text edits take Tab as a character by default. The exact texts compared below
    // therefore also prove that the key moved the focus and left no tab behind.
    QTest::keyClicks(dialog->titleField(), QStringLiteral("Run"));
    QTest::keyClick(dialog->titleField(), Qt::Key_Tab);
    settle();
    EXPECT_TRUE(dialog->descriptionField()->hasFocus()) << QApplication::focusWidget();
    // What is typed after the Tab lands in the description, not lost.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("a 10k"));
    EXPECT_EQ(dialog->descriptionField()->toPlainText(), QStringLiteral("a 10k"));
    EXPECT_EQ(dialog->titleField()->toPlainText(), QStringLiteral("Run"));
    QTest::keyClick(dialog->descriptionField(), Qt::Key_Tab);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), dialog->chip(QStringLiteral("binary")));
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier set.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    settle();
    EXPECT_TRUE(dialog->descriptionField()->hasFocus());
}

TEST_F(CreateGoalDialogs, SubmitFollowsTitleTargetAndDeadline) {
    start();
    CreateGoalDialog* dialog = open();
    ASSERT_TRUE(dialog);
    // A title must hold more than white space. "currency" and "numeric" also need a target that
    // reads as a number above zero: " 1500 " passes despite its spaces and "1e3" passes as an
    // exponent, while "0", "-5", "abc" and an empty text fail. "percentage" and "binary" pass with
    // no target, and "deadline" fails because no day is picked.
    const struct {
        const char* title;
        const char* kind;
        const char* target;
        bool enabled;
    } cases[] = {
        {"", "binary", "", false},         {"   ", "binary", "", false},
        {" \t", "percentage", "", false},  {"Run", "binary", "", true},
        {"Run", "percentage", "", true},   {"Save", "currency", "0", false},
        {"Save", "currency", "-5", false}, {"Save", "currency", "abc", false},
        {"Save", "currency", "", false},   {"Save", "currency", " 1500 ", true},
        {"Read", "numeric", "0.5", true},  {"Read", "numeric", "1e3", true},
        {"Ship", "deadline", "", false},
    };
    // All cases share one dialog, so each also shows that the state follows the latest input: the
    // empty target turns the form off and " 1500 " after it turns it on again.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " '" + c.title + "' '" + c.target + "'");
        fill(dialog, QString::fromLatin1(c.title), QString::fromLatin1(c.kind), QString::fromLatin1(c.target));
        // The rule and the button are checked separately, so that neither can change without the
        // other.
        EXPECT_EQ(dialog->canSubmit(), c.enabled);
        EXPECT_EQ(dialog->submitButton()->isEnabled(), c.enabled);
    }
    fill(dialog, QStringLiteral("   "), QStringLiteral("binary"));
    // Calling submit() directly goes round the disabled button, so the blank title has to be
    // refused by submit() itself.
    dialog->submit();
    settle();
    EXPECT_TRUE(repository->creates.isEmpty());
    EXPECT_TRUE(dialog->isShown());
}

TEST_F(CreateGoalDialogs, KindsShowOnlyWhatTheyNeedAndKeepWhatWasTyped) {
    start();
    CreateGoalDialog* dialog = open();
    ASSERT_TRUE(dialog);
    fill(dialog, QStringLiteral("Save"), QStringLiteral("currency"), QStringLiteral("2000"), QStringLiteral("EUR"));
    EXPECT_TRUE(dialog->targetFields()->isVisible());
    // The placeholders follow the kind, while the typed texts are left alone.
    EXPECT_EQ(dialog->targetFields()->targetField()->placeholderText(), QStringLiteral("100000"));
    EXPECT_EQ(dialog->targetFields()->unitField()->placeholderText(), QStringLiteral("USD"));
    dialog->chooseKind(QStringLiteral("numeric"));
    settle();
    EXPECT_EQ(dialog->targetFields()->targetField()->placeholderText(), QStringLiteral("100"));
    EXPECT_EQ(dialog->targetFields()->unitField()->placeholderText(), QStringLiteral("e.g. posts, miles, books"));
    dialog->chooseKind(QStringLiteral("percentage"));
    settle();
    EXPECT_FALSE(dialog->targetFields()->isVisible());
    EXPECT_FALSE(dialog->deadlineRow()->isVisible());
    dialog->chooseKind(QStringLiteral("deadline"));
    settle();
    EXPECT_TRUE(dialog->deadlineRow()->isVisible());
    EXPECT_EQ(dialog->deadlineRow()->text(), QStringLiteral("Pick target date"));
    // Back to the first kind after three others: the target row was hidden in between but not
    // emptied, so "2000" and "EUR" are still there.
    dialog->chooseKind(QStringLiteral("currency"));
    settle();
    EXPECT_EQ(dialog->targetFields()->targetField()->text(), QStringLiteral("2000"));
    EXPECT_EQ(dialog->targetFields()->unitField()->text(), QStringLiteral("EUR"));
}

// The target and unit each kind sends, whatever was typed in the target row before the kind changed.
TEST_F(CreateGoalDialogs, TheUnitGoesOnlyWithMoneyAndCountGoals) {
    start();
    // The last two columns are what must be sent. "percentage" sends 100 although 50 was typed,
    // "binary" drops both the 1500 and the unit, and an empty unit is sent as none, not as an
    // empty text.
    const struct {
        const char* kind;
        const char* target;
        const char* unit;
        std::optional<double> sentTarget;
        std::optional<QString> sentUnit;
    } cases[] = {
        {"currency", "1500", "", 1500.0, std::nullopt},
        {"currency", "1500", "  EUR ", 1500.0, QStringLiteral("EUR")},
        {"numeric", " 12.5 ", "books", 12.5, QStringLiteral("books")},
        {"percentage", "50", "USD", 100.0, std::nullopt},
        {"binary", "1500", "USD", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each pass expects exactly one request and reads the first, so those of earlier passes
        // must go.
        repository->creates.clear();
        CreateGoalDialog* dialog = open();
        ASSERT_TRUE(dialog);
        // The target row is typed under "currency" first, then the kind of the case is chosen.
        fill(dialog, QStringLiteral("  Goal  "), QStringLiteral("currency"), QString::fromLatin1(c.target),
             QString::fromLatin1(c.unit));
        dialog->chooseKind(QString::fromLatin1(c.kind));
        settle();
        dialog->submit();
        settle();
        ASSERT_EQ(repository->creates.size(), 1);
        // A reference into the repository's list; it must not be used after the clear() of the
        // next pass.
        const CreateGoalRequest& sent = repository->creates.first();
        EXPECT_EQ(sent.title(), QStringLiteral("Goal"));
        EXPECT_EQ(sent.goalType(), QString::fromLatin1(c.kind));
        EXPECT_EQ(sent.status(), QStringLiteral("active"));
        EXPECT_EQ(sent.targetValue(), c.sentTarget);
        EXPECT_EQ(sent.unit(), c.sentUnit);
        // Fields the user left alone are sent as absent. The start date is among them here; the
        // deadline test below expects one.
        EXPECT_EQ(sent.description(), std::nullopt);
        EXPECT_EQ(sent.targetDate(), std::nullopt);
        EXPECT_EQ(sent.startDate(), std::nullopt);
        EXPECT_EQ(sent.currentValue(), std::nullopt);
        EXPECT_TRUE(outcome->finished);
        ASSERT_TRUE(outcome->goal.has_value());
        EXPECT_EQ(outcome->goal->title(), QStringLiteral("Goal"));
        EXPECT_FALSE(topContent<CreateGoalDialog>());
    }
}

TEST_F(CreateGoalDialogs, ADeadlineIsThePickedDaysLocalMidnightAndStartsNow) {
    start();
    CreateGoalDialog* dialog = open();
    ASSERT_TRUE(dialog);
    fill(dialog, QStringLiteral("Launch"), QStringLiteral("deadline"));
    EXPECT_FALSE(dialog->submitButton()->isEnabled());

    // The day the form takes as today. With nothing picked yet the picker starts 30 days later, on
    // Apr 9, 2026. Both ends of the range are included: today itself and today + 3650, which is
    // Mar 7, 2036; the days just outside are refused.
    const Date today = Date::fromYmd(2026, 3, 10);
    Overlay* picking = dialog->pickDeadline();
    ASSERT_TRUE(picking);
    settle();
    auto* picker = topContent<DatePickerDialog>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->picker()->selectedDate(), today.addDays(30));
    EXPECT_TRUE(picker->picker()->isSelectable(today));
    EXPECT_FALSE(picker->picker()->isSelectable(today.addDays(-1)));
    EXPECT_TRUE(picker->picker()->isSelectable(today.addDays(3650)));
    EXPECT_FALSE(picker->picker()->isSelectable(today.addDays(3651)));
    // Leaving the picker without a choice must not turn its suggested day into the deadline.
    picking->dismiss();
    settle();
    EXPECT_EQ(dialog->deadline(), std::nullopt);
    EXPECT_FALSE(dialog->submitButton()->isEnabled());

    const Date day = Date::fromYmd(2026, 4, 20);
    picking = dialog->pickDeadline();
    ASSERT_TRUE(picking);
    settle();
    // Closes the picker with a result, as a choice in it would: the day as a qint64 count of days
    // since the epoch.
    picking->close(QVariant::fromValue<qint64>(day.daysSinceEpoch()));
    settle();
    EXPECT_EQ(dialog->deadline(), day);
    EXPECT_EQ(dialog->deadlineRow()->text(), QStringLiteral("Apr 20, 2026"));
    EXPECT_EQ(dialog->deadlineRow()->accessibleName(), QStringLiteral("Target date: Apr 20, 2026"));
    EXPECT_TRUE(dialog->submitButton()->isEnabled());

    // Opened again, the picker starts on the picked day.
    picking = dialog->pickDeadline();
    settle();
    ASSERT_TRUE(topContent<DatePickerDialog>());
    EXPECT_EQ(topContent<DatePickerDialog>()->picker()->selectedDate(), day);
    // Dismissed once more, now with a day already picked; the request checked below shows that Apr
    // 20 survives it.
    picking->dismiss();
    settle();

    dialog->submit();
    settle();
    ASSERT_EQ(repository->creates.size(), 1);
    const CreateGoalRequest& sent = repository->creates.first();
    ASSERT_TRUE(sent.targetDate().has_value());
    // The deadline is a day in the user's own zone, so it must go as local time; midnight UTC
    // could fall on the day before or after.
    EXPECT_EQ(*sent.targetDate(), DateTime::localMidnight(day));
    EXPECT_FALSE(sent.targetDate()->isUtc());
    EXPECT_EQ(sent.startDate(), clock.nowUtc());
    EXPECT_EQ(sent.targetValue(), std::nullopt);
}

TEST_F(CreateGoalDialogs, AnUnreadableTargetSaysSoUntilTheTargetChanges) {
    start();
    CreateGoalDialog* dialog = open();
    ASSERT_TRUE(dialog);
    fill(dialog, QStringLiteral("Save"), QStringLiteral("currency"), QStringLiteral("abc"));
    // The button is off; should submit run anyway, the form answers under the target row.
    dialog->submit();
    settle();
    EXPECT_TRUE(repository->creates.isEmpty());
    // The message is checked both in the dialog's state and in the row that displays it.
    EXPECT_EQ(dialog->targetError(), QStringLiteral("Enter a target value"));
    EXPECT_EQ(dialog->targetFields()->error(), QStringLiteral("Enter a target value"));
    EXPECT_FALSE(dialog->submitting());
    EXPECT_TRUE(dialog->isShown());

    // The text becomes "abc1", which is still no number: the error goes because the target
    // changed, not because it became valid.
    QTest::keyClicks(dialog->targetFields()->targetField(), QStringLiteral("1"));
    settle();
    EXPECT_EQ(dialog->targetError(), std::nullopt);
    EXPECT_EQ(dialog->targetFields()->error(), std::nullopt);
}

TEST_F(CreateGoalDialogs, ASubGoalCarriesItsParentAndTheDescriptionGoesTrimmed) {
    start();
    CreateGoalDialog* dialog = open(QStringLiteral("g1"));
    ASSERT_TRUE(dialog);
    fill(dialog, QStringLiteral("First 5k"), QStringLiteral("binary"));
    // The white space to trim includes the line break at the end.
    dialog->descriptionField()->setPlainText(QStringLiteral("  before the marathon \n"));
    dialog->submit();
    settle();
    ASSERT_EQ(repository->creates.size(), 1);
    EXPECT_EQ(repository->creates.first().parentGoalId(), QStringLiteral("g1"));
    EXPECT_EQ(repository->creates.first().description(), QStringLiteral("before the marathon"));
    // The parent has to come back with the created goal too, not just go out with the request.
    ASSERT_TRUE(outcome->goal.has_value());
    EXPECT_EQ(outcome->goal->parentGoalId(), QStringLiteral("g1"));
}

TEST_F(CreateGoalDialogs, AFailedCreateShowsItsErrorAndKeepsEverythingEntered) {
    start();
    // Set before the submit, so that the write is refused when it reaches the repository.
    repository->writeFailure = test::goalServerRefusal();
    CreateGoalDialog* dialog = open();
    ASSERT_TRUE(dialog);
    fill(dialog, QStringLiteral("Save"), QStringLiteral("currency"), QStringLiteral("1500"), QStringLiteral("EUR"));
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    settle();
    // The repository records the attempt although it refuses it; the goal must still not show up
    // in the list, as checked at the end.
    EXPECT_EQ(repository->creates.size(), 1);
    // Compared by pointer: the same dialog has to stay, not a new one with the texts copied over.
    ASSERT_EQ(topContent<CreateGoalDialog>(), dialog);
    // The caller is still waiting, since a failure is not an answer; the user can submit again or
    // cancel.
    EXPECT_FALSE(outcome->finished);
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->tone(), ToastTone::error);
    EXPECT_FALSE(toastText().isEmpty());
    EXPECT_FALSE(dialog->submitting());
    EXPECT_TRUE(dialog->submitButton()->isEnabled());
    EXPECT_EQ(dialog->titleField()->text(), QStringLiteral("Save"));
    EXPECT_EQ(dialog->kind(), QStringLiteral("currency"));
    EXPECT_EQ(dialog->targetFields()->targetField()->text(), QStringLiteral("1500"));
    EXPECT_EQ(dialog->targetFields()->unitField()->text(), QStringLiteral("EUR"));
    EXPECT_TRUE(listedGoals().isEmpty());
}

TEST_F(CreateGoalDialogs, CancelClosesWithoutAGoal) {
    start();
    CreateGoalDialog* dialog = open();
    ASSERT_TRUE(dialog);
    fill(dialog, QStringLiteral("Run"), QStringLiteral("binary"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    settle();
    // Finished without a goal is how the caller learns of a cancel.
    EXPECT_TRUE(outcome->finished);
    EXPECT_EQ(outcome->goal, std::nullopt);
    EXPECT_TRUE(repository->creates.isEmpty());
}

} // namespace
} // namespace korvella
