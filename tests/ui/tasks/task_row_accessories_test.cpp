/*
 * Checks the small parts around a task row: hover buttons, the priority ring, the due label of a
 * preview and the empty states. The hover tests run on manual frame time and send enter and leave
 * events by hand, so fades are sampled at exact moments without a real cursor. The due label is
 * given a fixed clock and zone through its context, and one label is reused for several inputs.
 * Buttons are driven by simulated clicks and keys, and the effects are read from local counters
 * and lists.
 */
#include "core/time/zone_provider.h"
#include "features/tasks/task_row_accessories.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "support/machine_zone.h"
#include "support/manual_frame_time.h"

#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

class HoverActions : public testing::ManualFrameTime {
protected:
    // sendEvent delivers synchronously, so the event can live on the stack and its effects are in
    // place when the call returns.
    static void enter(QWidget* w) {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(w, &e);
    }
    static void leave(QWidget* w) {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
};

TEST_F(HoverActions, TurnCoralOnHoverAndBackWithin150ms) {
    QWidget window;
    auto* button = new HoverActionButton(0xE122, QStringLiteral("Set due date"),
                                         ChipColor::palette(&AppColors::textSecondary, 0.6), {}, &window);
    window.show();
    // Taken before any hover, as the colour that the button must return to exactly once the fade
    // is over.
    const QColor rest = button->currentIconColor();
    enter(button);
    // The tooltip waits on its own 500 ms timer, which starts on enter and must stop on leave;
    // otherwise a tip could appear after the pointer has gone.
    EXPECT_TRUE(button->tooltipTimer()->isActive());
    EXPECT_EQ(button->tooltipTimer()->interval(), 500);
    advance(150);
    EXPECT_DOUBLE_EQ(button->hoverProgress(), 1.0);
    EXPECT_EQ(button->currentIconColor(), accentColor);
    leave(button);
    EXPECT_FALSE(button->tooltipTimer()->isActive());
    // The 150 ms fade is split in two: after 75 ms some progress must remain, which rules out an
    // instant jump, and after the second 75 ms it must be exactly 0.
    advance(75);
    EXPECT_GT(button->hoverProgress(), 0.0);
    advance(75);
    EXPECT_DOUBLE_EQ(button->hoverProgress(), 0.0);
    EXPECT_EQ(button->currentIconColor(), rest);
}

TEST_F(HoverActions, EachActionGetsItsOwnButtonAsAnchor) {
    QWidget window;
    QStringList calls;
    QList<QWidget*> anchors;
    const auto record = [&](const char* name) {
        // The name is captured by value because it is a parameter of the outer lambda and is gone
        // once that returns. The lists are locals of the test and can be held by reference.
        return [&, name](QWidget* anchor) {
            calls << QString::fromLatin1(name);
            anchors << anchor;
        };
    };
    auto* actions =
        new TaskRowHoverActions({record("due"), record("priority"), record("move"), record("more")}, &window);
    window.show();
    // Listed in the order in which the callbacks were passed, so labels, calls and anchors can be
    // compared by position.
    QList<HoverActionButton*> buttons{actions->dueDateButton(), actions->priorityButton(), actions->moveButton(),
                                      actions->moreButton()};
    QStringList labels;
    for (HoverActionButton* b : buttons) {
        labels << b->label();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_EQ(labels, (QStringList{"Set due date", "Set priority", "Move to location", "More actions"}));
    EXPECT_EQ(calls, (QStringList{"due", "priority", "move", "more"}));
    // The button list is copied into a list of QWidget pointers because lists of different element
    // types do not compare.
    EXPECT_EQ(anchors, (QList<QWidget*>(buttons.begin(), buttons.end())));
    // Four 22 px boxes and 4 px after them.
    EXPECT_EQ(actions->sizeHint().width(), 4 * 22 + 4);
}

TEST(PriorityRings, AreThinAndNeutralWithoutPriority) {
    // No priority is an empty optional rather than some neutral colour, paired with a 1.5 width;
    // high priority has a colour and the wider 2.0.
    EXPECT_EQ(PriorityRing::ringOf(TaskPriority::none), std::make_pair(std::optional<QColor>(), 1.5));
    EXPECT_EQ(PriorityRing::ringOf(TaskPriority::high), std::make_pair(std::optional<QColor>(warningRed), 2.0));
    EXPECT_EQ(PriorityRing::ringOf(TaskPriority::low).first, QColor(0x3E, 0x57, 0x66));
}

TEST(PreviewDueLabels, MarkARecurringOverdueTaskWithCoralAndRed) {
    ScopedLocalZone zone(QByteArrayLiteral("UTC"));
    const ManualClock clock(DateTime::utc(2026, 3, 9, 12));
    // The context holds pointers, so the clock must outlive its use.
    const DayLabelContext context{&clock, &test::machineZone()};
    PreviewDueLabel label;
    // Due at midnight on the 8th while the clock stands at noon on the 9th: one day back, hence
    // "Yesterday" and overdue. The icon takes the accent colour while the text takes the red.
    label.setInput({DateTime::utc(2026, 3, 8), false, true, QStringLiteral("Every day")}, context);
    EXPECT_FALSE(label.isHidden());
    EXPECT_TRUE(label.overdue());
    EXPECT_EQ(label.text(), QStringLiteral("Yesterday"));
    EXPECT_EQ(label.look().iconColor, ChipColor(accentColor));
    EXPECT_EQ(label.look().textColor, ChipColor(QColor(0xB0, 0x43, 0x2A)));
    EXPECT_EQ(label.recurrenceTooltip(), QStringLiteral("Every day"));
    EXPECT_EQ(label.tooltipTimer()->interval(), 400);

    // Reusing the label checks that new input replaces the old state. 15:30 on the 10th is ahead
    // of the clock, so overdue is cleared, and without recurrence the glyph is 0 and the tooltip
    // empty.
    label.setInput({DateTime::utc(2026, 3, 10, 15, 30), true, false, std::nullopt}, context);
    EXPECT_FALSE(label.overdue());
    EXPECT_EQ(label.look().glyph, 0u);
    EXPECT_TRUE(label.recurrenceTooltip().isEmpty());

    // Input without a due date hides the label that the earlier inputs had shown.
    label.setInput({}, context);
    EXPECT_TRUE(label.isHidden());
}

TEST(TaskEmptyStates, CarryTheirTextsAndActions) {
    int added = 0;
    int cleared = 0;
    InboxEmptyState inbox([&added] { ++added; });
    CompletedEmptyState completed;
    PriorityFilterEmptyState filtered(QStringLiteral("No high priority tasks."), [&cleared] { ++cleared; });
    TodayEmptyState today(QStringLiteral("All clear."), QStringLiteral("Enjoy the day."), [&added] { ++added; });
    EXPECT_EQ(inbox.content().title, QStringLiteral("Inbox Zero"));
    EXPECT_EQ(inbox.content().subtitle, QStringLiteral("New tasks land here until you file them."));
    EXPECT_EQ(completed.content().title, QStringLiteral("No completed tasks"));
    EXPECT_EQ(completed.action(), nullptr);
    EXPECT_EQ(filtered.content().title, QStringLiteral("No matching tasks"));
    EXPECT_EQ(filtered.content().subtitle, QStringLiteral("No high priority tasks."));
    EXPECT_EQ(today.content().title, QStringLiteral("All clear."));
    // The completed state is left out because it has no action. The element type is spelled out
    // since the three pointers have different types.
    for (EmptyState* state : std::initializer_list<EmptyState*>{&inbox, &filtered, &today}) {
        auto* action = qobject_cast<EmptyStateActionButton*>(state->action());
        // ASSERT leaves the test at once, so a null cast is never dereferenced in the next line.
        ASSERT_NE(action, nullptr);
        QTest::keyClick(action, Qt::Key_Space);
    }
    // The inbox and today states share this counter, one key press each; only the filtered state
    // clears.
    EXPECT_EQ(added, 2);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(qobject_cast<EmptyStateActionButton*>(filtered.action())->label(), QStringLiteral("Clear filters"));
}

} // namespace
} // namespace korvella
