/*
 * Runs the editing commands on small documents written as text and compares the text that comes
 * back. In the notation a line is a block, indentation makes it a child, | is the caret and [ ] a
 * range. Factories such as ecType and ecBackspace wrap a command with its arguments in a closure,
 * and ecRunCases parses the document, runs the closure and then goes through undo and redo.
 * Pending styles and table cell positions do not appear in the notation, so those tests inspect
 * the state or the nodes directly.
 */
#include "features/editor/engine/editor_commands.h"
#include "support/editor_notation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace korvella {
namespace {

using namespace EditorCommands;

// A document in the notation of tests/support/editor_notation.h, a command, what it answers and the document it
// leaves; one undo gives `undoTo` (the document before when empty) and redo the result again.
struct EcCase {
    const char* name;
    std::string before;
    std::function<bool(EditorState&)> run;
    std::string after;
    // The command's own answer, which is separate from whether the document changed. Tab on a
    // first list item answers true and leaves everything as it was, while Backspace at the start
    // of the document answers false.
    bool handled = true;
    std::string undoTo = {};
};

void ecRunCases(const std::vector<EcCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto noted = test::parseNotation(QString::fromStdString(c.before));
        EditorState state(noted.document);
        state.setSelection(noted.selection);
        const QString start = test::notation(state);
        // Guards against a typing mistake in the case itself, which would otherwise look like a
        // fault of the command. A failure here returns from the function, so the cases after it do
        // not run.
        ASSERT_EQ(start, QString::fromStdString(c.before)) << "the notation of the case reads back differently";
        EXPECT_EQ(c.run(state), c.handled);
        const QString after = test::notation(state);
        EXPECT_EQ(after, QString::fromStdString(c.after));
        // Without an undo step the document has to be the one the case started with. The selection
        // is left out of this comparison, as it can move without a step.
        if (!state.canUndo()) {
            EXPECT_EQ(test::notation(state.document()), test::notation(noted.document)) << "changed without a step";
            continue;
        }
        state.undo();
        EXPECT_EQ(test::notation(state), c.undoTo.empty() ? start : QString::fromStdString(c.undoTo));
        // A case with undoTo makes more than one step, so history remains after a single undo and
        // cannot be checked for being empty.
        if (c.undoTo.empty()) {
            EXPECT_FALSE(state.canUndo()) << "more than one undo step";
        }
        state.redo();
        EXPECT_EQ(test::notation(state), after);
    }
}

// The closure keeps only the pointer, so the text must live until the case has run, as a string
// literal does.
auto ecType(const char* text) {
    return [text](EditorState& s) { return insertText(s, QString::fromUtf8(text)); };
}

TEST(EditorCommandsTyping, InsertsWithInheritedAttributesAndReplacesRanges) {
    // Typed text takes the style of the character before the caret, so X after bold "ab" is bold.
    // Links and inline code are not continued at their end, only inside, and a mention is never
    // copied to new text. A range is removed first, and ] before [ is the same range selected
    // backwards. A caret on a divider, or no selection at all, makes the command answer false.
    ecRunCases({
        {"plain", "p:ab|c", ecType("X"), "p:abX|c"},
        {"replaces a range", "p:a[bc]d", ecType("X"), "p:aX|d"},
        {"replaces a range across blocks", "p:a[b\np:c]d", ecType("X"), "p:aX|d"},
        {"a backwards range", "p:a]bc[d", ecType("X"), "p:aX|d"},
        {"a range from a divider", "hr[\np:ab]cd", ecType("X"), "p:X|cd"},
        {"after bold text", "p:<bold>ab</>|c", ecType("X"), "p:<bold>abX</>|c"},
        {"not at the end of a link", "p:<href=u>ab</>|", ecType("X"), "p:<href=u>ab</>X|"},
        {"inside a link", "p:<href=u>a|b</>", ecType("X"), "p:<href=u>aX|b</>"},
        {"not at the end of inline code", "p:<code>ab</>| c", ecType("X"), "p:<code>ab</>X| c"},
        {"a mention is not copied", "p:<mention=m>\xEF\xBF\xBC</>|", ecType("X"), "p:<mention=m>\xEF\xBF\xBC</>X|"},
        {"pending bold", "p:a|",
         [](EditorState& s) {
             // The pending style has to be set before typing, and it adds to what the text would
             // inherit.
             s.setPendingStyle(Json{{"bold", true}});
             return insertText(s, QStringLiteral("X"));
         },
         "p:a<bold>X</>|"},
        {"pending bold off inside bold", "p:<bold>a</>|",
         [](EditorState& s) {
             // A pending false cancels the inherited bold. The typed X ends up without the
             // attribute, not with bold=false stored on it.
             s.setPendingStyle(Json{{"bold", false}});
             return insertText(s, QStringLiteral("X"));
         },
         "p:<bold>a</>X|"},
        {"no selection", "p:ab", ecType("X"), "p:ab", false},
        {"caret on a divider", "hr|", ecType("X"), "hr|", false},
    });
}

// Each shortcut is a step of its own: one undo gives back the typed characters.
TEST(EditorCommandsTyping, MarkdownShortcutsConvertAndUndoToTheTypedMarks) {
    ecRunCases({
        {"heading 1", "p:#|", ecType(" "), "h1:|", true, "p:# |"},
        {"heading 3 keeps the text after", "p:###|Plan", ecType(" "), "h3:|Plan", true, "p:### |Plan"},
        {"star bullet", "p:*|", ecType(" "), "b:|", true, "p:* |"},
        {"dash bullet", "p:-|", ecType(" "), "b:|", true, "p:- |"},
        {"numbered", "p:1.|", ecType(" "), "n:|", true, "p:1. |"},
        {"todo", "p:\\[\\]|", ecType(" "), "t:|", true, "p:\\[\\] |"},
        {"quote", "p:>|", ecType(" "), "q:|", true, "p:> |"},
        {"code fence", "p:``|", ecType("`"), "c:|", true, "p:```|"},
        {"divider and a paragraph after it", "p:--|", ecType("-"), "hr\np:|", true, "p:---|"},
        {"divider only on its own", "p:--|x", ecType("-"), "p:---|x"},
        {"not after other text", "p:a#|", ecType(" "), "p:a# |"},
        {"not in a heading", "h2:#|", ecType(" "), "h2:# |"},
        {"not in a list item", "b:>|", ecType(" "), "b:> |"},
        {"bold", "p:a **bold*|", ecType("*"), "p:a <bold>bold</>|", true, "p:a **bold**|"},
        {"italic", "p:x _it|", ecType("_"), "p:x <italic>it</>|", true, "p:x _it_|"},
        {"inline code", "p:`x|", ecType("`"), "p:<code>x</>|", true, "p:`x`|"},
        {"snake_case stays", "p:snake_case|", ecType("_"), "p:snake_case_|"},
        {"no bold around a space", "p:** a *|", ecType("*"), "p:** a **|"},
        {"no shortcuts in code", "c:**a*|", ecType("*"), "c:**a**|"},
    });
}

// Ordinarily a character typed after bold text is bold too. Right after the shortcut has closed
// the style, the next one must be plain.
TEST(EditorCommandsTyping, TextAfterAnInlineShortcutIsPlain) {
    auto noted = test::parseNotation(QStringLiteral("p:**b*|"));
    EditorState state(noted.document);
    state.setSelection(noted.selection);
    insertText(state, QStringLiteral("*"));
    insertText(state, QStringLiteral("c"));
    EXPECT_EQ(test::notation(state), QStringLiteral("p:<bold>b</>c|"));
}

auto ecEnter(bool soft = false) {
    return [soft](EditorState& s) { return insertNewline(s, soft); };
}

TEST(EditorCommandsEnter, SplitsLeavesListsAndTypesNewlinesInCode) {
    // The text after the caret and the block's children move to the new block, unless the caret is
    // at the end of an item with children, where the new item becomes their first sibling. An
    // empty nested item moves out one level and takes the items after it as children, which keeps
    // the order on the page. In code, Enter on an empty last line drops that newline and goes on
    // in a paragraph. The two characters \\n stand for a line break inside a block, since a real
    // one separates blocks.
    ecRunCases({
        {"paragraph", "p:ab|cd", ecEnter(), "p:ab\np:|cd"},
        {"heading continues as a paragraph", "h2:ab|cd", ecEnter(), "h2:ab\np:|cd"},
        {"quote continues as a paragraph", "q:ab|", ecEnter(), "q:ab\np:|"},
        {"list item continues the list", "b:ab|cd", ecEnter(), "b:ab\nb:|cd"},
        {"a checked todo continues unchecked", "x:ab|", ecEnter(), "x:ab\nt:|"},
        {"at a block start an empty block goes before", "h1:|ab", ecEnter(), "p:\nh1:|ab"},
        {"the children go with the text after the caret", "b:a|b\n  b:c", ecEnter(), "b:a\nb:|b\n  b:c"},
        {"at the end of an item with children: a first child", "b:a|\n  b:c", ecEnter(), "b:a\n  b:|\n  b:c"},
        {"a range is removed first", "p:a[bc]d", ecEnter(), "p:a\np:|d"},
        {"empty top-level item becomes a paragraph", "b:|", ecEnter(), "p:|"},
        {"empty nested item moves out", "b:a\n  b:|", ecEnter(), "b:a\nb:|"},
        {"empty nested item takes the items after it", "b:a\n  b:|\n  b:c", ecEnter(), "b:a\nb:|\n  b:c"},
        {"code types a newline", "c:ab|", ecEnter(), "c:ab\\n|"},
        {"an empty last code line leaves the block", "c:ab\\n|", ecEnter(), "c:ab\np:|"},
        {"shift enter is a soft break", "p:ab|cd", ecEnter(true), "p:ab\\n|cd"},
        {"shift enter in a list item", "b:ab|", ecEnter(true), "b:ab\\n|"},
    });
}

auto ecBackspace(bool word = false) {
    return [word](EditorState& s) { return deleteBackward(s, word); };
}
auto ecDelete(bool word = false) {
    return [word](EditorState& s) { return deleteForward(s, word); };
}

TEST(EditorCommandsDelete, BackspaceRemovesGraphemesAndJoinsAtBlockStarts) {
    // At a block start there is an order to what happens: a heading or list item first becomes a
    // paragraph, and only a paragraph joins the block before it. The join goes to the deepest last
    // block, so "c" after a > b ends up in b. Dividers and images hold no text to join, so they
    // are deleted instead. At a table the key is handled but changes nothing. When a range removes
    // a parent but not all its children, the rest move up: f, once under c, becomes a top-level
    // block.
    ecRunCases({
        {"one character", "p:ab|c", ecBackspace(), "p:a|c"},
        {"a surrogate pair whole", "p:a\xF0\x9F\x98\x80|", ecBackspace(), "p:a|"},
        {"a combining mark with its base", "p:ae\xCC\x81|", ecBackspace(), "p:a|"},
        {"a word and the spaces after it", "p:foo bar  |", ecBackspace(true), "p:foo |"},
        {"a word", "p:foo bar|", ecBackspace(true), "p:foo |"},
        {"a range", "p:a[bc]d", ecBackspace(), "p:a|d"},
        {"a range over blocks", "p:a[b\np:c]d", ecBackspace(), "p:a|d"},
        {"a range over a nested block keeps what follows it", "p:a[b\nb:c\n  b:d]e\n  b:f", ecBackspace(),
         "p:a|e\nb:f"},
        {"a range from a divider takes the divider", "p:x\nhr[\np:ab]cd", ecBackspace(), "p:x\np:|cd"},
        {"a heading becomes a paragraph", "h1:|ab", ecBackspace(), "p:|ab"},
        {"a list item becomes a paragraph", "b:x\n  b:|ab", ecBackspace(), "b:x\n  p:|ab"},
        {"a paragraph joins the one before", "p:ab\np:|cd", ecBackspace(), "p:ab|cd"},
        {"its children move up", "p:ab\np:|cd\n  b:e", ecBackspace(), "p:ab|cd\nb:e"},
        {"a first child joins its parent", "b:ab\n  p:|cd", ecBackspace(), "b:ab|cd"},
        {"joins the deepest block before", "b:a\n  b:b\np:|c", ecBackspace(), "b:a\n  b:b|c"},
        {"a divider before is deleted", "p:x\nhr\np:|ab", ecBackspace(), "p:x\np:|ab"},
        {"an image before is deleted", "img\np:|ab", ecBackspace(), "p:|ab"},
        {"nothing before the first block", "p:|ab", ecBackspace(), "p:|ab", false},
        {"no join across a table cell", "table\n  cell\n    p:a\np:|b", ecBackspace(), "table\n  cell\n    p:a\np:|b"},
    });
}

TEST(EditorCommandsDelete, DeleteRemovesGraphemesAndJoinsTheNextBlock) {
    // Deleting a word forwards leaves the space behind it, whereas Backspace takes the spaces
    // between the word and the caret along. When a block is pulled in, its children take its old
    // place, so c under b becomes a child of a. The emoji literal is split before "a" because a
    // hex escape reads on through every hex digit that follows, and "a" is one.
    ecRunCases({
        {"one character", "p:a|bc", ecDelete(), "p:a|c"},
        {"a surrogate pair whole",
         "p:|\xF0\x9F\x98\x80"
         "a",
         ecDelete(), "p:|a"},
        {"a word", "p:|foo bar", ecDelete(true), "p:| bar"},
        {"the next paragraph joins", "p:ab|\np:cd", ecDelete(), "p:ab|cd"},
        {"a first child joins, its children move up", "b:a|\n  b:b\n    b:c", ecDelete(), "b:a|b\n  b:c"},
        {"a divider after is deleted", "p:ab|\nhr\np:c", ecDelete(), "p:ab|\np:c"},
        {"nothing after the last block", "p:ab|", ecDelete(), "p:ab|", false},
    });
}

auto ecIndent() {
    return [](EditorState& s) { return indent(s); };
}
auto ecOutdent() {
    return [](EditorState& s) { return outdent(s); };
}

// Items nested `depth` levels deep (top level is 1): the chain above, then the siblings `lines` at that depth.
std::string ecNested(int depth, const std::string& lines) {
    // For example, depth 3 with "b:a\nb:|b" gives b:l1, then b:l2 indented by two spaces, then
    // both siblings indented by four. The depth must be at least 1, as a smaller one would turn
    // into a huge string length.
    std::string out;
    for (int level = 1; level < depth; ++level)
        out += std::string(std::size_t(level - 1) * 2, ' ') + "b:l" + std::to_string(level) + "\n";
    const std::string indentText(std::size_t(depth - 1) * 2, ' ');
    std::size_t start = 0;
    while (start < lines.size()) {
        const auto end = lines.find('\n', start);
        // On the last line end is npos; the count is then larger than what is left, and substr
        // stops at the end of the string.
        out += indentText + lines.substr(start, end - start);
        if (end == std::string::npos)
            break;
        out += "\n";
        start = end + 1;
    }
    return out;
}

TEST(EditorCommandsIndent, TabNestsUnderThePreviousSiblingAndShiftTabMovesOut) {
    // Eight levels are the limit: an item at level 7 can still be nested, one at level 8 stays.
    // Tab makes the block the last child of its previous sibling, so without one, or with a
    // heading there, nothing changes. Shift+Tab puts the block right after its old parent, and the
    // unselected siblings below it become its children. Selected siblings move together and remain
    // siblings.
    ecRunCases({
        {"into the previous item", "b:a\nb:|b", ecIndent(), "b:a\n  b:|b"},
        {"after its existing children", "b:a\n  b:x\nb:|b", ecIndent(), "b:a\n  b:x\n  b:|b"},
        {"with its own children", "b:a\nb:|b\n  b:c", ecIndent(), "b:a\n  b:|b\n    b:c"},
        {"every selected sibling", "b:a\nb:[b\nb:c]\np:d", ecIndent(), "b:a\n  b:[b\n  b:c]\np:d"},
        {"a paragraph under a paragraph", "p:a\np:|b", ecIndent(), "p:a\n  p:|b"},
        {"the first item stays", "b:|a", ecIndent(), "b:|a"},
        {"not under a heading", "h1:a\nb:|b", ecIndent(), "h1:a\nb:|b"},
        {"a heading is not indented", "p:a\nh1:|b", ecIndent(), "p:a\nh1:|b", false},
        {"tab in code", "c:a|", ecIndent(), "c:a\t|"},
        {"up to the deepest level", ecNested(7, "b:a\nb:|b"), ecIndent(), ecNested(7, "b:a\n  b:|b")},
        {"not beyond it", ecNested(8, "b:a\nb:|b"), ecIndent(), ecNested(8, "b:a\nb:|b")},
        {"out of its parent", "b:a\n  b:|b", ecOutdent(), "b:a\nb:|b"},
        {"the items after it follow as children", "b:a\n  b:|b\n  b:c", ecOutdent(), "b:a\nb:|b\n  b:c"},
        {"after its parent, before the next block", "b:a\n  b:|b\np:z", ecOutdent(), "b:a\nb:|b\np:z"},
        {"a nested range", "b:a\n  b:x\n  b:[b\n  b:c]", ecOutdent(), "b:a\n  b:x\nb:[b\nb:c]"},
        {"top level stays", "b:|a", ecOutdent(), "b:|a"},
    });
}

auto ecToggle(const char* key) {
    return [key](EditorState& s) { return toggleAttribute(s, QString::fromLatin1(key)); };
}

TEST(EditorCommandsFormat, ToggleOnARangeSetsOrStoresFalseOnTheWholeRange) {
    // A range counts as bold only when the whole of it is, so a half bold range becomes bold
    // throughout. Switching off writes bold=false over the range instead of removing the
    // attribute.
    ecRunCases({
        {"half bold becomes bold", "p:[<bold>ab</>cd]", ecToggle("bold"), "p:[<bold>abcd</>]"},
        {"all bold stores false", "p:[<bold>abcd</>]", ecToggle("bold"), "p:[<bold=false>abcd</>]"},
        {"over two blocks", "p:a[b\np:c]d", ecToggle("italic"), "p:a[<italic>b</>\np:<italic>c</>]d"},
        {"keeps other attributes", "p:[<italic>ab</>]", ecToggle("underline"), "p:[<italic,underline>ab</>]"},
        {"code", "p:x[ab]", ecToggle("code"), "p:x[<code>ab</>]"},
    });
}

TEST(EditorCommandsFormat, ToggleAtACaretFlipsThePendingStyle) {
    struct Case {
        const char* name;
        const char* document;
        int presses;
        Json pending;
    };
    // The first press starts from the style at the caret, and each further one flips the pending
    // value: inside bold text three presses give false, true, false. Two presses on plain text end
    // at an explicit false, not at an empty style.
    const Case cases[] = {
        {"plain text", "p:ab|", 1, Json{{"bold", true}}},
        {"inside bold text", "p:<bold>ab|</>", 1, Json{{"bold", false}}},
        {"twice", "p:ab|", 2, Json{{"bold", false}}},
        {"three times inside bold", "p:<bold>ab|</>", 3, Json{{"bold", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto noted = test::parseNotation(QString::fromUtf8(c.document));
        EditorState state(noted.document);
        state.setSelection(noted.selection);
        for (int i = 0; i < c.presses; ++i)
            EXPECT_TRUE(toggleAttribute(state, QStringLiteral("bold")));
        EXPECT_EQ(state.pendingStyle(), c.pending);
        // Only the pending style changed, and that is no edit of the document.
        EXPECT_FALSE(state.canUndo());
    }
}

TEST(EditorCommandsInsertBlock, ReplacesAnEmptyBlockOrFollowsTheCaretBlock) {
    auto insert = [](BlockNode block) {
        // The block is captured by value because the closure runs after insert has returned.
        return [block](EditorState& s) { return insertBlockAfterSelection(s, block); };
    };
    Delta empty;
    // A divider cannot hold the caret for typing, so an empty paragraph is added after it, even
    // when another paragraph already follows. A code block takes the caret itself, and a table
    // takes it in the paragraph of its first cell.
    ecRunCases({
        {"a divider replaces an empty paragraph, the caret in one after it", "p:|",
         insert(BlockNode(QStringLiteral("divider"))), "hr\np:|"},
        {"a divider after text", "p:ab|\np:z", insert(BlockNode(QStringLiteral("divider"))), "p:ab\nhr\np:|\np:z"},
        {"a code block follows text", "p:ab|", insert(BlockNode::textBlock(QStringLiteral("code"))), "p:ab\nc:|"},
        {"a table puts the caret in its first cell", "p:a|\np:z", insert(newTableBlock()),
         "p:a\ntable\n  cell\n    p:|\n  cell\n    p:\n  cell\n    p:\n  cell\n    p:\np:z"},
    });
}

// Each edit works on a copy of the top-level blocks it reaches: these reach into a neighbour (or move blocks
// among them) with blocks beyond that reach on both sides, which must come through unchanged.
TEST(EditorCommandsReach, EditsIntoNeighbouringBlocksKeepTheRestOfTheDocument) {
    // The blocks x, w and y mark the far sides of the reach. Deleting a divider does not also join
    // the blocks around it: w stays apart from a. One case has no such blocks on purpose: removing
    // a range over the whole document still leaves one empty paragraph for the caret.
    ecRunCases({
        {"backspace joins the previous block's deepest last child", "p:x\nb:a\n  b:b\np:|c\np:y", ecBackspace(),
         "p:x\nb:a\n  b:b|c\np:y"},
        {"backspace deletes a divider before", "p:x\np:w\nhr\np:|a\np:y", ecBackspace(), "p:x\np:w\np:|a\np:y"},
        {"backspace stops at a table before", "p:x\ntable\n  cell\n    p:a\np:|b\np:y", ecBackspace(),
         "p:x\ntable\n  cell\n    p:a\np:|b\np:y"},
        {"delete pulls the next block in, its children move up", "p:x\np:a|\nb:b\n  b:c\np:y", ecDelete(),
         "p:x\np:a|b\nb:c\np:y"},
        {"delete removes a divider after", "p:x\np:a|\nhr\np:y", ecDelete(), "p:x\np:a|\np:y"},
        {"enter at a block start", "p:x\np:|a\np:y", ecEnter(), "p:x\np:\np:|a\np:y"},
        {"enter in the middle", "p:x\np:a|b\np:y", ecEnter(), "p:x\np:a\np:|b\np:y"},
        {"enter leaves a nested empty item", "p:x\nb:a\n  b:|\np:y", ecEnter(), "p:x\nb:a\nb:|\np:y"},
        {"enter on an empty last code line", "p:x\nc:a\\n|\np:y", ecEnter(), "p:x\nc:a\np:|\np:y"},
        {"typing over three blocks", "p:x\np:a[b\nb:c\np:d]e\np:y", ecType("Z"), "p:x\np:aZ|e\np:y"},
        {"typing over a range into a nested block", "p:x\np:a[b\nb:c\n  b:d]e\n  b:f\np:y", ecType("Z"),
         "p:x\np:aZ|e\nb:f\np:y"},
        {"a range over the first and last blocks", "p:[a\np:b\np:c]", ecBackspace(), "p:|"},
        {"tab nests under the previous top-level block", "p:x\nb:a\nb:|b\np:y", ecIndent(), "p:x\nb:a\n  b:|b\np:y"},
        {"tab on a range of top-level blocks", "p:x\nb:a\nb:[b\nb:c]\np:y", ecIndent(),
         "p:x\nb:a\n  b:[b\n  b:c]\np:y"},
        {"shift tab moves a child out to the top level", "p:x\nb:a\n  b:|b\n  b:c\np:y", ecOutdent(),
         "p:x\nb:a\nb:|b\n  b:c\np:y"},
        {"a divider shortcut adds a paragraph after", "p:x\np:--|\np:y", ecType("-"), "p:x\nhr\np:|\np:y", true,
         "p:x\np:---|\np:y"},
    });
}

// A table's cells as "column,row=text", in stored order, with its sizes.
QString ecGrid(const BlockNode& table) {
    QStringList parts{
        QStringLiteral("%1x%2:").arg(table.attribute("colsLen").get<int>()).arg(table.attribute("rowsLen").get<int>())};
    // The cells are listed as stored and not sorted, so the comparison catches a wrong storage
    // order as well as wrong positions.
    for (const auto& cell : table.children) {
        // The question mark tells a cell without a text block apart from an empty one: the first
        // reads "0,1=?", the second "0,1=".
        const QString text = cell.children.empty() || !cell.children[0].delta ? QStringLiteral("?")
                                                                              : cell.children[0].delta->plainText();
        parts << QStringLiteral("%1,%2=%3")
                     .arg(cell.attribute("colPosition").get<int>())
                     .arg(cell.attribute("rowPosition").get<int>())
                     .arg(text);
    }
    return parts.join(QLatin1Char(' '));
}

TEST(EditorCommandsTable, NewTableHasTwoByTwoCellsWithTheLayoutNumbers) {
    const BlockNode table = newTableBlock();
    // Cells are stored column by column: both rows of column 0 come before column 1.
    EXPECT_EQ(ecGrid(table), QStringLiteral("2x2: 0,0= 0,1= 1,0= 1,1="));
    EXPECT_EQ(table.attribute("colDefaultWidth"), 160);
    EXPECT_EQ(table.attribute("rowDefaultHeight"), 40);
    EXPECT_EQ(table.attribute("colMinimumWidth"), 40);
    for (const auto& cell : table.children) {
        EXPECT_EQ(cell.type, QLatin1String(BlockType::tableCell));
        EXPECT_EQ(cell.attribute("width"), 160);
        EXPECT_EQ(cell.attribute("height"), 40);
        // Stops the test before children[0] is read from a cell that has none.
        ASSERT_EQ(cell.children.size(), 1u);
        EXPECT_EQ(cell.children[0].type, QLatin1String(BlockType::paragraph));
    }
}

// A 2x2 table whose cells hold their column letter and row number, a caret in cell B1, then one edit.
TEST(EditorCommandsTable, RowsAndColumnsKeepPositionsSizesAndTheCaretsCell) {
    struct Case {
        const char* name;
        std::function<bool(EditorState&)> run;
        bool handled;
        QString grid;
        // The path is table, cell, paragraph, and the cell index is column * rows + row. B1 starts
        // at 1 * 2 + 1 = 3; with a row inserted above it, it is in row 2 of 3, so 1 * 3 + 2 = 5.
        BlockPath caret;
    };
    const BlockPath table{1};
    // An insert position past the end is taken as the end, so row 9 becomes row 2 of the new
    // table. A delete position out of range is refused instead, with the grid and the caret left
    // as they were.
    const std::vector<Case> cases = {
        {"row in the middle",
         [&](EditorState& s) { return insertTableRow(s, table, 1); },
         true,
         "2x3: 0,0=A0 0,1= 0,2=A1 1,0=B0 1,1= 1,2=B1",
         {1, 5, 0}},
        {"row at the end",
         [&](EditorState& s) { return insertTableRow(s, table, 9); },
         true,
         "2x3: 0,0=A0 0,1=A1 0,2= 1,0=B0 1,1=B1 1,2=",
         {1, 4, 0}},
        {"column first",
         [&](EditorState& s) { return insertTableColumn(s, table, 0); },
         true,
         "3x2: 0,0= 0,1= 1,0=A0 1,1=A1 2,0=B0 2,1=B1",
         {1, 5, 0}},
        {"delete the first row",
         [&](EditorState& s) { return deleteTableRow(s, table, 0); },
         true,
         "2x1: 0,0=A1 1,0=B1",
         {1, 1, 0}},
        {"delete the caret's column: the caret goes to the one left of it",
         [&](EditorState& s) { return deleteTableColumn(s, table, 1); },
         true,
         "1x2: 0,0=A0 0,1=A1",
         {1, 1, 0}},
        {"a row out of range",
         [&](EditorState& s) { return deleteTableRow(s, table, 2); },
         false,
         "2x2: 0,0=A0 0,1=A1 1,0=B0 1,1=B1",
         {1, 3, 0}},
        {"not a table",
         [](EditorState& s) { return insertTableRow(s, {0}, 0); },
         false,
         "2x2: 0,0=A0 0,1=A1 1,0=B0 1,1=B1",
         {1, 3, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BlockDocument document = test::parseNotation(QStringLiteral("p:top")).document;
        BlockNode grid = newTableBlock();
        for (auto& cell : grid.children) {
            // Column 1, row 0 gives "B0", so a cell keeps showing where it came from after its
            // position numbers have changed.
            const QString text = QChar(u'A' + cell.attribute("colPosition").get<int>()) +
                                 QString::number(cell.attribute("rowPosition").get<int>());
            Delta delta;
            delta.append(text);
            cell.children[0].setText(delta);
        }
        // The table is filled and added before the state exists, so the edit under test is the
        // only undo step.
        document.blocks().push_back(grid);
        EditorState state(document);
        state.setSelection(EditorSelection::caret({1, 3, 0}, 1));
        EXPECT_EQ(c.run(state), c.handled);
        EXPECT_EQ(ecGrid(*state.document().nodeAt(table)), c.grid);
        ASSERT_TRUE(state.selection());
        EXPECT_EQ(state.selection()->head.path, c.caret);
        if (c.handled) {
            state.undo();
            // Compares whole documents, which also covers attributes that ecGrid does not print,
            // such as widths and heights.
            EXPECT_EQ(state.document(), document);
        }
    }
}

TEST(EditorCommandsTable, RemovingTheLastColumnRemovesTheTable) {
    auto noted = test::parseNotation(QStringLiteral("p:top"));
    // One column and two rows, so deleting column 0 leaves no cells. An empty paragraph then takes
    // the table's place and receives the caret, which would otherwise point into a removed cell.
    noted.document.blocks().push_back(newTableBlock(1, 2));
    EditorState state(noted.document);
    state.setSelection(EditorSelection::caret({1, 0, 0}, 0));
    EXPECT_TRUE(deleteTableColumn(state, {1}, 0));
    EXPECT_EQ(test::notation(state), QStringLiteral("p:top\np:|"));
}

} // namespace
} // namespace korvella
