/*
 * Tests the slash menu by replaying keystrokes against an editor state and a menu session. A table
 * row gives a document in text notation, the steps and the expected end; the driver feeds in the
 * steps and lets the session track the state after each one, and the runner compares the text, the
 * caret, the menu and the outcome of a pick. Separate tests cover undo, a block that disappears
 * under an open menu and the attributes of new blocks.
 */
#include "features/editor/engine/editor_commands.h"
#include "features/editor/engine/slash_menu.h"
#include "support/editor_notation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvella {
namespace {

// Drives a session the way the view does: "/" through the character shortcut, other text typed, the keys through
// the session first and on to the editor when it passes them; the tracking after every step.
struct SlashDriver {
    // Both are borrowed, so the state and the session must outlive the driver.
    EditorState& state;
    SlashMenuSession& session;
    EditorMode mode = EditorMode::full;
    // Keeps the last outcome other than nothing, so keys pressed after a pick do not wipe it out
    // before the case is checked.
    SlashPickOutcome lastPick = SlashPickOutcome::nothing;

    void key(SlashKey key, bool repeat = false) {
        const SlashKeyAnswer answer = session.handleKey(state, key, repeat);
        if (answer.picked != SlashPickOutcome::nothing)
            lastPick = answer.picked;
        // Enter is the only key passed on when the session leaves it unhandled; an arrow, tab or
        // escape then has no effect on the editor here. With Hi/xyz there is nothing to pick, so
        // enter comes through and splits the block.
        if (!answer.handled && key == SlashKey::enter)
            EditorCommands::insertNewline(state);
        session.track(state);
    }

    void moveCaret(int by) {
        // The selection must exist, and the new offset is not clamped, so a case may only step
        // within the text of the block.
        const TextPosition head = state.selection()->head;
        state.setSelection(EditorSelection::caret(head.path, head.offset + by));
        session.track(state);
    }

    // "{down}", "{up}", "{enter}", "{repeat-enter}", "{tab}", "{esc}", "{left}", "{right}", "{bs}", "{select-all}";
    // anything else is typed one character at a time.
    void run(const std::string& step) {
        // A step is compared as a whole, so a key needs a step of its own: "/h2{enter}" would be
        // typed out, braces included.
        if (step == "{down}")
            return key(SlashKey::down);
        if (step == "{up}")
            return key(SlashKey::up);
        if (step == "{enter}")
            return key(SlashKey::enter);
        if (step == "{repeat-enter}")
            return key(SlashKey::enter, true);
        if (step == "{tab}")
            return key(SlashKey::tab);
        if (step == "{esc}")
            return key(SlashKey::escape);
        if (step == "{left}")
            return moveCaret(-1);
        if (step == "{right}")
            return moveCaret(1);
        if (step == "{bs}") {
            EditorCommands::deleteBackward(state);
            session.track(state);
            return;
        }
        if (step == "{select-all}") {
            const TextPosition head = state.selection()->head;
            state.setSelection(EditorSelection{{head.path, 0}, head});
            session.track(state);
            return;
        }
        for (const QChar c : QString::fromStdString(step)) {
            // A true answer means the session has put the slash in itself, and inserting it here
            // as well would double it. On false, as in a code block or over a range, the slash
            // goes in as ordinary text.
            if (c != QLatin1Char('/') || !session.typeSlash(state, mode))
                EditorCommands::insertText(state, QString(c));
            // Tracking follows each character. For "/xyz " the session first sees a query without
            // matches and only then the space, which closes the menu.
            session.track(state);
        }
    }
};

QString slashShownTitles(const SlashMenuSession& session) {
    QStringList titles;
    for (const VisibleSlashGroup& group : session.visibleGroups()) {
        for (const SlashItem* item : group.items)
            titles << item->title;
    }
    return titles.join(QLatin1Char(','));
}

QString slashHighlightedTitle(const SlashMenuSession& session) {
    int index = 0;
    for (const VisibleSlashGroup& group : session.visibleGroups()) {
        for (const SlashItem* item : group.items) {
            // The highlight is one index running through all the groups. For /list, one down makes
            // it 1, which is Numbered List. When nothing matches, the loops end without a return
            // and the title is empty.
            if (index++ == session.state().highlighted)
                return item->title;
        }
    }
    return {};
}

// Rows are filled by position, so a new field belongs at the end. The defaults let a row whose
// menu ends closed, without a pick, stop after the expected text.
struct SlashCase {
    const char* name;
    std::string before;
    std::vector<std::string> steps;
    std::string after;
    bool open = false;
    // While open: the titles shown, comma-separated, and the highlighted one.
    std::string shown = {};
    std::string highlighted = {};
    EditorMode mode = EditorMode::full;
    SlashPickOutcome pick = SlashPickOutcome::nothing;
};

void slashRunCases(const std::vector<SlashCase>& cases) {
    for (const SlashCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto noted = test::parseNotation(QString::fromStdString(c.before));
        EditorState state(noted.document);
        state.setSelection(noted.selection);
        // Each row gets its own state and session, so nothing an earlier row left behind can
        // affect it.
        SlashMenuSession session;
        SlashDriver driver{state, session, c.mode};
        for (const std::string& step : c.steps)
            driver.run(step);
        EXPECT_EQ(test::notation(state), QString::fromStdString(c.after));
        EXPECT_EQ(session.isOpen(), c.open);
        EXPECT_EQ(driver.lastPick, c.pick);
        if (c.open) {
            EXPECT_EQ(slashShownTitles(session), QString::fromStdString(c.shown));
            EXPECT_EQ(slashHighlightedTitle(session), QString::fromStdString(c.highlighted));
        } else {
            EXPECT_EQ(session.state(), SlashMenuSession::State{}) << "a closed menu keeps nothing";
        }
    }
}

// Thirteen titles, joined the way slashShownTitles joins them. Text at index 0 and Table at index
// 12 are the ends between which the highlight wraps.
const std::string allSlashTitles = "Text,Heading 1,Heading 2,Heading 3,Bullet List,Numbered List,To-do List,Quote,"
                                   "Divider,Image,Code Block,Callout,Table";

TEST(SlashMenuSession, FiltersByTitleAndKeywords) {
    // In "/ QUOTE" the space is tracked before any letter, so a blank query has to keep the menu
    // open. In the last row three downs reach index 3, Heading 3; if that index were kept, typing
    // li would end on Divider, the fourth match, instead of Bullet List.
    slashRunCases({
        {"a bare slash lists every item in order", "p:|", {"/"}, "p:/|", true, allSlashTitles, "Text"},
        {"h2 is only the medium heading", "p:|", {"/h2"}, "p:/h2|", true, "Heading 2", "Heading 2"},
        {"list is the whole Lists group",
         "p:|",
         {"/list"},
         "p:/list|",
         true,
         "Bullet List,Numbered List,To-do List",
         "Bullet List"},
        {"task through the to-do keyword", "p:|", {"/task"}, "p:/task|", true, "To-do List", "To-do List"},
        {"case and outer spaces do not count", "p:|", {"/ QUOTE"}, "p:/ QUOTE|", true, "Quote", "Quote"},
        {"descriptions are not searched", "p:|", {"/monospace"}, "p:/monospace|", true, "", ""},
        {"no match stays open until a space", "p:|", {"/xyz"}, "p:/xyz|", true, "", ""},
        {"a space after no match closes and keeps the text", "p:|", {"/xyz "}, "p:/xyz |"},
        {"a space after a match stays open",
         "p:|",
         {"/list "},
         "p:/list |",
         true,
         "Bullet List,Numbered List,To-do List",
         "Bullet List"},
        {"a new query highlights the first match again",
         "p:|",
         {"/", "{down}", "{down}", "{down}", "li"},
         "p:/li|",
         true,
         "Bullet List,Numbered List,To-do List,Divider",
         "Bullet List"},
    });
}

TEST(SlashMenuSession, OpensOnlyOnACaretInTextOfTheFullMode) {
    // In the compact and minimal modes the text ends just as it would with an open menu, so only
    // the open flag tells the two outcomes apart.
    slashRunCases({
        {"mid sentence", "p:Hello |world", {"/"}, "p:Hello /|world", true, allSlashTitles, "Text"},
        {"in a code block a plain slash", "c:|", {"/"}, "c:/|"},
        {"compact types a plain slash", "p:|", {"/"}, "p:/|", false, {}, {}, EditorMode::compact},
        {"minimal types a plain slash", "p:|", {"/"}, "p:/|", false, {}, {}, EditorMode::minimal},
        {"a range is replaced by a plain slash", "p:[ab]", {"/"}, "p:/|"},
        {"on a divider nothing", "hr|", {"/"}, "hr|"},
    });
}

TEST(SlashMenuSession, KeysWrapPickAndClose) {
    // The query /list has three matches, so three downs go from 0 to 1 to 2 and back to 0. The
    // repeated enter must count as handled although it picks nothing, or the driver would split
    // the block.
    slashRunCases({
        {"up on the first wraps to the last", "p:|", {"/", "{up}"}, "p:/|", true, allSlashTitles, "Table"},
        {"down on the last wraps to the first",
         "p:|",
         {"/list", "{down}", "{down}", "{down}"},
         "p:/list|",
         true,
         "Bullet List,Numbered List,To-do List",
         "Bullet List"},
        {"arrows without matches change nothing", "p:|", {"/xyz", "{down}"}, "p:/xyz|", true, "", ""},
        {"escape closes and keeps the text", "p:|", {"/h", "{esc}"}, "p:/h|"},
        {"enter without matches closes and splits the block", "p:Hi|", {"/xyz", "{enter}"}, "p:Hi/xyz\np:|"},
        {"a repeated enter does nothing", "p:|", {"/h2", "{repeat-enter}"}, "p:/h2|", true, "Heading 2", "Heading 2"},
    });
}

TEST(SlashMenuSession, TrackingClosesWhenTheCaretLeavesTheSlashWord) {
    // The query runs from the slash to the caret. After /ab the caret is at 3; two steps left put
    // it at 1, where the query is empty and the full list shows although ab still follows. A third
    // step puts it before the slash.
    slashRunCases({
        {"back to just after the slash keeps it open",
         "p:|",
         {"/ab", "{left}", "{left}"},
         "p:/|ab",
         true,
         allSlashTitles,
         "Text"},
        {"moving before the slash closes", "p:|", {"/ab", "{left}", "{left}", "{left}"}, "p:|/ab"},
        {"deleting the slash closes", "p:|", {"/", "{bs}"}, "p:|"},
        {"a range closes", "p:|", {"/ab", "{select-all}"}, "p:[/ab]"},
    });
}

TEST(SlashMenuSession, PicksInsertTheirBlockInOneStep) {
    // Where the query was the block's only text, the new block takes its place. Where text stands
    // before it, as in Hello, that text stays and the new block follows, and after a divider the
    // caret lands in a new empty paragraph.
    slashRunCases({
        {"enter on a bare slash makes a paragraph in place",
         "p:|",
         {"/", "{enter}"},
         "p:|",
         false,
         {},
         {},
         EditorMode::full,
         SlashPickOutcome::inserted},
        {"h2 turns the block into a heading",
         "p:|",
         {"/h2", "{enter}"},
         "h2:|",
         false,
         {},
         {},
         EditorMode::full,
         SlashPickOutcome::inserted},
        {"tab picks too",
         "p:|",
         {"/quote", "{tab}"},
         "q:|",
         false,
         {},
         {},
         EditorMode::full,
         SlashPickOutcome::inserted},
        {"the highlighted item",
         "p:|",
         {"/list", "{down}", "{enter}"},
         "n:|",
         false,
         {},
         {},
         EditorMode::full,
         SlashPickOutcome::inserted},
        {"a divider mid sentence goes after the block",
         "p:Hello |",
         {"/div", "{enter}"},
         "p:Hello \nhr\np:|",
         false,
         {},
         {},
         EditorMode::full,
         SlashPickOutcome::inserted},
        {"a to-do", "p:|", {"/todo", "{enter}"}, "t:|", false, {}, {}, EditorMode::full, SlashPickOutcome::inserted},
        {"code", "p:|", {"/code", "{enter}"}, "c:|", false, {}, {}, EditorMode::full, SlashPickOutcome::inserted},
        {"a callout",
         "p:|",
         {"/callout", "{enter}"},
         "co:|",
         false,
         {},
         {},
         EditorMode::full,
         SlashPickOutcome::inserted},
        {"a table of two by two",
         "p:|",
         {"/table", "{enter}"},
         "table\n  cell\n    p:|\n  cell\n    p:\n  cell\n    p:\n  cell\n    p:",
         false,
         {},
         {},
         EditorMode::full,
         SlashPickOutcome::inserted},
        {"the image only removes the query and asks for a picture",
         "p:Hi |",
         {"/image", "{enter}"},
         "p:Hi |",
         false,
         {},
         {},
         EditorMode::full,
         SlashPickOutcome::pickImage},
    });
}

TEST(SlashMenuSession, APickIsOneUndoStepBackToTheTypedQuery) {
    auto noted = test::parseNotation(QStringLiteral("p:Hello |"));
    EditorState state(noted.document);
    state.setSelection(noted.selection);
    SlashMenuSession session;
    SlashDriver driver{state, session};
    driver.run("/h2");
    driver.run("{enter}");
    ASSERT_EQ(test::notation(state), QStringLiteral("p:Hello \nh2:|"));
    state.undo();
    // One undo takes back both the new heading and the removal of the query, but not the typing.
    // Only the document is compared, so the test says nothing about where the caret ends up.
    EXPECT_EQ(test::notation(state.document()), QStringLiteral("p:Hello /h2"));
    EXPECT_FALSE(session.isOpen());
}

TEST(SlashMenuSession, APickWhoseBlockVanishedDoesNothing) {
    auto noted = test::parseNotation(QStringLiteral("p:a\np:|"));
    EditorState state(noted.document);
    state.setSelection(noted.selection);
    SlashMenuSession session;
    SlashDriver driver{state, session};
    driver.run("/h1");
    // A remote refresh takes the block away without the tracking seeing it.
    Transaction remote;
    // Path 1 is the second block, the one holding /h1. The change is applied without a call to
    // track, so the session still refers to the lost block when pick is called.
    remote.deleteNodes({1});
    remote.recordUndo = false;
    state.apply(remote);
    EXPECT_EQ(session.pick(state, 0), SlashPickOutcome::nothing);
    EXPECT_FALSE(session.isOpen());
    EXPECT_EQ(test::notation(state.document()), QStringLiteral("p:a"));
}

TEST(SlashItemBlock, WritesThePartsAttributes) {
    const BlockNode numbered = *slashItemBlock(SlashItemKind::numberedList);
    // The key must be present with a null value, so presence and value are checked apart.
    EXPECT_TRUE(numbered.data.contains("number"));
    EXPECT_TRUE(numbered.attribute("number").is_null());
    EXPECT_EQ(slashItemBlock(SlashItemKind::callout)->attribute("icon"), Json("\xF0\x9F\x92\xA1"));
    EXPECT_FALSE(slashItemBlock(SlashItemKind::image).has_value());
    const BlockNode table = *slashItemBlock(SlashItemKind::table);
    EXPECT_EQ(table.attribute("colsLen"), Json(2));
    EXPECT_EQ(table.attribute("rowsLen"), Json(2));
    // Ends the test here if cells are missing, because the lines below index into the children.
    ASSERT_EQ(table.children.size(), 4u);
    // Column-major: (0, 0), (0, 1), (1, 0), (1, 1).
    EXPECT_EQ(table.children[1].attribute("colPosition"), Json(0));
    // The second cell tells the two orders apart: laid out row by row, it would be column 1, row
    // 0.
    EXPECT_EQ(table.children[1].attribute("rowPosition"), Json(1));
    EXPECT_EQ(table.children[2].attribute("colPosition"), Json(1));
}

} // namespace
} // namespace korvella
