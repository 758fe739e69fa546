/*
 * Checks the block editor view against its model by sending it key, mouse, input method and
 * clipboard events and comparing the document afterwards. EditorRig opens a document in a focused
 * editor of its own, and most checks read the state back as notation: a letter code for the block
 * type, two spaces per nesting level, | for the caret and [ ] for a range. The rig's clock moves
 * by hand, as the engine groups typing into undo steps by the time between keys. Other tests look
 * at layout, hit testing, accessibility and what is painted.
 */
#include "features/editor/engine/document_text.h"
#include "features/editor/engine/editor_commands.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/view/block_editor_view.h"
#include "features/editor/view/editor_fragment.h"
#include "shared/components/theme/theme.h"
#include "support/editor_notation.h"
#include "support/qt_printers.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace korvella {
namespace {

// An editor over a document written in the test notation, shown and focused.
struct EditorRig {
    // The markers in the text become the selection, so the same string tells both the document and
    // where the caret starts.
    explicit EditorRig(const QString& text, QSize size = {600, 400}) {
        test::NotedDocument noted = test::parseNotation(text);
        open(std::move(noted.document), noted.selection, size);
    }
    EditorRig(BlockDocument document, std::optional<EditorSelection> selection, QSize size = {600, 400}) {
        open(std::move(document), std::move(selection), size);
    }

    void open(BlockDocument document, std::optional<EditorSelection> selection, QSize size) {
        // The rig's clock goes into the controller, so time stands still for undo grouping until a
        // test advances it.
        controller = UnifiedEditorController::create({.document = blockDocumentToJson(document)}, clock);
        editor = std::make_unique<BlockEditorView>(*controller);
        Theme::install(editor.get(), Theme::light());
        editor->resize(size);
        editor->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        editor->setFocus();
        QApplication::setActiveWindow(editor.get());
        // Set after the focus, so that the test starts with this selection.
        editor->editorState().setSelection(std::move(selection));
        editor->viewport()->repaint();
    }

    EditorState& state() { return editor->editorState(); }
    QString shown() { return test::notation(state()); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(editor.get(), key, modifiers);
    }
    void type(const QString& text) {
        for (QChar c : text)
            QTest::keyClick(editor.get(), c.toLatin1());
    }
    // Sends one step of a composition. A new preedit replaces the one before it; an empty preedit
    // with a commit string ends the composition and writes the text.
    void inputMethod(const QString& preedit, const QString& commit = {}) {
        QList<QInputMethodEvent::Attribute> attributes;
        // Puts the caret at the end of the composed text. The length 1 makes it visible, as Qt
        // treats a cursor attribute of length 0 as hidden.
        if (!preedit.isEmpty())
            attributes.append({QInputMethodEvent::Cursor, int(preedit.size()), 1, QVariant()});
        QInputMethodEvent event(preedit, attributes);
        if (!commit.isEmpty())
            event.setCommitString(commit);
        QApplication::sendEvent(editor.get(), &event);
    }

    // Declared first and so destroyed last: the controller made with it goes before it, and the
    // editor, declared after the controller, goes before both.
    ManualClock clock{DateTime::utc(2026, 3, 9, 10)};
    std::unique_ptr<UnifiedEditorController> controller;
    std::unique_ptr<BlockEditorView> editor;
};

// One key press: the notation before it, the key with its modifiers, and the notation it must lead
// to.
struct EditorKeyCase {
    const char* name;
    const char* before;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* after;
};

class BlockEditorViewKeys : public ::testing::TestWithParam<EditorKeyCase> {};

TEST_P(BlockEditorViewKeys, ChangeTheModelAsTheCommandsDo) {
    const EditorKeyCase& c = GetParam();
    EditorRig rig(QString::fromUtf8(c.before));
    rig.press(c.key, c.modifiers);
    EXPECT_EQ(rig.shown(), QString::fromUtf8(c.after));
}

// Most cases stand at an edge, where a key works across blocks or changes a block's kind. The
// emoji is a surrogate pair, two UTF-16 units, so one Right must move the offset by 2 and not stop
// between them. Up on the first line has no line to go to and moves to its start. Typing over a
// range from one block into another removes both parts and joins what is left. At the start of a
// list item Backspace first takes the bullet away instead of merging.
INSTANTIATE_TEST_SUITE_P(
    Edges, BlockEditorViewKeys,
    ::testing::Values(
        EditorKeyCase{"typedLetter", "p:ab|", Qt::Key_C, Qt::NoModifier, "p:abc|"},
        EditorKeyCase{"enterSplits", "p:ab|cd", Qt::Key_Return, Qt::NoModifier, "p:ab\np:|cd"},
        EditorKeyCase{"enterInListContinuesIt", "b:one|", Qt::Key_Return, Qt::NoModifier, "b:one\nb:|"},
        EditorKeyCase{"backspaceAtStartMerges", "p:ab\np:|cd", Qt::Key_Backspace, Qt::NoModifier, "p:ab|cd"},
        EditorKeyCase{"backspaceAtListStartMakesParagraph", "b:|one", Qt::Key_Backspace, Qt::NoModifier, "p:|one"},
        EditorKeyCase{"deleteAtEndMerges", "p:ab|\np:cd", Qt::Key_Delete, Qt::NoModifier, "p:ab|cd"},
        EditorKeyCase{"backspaceAtDocumentStartStays", "p:|ab", Qt::Key_Backspace, Qt::NoModifier, "p:|ab"},
        EditorKeyCase{"leftAtStartGoesToPreviousEnd", "p:ab\np:|cd", Qt::Key_Left, Qt::NoModifier, "p:ab|\np:cd"},
        EditorKeyCase{"rightAtEndGoesToNextStart", "p:ab|\np:cd", Qt::Key_Right, Qt::NoModifier, "p:ab\np:|cd"},
        EditorKeyCase{"rightSkipsSurrogatePair", "p:|\U0001F600x", Qt::Key_Right, Qt::NoModifier, "p:\U0001F600|x"},
        EditorKeyCase{"downIntoNestedChild", "b:|one\n  b:two", Qt::Key_Down, Qt::NoModifier, "b:one\n  b:|two"},
        EditorKeyCase{"upFromFirstLineGoesToStart", "p:ab|c", Qt::Key_Up, Qt::NoModifier, "p:|abc"},
        EditorKeyCase{"shiftRightExtends", "p:a|bc", Qt::Key_Right, Qt::ShiftModifier, "p:a[b]c"},
        EditorKeyCase{"typingReplacesACrossBlockRange", "p:a[b\np:c]d", Qt::Key_X, Qt::NoModifier, "p:ax|d"},
        EditorKeyCase{"tabNestsAListItem", "b:one\nb:|two", Qt::Key_Tab, Qt::NoModifier, "b:one\n  b:|two"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlockEditorView, PreeditIsDrawnButNeverInTheDocumentAndItsCommitIsOneUndoStep) {
    EditorRig rig("p:ab|");
    // The caret's place before composing, against which the growing preedit is measured: the caret
    // must move right while the document stays the same.
    const QRect before = rig.editor->caretRect();

    rig.inputMethod(QStringLiteral("ni"));
    EXPECT_EQ(rig.shown(), QStringLiteral("p:ab|"));
    ASSERT_TRUE(rig.editor->preedit().has_value());
    EXPECT_EQ(rig.editor->preedit()->text, QStringLiteral("ni"));
    const QRect composing = rig.editor->caretRect();
    EXPECT_GT(composing.x(), before.x());

    rig.inputMethod(QStringLiteral("nih"));
    EXPECT_EQ(rig.shown(), QStringLiteral("p:ab|"));
    EXPECT_GT(rig.editor->caretRect().x(), composing.x());
    // The input method is told the text without the preedit, and the cursor's offset in that text:
    // 2, the end of "ab", however long the composition is.
    EXPECT_EQ(rig.editor->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("ab"));
    EXPECT_EQ(rig.editor->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
    const QRect reported = rig.editor->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_FALSE(reported.isNull());
    // The reported rectangle follows the caret inside the preedit, since input methods place their
    // candidate window by it.
    EXPECT_EQ(reported.x(), rig.editor->caretRect().x());
    // Composing makes no undo step; just the commit does.
    EXPECT_FALSE(rig.state().canUndo());

    // Counting starts after the preedit steps, so the one change expected is the commit. The text
    // and the end of the preedit must arrive together.
    int changes = 0;
    QObject::connect(&rig.state(), &EditorState::changed, rig.editor.get(), [&] { ++changes; });
    rig.inputMethod({}, QStringLiteral("你好"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(rig.shown(), QStringLiteral("p:ab你好|"));
    EXPECT_FALSE(rig.editor->preedit().has_value());
    rig.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rig.shown(), QStringLiteral("p:ab|"));
    // The commit was one step, so a single undo leaves nothing more to take back.
    EXPECT_FALSE(rig.state().canUndo());
}

TEST(BlockEditorView, AComposedCharacterLandsAsOneCharacter) {
    EditorRig rig("p:caf|");
    // A commit with no preedit before it, as a composed key can send.
    rig.inputMethod({}, QStringLiteral("é"));
    EXPECT_EQ(rig.shown(), QStringLiteral("p:café|"));
    EXPECT_FALSE(rig.editor->preedit().has_value());
}

TEST(BlockEditorView, FocusLeavingDropsThePreeditWithoutWritingIt) {
    EditorRig rig("p:ab|");
    rig.inputMethod(QStringLiteral("ni"));
    ASSERT_TRUE(rig.editor->hasFocus());
    rig.editor->clearFocus();
    EXPECT_FALSE(rig.editor->preedit().has_value());
    // The notation of the document alone has no caret mark, so the check does not depend on what
    // the selection is once the focus has gone.
    EXPECT_EQ(test::notation(rig.state().document()), QStringLiteral("p:ab"));
}

// Makes a small document to cross a table with: block 0 is "intro", block 1 a table of 2 by 2,
// block 2 "outro". A cell holds a paragraph of its own, so its text has a path of three parts: {1,
// 2, 0} is the first paragraph in child 2 of the table.
BlockDocument paragraphTableParagraph() {
    BlockDocument document;
    document.blocks().clear();
    document.blocks().push_back(BlockNode::textBlock(QString::fromLatin1(BlockType::paragraph), Delta()));
    document.blocks().back().delta->append(QStringLiteral("intro"));
    // The cells get the texts c0 to c3 by child index, which runs down a column before going to
    // the next: c1 stands below c0, not beside it.
    BlockNode table = EditorCommands::newTableBlock(2, 2);
    for (std::size_t i = 0; i < table.children.size(); ++i)
        table.children[i].children.at(0).delta->append(QStringLiteral("c%1").arg(i));
    document.blocks().push_back(std::move(table));
    document.blocks().push_back(BlockNode::textBlock(QString::fromLatin1(BlockType::paragraph), Delta()));
    document.blocks().back().delta->append(QStringLiteral("outro"));
    return document;
}

TEST(BlockEditorView, SelectionFromAParagraphIntoATableCellAndBack) {
    EditorRig rig(paragraphTableParagraph(), EditorSelection::caret({0}, 2));
    const std::vector<BlockPath> paths = editorTextPaths(rig.state().document());
    // Paths are listed for blocks that hold text: intro, four cells and outro make six. The table
    // and its cells as such have no entry, so paths[1] is the first cell's paragraph.
    ASSERT_EQ(paths.size(), 6U);
    const BlockPath firstCell = paths[1];

    rig.press(Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_TRUE(rig.state().selection().has_value());
    EXPECT_EQ(rig.state().selection()->anchor, (TextPosition{{0}, 2}));
    EXPECT_EQ(rig.state().selection()->head.path, firstCell);
    // Which offset Shift+Down reaches depends on the width of the letters, so it is read from the
    // result and not written down.
    const int head = rig.state().selection()->head.offset;
    using Range = BlockEditorView::SelectedRange;
    // "intro" is 5 long and is painted from the anchor at 2 to its end; the cell is painted from
    // its start to the head.
    EXPECT_EQ(rig.editor->paintedSelection(), (std::vector<Range>{{{0}, 2, 5}, {firstCell, 0, head}}));

    // Going back moves just the head. The anchor stays in the paragraph although the selection had
    // already entered the table.
    rig.press(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(rig.state().selection()->anchor, (TextPosition{{0}, 2}));
    EXPECT_EQ(rig.state().selection()->head.path, (BlockPath{0}));

    // Shift+click into the last paragraph, then back into the second cell.
    rig.state().setSelection(EditorSelection::caret(paths[5], 3));
    // The caret is set at each target merely to learn where that is on the screen. The selection
    // then returns to offset 2 of the first paragraph, which the Shift+clicks extend from.
    const QPoint outro = rig.editor->caretRect().center();
    rig.state().setSelection(EditorSelection::caret(paths[2], 1));
    const QPoint secondCell = rig.editor->caretRect().center();
    rig.state().setSelection(EditorSelection::caret({0}, 2));
    QTest::mouseClick(rig.editor->viewport(), Qt::LeftButton, Qt::ShiftModifier, outro);
    EXPECT_EQ(rig.state().selection()->head, (TextPosition{paths[5], 3}));
    // From the first paragraph to the last, all six texts are covered, the cells included.
    EXPECT_EQ(rig.editor->paintedSelection().size(), 6U);
    QTest::mouseClick(rig.editor->viewport(), Qt::LeftButton, Qt::ShiftModifier, secondCell);
    EXPECT_EQ(rig.state().selection()->anchor, (TextPosition{{0}, 2}));
    EXPECT_EQ(rig.state().selection()->head, (TextPosition{paths[2], 1}));
    // Clicking back shrinks the selection again: the rest of "intro", the whole of the first cell
    // and one character of the second remain, and the later cells are no longer painted.
    EXPECT_EQ(rig.editor->paintedSelection(), (std::vector<Range>{{{0}, 2, 5}, {paths[1], 0, 2}, {paths[2], 0, 1}}));
}

// Pieces of typing and the documents that the undos must show, one after another, latest step
// first.
struct UndoGroupingCase {
    const char* name;
    // Typed in turn, with a pause longer than the engine's after each piece but the last.
    std::vector<const char*> pieces;
    std::vector<const char*> afterEachUndo;
};

class BlockEditorViewUndoGrouping : public ::testing::TestWithParam<UndoGroupingCase> {};

TEST_P(BlockEditorViewUndoGrouping, FollowsTheEngine) {
    const UndoGroupingCase& c = GetParam();
    EditorRig rig("p:|");
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
        rig.type(QString::fromUtf8(c.pieces[i]));
        rig.clock.advanceSeconds(2);
    }
    // One undo must take back exactly one group, so each expected text is compared before the next
    // undo is made.
    for (const char* expected : c.afterEachUndo) {
        rig.press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(test::notation(rig.state().document()), QString::fromUtf8(expected));
    }
    // Catches a group too many: after the listed undos there must be nothing left.
    EXPECT_FALSE(rig.state().canUndo());
}

// Without a pause the clock stands still, so the eleven characters of "hello world" are one step.
// With a pause after each piece even a single space is a step of its own: three pieces need three
// undos.
INSTANTIATE_TEST_SUITE_P(
    Typing, BlockEditorViewUndoGrouping,
    ::testing::Values(UndoGroupingCase{"withoutPauseOneStep", {"hello world"}, {"p:"}},
                      UndoGroupingCase{"pauseAfterFirstWord", {"hello ", "world"}, {"p:hello ", "p:"}},
                      UndoGroupingCase{"pauseAfterEachWord", {"hello", " ", "world"}, {"p:hello ", "p:hello", "p:"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlockEditorView, CopyWritesPlainTextAndBlocksAndPastingThemBackKeepsTheFormatting) {
    EditorRig rig("h1:Ti[tle\nb:<bold>one</>\nt:tw]o\np:end|");
    // Replaces the selection from the notation by one from offset 2 of "Title" to offset 2 of
    // "two". The outer blocks are therefore cut to "tle" and "tw", and the list item between them
    // is taken whole.
    rig.state().setSelection(EditorSelection{{{0}, 2}, {{2}, 2}});
    rig.press(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    const BlockDocument fragment = selectedFragment(rig.state().document(), *rig.state().selection());
    // The text on the clipboard must be what the plain text export gives for the same fragment, so
    // the two cannot drift apart.
    EXPECT_EQ(mime->text(), documentToPlainText(blockDocumentToJson(fragment)));
    EXPECT_EQ(mime->text(), QStringLiteral("tle\none\ntw"));
    // The blocks travel in a format of their own beside the text; this is how the heading, the
    // bold mark and the to-do outlive the paste below.
    EXPECT_TRUE(mime->hasFormat(QString::fromLatin1(editorBlocksMimeType)));

    rig.state().setSelection(EditorSelection::caret({3}, 3));
    // Opens an empty paragraph as the place to paste. The first pasted block takes that paragraph
    // over, so no empty line is left before the second heading.
    rig.press(Qt::Key_Return);
    rig.press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(test::notation(rig.state().document()),
              QStringLiteral("h1:Title\nb:<bold>one</>\nt:two\np:end\nh1:tle\nb:<bold>one</>\nt:tw"));
    // One undo removes the three pasted blocks together and stops at the empty paragraph, because
    // the Enter was a step before it.
    rig.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(test::notation(rig.state().document()), QStringLiteral("h1:Title\nb:<bold>one</>\nt:two\np:end\np:"));
}

TEST(BlockEditorView, PlainTextPastesThroughTheEnginesPaste) {
    EditorRig rig("p:|");
    // No block format is on the clipboard here, so the text is read as Markdown: the line with #
    // becomes a heading, those with - become list items, and the empty paragraph is used up.
    QGuiApplication::clipboard()->setText(QStringLiteral("# Plan\n- one\n- two"));
    rig.press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(test::notation(rig.state().document()), QStringLiteral("h1:Plan\nb:one\nb:two"));
}

TEST(BlockEditorView, BrokenBlocksOnTheClipboardFallBackToItsText) {
    EditorRig rig("p:|");
    auto* mime = new QMimeData;
    mime->setText(QStringLiteral("plain"));
    // The blocks format is present but cannot be parsed. The paste must then take the text beside
    // it instead of doing nothing.
    mime->setData(QString::fromLatin1(editorBlocksMimeType), "{not json");
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
    rig.press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(test::notation(rig.state().document()), QStringLiteral("p:plain"));
}

TEST(BlockEditorView, TheFocusedBlocksTextIsReadableThroughAccessibility) {
    EditorRig rig("h1:Title\np:some [te]xt");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(rig.editor.get());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    // The interface gives the text of the block with the caret, not of the whole document: the
    // title is absent.
    EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("some text"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("some text"));
    // "some " is 5 characters and the selected "te" ends at 7, where the head of the selection
    // stands. Offsets count within the block.
    EXPECT_EQ(text->cursorPosition(), 7);
    ASSERT_EQ(text->selectionCount(), 1);
    // Starts at -1, which is no valid offset, so values that were not filled in would fail the
    // checks.
    int from = -1;
    int to = -1;
    text->selection(0, &from, &to);
    EXPECT_EQ(from, 5);
    EXPECT_EQ(to, 7);

    // The interface fetched earlier is used again without asking for a new one; it must follow the
    // caret into the other block.
    rig.press(Qt::Key_Up);
    EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("Title"));
}

TEST(BlockEditorView, LaysOutOnlyWhatIsOnScreenAndTheCaretsBlockWhenItMoves) {
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines << QStringLiteral("p:paragraph %1").arg(i);
    // The caret starts in the first block, so that block 300 has neither the screen nor the caret
    // as a reason to be laid out.
    lines[0] = QStringLiteral("p:|paragraph 0");
    EditorRig rig(lines.join(QLatin1Char('\n')));
    rig.editor->viewport()->repaint();
    EXPECT_TRUE(rig.editor->isBlockLaidOut(0));
    // The window is 400 pixels high, so paragraph 300 is far below what is painted.
    EXPECT_FALSE(rig.editor->isBlockLaidOut(300));

    // Moving the caret does not have to scroll by itself here; ensureCaretVisible() asks for that,
    // and the repaint draws the new part.
    rig.state().setSelection(EditorSelection::caret({300}, 0));
    rig.editor->ensureCaretVisible();
    rig.editor->viewport()->repaint();
    EXPECT_TRUE(rig.editor->isBlockLaidOut(300));
    EXPECT_TRUE(rig.editor->viewport()->rect().contains(rig.editor->caretRect().center()));
    // Goes the other way round: the point in the middle of the caret must lead back to the same
    // block and offset, so drawing and hit testing agree far down the document too.
    const auto clicked = rig.editor->positionAt(rig.editor->caretRect().center());
    ASSERT_TRUE(clicked.has_value());
    EXPECT_EQ(*clicked, (TextPosition{{300}, 0}));
}

// Ctrl+Z and Ctrl+Shift+Z take the note to where the step was, however far the reader scrolled away from it.
TEST(BlockEditorView, UndoAndRedoBringTheirStepIntoView) {
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("p:paragraph %1").arg(i);
    lines[0] = QStringLiteral("p:|paragraph 0");
    EditorRig rig(lines.join(QLatin1Char('\n')));
    // The step to be undone is made in block 0; the caret is then sent to the end to scroll away
    // from it.
    rig.type(QStringLiteral("x"));
    rig.press(Qt::Key_End, Qt::ControlModifier);
    rig.editor->viewport()->repaint();
    // Guards the setup: if the first block were still on screen, the test could not show that undo
    // scrolls.
    ASSERT_GT(rig.editor->firstVisibleBlockIndex(), 100);
    // The order matters: the second round redoes what the first one undid. The modifiers are
    // spelled out as Qt::KeyboardModifiers so that both tuples have the same type, which the
    // braced list needs.
    for (const auto& [key, modifiers, text] :
         {std::tuple{Qt::Key_Z, Qt::KeyboardModifiers(Qt::ControlModifier), "paragraph 0"},
          std::tuple{Qt::Key_Z, Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier), "xparagraph 0"}}) {
        SCOPED_TRACE(text);
        // Scrolls away again before each key. This moves the selection but changes no text, so the
        // undone step is still there to redo.
        rig.press(Qt::Key_End, Qt::ControlModifier);
        rig.press(key, modifiers);
        rig.editor->viewport()->repaint();
        EXPECT_EQ(rig.state().document().blocks()[0].delta->plainText(), QString::fromUtf8(text));
        EXPECT_EQ(rig.editor->firstVisibleBlockIndex(), 0);
        EXPECT_TRUE(rig.editor->viewport()->rect().contains(rig.editor->caretRect()));
    }
}

// Where the characters [from, to) of the text at `path` are, in viewport coordinates.
QPoint editorViewMiddleOf(EditorRig& rig, const BlockPath& path, int from, int to) {
    // Selects the range to read its rectangle from the editor and then puts the old selection
    // back, so it can be used between two mouse events. The range must lie on one line. The editor
    // is its own window in this file, so window coordinates are the editor's.
    const auto before = rig.state().selection();
    rig.state().setSelection(EditorSelection{{path, from}, {path, to}});
    const QList<QRect> rects = rig.editor->selectionRects();
    rig.state().setSelection(before);
    EXPECT_EQ(rects.size(), 1);
    return rects.isEmpty() ? QPoint() : rig.editor->viewport()->mapFrom(rig.editor.get(), rects.front().center());
}

// The middle of a to-do's box: left of its first line's text, where the 28-wide box area is.
QPoint editorViewCheckBoxOf(EditorRig& rig, const BlockPath& path) {
    // Empty when the editor has no area for the path, so the test is marked as failed before the
    // click.
    const auto area = rig.editor->blockArea(path);
    EXPECT_TRUE(area.has_value());
    // 14 is half of the 28 wide area, so the point is its middle. QTest takes an empty QPoint to
    // mean the middle of the widget, hence the check above it.
    return area ? QPoint(int(area->firstLine.left()) + 14, int(area->firstLine.center().y())) : QPoint();
}

// The to-do whose box is clicked is given by its path, apart from the caret in `before`: {0, 0} is
// the first child of the first block.
struct EditorCheckBoxCase {
    const char* name;
    const char* before;
    BlockPath box;
    Qt::KeyboardModifiers modifiers;
    const char* after;
};

class BlockEditorViewCheckBoxes : public ::testing::TestWithParam<EditorCheckBoxCase> {};

// A click on the box ticks its to-do (Shift the nested ones too), the caret stays, and one undo takes it back.
TEST_P(BlockEditorViewCheckBoxes, AClickTicksTheToDo) {
    const EditorCheckBoxCase& c = GetParam();
    EditorRig rig(QString::fromUtf8(c.before));
    // Kept with its caret mark, so the undo must bring back the selection as well as the tick.
    const QString before = rig.shown();
    QTest::mouseClick(rig.editor->viewport(), Qt::LeftButton, c.modifiers, editorViewCheckBoxOf(rig, c.box));
    EXPECT_EQ(rig.shown(), QString::fromUtf8(c.after));
    rig.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rig.shown(), before);
}

// The caret may be in another block or in the parent; the click leaves it there. Without Shift a
// parent and its child are ticked separately. With Shift the nested ones take the parent's new
// state and are not flipped: the child that was ticked already stays ticked.
INSTANTIATE_TEST_SUITE_P(
    Edges, BlockEditorViewCheckBoxes,
    ::testing::Values(EditorCheckBoxCase{"ticks", "t:milk\np:e|nd", {0}, Qt::NoModifier, "x:milk\np:e|nd"},
                      EditorCheckBoxCase{"unticks", "x:milk|", {0}, Qt::NoModifier, "t:milk|"},
                      EditorCheckBoxCase{"theSecond", "t:a|\nt:b", {1}, Qt::NoModifier, "t:a|\nx:b"},
                      EditorCheckBoxCase{"nestedAlone", "t:a|\n  t:b", {0, 0}, Qt::NoModifier, "t:a|\n  x:b"},
                      EditorCheckBoxCase{"parentAlone", "t:a|\n  t:b", {0}, Qt::NoModifier, "x:a|\n  t:b"},
                      EditorCheckBoxCase{
                          "shiftTicksNested", "t:a|\n  t:b\n  x:c", {0}, Qt::ShiftModifier, "x:a|\n  x:b\n  x:c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlockEditorView, AReadOnlyToDoDoesNotTickAndADoubleClickTicksTwice) {
    EditorRig rig("t:milk|");
    // The click must be ignored while the editor is read-only; the same box is used again below
    // once editing is back on.
    rig.editor->setReadOnly(true);
    QTest::mouseClick(rig.editor->viewport(), Qt::LeftButton, Qt::NoModifier, editorViewCheckBoxOf(rig, {0}));
    EXPECT_EQ(test::notation(rig.state().document()), QStringLiteral("t:milk"));

    rig.editor->setReadOnly(false);
    const QPoint box = editorViewCheckBoxOf(rig, {0});
    QTest::mouseClick(rig.editor->viewport(), Qt::LeftButton, Qt::NoModifier, box);
    // The double-click event stands for the second press. The first click ticks the box and this
    // one unticks it, so the to-do ends as it began; taking the two for one would leave it ticked.
    QTest::mouseDClick(rig.editor->viewport(), Qt::LeftButton, Qt::NoModifier, box);
    QTest::mouseRelease(rig.editor->viewport(), Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(test::notation(rig.state().document()), QStringLiteral("t:milk"));
}

// Notation before and after one Ctrl+Enter, with the caret or the range kept in both.
struct EditorToDoKeyCase {
    const char* name;
    const char* before;
    const char* after;
};

class BlockEditorViewToDoKeys : public ::testing::TestWithParam<EditorToDoKeyCase> {};

TEST_P(BlockEditorViewToDoKeys, CtrlEnterTicksTheSelectedToDos) {
    const EditorToDoKeyCase& c = GetParam();
    EditorRig rig(QString::fromUtf8(c.before));
    rig.press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(rig.shown(), QString::fromUtf8(c.after));
}

// A range is ticked as a whole: one unticked to-do in it is enough to tick them all, and just when
// all are ticked are they unticked. The paragraph between them is left alone and does not count.
// With the caret in a nested to-do its parent stays as it is, and outside a to-do the keys split
// the paragraph like a plain Enter.
INSTANTIATE_TEST_SUITE_P(Edges, BlockEditorViewToDoKeys,
                         ::testing::Values(EditorToDoKeyCase{"caret", "t:mi|lk", "x:mi|lk"},
                                           EditorToDoKeyCase{"checkedOne", "x:mi|lk", "t:mi|lk"},
                                           EditorToDoKeyCase{"mixedRangeAllTicked", "t:[a\nx:b\np:c\nt:d]",
                                                             "x:[a\nx:b\np:c\nx:d]"},
                                           EditorToDoKeyCase{"allTickedRangeUnticks", "x:[a\nx:b]", "t:[a\nt:b]"},
                                           EditorToDoKeyCase{"nestedToDoOnly", "t:a\n  t:b|", "t:a\n  x:b|"},
                                           EditorToDoKeyCase{"outsideAToDoItIsEnter", "p:ab|cd", "p:ab\np:|cd"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A Tab from the start of one cell, with the path and offset the caret must reach and the number
// of rows the table must then have.
struct EditorCellTabCase {
    const char* name;
    int fromCell; // child index of the table: (column, row) (0,0), (0,1), (1,0), (1,1)
    Qt::KeyboardModifiers modifiers;
    BlockPath to;
    int offset;
    int rows;
};

class BlockEditorViewTableTab : public ::testing::TestWithParam<EditorCellTabCase> {};

// Tab goes through the cells row by row (to the end of a cell's text); past the last cell it adds a row.
TEST_P(BlockEditorViewTableTab, MovesBetweenCells) {
    const EditorCellTabCase& c = GetParam();
    // Block 1 is the table, the second number the cell and the last 0 the paragraph in it.
    EditorRig rig(paragraphTableParagraph(), EditorSelection::caret({1, c.fromCell, 0}, 0));
    rig.press(Qt::Key_Tab, c.modifiers);
    ASSERT_TRUE(rig.state().selection().has_value());
    EXPECT_TRUE(rig.state().selection()->isCollapsed());
    EXPECT_EQ(rig.state().selection()->head, (TextPosition{c.to, c.offset}));
    // Checked in every case, so a Tab that merely moves must not add a row either.
    EXPECT_EQ(rig.state().document().blocks()[1].attribute("rowsLen"), Json(c.rows));
    EXPECT_TRUE(rig.editor->hasFocus()) << "the key stays in the editor";
}

// A cell's child index is column * rows + row. With 2 rows, Tab from cell 0 goes to column 1, row
// 0, which is 1 * 2 + 0 = 2. Past cell 3 a third row is added, and its first cell is 0 * 3 + 2 =
// 2: the same index, but a new and empty cell, hence offset 0. Shift+Tab in the first cell has
// nowhere to go, and the caret stays at 0.
INSTANTIATE_TEST_SUITE_P(
    Cells, BlockEditorViewTableTab,
    ::testing::Values(EditorCellTabCase{"acrossTheRow", 0, Qt::NoModifier, {1, 2, 0}, 2, 2},
                      EditorCellTabCase{"toTheNextRow", 2, Qt::NoModifier, {1, 1, 0}, 2, 2},
                      EditorCellTabCase{"pastTheLastAddsARow", 3, Qt::NoModifier, {1, 2, 0}, 0, 3},
                      EditorCellTabCase{"backAcrossTheRow", 3, Qt::ShiftModifier, {1, 1, 0}, 2, 2},
                      EditorCellTabCase{"backToThePreviousRow", 1, Qt::ShiftModifier, {1, 2, 0}, 2, 2},
                      EditorCellTabCase{"backFromTheFirstStays", 0, Qt::ShiftModifier, {1, 0, 0}, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The text, the characters to double-click on and the notation with the word selected.
struct EditorWordCase {
    const char* name;
    const char* before;
    int from; // the characters double-clicked
    int to;
    const char* after;
};

class BlockEditorViewWords : public ::testing::TestWithParam<EditorWordCase> {};

// A double-click selects the word under the pointer; the hand's tremble before the release keeps it.
TEST_P(BlockEditorViewWords, ADoubleClickSelectsTheWord) {
    const EditorWordCase& c = GetParam();
    EditorRig rig(QString::fromUtf8(c.before));
    // Read before the first click, as the helper changes the selection for a moment.
    const QPoint at = editorViewMiddleOf(rig, {0}, c.from, c.to);
    // A double-click starts with an ordinary click that places the caret; the word selection of
    // the second press must replace it.
    QTest::mouseClick(rig.editor->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(rig.editor->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(rig.editor->viewport(), at + QPoint(1, 0));
    QTest::mouseRelease(rig.editor->viewport(), Qt::LeftButton, Qt::NoModifier, at + QPoint(1, 0));
    EXPECT_EQ(rig.shown(), QString::fromUtf8(c.after));
}

// The space next to a word is not taken along. In the third case the pointer is on the "w" at 6 to
// 7, right after the space, and must still choose "world" and not "hello".
INSTANTIATE_TEST_SUITE_P(Edges, BlockEditorViewWords,
                         ::testing::Values(EditorWordCase{"last", "p:|hello world", 8, 9, "p:hello [world]"},
                                           EditorWordCase{"first", "p:|hello world", 1, 2, "p:[hello] world"},
                                           EditorWordCase{"firstLetter", "p:|hello world", 6, 7, "p:hello [world]"},
                                           EditorWordCase{"inAListItem", "b:|buy fresh milk", 5, 6,
                                                          "b:buy [fresh] milk"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlockEditorView, DraggingOnAfterADoubleClickSelectsFromTheWord) {
    EditorRig rig("p:|hello big world");
    // "big" covers 6 to 9, so 7 to 8 is its middle letter and the word starts at 6.
    const QPoint at = editorViewMiddleOf(rig, {0}, 7, 8);
    QTest::mouseClick(rig.editor->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(rig.editor->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // Measured while the button is down: the helper selects another range and puts the word's
    // selection back, and the drag must go on from there.
    const QPoint end = editorViewMiddleOf(rig, {0}, 13, 14);
    QTest::mouseMove(rig.editor->viewport(), end);
    QTest::mouseRelease(rig.editor->viewport(), Qt::LeftButton, Qt::NoModifier, end);
    ASSERT_TRUE(rig.state().selection().has_value());
    // The anchor is the start of the double-clicked word, not the letter that was hit.
    EXPECT_EQ(rig.state().selection()->anchor, (TextPosition{{0}, 6}));
    // The target is the letter at 13 to 14 in "world". The check asks for at least 13, which
    // leaves open where in the rest of the word the drag ends.
    EXPECT_GE(rig.state().selection()->head.offset, 13);
}

// Whichever way a divider comes, what is typed next lands in the paragraph after it.
TEST(BlockEditorView, TypingAfterADividerShortcutLandsAfterIt) {
    EditorRig rig("p:one\np:|");
    // The third dash turns the paragraph into a divider at once, without Enter, and the caret must
    // already be in a new paragraph when "two" is typed.
    rig.type(QStringLiteral("---"));
    rig.type(QStringLiteral("two"));
    EXPECT_EQ(rig.shown(), QStringLiteral("p:one\nhr\np:two|"));
}

TEST(BlockEditorView, ThePlaceholderShowsOnlyInAnOtherwiseEmptyDocument) {
    EditorRig rig("p:|");
    rig.editor->setPlaceholder(QStringLiteral("Write something"));
    // Pictures are compared instead of a property, since the placeholder is drawn and is not part
    // of the document's text.
    const QImage empty = rig.editor->grab().toImage();
    // Splits the empty paragraph in two. Both hold no text, yet the document is no longer a single
    // empty block, so the picture must change.
    rig.press(Qt::Key_Return);
    const QImage twoBlocks = rig.editor->grab().toImage();
    EXPECT_NE(empty, twoBlocks);
    // Merges the two blocks again, after which the first picture must come back exactly.
    rig.press(Qt::Key_Backspace);
    EXPECT_EQ(rig.editor->grab().toImage(), empty);
}

} // namespace
} // namespace korvella
