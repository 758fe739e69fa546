/*
 * Checks the text helpers behind a note's detail view: word counts, the short daily date, the
 * copied markdown, the delete question, the column inset, and the lookups that find a mentioned
 * block and its text range. The first tests pass literals to a helper and compare the result. The
 * last two share one rich document built by noteMentionDocument, whose top-level blocks are
 * numbered from 0, so their expected indexes and offsets depend on its order and wording.
 */
#include "features/editor/engine/unified_editor_controller.h"
#include "features/notes/note_detail_text.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

struct NoteWordsCase {
    const char* body;
    int count;
    const char* label;
};

// Punctuation does not split a word: "don't-stop, now!" has one blank inside, so it counts 2.
// Blank text gives 0 and an empty label instead of "0 words", and a count of 1 takes the singular.
TEST(NoteDetailText, CountsRunsOfNonSpace) {
    const NoteWordsCase cases[] = {
        {"", 0, ""},
        {"   \n\t ", 0, ""},
        {"one", 1, "1 word"},
        {"one   two\t\tthree", 3, "3 words"},
        {"  leading and trailing  ", 3, "3 words"},
        {"line one\nline two", 4, "4 words"},
        {"don't-stop, now!", 2, "2 words"},
    };
    for (const NoteWordsCase& c : cases) {
        const int count = noteWordCount(QString::fromUtf8(c.body));
        EXPECT_EQ(count, c.count) << c.body;
        EXPECT_EQ(noteWordCountText(count), QString::fromUtf8(c.label)) << c.body;
    }
}

TEST(NoteDetailText, DailyDateIsTheShortMonthAndTheDay) {
    EXPECT_EQ(noteDailyDateText(DateTime::utc(2026, 3, 5)), QStringLiteral("Mar 5"));
    EXPECT_EQ(noteDailyDateText(DateTime::utc(2026, 12, 31)), QStringLiteral("Dec 31"));
    EXPECT_EQ(noteDailyDateText(DateTime::utc(2027, 1, 1)), QStringLiteral("Jan 1"));
}

struct NoteCopyCase {
    const char* name;
    const char* title;
    const char* body;
    const char* copied;
};

// Title and body are trimmed before they are joined, and the blank line between them appears when
// both have text. Markdown signs in the title are escaped so that they stay literal inside the
// heading, while the body's markdown is copied as written.
TEST(NoteDetailText, CopiesTheTitleAsAHeadingAboveTheBody) {
    const NoteCopyCase cases[] = {
        {"both", "Trip", "Pack **light**", "# Trip\n\nPack **light**"},
        {"title only", "Trip", "", "# Trip"},
        {"body only", "", "Pack light", "Pack light"},
        {"both trimmed", "  Trip  ", "\n\nPack light\n\n", "# Trip\n\nPack light"},
        {"nothing", "   ", "  \n ", ""},
        {"title with markdown signs", "1. *Draft* #2", "", "# 1\\. \\*Draft\\* \\#2"},
    };
    for (const NoteCopyCase& c : cases)
        EXPECT_EQ(noteCopyText(QString::fromUtf8(c.title), QString::fromUtf8(c.body)), QString::fromUtf8(c.copied))
            << c.name;
}

TEST(NoteDetailText, DeleteQuestionNamesTheNoteOrCallsItUntitled) {
    EXPECT_EQ(noteDeleteQuestion(QStringLiteral(" Groceries ")),
              QStringLiteral("Are you sure you want to delete \"Groceries\"?"));
    EXPECT_EQ(noteDeleteQuestion(QStringLiteral("   ")),
              QStringLiteral("Are you sure you want to delete this untitled note?"));
}

// The first argument is the available width and the result is the margin at the side: (1000 - 720)
// / 2 = 140. At 768 that sum gives exactly the minimum of 24, and at 700, where it would be
// negative, the minimum holds. With the flag set, width 400 gets 16.
TEST(NoteDetailText, TextColumnIsAtMost720WideAndCentred) {
    EXPECT_EQ(noteDetailTextInset(400, true), 16);
    EXPECT_EQ(noteDetailTextInset(700, false), 24);
    EXPECT_EQ(noteDetailTextInset(768, false), 24);
    EXPECT_EQ(noteDetailTextInset(1000, false), 140);
    EXPECT_EQ(noteDetailTextInset(1440, false), 360);
}

std::unique_ptr<UnifiedEditorController> noteMentionDocument() {
    const char* json = R"json({"document":{"type":"page","children":[
        {"type":"paragraph","data":{"delta":[{"insert":"Plain opening line"}]}},
        {"type":"paragraph","data":{"delta":[{"insert":"Call "},
            {"insert":"\uFFFC","attributes":{"mention":{"id":"p1","type":"person","name":"Ada Lovelace"}}},
            {"insert":" today"}]}},
        {"type":"bulleted_list","data":{"delta":[{"insert":"Outer"}]},"children":[
            {"type":"paragraph","data":{"delta":[{"insert":"inner with "},
                {"insert":"\uFFFC","attributes":{"tag":{"name":"Budget"}}}]}}]},
        {"type":"paragraph","data":{"delta":[{"insert":"Written as [@Grace](person:p2)"}]}},
        {"type":"divider","data":{}}]}})json";
    return UnifiedEditorController::fromContent(std::nullopt, QString::fromUtf8(json));
}

struct NoteMentionCase {
    const char* name;
    const char* mention;
    const char* mentionName; // nullptr: none
    int block;               // -1: none
};

TEST(NoteDetailText, RevealsTheFirstBlockThatMentionsTheEntity) {
    const auto editor = noteMentionDocument();
    // Where the id p9 matches nothing, the name decides. A hit in a nested block answers with the
    // top-level index, so the tag Budget inside the list gives 2. An empty id gives none even
    // though "Plain" occurs in block 0.
    const NoteMentionCase cases[] = {
        {"a mention run with the id", "p1", nullptr, 1},     {"the id in the block's text", "p2", nullptr, 3},
        {"no match and no name", "p9", nullptr, -1},         {"the name in the text, any case", "p9", "PLAIN", 0},
        {"the name of a mention", "p9", "lovelace", 1},      {"the name of a tag in a nested block", "p9", "budget", 2},
        {"a name that matches nothing", "p9", "nobody", -1}, {"a name without an id reveals nothing", "", "Plain", -1},
    };
    for (const NoteMentionCase& c : cases) {
        const std::optional<QString> name =
            c.mentionName ? std::optional<QString>(QString::fromUtf8(c.mentionName)) : std::nullopt;
        const std::optional<int> block = noteMentionBlock(editor->document(), QString::fromUtf8(c.mention), name);
        EXPECT_EQ(block.value_or(-1), c.block) << c.name;
    }
}

TEST(NoteDetailText, BlockTextSpansTheBlockAndItsChildren) {
    const auto editor = noteMentionDocument();
    const auto paragraph = noteBlockText(editor->document(), 0);
    // Ends the test here when no range came back, because the next lines dereference it.
    ASSERT_TRUE(paragraph);
    EXPECT_EQ(paragraph->start, (TextPosition{{0}, 0}));
    EXPECT_EQ(paragraph->end, (TextPosition{{0}, 18}));
    const auto list = noteBlockText(editor->document(), 2);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->start, (TextPosition{{2}, 0}));
    // The path {2, 0} is the first child of block 2. "inner with " has 11 characters and the tag's
    // placeholder adds one, so the end offset is 12.
    EXPECT_EQ(list->end, (TextPosition{{2, 0}, 12})) << "ends in the nested block, after its tag";
    EXPECT_FALSE(noteBlockText(editor->document(), 4)) << "a divider has no text";
    // The last block is 4, so index 9 is out of range and gives no result.
    EXPECT_FALSE(noteBlockText(editor->document(), 9));
}

} // namespace
} // namespace korvella
