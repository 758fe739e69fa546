/*
 * Checks the board's layout and ordering rules on plain values: column width, auto-scroll speed,
 * scroll edges, column order and the slot a moved task takes. The width and auto-scroll rules run
 * as tables, one row for each clamp or boundary. The others build short lists of sections and
 * tasks and compare the resulting keys or ids, so a failure shows the whole order.
 */
#include "features/projects/board_layout.h"
#include "features/projects/board_state.h"
#include "support/project_fixtures.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

// One row of the width table. When not compact, 32 comes off the available width and 12 for each
// gap between visible columns, and the rest is shared out: 860 with 3 columns gives (828 − 24) ÷ 3
// = 268. When compact, the column count plays no part in the expected widths.
struct BoardWidthCase {
    double available;
    int columns;
    bool compact;
    double width;
};

class BoardColumnWidth : public ::testing::TestWithParam<BoardWidthCase> {};

TEST_P(BoardColumnWidth, FollowsTheVisibleCountAndItsClamps) {
    const BoardWidthCase& c = GetParam();
    EXPECT_DOUBLE_EQ(board::columnWidth(c.available, c.columns, c.compact), c.width);
}

// The upper clamp depends on the available width: 320 at 1100, but still 280 at 1099. Nine columns
// at 1400 count as five, (1368 − 48) ÷ 5 = 264, the same as the row with five.
INSTANTIATE_TEST_SUITE_P(Table, BoardColumnWidth,
                         ::testing::Values(BoardWidthCase{1100, 5, false, 240}, // (1068 − 48) ÷ 5 = 204, up to 240
                                           BoardWidthCase{900, 2, false, 280},  // (868 − 12) ÷ 2 = 428, down to 280
                                           BoardWidthCase{1400, 5, false, 264}, // (1368 − 48) ÷ 5
                                           BoardWidthCase{1400, 9, false, 264}, // at most five visible when wide
                                           BoardWidthCase{1100, 1, false, 320}, // one column, wide: up to 320
                                           BoardWidthCase{1099, 1, false, 280}, // just under wide: up to 280
                                           BoardWidthCase{860, 3, false, 268},  // (828 − 24) ÷ 3
                                           BoardWidthCase{700, 0, false, 280},  // no count still shows one
                                           BoardWidthCase{500, 4, true, 320},   // compact: 500 − 24 down to 320
                                           BoardWidthCase{300, 4, true, 276},   // compact: 300 − 24
                                           BoardWidthCase{200, 2, true, 240})); // compact: up to 240

// A pointer position x in a viewport 800 wide, with the current and the largest scroll offset. A
// negative delta scrolls left, a positive one right.
struct AutoScrollCase {
    double x;
    double offset;
    double maxOffset;
    double delta;
};

class BoardAutoScroll : public ::testing::TestWithParam<AutoScrollCase> {};

// Each edge has a band of 60 in which the speed grows with the depth: x = 30 gives −8 × (60 − 30)
// ÷ 60 = −4, and x = 770 gives 8 × (770 − 740) ÷ 60 = 4. A band yields 0 when the board is already
// at that end.
TEST_P(BoardAutoScroll, GrowsLinearlyToEightAtTheEdgesItCanStillScroll) {
    const AutoScrollCase& c = GetParam();
    // A tolerance, because rows such as −8 ÷ 60 have no exact double.
    EXPECT_NEAR(board::autoScrollDelta(c.x, 800, c.offset, c.maxOffset), c.delta, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, BoardAutoScroll,
                         ::testing::Values(AutoScrollCase{0, 100, 500, -8},  // the very left edge
                                           AutoScrollCase{30, 100, 500, -4}, // half-way into the band
                                           AutoScrollCase{59, 100, 500, -8.0 / 60},
                                           AutoScrollCase{60, 100, 500, 0},   // the band ends at 60
                                           AutoScrollCase{400, 100, 500, 0},  // the middle
                                           AutoScrollCase{30, 0, 500, 0},     // at the start: nothing to the left
                                           AutoScrollCase{770, 100, 500, 4},  // right band
                                           AutoScrollCase{800, 100, 500, 8},  // right edge
                                           AutoScrollCase{740, 100, 500, 0},  // exactly V − 60
                                           AutoScrollCase{790, 500, 500, 0},  // at the end
                                           AutoScrollCase{-40, 100, 500, -8}, // past the edge counts as at it
                                           AutoScrollCase{900, 100, 500, 8}));

// The flags are left, then right. At 299.5 of 300 only 0.5 remains, which counts as the end, so an
// offset that stops a fraction short does not keep the right flag on.
TEST(BoardScrollEdges, LeftOnceScrolledRightUntilWithinOneOfTheEnd) {
    EXPECT_EQ(board::scrollEdges(0, 0), (board::ScrollEdges{false, false}));
    EXPECT_EQ(board::scrollEdges(0, 300), (board::ScrollEdges{false, true}));
    EXPECT_EQ(board::scrollEdges(150, 300), (board::ScrollEdges{true, true}));
    EXPECT_EQ(board::scrollEdges(299.5, 300), (board::ScrollEdges{true, false}));
    EXPECT_EQ(board::scrollEdges(300, 300), (board::ScrollEdges{true, false}));
}

// Without a section the task keeps the fixture's own sectionId.
Task boardLayoutTask(const char* id, std::optional<const char*> section = std::nullopt) {
    Task task = test::makeTask(QString::fromLatin1(id));
    return section ? task.copyWith({.sectionId = QString::fromLatin1(*section)}) : task;
}

QStringList boardKeys(const ProjectBoardState& state) {
    QStringList keys;
    for (const BoardColumnData& c : state.columns)
        keys << c.key();
    return keys;
}

// The task lists in the second argument match the sections by index; the third holds the tasks
// without a section. That column stands alone when there are no sections, goes last when it is
// empty beside sections, and moves to the front once it has a task.
TEST(BoardColumnOrder, NoSectionLeadsOnlyWithTasksOrWithoutSections) {
    const Section one = test::makeSection("s1", "p", "One");
    const Section two = test::makeSection("s2", "p", "Two", 1000);
    const QString none = BoardColumnData::kNoSectionKey;
    EXPECT_EQ(boardKeys(arrangeBoard({}, {}, {}, true)), QStringList{none});
    EXPECT_EQ(boardKeys(arrangeBoard({one, two}, {{}, {}}, {}, true)), (QStringList{"s1", "s2", none}));
    EXPECT_EQ(boardKeys(arrangeBoard({one, two}, {{}, {}}, {boardLayoutTask("a")}, true)),
              (QStringList{none, "s1", "s2"}));
    // Collapsing s1 hides its task x from the drawn tasks, yet s1 stays among the section ids. The
    // "No Section" column is drawn first but has no section id, so sectionIds() leaves it out.
    const ProjectBoardState collapsed =
        arrangeBoard({one.copyWith({.isCollapsed = true}), two},
                     {{boardLayoutTask("x", "s1")}, {boardLayoutTask("y", "s2")}}, {boardLayoutTask("a")}, false);
    EXPECT_EQ(test::taskIds(collapsed.drawnTasks()), (QStringList{"a", "y"})) << "a collapsed column draws nothing";
    EXPECT_EQ(collapsed.columns.first().name(), QStringLiteral("No Section"));
    EXPECT_EQ(collapsed.sectionIds(), (QStringList{"s1", "s2"}));
}

// The slot counts positions among the other tasks and is clamped to their number: 9 beside two
// tasks becomes 2, the end, and 3 in an empty column becomes 0.
TEST(BoardSlotPlacement, TheTaskTakesTheSlotClampedAmongTheOthers) {
    const QList<Task> column{boardLayoutTask("a"), boardLayoutTask("b")};
    EXPECT_EQ(test::taskIds(BoardTaskMoves::placedAt(column, boardLayoutTask("x"), 0)), (QStringList{"x", "a", "b"}));
    EXPECT_EQ(test::taskIds(BoardTaskMoves::placedAt(column, boardLayoutTask("x"), 1)), (QStringList{"a", "x", "b"}));
    EXPECT_EQ(test::taskIds(BoardTaskMoves::placedAt(column, boardLayoutTask("x"), 9)), (QStringList{"a", "b", "x"}));
    EXPECT_EQ(test::taskIds(BoardTaskMoves::placedAt({}, boardLayoutTask("x"), 3)), QStringList{"x"});
}

} // namespace
} // namespace korvella
