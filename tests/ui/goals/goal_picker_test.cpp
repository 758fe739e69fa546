/*
 * Checks the goal picker first as plain row data from goalPickerRows, then as the GoalPickerPanel
 * widget that shows such rows. The shared list of five goals gives six rows, because a "No goal"
 * row comes first, so the goal at list index 0 is found at row 1. The data tests read selection,
 * colour and the tap callback; the panel tests read the tint, the size, the scrolling and the cut
 * label. The tests on scrolling and cutting show the panel in a window and process events before
 * they measure.
 */
#include "features/goals/goal_picker.h"
#include "shared/components/theme/app_colors.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// An omitted colour leaves the field empty, which differs from passing a null QString: that gives
// a colour that is present but holds no text.
Goal pickerGoal(const char* id, const QString& title, std::optional<QString> color = std::nullopt) {
    return Goal(Goal::Fields{
        .id = QString::fromLatin1(id),
        .userId = QStringLiteral("u1"),
        .title = title,
        .color = std::move(color),
        .createdAt = DateTime::utc(2026, 1, 1),
        .updatedAt = DateTime::utc(2026, 1, 1),
    });
}

// Each goal carries another form of colour text: six digits with a hash, the same without one,
// eight digits with alpha first, a colour name, and a null string. The order matters, since the
// tests below find rows by index.
QList<Goal> pickerGoals() {
    return {pickerGoal("g1", QStringLiteral("Run a marathon"), QStringLiteral("#7A8560")),
            pickerGoal("g2", QStringLiteral("Read 20 books"), QStringLiteral("7A8560")),
            pickerGoal("g3", QStringLiteral("Save"), QStringLiteral("#807A8560")),
            pickerGoal("g4", QStringLiteral("Paint"), QStringLiteral("red")),
            pickerGoal("g5", QStringLiteral("Sing"), QString())};
}

TEST(GoalPickerRows, MarkTheTasksGoalOrNoGoalOrNothing) {
    const struct {
        std::optional<QString> current;
        QList<bool> selected;
    } cases[] = {
        {std::nullopt, {true, false, false, false, false, false}},
        {QStringLiteral("g2"), {false, false, true, false, false, false}},
        // A completed or archived goal is not offered, and then no row is marked, not even "No goal".
        {QStringLiteral("done"), {false, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current.value_or(QStringLiteral("none")).toStdString());
        const QList<GoalPickerRow> rows = goalPickerRows(pickerGoals(), c.current, {});
        // The sizes must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(rows.size(), c.selected.size());
        EXPECT_EQ(rows.first().label, QStringLiteral("No goal"));
        for (qsizetype i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].selected, c.selected[i]) << rows[i].label.toStdString();
    }
}

TEST(GoalPickerRows, TakeTheirColourFromTheGoalsColourText) {
    const QList<GoalPickerRow> rows = goalPickerRows(pickerGoals(), std::nullopt, {});
    // Row 0 is "No goal" and has no colour. "#807A8560" reads as alpha 0x80 followed by 7A, 85,
    // 60, while QColor takes alpha last. The name "red" is not accepted as a colour here, and
    // neither is the null string.
    const std::optional<QColor> expected[] = {
        std::nullopt, QColor(0x7A, 0x85, 0x60), QColor(0x7A, 0x85, 0x60), QColor(0x7A, 0x85, 0x60, 0x80), std::nullopt,
        std::nullopt};
    ASSERT_EQ(rows.size(), 6);
    for (qsizetype i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].color, expected[i]) << rows[i].label.toStdString();
}

TEST(GoalPickerRows, APickTellsTheGoalOrNothing) {
    QList<std::optional<QString>> picks;
    // The callback holds picks by reference, so picks is declared before the rows that keep the
    // callback.
    const QList<GoalPickerRow> rows =
        goalPickerRows(pickerGoals(), QStringLiteral("g1"), [&picks](std::optional<QString> id) { picks << id; });
    rows[0].onTap();
    // Row 3 is the third goal, g3, as row 0 stands for no goal and reports nullopt.
    rows[3].onTap();
    EXPECT_EQ(picks, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("g3")}));
}

TEST(GoalPickerPanels, ASelectedRowWithoutAColourTakesTheAccent) {
    // g4 has the text "red", which gives no row colour, so its marked row falls back to the
    // accent. g1 has a usable colour and keeps it.
    const struct {
        const char* current;
        const char* label;
        QColor tint;
    } cases[] = {
        {"g4", "Paint", accentColor},
        {"g1", "Run a marathon", QColor(0x7A, 0x85, 0x60)},
    };
    for (const auto& c : cases) {
        GoalPickerPanel panel(pickerGoals(), QString::fromLatin1(c.current), {}, {});
        // This also proves that a marked row exists; without one the loop below would compare
        // nothing and still pass.
        ASSERT_EQ(panel.markedLabel(), QString::fromLatin1(c.label));
        for (const GoalPickerRowView* row : panel.rows()) {
            if (row->row().selected) {
                EXPECT_EQ(row->rowColor(), c.tint) << c.label;
            }
        }
    }
    // With no current goal the marked row is "No goal", which has no colour of its own and takes
    // the accent too.
    GoalPickerPanel none(pickerGoals(), std::nullopt, {}, {});
    EXPECT_EQ(none.rows().first()->rowColor(), accentColor);
}

TEST(GoalPickerPanels, GrowToFourHundredThenScrollUnderAFixedHeader) {
    GoalPickerPanel few(pickerGoals(), std::nullopt, {}, {});
    EXPECT_EQ(few.boxRect().width(), GoalPickerPanel::boxWidth);
    EXPECT_LT(few.boxRect().height(), GoalPickerPanel::boxMaxHeight);

    QList<Goal> many;
    // The repeated id does no harm here, as no goal is current and no row is tapped. Forty goals
    // are enough to pass the height limit.
    for (int i = 0; i < 40; ++i)
        many << pickerGoal("g", QStringLiteral("Goal %1").arg(i));
    QWidget window;
    window.resize(600, 800);
    auto* panel = new GoalPickerPanel(many, std::nullopt, {}, {}, &window);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->boxRect().height(), GoalPickerPanel::boxMaxHeight);
    QScrollBar* bar = panel->scrollArea()->verticalScrollBar();
    // With a maximum of 0 the scroll below would move nothing, and the header check would pass
    // without proving anything.
    ASSERT_GT(bar->maximum(), 0);
    const QPoint headerAt = panel->header()->pos();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->header()->pos(), headerAt);
    // QRect::bottom() is the last pixel row inside the rectangle, so a scroll area that starts on
    // the next pixel passes.
    EXPECT_GT(panel->scrollArea()->y(), panel->header()->geometry().bottom());
}

TEST(GoalPickerPanels, ALongTitleIsCutToOneLineWithAnEllipsis) {
    const QString longTitle = QStringLiteral("Walk the whole length of the coastal path from the lighthouse to the "
                                             "old harbour and back again before the autumn storms");
    QWidget window;
    window.resize(600, 600);
    auto* panel = new GoalPickerPanel({pickerGoal("g1", longTitle), pickerGoal("g2", QStringLiteral("Short"))},
                                      QStringLiteral("g1"), {}, {}, &window);
    window.show();
    QCoreApplication::processEvents();
    // Index 1 is the long title and index 2 the short one, after the "No goal" row.
    const GoalPickerRowView* row = panel->rows()[1];
    EXPECT_TRUE(row->shownLabel().endsWith(QChar(0x2026))) << row->shownLabel().toStdString();
    EXPECT_LT(row->shownLabel().size(), longTitle.size());
    // A title that wrapped would make its row taller than the short one, so equal heights show
    // that it stays on one line.
    EXPECT_EQ(row->height(), panel->rows()[2]->height());
    EXPECT_EQ(panel->rows()[2]->shownLabel(), QStringLiteral("Short"));
}

} // namespace
} // namespace korvella
