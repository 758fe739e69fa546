/*
 * Moves blocks around in small documents and compares the outcome as text. The notation is parsed
 * into an EditorState, moveBlock places the dragged block in front of the target, and the state is
 * written back as notation, so block order, nesting and selection are compared together.
 * acceptsBlockDrop is tested on paths alone, without a document. The remaining tests cover refused
 * moves, the labels for block types and which blocks can be dragged.
 */
#include "features/editor/engine/editor_block_moves.h"
#include "support/editor_notation.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct BlockMoveCase {
    const char* name;
    const char* before;
    // A path holds a zero-based index for each level, so {1, 0} is the first child of the second
    // top-level block. Both paths address the document as it stands before the move.
    BlockPath dragged;
    BlockPath target;
    const char* after; // the same as before when nothing moves
};

// Each move is one undo step that gives back the document and the selection exactly; a move that changes
// nothing leaves no undo step.
TEST(EditorBlockMoves, LandInFrontOfTheTargetAsOneUndoStep) {
    // The target path is not adjusted by the caller for the removal of the dragged block. Moving
    // {0} onto {2} in A, B, C gives B, A, C: A ends at index 1, still directly in front of C.
    // Moving {0} onto {1} changes nothing, because A already stands in front of B.
    const BlockMoveCase cases[] = {
        {"third onto first", "p:A\np:B\np:C", {2}, {0}, "p:C\np:A\np:B"},
        {"first onto third", "p:A\np:B\np:C", {0}, {2}, "p:B\np:A\np:C"},
        {"onto itself", "p:A\np:B\np:C", {1}, {1}, "p:A\np:B\np:C"},
        {"onto the block after it", "p:A\np:B\np:C", {0}, {1}, "p:A\np:B\np:C"},
        {"onto its own child", "b:A\n  b:a\np:B", {0}, {0, 0}, "b:A\n  b:a\np:B"},
        {"onto its own grandchild", "b:A\n  b:a\n    b:z\np:B", {0}, {0, 0, 0}, "b:A\n  b:a\n    b:z\np:B"},
        {"from above into a later block's children", "p:A\nb:B\n  b:b", {0}, {1, 0}, "b:B\n  p:A\n  b:b"},
        {"from a nested level up to the top", "p:A\nb:B\n  b:b\n  b:c", {1, 1}, {0}, "b:c\np:A\nb:B\n  b:b"},
        {"a child in front of its own parent", "p:A\nb:B\n  b:b", {1, 0}, {1}, "p:A\nb:b\nb:B"},
        {"a nested block down to a later top block", "b:A\n  b:a\np:B", {0, 0}, {1}, "b:A\nb:a\np:B"},
        {"a block takes its children along", "b:A\n  b:a\np:B\np:C", {0}, {2}, "p:B\nb:A\n  b:a\np:C"},
        {"into a sibling's deeper children from below",
         "b:A\n  b:a\n    b:z\np:B",
         {1},
         {0, 0, 0},
         "b:A\n  b:a\n    p:B\n    b:z"},
        {"the caret goes along with its block", "p:A\np:B|\np:C", {1}, {0}, "p:B|\np:A\np:C"},
        {"a caret elsewhere keeps its block", "p:A|\np:B\np:C", {2}, {0}, "p:C\np:A|\np:B"},
        {"a range keeps both ends on their blocks", "p:A[A\np:B\np:C]C", {0}, {2}, "p:B\np:A[A\np:C]C"},
        {"an emptied table cell keeps a paragraph",
         "table\n  cell\n    p:x\np:B",
         {0, 0, 0},
         {1},
         "table\n  cell\n    p:\np:x\np:B"},
        {"a dragged path leading nowhere", "p:A\np:B", {5}, {0}, "p:A\np:B"},
        {"the page is never dragged", "p:A\np:B", {}, {0}, "p:A\np:B"},
    };
    for (const BlockMoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test::NotedDocument noted = test::parseNotation(QString::fromUtf8(c.before));
        EditorState state(noted.document);
        state.setSelection(noted.selection);
        const QString before = test::notation(state);
        // The expected answer, the undo step and the undo check below all follow from whether the
        // case's two texts differ.
        const bool moves = QString::fromUtf8(c.after) != QString::fromUtf8(c.before);

        EXPECT_EQ(moveBlock(state, c.dragged, c.target), moves);
        EXPECT_EQ(test::notation(state), QString::fromUtf8(c.after));
        EXPECT_EQ(state.canUndo(), moves);
        if (moves) {
            state.undo();
            EXPECT_EQ(test::notation(state), before);
            EXPECT_FALSE(state.canUndo());
        }
    }
}

TEST(EditorBlockMoves, RefusesDropsOnItselfAndItsDescendantsOnly) {
    struct DropCase {
        BlockPath dragged;
        BlockPath target;
        bool accepted;
    };
    // Paths are compared index by index: {1} onto {10, 0} is accepted, since 10 is another block
    // and not a descendant of 1. A child may be dropped on its own parent, but an empty path is
    // refused on either side. Acceptance does not promise a change: {1} onto {2} is accepted
    // although the block already stands there.
    const DropCase cases[] = {
        {{1}, {1}, false},      {{1}, {1, 0}, false}, {{1}, {1, 2, 0}, false}, {{1, 0}, {1, 0, 3}, false},
        {{1}, {0}, true},       {{1}, {2}, true},     {{1}, {10, 0}, true},    {{1, 0}, {1}, true},
        {{1, 0}, {1, 1}, true}, {{1, 0}, {0}, true},  {{}, {0}, false},        {{0}, {}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(acceptsBlockDrop(cases[i].dragged, cases[i].target), cases[i].accepted) << "case " << i;
}

TEST(EditorBlockMoves, AMissingTargetIsLoggedAndChangesNothing) {
    EditorState state(test::parseNotation(QStringLiteral("p:A\np:B")).document);
    // The capture has to exist before the move, or the message would be missed.
    test::ScopedLogCapture log;
    EXPECT_FALSE(moveBlock(state, {0}, {3, 1}));
    EXPECT_EQ(test::notation(state), QStringLiteral("p:A\np:B"));
    EXPECT_TRUE(log.containsPart("EditorBlockWrapper: drag path error: no block at [3,1]"));
}

TEST(EditorBlockMoves, AReadOnlyEditorIgnoresTheMove) {
    EditorState state(test::parseNotation(QStringLiteral("p:A\np:B\np:C")).document);
    state.setEditable(false);
    // The same move succeeds in the first case of the table above, so only the editable flag can
    // stop it here.
    EXPECT_FALSE(moveBlock(state, {2}, {0}));
    EXPECT_EQ(test::notation(state), QStringLiteral("p:A\np:B\np:C"));
}

TEST(EditorBlockMoves, ChipLabelsAndHandles) {
    // The lookup is exact and case-sensitive: "Heading" gets the fallback "Block", as do table
    // cells and unknown types.
    const std::pair<const char*, const char*> labels[] = {
        {"heading", "Heading"}, {"paragraph", "Text"},  {"bulleted_list", "List"}, {"numbered_list", "List"},
        {"todo_list", "Todo"},  {"quote", "Quote"},     {"code", "Code"},          {"callout", "Callout"},
        {"divider", "Divider"}, {"image", "Image"},     {"table", "Table"},        {"table/cell", "Block"},
        {"Heading", "Block"},   {"something", "Block"},
    };
    for (const auto& [type, label] : labels)
        EXPECT_EQ(blockTypeLabel(QString::fromLatin1(type)), QString::fromLatin1(label)) << type;
    EXPECT_FALSE(isDraggableBlock(BlockNode(QStringLiteral("page"))));
    EXPECT_FALSE(isDraggableBlock(BlockNode(QStringLiteral("table/cell"))));
    EXPECT_TRUE(isDraggableBlock(BlockNode(QStringLiteral("table"))));
    EXPECT_TRUE(isDraggableBlock(BlockNode(QStringLiteral("paragraph"))));
}

} // namespace
} // namespace korvella
