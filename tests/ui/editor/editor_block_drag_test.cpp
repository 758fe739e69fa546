/*
 * Drives a block editor in a shown window with synthetic mouse and key events and checks how its
 * blocks are dragged by a gutter handle. Tests write documents in a short text notation, where |
 * marks the caret, and read results back in the same form. Hovering a block brings up its handle,
 * holding that handle starts a drag session, and the session is then steered directly through
 * moveTo, dropAt or cancel. Blocks are addressed by index paths, so {1, 0} is the first child of
 * the second top-level block. The hover has to come before the press, because it decides which
 * block the handle belongs to.
 */
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/view/block_editor_view.h"
#include "features/editor/view/editor_block_drag.h"
#include "shared/components/drag/drag_controller.h"
#include "shared/components/theme/theme.h"
#include "support/editor_notation.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

// A full-mode editor (handles on) inside a host window, shown and focused.
struct BlockDragRig {
    explicit BlockDragRig(const char* text, bool handles = true) {
        const test::NotedDocument noted = test::parseNotation(QString::fromUtf8(text));
        controller = UnifiedEditorController::create({.document = blockDocumentToJson(noted.document)}, clock);
        Theme::install(&window, Theme::light());
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        editor = new BlockEditorView(*controller, &window);
        editor->setBlockHandles(handles);
        column->addWidget(editor);
        window.resize(600, 420);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        editor->setFocus();
        editor->editorState().setSelection(noted.selection);
        // repaint() paints at once rather than queuing an update, so the first paint is done
        // before a test asks for positions.
        editor->viewport()->repaint();
    }

    EditorState& state() { return editor->editorState(); }
    QString shown() { return test::notation(state()); }
    QString blocks() { return test::notation(state().document()); }
    // Needs handles to be on: without them blockWrapper() is null and this dereference is invalid.
    EditorBlockWrapper& wrapper() { return *editor->blockWrapper(); }
    EditorBlockDragHandle* handle() { return wrapper().handle(); }
    DragSession* activeDrag() { return DragController::of(&window)->active(); }

    // A point on the first line of the block at `path`, a little into its text.
    QPoint onBlock(const BlockPath& path) {
        const auto area = editor->blockArea(path);
        EXPECT_TRUE(area.has_value());
        // Uses the first line's centre, not the whole block's, so a block with nested children is
        // hit on its own text. A failed EXPECT above does not stop the function, hence the
        // fallback point instead of reading an empty optional.
        return area ? QPoint(int(area->rect.left()) + 12, int(area->firstLine.center().y())) : QPoint();
    }
    QPoint global(QPoint viewportPoint) { return editor->viewport()->mapToGlobal(viewportPoint); }
    void hover(QPoint viewportPoint) { QTest::mouseMove(editor->viewport(), viewportPoint); }
    void leave() {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(editor->viewport(), &leave);
    }
    // Hovers the block and holds its handle until the drag starts.
    DragSession* holdHandleOf(const BlockPath& path) {
        hover(onBlock(path));
        QTest::mousePress(handle(), Qt::LeftButton, {}, QPoint(14, 8));
        // Waits up to 200 * 10 ms, about 2 s, and stops as soon as a drag is active. qWait keeps
        // the event loop running, which the hold needs in order to elapse. If no drag starts the
        // result is null, so callers assert on it.
        for (int i = 0; i < 200 && !activeDrag(); ++i)
            QTest::qWait(10);
        return activeDrag();
    }

    // Members are destroyed in reverse order: the window goes first and deletes its child editor,
    // then the controller that editor refers to, then the clock the controller was given.
    ManualClock clock{DateTime::utc(2026, 3, 9, 10)};
    std::unique_ptr<UnifiedEditorController> controller;
    QWidget window;
    BlockEditorView* editor = nullptr;
};

// Paths in this document: first is {0}, item {1}, nested {1, 0}, the table {2}, its cell {2, 0},
// the paragraph in it {2, 0, 0}, and last {3}.
const char* const blockDragMixed = "p:first\nb:item\n  b:nested\ntable\n  cell\n    p:in cell\np:last";

TEST(EditorBlockDrag, TheHandleShowsBesideTheInnermostBlockUnderThePointerOnly) {
    BlockDragRig rig(blockDragMixed);
    EXPECT_FALSE(rig.handle()->isVisible());
    const struct {
        const char* name;
        BlockPath path;
    } cases[] = {{"paragraph", {0}},
                 {"list item", {1}},
                 {"nested list item", {1, 0}},
                 {"paragraph in a table cell", {2, 0, 0}},
                 {"last block", {3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.hover(rig.onBlock(c.path));
        ASSERT_TRUE(rig.wrapper().hoveredPath().has_value());
        EXPECT_EQ(*rig.wrapper().hoveredPath(), c.path);
        EXPECT_TRUE(rig.handle()->isVisible());
        const auto area = rig.editor->blockArea(c.path);
        // QRect::right() is left + width - 1, so a handle at x 0 that is 20 wide reports 19.
        // Adding 1 gives the edge that must touch the block's left side.
        EXPECT_EQ(rig.handle()->geometry().right() + 1, int(std::lround(area->rect.left()))) << "in the gutter";
        EXPECT_EQ(rig.handle()->width(), BlockEditorView::blockGutterWidth);
    }
    // Inside the table but on no cell's paragraph: the table's own handle, never the cell's.
    const auto table = rig.editor->blockArea({2});
    rig.hover(QPoint(int(table->rect.left()) + 12, int(table->rect.bottom()) - 2));
    EXPECT_EQ(rig.wrapper().hoveredPath(), std::optional<BlockPath>(BlockPath{2}));

    rig.leave();
    EXPECT_FALSE(rig.wrapper().hoveredPath().has_value());
    EXPECT_FALSE(rig.handle()->isVisible());
}

TEST(EditorBlockDrag, AShortClickOnTheHandleIsNoDragAndAHoldIs) {
    BlockDragRig rig("p:A\np:B\np:C");
    rig.hover(rig.onBlock({1}));
    QTest::mouseClick(rig.handle(), Qt::LeftButton, {}, QPoint(14, 8));
    // Waits twice the hold time, so a hold still counting after the release would have started a
    // drag by now.
    QTest::qWait(int(EditorBlockDragHandle::holdDuration.count()) * 2);
    EXPECT_FALSE(rig.activeDrag());
    EXPECT_EQ(rig.blocks(), QStringLiteral("p:A\np:B\np:C"));

    DragSession* drag = rig.holdHandleOf({1});
    ASSERT_TRUE(drag);
    const auto* payload = drag->payload().as<EditorBlockDragPayload>();
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->path, BlockPath{1});
    // Compares addresses: the payload must point at this editor's own state, not at an equal one.
    EXPECT_EQ(payload->state, &rig.state());
    EXPECT_EQ(drag->hotSpot(), QPoint(14, 8)) << "the chip keeps the offset the handle was grabbed at";
    EXPECT_TRUE(rig.handle()->isDragging());
    drag->cancel();
    EXPECT_FALSE(rig.handle()->isDragging());
    EXPECT_EQ(rig.blocks(), QStringLiteral("p:A\np:B\np:C"));
}

TEST(EditorBlockDrag, DraggingTheThirdBlockOntoTheFirstMovesItAndUndoTakesItBack) {
    BlockDragRig rig("p:A\np:B\np:C|");
    DragSession* drag = rig.holdHandleOf({2});
    ASSERT_TRUE(drag);

    drag->moveTo(rig.global(rig.onBlock({2})));
    EXPECT_FALSE(rig.wrapper().dropOverPath().has_value()) << "over itself: no insertion line";
    EXPECT_FALSE(rig.wrapper().insertionLine()->isVisible());

    drag->moveTo(rig.global(rig.onBlock({0})));
    EXPECT_EQ(rig.wrapper().dropOverPath(), std::optional<BlockPath>(BlockPath{0}));
    ASSERT_TRUE(rig.wrapper().insertionLine()->isVisible());
    const auto first = rig.editor->blockArea({0});
    const QRect line = rig.wrapper().insertionLine()->geometry();
    // With a block top at 40, the line covers pixel rows 39 and 40.
    EXPECT_EQ(line.top(), int(std::lround(first->rect.top())) - 1) << "from 1 above to 1 below the top edge";
    EXPECT_EQ(line.height(), 2);
    EXPECT_EQ(line.left(), int(std::lround(first->rect.left())) - BlockEditorView::blockGutterWidth);

    drag->dropAt(rig.global(rig.onBlock({0})));
    EXPECT_FALSE(rig.activeDrag());
    EXPECT_FALSE(rig.wrapper().insertionLine()->isVisible());
    // The caret travels with its block, and the single undo below restores both the order and the
    // caret.
    EXPECT_EQ(rig.shown(), QStringLiteral("p:C|\np:A\np:B"));

    QTest::keyClick(rig.editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rig.shown(), QStringLiteral("p:A\np:B\np:C|"));
}

// Block {0} contains {0, 0}, so dropping it there would put it inside itself. The refused drop
// must also leave no undo step.
TEST(EditorBlockDrag, ADropOnTheDraggedBlocksOwnChildChangesNothing) {
    BlockDragRig rig("b:A\n  b:a\np:B");
    DragSession* drag = rig.holdHandleOf({0});
    ASSERT_TRUE(drag);
    drag->moveTo(rig.global(rig.onBlock({0, 0})));
    EXPECT_FALSE(rig.wrapper().dropOverPath().has_value());
    EXPECT_FALSE(rig.wrapper().insertionLine()->isVisible());
    drag->dropAt(rig.global(rig.onBlock({0, 0})));
    EXPECT_EQ(rig.blocks(), QStringLiteral("b:A\n  b:a\np:B"));
    EXPECT_FALSE(rig.state().canUndo());
}

TEST(EditorBlockDrag, BlocksComingOrGoingDuringTheDragEndItWithoutAMove) {
    BlockDragRig rig("p:A\np:B\np:C");
    DragSession* drag = rig.holdHandleOf({2});
    ASSERT_TRUE(drag);
    // Taken before the insertion and fixed on screen, so the later drop lands on the new empty
    // paragraph, which by then is {0}.
    const QPoint overFirst = rig.global(rig.onBlock({0}));
    // A refresh from elsewhere puts a block in front: [2] is no longer the dragged block.
    Transaction refresh;
    refresh.insertNodes({0}, {BlockNode::textBlock(QStringLiteral("paragraph"))});
    refresh.recordUndo = false;
    rig.state().apply(refresh);
    // After the insertion the paths shift by one: [2] now names B, and C has become {3}. The drag
    // ends as soon as the transaction is applied, without waiting for a drop.
    EXPECT_FALSE(rig.activeDrag());
    EXPECT_FALSE(rig.handle()->isDragging());
    drag = nullptr;

    // A change of text only keeps the paths, and the drag.
    drag = rig.holdHandleOf({3});
    ASSERT_TRUE(drag);
    rig.state().apply(Transaction{}.insertText({1}, 1, QStringLiteral("a")));
    // Must be the very same session, not a new one, before the old pointer is used for the drop.
    ASSERT_EQ(rig.activeDrag(), drag);
    drag->dropAt(overFirst);
    // C moves from {3} to the front, ahead of the empty paragraph, and A keeps the letter inserted
    // at offset 1 during the drag.
    EXPECT_EQ(rig.blocks(), QStringLiteral("p:C\np:\np:Aa\np:B"));
}

TEST(EditorBlockDrag, OnlyBlocksOfTheSameEditorAreTaken) {
    BlockDragRig rig("p:A\np:B");
    // Same text and same path as the rig's document, so only the state pointer can tell the two
    // payloads apart.
    EditorState other(test::parseNotation(QStringLiteral("p:A\np:B")).document);
    EXPECT_TRUE(rig.editor->acceptsDrag(DragPayload::of(EditorBlockDragPayload{&rig.state(), {1}})));
    EXPECT_FALSE(rig.editor->acceptsDrag(DragPayload::of(EditorBlockDragPayload{&other, {1}})));
    // A bare path is refused too: the payload's type has to match, not just its content.
    EXPECT_FALSE(rig.editor->acceptsDrag(DragPayload::of(BlockPath{1})));
}

TEST(EditorBlockDrag, WithoutHandlesNothingShowsAndTheTextKeepsTheMargin) {
    BlockDragRig plain("p:|A\np:B", false);
    BlockDragRig full("p:|A\np:B", true);
    EXPECT_FALSE(plain.editor->blockWrapper());
    EXPECT_FALSE(plain.editor->acceptsDrag(DragPayload::of(EditorBlockDragPayload{&plain.state(), {1}})));
    // Both carets stand before the same first letter, so the difference in x is exactly the gutter
    // that handles add.
    EXPECT_EQ(full.editor->caretRect().x() - plain.editor->caretRect().x(), BlockEditorView::blockGutterWidth);

    // Switching handles off on a live editor removes the wrapper and gives the gutter's width back
    // to the text.
    full.editor->setBlockHandles(false);
    EXPECT_FALSE(full.editor->blockWrapper());
    EXPECT_EQ(full.editor->caretRect().x(), plain.editor->caretRect().x());
}

} // namespace
} // namespace korvella
