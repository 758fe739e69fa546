/*
 * Exercises the editor's document state through transactions: what an apply does to the blocks,
 * how undo and redo bring both ends back, how edits are grouped into undo steps, and what the
 * change signal reports. The es helpers build small documents, the tests apply transactions to an
 * EditorState, and the results are mostly compared as written document text, so run boundaries
 * count as well as characters. Time comes from a ManualClock that the tests advance themselves,
 * which makes the grouping by pauses repeatable. Each case gets a fresh clock and state, so no
 * history leaks from one case to the next.
 */
#include "../../support/log_capture.h"
#include "../../support/qt_printers.h"
#include "features/editor/engine/editor_state.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvella {
namespace {

// A text block; lists nest, so children make it a bulleted item.
BlockNode esBlock(const QString& text, std::vector<BlockNode> children = {}) {
    Delta delta;
    delta.append(text);
    // The type is chosen while children still holds its blocks; moving them into the node before
    // this statement would turn every block into a paragraph.
    BlockNode node = BlockNode::textBlock(
        QString::fromLatin1(children.empty() ? BlockType::paragraph : BlockType::bulletedList), std::move(delta));
    node.children = std::move(children);
    return node;
}

BlockDocument esDoc(std::vector<BlockNode> blocks) {
    BlockDocument document;
    document.blocks() = std::move(blocks);
    return document;
}

// Gives one paragraph per character, so "ABC" is three top-level blocks at the paths {0}, {1} and
// {2}.
BlockDocument esLetters(const QString& letters) {
    std::vector<BlockNode> blocks;
    for (QChar c : letters)
        blocks.push_back(esBlock(QString(c)));
    return esDoc(std::move(blocks));
}

QString esText(const EditorState& state, const BlockPath& path) {
    const BlockNode* node = state.document().nodeAt(path);
    return node && node->delta ? node->delta->plainText() : QStringLiteral("<none>");
}

struct EsApplyCase {
    const char* name;
    BlockDocument before;
    // Fills the transaction. The second argument is the document before the change, which moveNode
    // needs; the other builders ignore it.
    std::function<void(Transaction&, const BlockDocument&)> build;
    BlockDocument after;
};

// One visible character made of two UTF-16 units, so offset 1 lies inside it. The accented letter
// below is also two units, a base and a combining mark.
const QString esEmoji = QStringLiteral("\U0001F600");
const QString esAcute = QStringLiteral("e\u0301");

// Each transaction gives the expected document; undo then brings back the first one exactly and redo the second.
TEST(EditorStateApply, TransactionsMapPathsAndUndoExactly) {
    // Paths name blocks as they were before the transaction, and the state maps them past the
    // operations already made. After {0} is deleted, {2} in "ABC" still means C, which by then
    // sits at index 1. Offsets that fall inside a character are moved to its edge: an insert goes
    // before it, and a deleted range grows to cover it, so deleting 2 to 3 in "a", emoji, "b"
    // removes the whole emoji at 1 to 3.
    const std::vector<EsApplyCase> cases = {
        {"delete before an ancestor shifts the nested insert", esDoc({esBlock("A"), esBlock("B", {esBlock("b")})}),
         [](Transaction& t, const BlockDocument&) {
             // B is at index 0 once A is gone, so the insert written as {1, 0} lands at {0, 0}.
             t.deleteNodes({0}).insertNodes({1, 0}, {esBlock("X")});
         },
         esDoc({esBlock("B", {esBlock("X"), esBlock("b")})})},
        {"two inserts at one place keep their order", esLetters("ABC"),
         [](Transaction& t, const BlockDocument&) {
             // The second insert is mapped past the first. Without that Y would land in front of X
             // and give "ABYXC".
             t.insertNodes({2}, {esBlock("X")}).insertNodes({2}, {esBlock("Y")});
         },
         esLetters("ABXYC")},
        {"move from above lands before the target", esLetters("ABCD"),
         [](Transaction& t, const BlockDocument& d) { t.moveNode({0}, {3}, d); }, esLetters("BCAD")},
        {"move from below lands before the target", esLetters("ABCD"),
         [](Transaction& t, const BlockDocument& d) { t.moveNode({3}, {1}, d); }, esLetters("ADBC")},
        {"move into a later block's children", esDoc({esBlock("A"), esBlock("B", {esBlock("b")}), esBlock("C")}),
         [](Transaction& t, const BlockDocument& d) {
             t.moveNode({0}, {1, 0}, d);
         },
         esDoc({esBlock("B", {esBlock("A"), esBlock("b")}), esBlock("C")})},
        {"move a nested block out to the top", esDoc({esBlock("A"), esBlock("B", {esBlock("b"), esBlock("c")})}),
         [](Transaction& t, const BlockDocument& d) {
             // The target {0} pushes A and B down one place, while c is taken from the path it had
             // before the insert.
             t.moveNode({1, 1}, {0}, d);
         },
         esDoc({esBlock("c"), esBlock("A"), esBlock("B", {esBlock("b")})})},
        {"move a block with children into an earlier block",
         esDoc({esBlock("A", {esBlock("a")}), esBlock("B", {esBlock("b")})}),
         [](Transaction& t, const BlockDocument& d) {
             t.moveNode({1}, {0, 0}, d);
         },
         esDoc({esBlock("A", {esBlock("B", {esBlock("b")}), esBlock("a")})})},
        {"text after a deleted block follows it", esLetters("ABC"),
         [](Transaction& t, const BlockDocument&) { t.deleteNodes({0}).insertText({2}, 1, "!"); },
         esDoc({esBlock("B"), esBlock("C!")})},
        {"text inside a deleted block is skipped", esDoc({esBlock("A", {esBlock("a")}), esBlock("B")}),
         [](Transaction& t, const BlockDocument&) {
             // The insert at {0, 0} has lost its block and is dropped, but the one at {1} must
             // still reach B, now at index 0.
             t.deleteNodes({0}).insertText({0, 0}, 0, "x").insertText({1}, 0, "y");
         },
         esDoc({esBlock("yB")})},
        {"offsets are clamped into the text", esLetters("AB"),
         [](Transaction& t, const BlockDocument&) { t.insertText({0}, 99, "z").deleteText({1}, -5, 1); },
         esDoc({esBlock("Az"), esBlock("")})},
        {"a count past the end deletes what there is", esLetters("ABC"),
         [](Transaction& t, const BlockDocument&) { t.deleteNodes({1}, 10); }, esLetters("A")},
        {"an insert index past the end appends", esLetters("AB"),
         [](Transaction& t, const BlockDocument&) { t.insertNodes({7}, {esBlock("Z")}); }, esLetters("ABZ")},
        {"an insert inside a surrogate pair goes before it", esDoc({esBlock(esEmoji)}),
         [](Transaction& t, const BlockDocument&) { t.insertText({0}, 1, "x"); }, esDoc({esBlock("x" + esEmoji)})},
        {"a range ending inside a pair takes the whole pair", esDoc({esBlock("a" + esEmoji + "b")}),
         [](Transaction& t, const BlockDocument&) { t.deleteText({0}, 2, 3); }, esDoc({esBlock("ab")})},
        {"a combining mark stays with its base", esDoc({esBlock(esAcute + "x")}),
         [](Transaction& t, const BlockDocument&) { t.insertText({0}, 1, "Z").deleteText({0}, 1, 2); },
         esDoc({esBlock("Zx")})},
        {"formatting splits runs and undo restores them", esDoc({esBlock("bold")}),
         [](Transaction& t, const BlockDocument&) {
             t.formatText({0}, 1, 3, {{"bold", true}});
         },
         [] {
             // The lambda is called on the spot, so this field holds the finished document and not
             // a builder.
             Delta delta;
             delta.append("b");
             delta.append("ol", {{"bold", true}});
             delta.append("d");
             return esDoc({BlockNode::textBlock("paragraph", delta)});
         }()},
        {"a null attribute removes formatting and undo puts it back",
         [] {
             Delta delta;
             delta.append("ab", {{"bold", true}, {"italic", true}});
             delta.append("c", {{"italic", true}});
             return esDoc({BlockNode::textBlock("paragraph", delta)});
         }(),
         [](Transaction& t, const BlockDocument&) {
             // The range 1 to 3 covers the bold "b" and the plain "c". Once "b" loses bold both
             // carry the same attributes and are expected as one run, "bc", so undo has to restore
             // the old run boundary too.
             t.formatText({0}, 1, 3, {{"bold", nullptr}, {"href", "u"}});
         },
         [] {
             Delta delta;
             delta.append("a", {{"bold", true}, {"italic", true}});
             delta.append("bc", {{"italic", true}, {"href", "u"}});
             return esDoc({BlockNode::textBlock("paragraph", delta)});
         }()},
        {"updating a node keeps its text and children", esDoc({esBlock("A", {esBlock("a")})}),
         [](Transaction& t, const BlockDocument&) {
             t.updateNode({0}, "todo_list", {{"checked", false}});
         },
         [] {
             BlockNode node = esBlock("A", {esBlock("a")});
             node.type = "todo_list";
             // The expected data keeps a null "delta" entry ahead of "checked", while the text
             // itself stays in the node's delta member.
             node.data = {{"delta", nullptr}, {"checked", false}};
             return esDoc({node});
         }()},
        {"setting the text of a block without text gives it text", esDoc({BlockNode("divider")}),
         [](Transaction& t, const BlockDocument&) {
             Delta delta;
             delta.append("x");
             t.setText({0}, delta);
         },
         [] {
             // Undo must take the text away again entirely: the first document's divider has none,
             // which is not the same as having an empty one.
             BlockNode node("divider");
             Delta delta;
             delta.append("x");
             node.setText(delta);
             return esDoc({node});
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the state, which reads the time from it, so that the clock is destroyed
        // last.
        ManualClock clock;
        EditorState state(c.before, clock);
        Transaction transaction;
        c.build(transaction, state.document());
        state.apply(transaction);
        // Comparing the written text also catches a difference in runs or attributes that plain
        // text would hide.
        EXPECT_EQ(writeBlockDocumentUtf8(state.document()), writeBlockDocumentUtf8(c.after));
        // A single call has to reverse the whole transaction, however many operations it holds.
        state.undo();
        EXPECT_EQ(writeBlockDocumentUtf8(state.document()), writeBlockDocumentUtf8(c.before));
        state.redo();
        EXPECT_EQ(writeBlockDocumentUtf8(state.document()), writeBlockDocumentUtf8(c.after));
    }
}

TEST(EditorStateApply, MoveOntoOwnDescendantIsRefused) {
    const BlockDocument document = esDoc({esBlock("A", {esBlock("a", {esBlock("deep")})}), esBlock("B")});
    // The targets are the place of its first child, a place inside that child, and the end of its
    // own children. Each lies within the block being moved, so the move could only put the block
    // inside itself.
    for (const BlockPath& target : {BlockPath{0, 0}, BlockPath{0, 0, 1}, BlockPath{0, 1}}) {
        test::ScopedLogCapture log;
        Transaction transaction;
        transaction.moveNode({0}, target, document);
        // A refused move adds no operation at all. Half a move, a delete without its insert, would
        // lose the block.
        EXPECT_TRUE(transaction.isEmpty());
        EXPECT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.containsPart("Transaction.moveNode: refused"));
    }
}

TEST(EditorStateApply, SkippedOperationsAreLoggedOnceEach) {
    ManualClock clock;
    EditorState state(esDoc({esBlock("A"), BlockNode("divider")}), clock);
    test::ScopedLogCapture log;
    int changeCount = 0;
    QObject::connect(&state, &EditorState::changed, &state, [&](const EditorChange&) { ++changeCount; });
    // The document has two blocks, so {5} and {3} lead nowhere, and {1} is a divider without text:
    // three skipped operations, three log lines.
    state.apply(Transaction{}.insertText({5}, 0, "x").insertText({1}, 0, "y").deleteNodes({3}).insertText({0}, 0, ""));
    EXPECT_EQ(log.lines().size(), 3); // the empty insert is nothing to do, not a wrong path
    EXPECT_TRUE(log.containsPart("EditorState: skipped insertText at [5]"));
    // A transaction whose operations all fall away neither signals a change nor leaves an undo
    // step.
    EXPECT_EQ(changeCount, 0);
    EXPECT_FALSE(state.canUndo());
}

// ---- undo grouping ----

enum class EsDo { Type, TypeSecond, Delete, Pause, Jump, Paste, Format, Silent };
// The text is used by the steps that insert something; the others leave it empty.
struct EsStep {
    EsDo what;
    const char* text = "";
};

struct EsGroupingCase {
    const char* name;
    std::vector<EsStep> steps;
    // The first block's text after each undo, until nothing is left to undo.
    std::vector<const char*> afterEachUndo;
};

// Performs one step on the two-block document. Edits go to the end of the first block, except
// TypeSecond, which writes into the second, and Format, which covers the first one whole. Pause
// and Jump only touch the clock or the caret and return before anything is applied.
void esRun(EditorState& state, ManualClock& clock, const EsStep& step) {
    const int end = state.document().blocks()[0].delta->length();
    Transaction t;
    switch (step.what) {
    case EsDo::Type:
    case EsDo::Paste:
    case EsDo::Silent:
        t.insertText({0}, end, step.text);
        // Silent shares the paste kind and differs only in recordUndo, so its case shows the
        // effect of leaving the history out.
        t.kind = step.what == EsDo::Type ? EditKind::Typing : EditKind::Paste;
        t.recordUndo = step.what != EsDo::Silent;
        t.selectionAfter = EditorSelection::caret({0}, end + int(QString(step.text).size()));
        // The caret is put right behind the new text. The next Type starts from there, which lets
        // it join the step; the caret must be counted in UTF-16 units, hence the QString size.
        break;
    case EsDo::TypeSecond:
        t.insertText({1}, 0, step.text).kind = EditKind::Typing;
        break;
    case EsDo::Delete:
        // Removes the last unit, like a backspace at the end of the block. The block must not be
        // empty here, or the range would start at -1.
        t.deleteText({0}, end - 1, end).kind = EditKind::Deleting;
        t.selectionAfter = EditorSelection::caret({0}, end - 1);
        break;
    case EsDo::Format:
        t.formatText({0}, 0, end, {{"bold", true}}).kind = EditKind::Formatting;
        break;
    case EsDo::Pause:
        // Comes on top of the 100'000 added after the previous edit, so the gap is certain to
        // reach the limit.
        clock.advanceMicroseconds(EditorState::typingPauseMicroseconds);
        return;
    case EsDo::Jump:
        // Only the caret moves. The next Type still inserts at the end of the text, so a split in
        // that case is due to the jump and not to the place of the insert.
        state.setSelection(EditorSelection::caret({0}, 0));
        return;
    }
    state.apply(t);
    // A tenth of a second between keystrokes is short enough for typing to stay in one step.
    clock.advanceMicroseconds(100'000);
}

TEST(EditorStateUndo, GroupsEditsIntoSteps) {
    // For the deleting case the text runs "a", "ab", "a", "", "c". The undos take back "c" (""),
    // both deletes at once ("ab") and the typing (""), which gives three steps. Formatting and
    // typing in the second block leave the first block's text as it is, so "a" appears twice in
    // their lists. The silent case ends at "as": its one undo removes "b", and the earlier "a" can
    // no longer be undone.
    const std::vector<EsGroupingCase> cases = {
        {"typing coalesces", {{EsDo::Type, "a"}, {EsDo::Type, "b"}, {EsDo::Type, "c"}}, {""}},
        {"a pause splits", {{EsDo::Type, "a"}, {EsDo::Type, "b"}, {EsDo::Pause}, {EsDo::Type, "c"}}, {"ab", ""}},
        {"a caret jump splits", {{EsDo::Type, "a"}, {EsDo::Jump}, {EsDo::Type, "b"}}, {"a", ""}},
        {"deleting is a kind of its own",
         {{EsDo::Type, "a"}, {EsDo::Type, "b"}, {EsDo::Delete}, {EsDo::Delete}, {EsDo::Type, "c"}},
         {"", "ab", ""}},
        {"paste is one step each time",
         {{EsDo::Type, "a"}, {EsDo::Paste, "xy"}, {EsDo::Paste, "z"}, {EsDo::Type, "b"}},
         {"axyz", "axy", "a", ""}},
        {"formatting is one step", {{EsDo::Type, "a"}, {EsDo::Format}, {EsDo::Type, "b"}}, {"a", "a", ""}},
        {"typing in another block splits",
         {{EsDo::Type, "a"}, {EsDo::TypeSecond, "x"}, {EsDo::Type, "b"}},
         {"a", "a", ""}},
        {"a change outside the history drops it", {{EsDo::Type, "a"}, {EsDo::Silent, "s"}, {EsDo::Type, "b"}}, {"as"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        EditorState state(esDoc({esBlock(""), esBlock("")}), clock);
        for (const auto& step : c.steps)
            esRun(state, clock, step);
        std::vector<QString> seen;
        // The limit of 10 ends the loop if canUndo stays true; no case expects more than four
        // undos.
        while (state.canUndo() && seen.size() < 10) {
            state.undo();
            seen.push_back(esText(state, {0}));
        }
        EXPECT_EQ(seen, std::vector<QString>(c.afterEachUndo.begin(), c.afterEachUndo.end()));
    }
}

// A burst is folded into one operation as it goes; undo and redo must still give back each end exactly, runs
// included.
struct EsBurstCase {
    // All cases start from "abcde", with "ab" bold, "cd" plain and "e" italic, so that ranges
    // cross run boundaries.
    const char* name;
    EditKind kind;
    // Each keystroke: a range to delete, or (from == to) a place to type "x".
    std::vector<std::pair<int, int>> keys;
    const char* after;
};

TEST(EditorStateUndo, BurstsUndoAndRedoExactly) {
    // Offsets refer to the text as the earlier keys left it. Deleting back and forth goes "abcde",
    // "abce", "abc", "ac": the second {3, 4} removes "e", not "d" again.
    const std::vector<EsBurstCase> cases = {
        {"typing on", EditKind::Typing, {{5, 5}, {6, 6}, {7, 7}}, "abcdexxx"},
        {"typing elsewhere in the block", EditKind::Typing, {{5, 5}, {0, 0}, {7, 7}}, "xabcdexx"},
        {"backspace over a run boundary", EditKind::Deleting, {{4, 5}, {3, 4}, {2, 3}, {1, 2}}, "a"},
        {"delete forward over a run boundary", EditKind::Deleting, {{1, 2}, {1, 2}, {1, 2}}, "ae"},
        {"deleting back and forth", EditKind::Deleting, {{3, 4}, {3, 4}, {1, 2}}, "ac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Delta delta;
        delta.append("ab", {{"bold", true}});
        delta.append("cd");
        delta.append("e", {{"italic", true}});
        const BlockDocument before = esDoc({BlockNode::textBlock("paragraph", delta), esBlock("next")});
        ManualClock clock;
        EditorState state(before, clock);
        for (const auto& [from, to] : c.keys) {
            // Each key is a transaction of its own; the folding into one step is left to the
            // state.
            Transaction t;
            t.kind = c.kind;
            if (from == to)
                t.insertText({0}, from, "x");
            else
                t.deleteText({0}, from, to);
            state.apply(t);
            // Half the delay used in the grouping test, so no pause splits the burst.
            clock.advanceMicroseconds(50'000);
        }
        EXPECT_EQ(esText(state, {0}), c.after);
        const std::string afterText = writeBlockDocumentUtf8(state.document());
        state.undo();
        // One undo has taken back the whole burst, so nothing may be left behind it.
        EXPECT_FALSE(state.canUndo());
        EXPECT_EQ(writeBlockDocumentUtf8(state.document()), writeBlockDocumentUtf8(before));
        state.redo();
        EXPECT_EQ(writeBlockDocumentUtf8(state.document()), afterText);
    }
}

TEST(EditorStateUndo, UndoRedoRestoreSelectionAndANewEditClearsRedo) {
    ManualClock clock;
    EditorState state(esDoc({esBlock("hello")}), clock);
    // Covers "ell"; undo must bring back this range and not just a caret.
    state.setSelection(EditorSelection{{{0}, 1}, {{0}, 4}});
    state.apply(Transaction{.selectionAfter = EditorSelection::caret({0}, 1), .kind = EditKind::Deleting}.deleteText(
        {0}, 1, 4));
    EXPECT_EQ(esText(state, {0}), "ho");

    state.undo();
    EXPECT_EQ(esText(state, {0}), "hello");
    EXPECT_EQ(state.selection(), (EditorSelection{{{0}, 1}, {{0}, 4}}));
    state.redo();
    EXPECT_EQ(esText(state, {0}), "ho");
    EXPECT_EQ(state.selection(), EditorSelection::caret({0}, 1));

    // Undone once more so that there is a redo step for the next edit to clear.
    state.undo();
    ASSERT_TRUE(state.canRedo());
    state.apply(Transaction{.kind = EditKind::Typing}.insertText({0}, 0, ">"));
    EXPECT_FALSE(state.canRedo());
    state.redo(); // nothing to redo: no change
    EXPECT_EQ(esText(state, {0}), ">hello");
}

TEST(EditorStateUndo, SelectionFollowsNodeChangesWhenTheTransactionNamesNone) {
    ManualClock clock;
    EditorState state(esLetters("ABC"), clock);
    state.setSelection(EditorSelection::caret({2}, 1));
    // The caret is in C. Deleting A moves its path from {2} to {1}, and the "<" typed in front of
    // it moves its offset from 1 to 2.
    state.apply(Transaction{}.deleteNodes({0}).insertText({2}, 0, "<"));
    EXPECT_EQ(state.selection(), EditorSelection::caret({1}, 2));
    state.apply(Transaction{}.deleteNodes({1}));
    EXPECT_EQ(state.selection(), std::nullopt); // its block is gone and nothing with text took its place
}

TEST(EditorStateUndo, ReadOnlyStateIgnoresEditsButTakesSilentChanges) {
    ManualClock clock;
    EditorState state(esLetters("AB"), clock);
    state.apply(Transaction{}.insertText({0}, 1, "1"));
    state.setEditable(false);
    state.apply(Transaction{}.insertText({0}, 0, "x"));
    // Undo counts as an edit here: it is ignored as well, so the text stays "A1".
    state.undo();
    EXPECT_EQ(esText(state, {0}), "A1");
    state.apply(Transaction{.recordUndo = false}.insertText({1}, 0, "r"));
    EXPECT_EQ(esText(state, {1}), "rB");
    EXPECT_FALSE(state.canUndo());
}

TEST(EditorStateUndo, ReplaceDocumentClearsHistoryAndSelection) {
    ManualClock clock;
    EditorState state(esLetters("AB"), clock);
    state.setSelection(EditorSelection::caret({0}, 0));
    state.apply(Transaction{}.insertText({0}, 0, "x"));
    state.apply(Transaction{}.insertText({0}, 0, "y"));
    // Leaves a step to redo, so that the check on canRedo below has something to find cleared.
    state.undo();
    int replaced = 0;
    QObject::connect(&state, &EditorState::documentReplaced, &state, [&] { ++replaced; });
    state.replaceDocument(blankDocument());
    EXPECT_EQ(replaced, 1);
    EXPECT_FALSE(state.canUndo());
    EXPECT_FALSE(state.canRedo());
    EXPECT_EQ(state.selection(), std::nullopt);
    EXPECT_EQ(state.document(), blankDocument());
}

TEST(EditorStateUndo, PendingStyleEndsWhenTheCaretMoves) {
    ManualClock clock;
    EditorState state(esLetters("AB"), clock);
    // The caret is placed first, because moving it later would end the pending style.
    state.setSelection(EditorSelection::caret({0}, 0));
    state.setPendingStyle({{"bold", true}});
    state.apply(
        Transaction{.selectionAfter = EditorSelection::caret({0}, 1)}.insertText({0}, 0, "x", {{"bold", true}}));
    // Typing moves the caret from 0 to 1 through the transaction itself, and that does not end the
    // style; otherwise it would apply to one character only.
    EXPECT_EQ(state.pendingStyle(), (Json{{"bold", true}}));
    state.setSelection(EditorSelection::caret({0}, 1)); // where it already is: no jump
    EXPECT_EQ(state.pendingStyle(), (Json{{"bold", true}}));
    state.setSelection(EditorSelection::caret({1}, 0));
    EXPECT_EQ(state.pendingStyle(), Json::object());
}

// ---- the change signal ----

struct EsSignalCase {
    const char* name;
    std::function<void(Transaction&)> build;
    // Indices of top-level blocks in ascending order, counted after the transaction except for
    // deleted blocks, which keep the index they had.
    std::vector<int> touched;
    bool structure;
};

TEST(EditorStateSignal, NamesTheTopLevelBlocksTouched) {
    // In the third case C is touched at 2 and two blocks then go in at 0, so it is reported as 4,
    // next to the new 0 and 1. In the move, the deleted D stays at 3 although a later insert adds
    // a block in front.
    const std::vector<EsSignalCase> cases = {
        {"text in one block", [](Transaction& t) { t.insertText({2}, 0, "x"); }, {2}, false},
        {"a nested block names its top-level block",
         [](Transaction& t) {
             t.formatText({1, 0}, 0, 1, {{"italic", true}});
         },
         {1},
         false},
        {"an insert shifts a block touched before it",
         [](Transaction& t) {
             t.insertText({2}, 0, "x").insertNodes({0}, {esBlock("N"), esBlock("M")});
         },
         {0, 1, 4},
         true},
        {"a deleted block by the index it had", [](Transaction& t) { t.deleteNodes({2}, 2); }, {2, 3}, true},
        {"a move names both places",
         [](Transaction& t) { t.deleteNodes({3}).insertNodes({0}, {esBlock("D")}); },
         {0, 3},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        EditorState state(esDoc({esBlock("A"), esBlock("B", {esBlock("b")}), esBlock("C"), esBlock("D")}), clock);
        std::vector<EditorChange> seen;
        QObject::connect(&state, &EditorState::changed, &state, [&](const EditorChange& e) { seen.push_back(e); });
        Transaction transaction;
        c.build(transaction);
        state.apply(transaction);
        // One signal for the whole transaction, not one for each operation. It is an ASSERT
        // because the next lines read seen[0].
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].touchedBlocks, c.touched);
        EXPECT_EQ(seen[0].structureChanged, c.structure);
        state.undo();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_TRUE(seen[1].fromUndo);
        state.redo();
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_TRUE(seen[2].fromRedo);
        // A redo must name the same blocks as the first apply, since a listener updates from this
        // list in either case.
        EXPECT_EQ(seen[2].touchedBlocks, c.touched);
    }
}

} // namespace
} // namespace korvella
