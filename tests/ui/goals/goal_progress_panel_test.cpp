/*
 * Drives the goal progress panel and its update dialog as a user would, and checks what reaches
 * the fake repository, the toast and the goal list. A test calls start with the goals the list
 * holds, show to put one goal's panel in the window, tapUpdate to open the dialog and confirm to
 * fill it in and send it. The goal shown is passed separately from the list, which lets one test
 * show a goal the list lacks. The fixture keeps one panel pointer, so tests that loop over several
 * goals delete the panel and clear the pointer after each round.
 */
#include "features/goals/goal_progress_panel.h"
#include "features/quick_add/quick_add_modal_parts.h"
#include "shared/components/menus/dialog_text_button.h"
#include "support/qt_printers.h"
#include "ui/goals/goal_form_rig.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The current value, target and unit can each be absent, and the tests use that to reach the empty
// field, the empty suffix and the deadline kind.
Goal progressGoal(const char* id, const char* kind, std::optional<double> current, std::optional<double> target,
                  std::optional<QString> unit = std::nullopt) {
    return Goal(Goal::Fields{
        .id = QString::fromLatin1(id),
        .userId = QStringLiteral("u1"),
        .title = QStringLiteral("Goal ") + QString::fromLatin1(id),
        .goalType = QString::fromLatin1(kind),
        .status = QStringLiteral("active"),
        .currentValue = current,
        .targetValue = target,
        .unit = unit,
        .createdAt = DateTime::utc(2026, 1, 1),
        .updatedAt = DateTime::utc(2026, 1, 1),
    });
}

class GoalProgressCards : public test::GoalFormTest {
protected:
    // The panel and the subscription both come from the base fixture's container, so they go
    // before the base tears down. Deleting a null panel does nothing, which covers tests that
    // already removed theirs.
    void TearDown() override {
        delete panel;
        m_history.close();
        test::GoalFormTest::TearDown();
    }
    // The card of `goal` in the window, its progress log watched.
    void show(const Goal& goal) {
        m_history.close();
        panel = new GoalProgressPanel(*container, goal, window.get());
        // No layout manages the panel, so it gets its height from its own size hint.
        panel->setGeometry(20, 20, 480, panel->sizeHint().height());
        panel->show();
        // The callback is empty because the subscription itself is what counts: it keeps the log
        // in use, so that a reload shows up in the repository's historyReads.
        m_history = container->listen(goalProgressHistoryProvider(goal.id()), [](const auto&) {});
        settle();
    }
    // Gives null when no update dialog is on top, so callers assert on the result before using it.
    UpdateGoalProgressDialog* tapUpdate() {
        QTest::mouseClick(panel->updateButton(), Qt::LeftButton);
        settle();
        return topContent<UpdateGoalProgressDialog>();
    }
    // Types into the dialog and presses "Update".
    void confirm(UpdateGoalProgressDialog* dialog, const QString& value, const QString& note = {}) {
        // setText replaces what the dialog filled in, so the current value never mixes with the
        // typed one. An omitted note clears the note field.
        dialog->valueField()->setText(value);
        dialog->noteField()->setText(note);
        QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
        settle();
    }

    GoalProgressPanel* panel = nullptr;

private:
    Subscription m_history;
};

TEST_F(GoalProgressCards, ShowTheHeadlineBarAndPercentByKind) {
    // A target of 0 counts as no target: the second text asks for one and the percentage stays at
    // 0 instead of dividing by zero.
    const Goal money = progressGoal("g1", "currency", 1500, 0);
    const Goal count = progressGoal("g2", "numeric", 3, 10, QStringLiteral("books"));
    // 42.9 is cut to 42 in both the figure and the percentage, where rounding would give 43.
    const Goal percent = progressGoal("g3", "percentage", 42.9, 100);
    // The helper takes no dates, so they are added by copyWith. The figure of 3 days counts from
    // the Mar 7 target and so depends on the fixture's clock. A passed deadline shows 100% without
    // any values, and its update button is hidden.
    Goal overdue = progressGoal("g4", "deadline", std::nullopt, std::nullopt);
    overdue = overdue.copyWith(
        {.targetDate = DateTime::localMidnight(Date::fromYmd(2026, 3, 7)), .startDate = DateTime::utc(2026, 2, 1)});
    start({money, count, percent, overdue});
    const struct {
        Goal goal;
        const char* figure;
        const char* secondary;
        const char* percentText;
        bool updatable;
    } cases[] = {
        {money, "$1.5k", "Set a target", "0% complete", true},
        {count, "3", "/ 10 books", "30% complete", true},
        {percent, "42", "", "42% complete", true},
        {overdue, "3", "days overdue", "100% complete", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.goal.goalType().toStdString());
        show(c.goal);
        EXPECT_EQ(panel->headlineView()->headline().figure, QString::fromLatin1(c.figure));
        EXPECT_EQ(panel->headlineView()->headline().secondary, QString::fromLatin1(c.secondary));
        EXPECT_EQ(panel->percentText(), QString::fromLatin1(c.percentText));
        EXPECT_EQ(panel->updateButton()->isVisible(), c.updatable);
        EXPECT_EQ(panel->updateButton()->color(), panel->progressColor());
        // The pointer is cleared as well, because TearDown deletes whatever it still holds.
        delete panel;
        panel = nullptr;
    }
}

TEST_F(GoalProgressCards, TheDialogStartsFromTheCurrentValueWithTheUnitAfterIt) {
    const struct {
        Goal goal;
        const char* value;
        const char* suffix;
    } cases[] = {
        {progressGoal("g1", "currency", 1500, 10000, QStringLiteral("USD")), "1500.0", "USD"},
        {progressGoal("g2", "numeric", 12.5, 20), "12.5", ""},
        {progressGoal("g3", "percentage", std::nullopt, 100), "", ""},
    };
    start({cases[0].goal, cases[1].goal, cases[2].goal});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.goal.goalType().toStdString());
        show(c.goal);
        UpdateGoalProgressDialog* dialog = tapUpdate();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->valueField()->text(), QString::fromLatin1(c.value));
        EXPECT_EQ(dialog->suffix(), QString::fromLatin1(c.suffix));
        EXPECT_TRUE(dialog->valueField()->hasFocus());
        EXPECT_TRUE(dialog->noteField()->text().isEmpty());
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        settle();
        // Cancelling must close the dialog and leave the record list empty, which also shows that
        // filling in the current value sends nothing by itself.
        EXPECT_FALSE(topContent<UpdateGoalProgressDialog>());
        EXPECT_TRUE(repository->progress.isEmpty());
        delete panel;
        panel = nullptr;
    }
}

TEST_F(GoalProgressCards, AValueThatIsNoNumberSendsNothingAndSaysNothing) {
    const Goal goal = progressGoal("g1", "numeric", 3, 10);
    start({goal});
    show(goal);
    for (const char* typed : {"abc", "", "   ", "12abc", "inf"}) {
        SCOPED_TRACE(typed);
        UpdateGoalProgressDialog* dialog = tapUpdate();
        ASSERT_TRUE(dialog);
        confirm(dialog, QString::fromLatin1(typed));
        EXPECT_FALSE(topContent<UpdateGoalProgressDialog>());
        EXPECT_TRUE(repository->progress.isEmpty());
        EXPECT_FALSE(toast().has_value());
    }
}

TEST_F(GoalProgressCards, ARecordedValueReloadsTheLogAndSaysSo) {
    const Goal goal = progressGoal("g1", "numeric", 3, 10);
    start({goal});
    show(goal);
    // Taken after show, whose listening may already have read the log, so that only the reload
    // after the update is counted.
    const int readsBefore = repository->historyReads;
    UpdateGoalProgressDialog* dialog = tapUpdate();
    ASSERT_TRUE(dialog);
    // A note of only spaces goes as typed.
    confirm(dialog, QStringLiteral(" 7.5 "), QStringLiteral("   "));
    ASSERT_EQ(repository->progress.size(), 1);
    EXPECT_EQ(repository->progress.first().first, QStringLiteral("g1"));
    // The spaces around the number are dropped before it is parsed, unlike those in the note,
    // which are kept.
    EXPECT_EQ(repository->progress.first().second.value(), 7.5);
    EXPECT_EQ(repository->progress.first().second.note(), QStringLiteral("   "));
    EXPECT_EQ(toastText(), QStringLiteral("Progress updated"));
    EXPECT_EQ(repository->historyReads, readsBefore + 1);

    dialog = tapUpdate();
    ASSERT_TRUE(dialog);
    confirm(dialog, QStringLiteral("8"));
    ASSERT_EQ(repository->progress.size(), 2);
    // An empty note is sent as no note at all, while the three spaces above were sent as text.
    EXPECT_EQ(repository->progress.last().second.note(), std::nullopt);
}

TEST_F(GoalProgressCards, AGoalTheListLacksRecordsNothingAndSaysNothing) {
    start({});
    // The panel works from the goal it is given, so the dialog opens as usual; the update stops
    // later, before it reaches the repository.
    show(progressGoal("ghost", "numeric", 3, 10));
    UpdateGoalProgressDialog* dialog = tapUpdate();
    ASSERT_TRUE(dialog);
    confirm(dialog, QStringLiteral("5"));
    EXPECT_TRUE(repository->progress.isEmpty());
    EXPECT_NE(toastText(), QStringLiteral("Progress updated"));
}

TEST_F(GoalProgressCards, AFailedUpdateShowsItsError) {
    const Goal goal = progressGoal("g1", "currency", 100, 1000);
    start({goal});
    repository->writeFailure = test::goalServerRefusal();
    show(goal);
    UpdateGoalProgressDialog* dialog = tapUpdate();
    ASSERT_TRUE(dialog);
    confirm(dialog, QStringLiteral("250"));
    // The fake records the attempt even though it fails, so one entry means the request was sent
    // once.
    EXPECT_EQ(repository->progress.size(), 1);
    ASSERT_TRUE(toast().has_value());
    EXPECT_EQ(toast()->tone(), ToastTone::error);
    EXPECT_NE(toastText(), QStringLiteral("Progress updated"));
    ASSERT_EQ(listedGoals().size(), 1);
    // The listed goal still has 100 after the refusal, so the failed 250 does not stay in the
    // list.
    EXPECT_EQ(listedGoals().first().currentValue(), 100.0);
}

} // namespace
} // namespace korvella
