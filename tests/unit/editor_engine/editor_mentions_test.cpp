/*
 * Follows a mention from typing to deletion. A backward scan finds the "@" before the caret,
 * mentionQueryAt turns it into a path, start and query text, and insertMention replaces that
 * stretch with one embed character carrying the mention as an attribute. Backspace then removes
 * the embed as a unit. The controller holds both the editor state and a list of mentions, and
 * inserting or deleting has to keep that list in step with the document.
 */
#include "features/editor/engine/editor_mentions.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "support/editor_notation.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvella {
namespace {

// Offsets count UTF-16 units, as in QString; trigger is the index of the "@" itself.
struct TriggerScanCase {
    const char* name;
    const char16_t* text;
    int caret;
    std::optional<int> trigger;
};

TEST(MentionTriggerScan, FindsTheAtThatStartsAWord) {
    // The scan walks back from the caret until it meets a space or an "@" that starts a word. In
    // "x @foo@bar" the "@" at 6 follows a letter and is passed, and the one at 2 follows a space
    // and is taken. A tab neither ends the scan nor counts as a word boundary, while a newline
    // does make the "@" after it valid. A caret beyond the text gives no result.
    const TriggerScanCase cases[] = {
        {"at the block start", u"@", 1, 0},
        {"after a space", u"hi @ab", 6, 3},
        {"after a newline", u"a\n@x", 4, 2},
        {"inside a word (a mail address)", u"mail a@b", 8, std::nullopt},
        {"a second @ is part of the query", u"x @foo@bar", 10, 2},
        {"a space ends the word", u"@a b", 4, std::nullopt},
        {"a tab does not stop the scan", u"@a\tb", 4, 0},
        {"an @ after a tab is inside a word", u"x\t@y", 4, std::nullopt},
        {"caret at the start", u"@ab", 0, std::nullopt},
        {"caret past the text", u"@ab", 4, std::nullopt},
        {"caret in the middle of the word", u"@abc", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findMentionTrigger(QString::fromUtf16(c.text), c.caret), c.trigger);
    }
}

TEST(MentionTriggerScan, NeedsACollapsedCaretInText) {
    struct Case {
        const char* notation;
        std::optional<MentionQuery> query;
    };
    // The start points at the "@" while the query text leaves it out: in "say @ad" they are 4 and
    // "ad". A bare "@" is a valid query with empty text, which differs from having no query.
    const Case cases[] = {
        {"p:say @ad|", MentionQuery{{0}, 4, QStringLiteral("ad")}},
        {"p:say @|", MentionQuery{{0}, 4, QString()}},
        {"b:x\n  b:@a|", MentionQuery{{0, 0}, 0, QStringLiteral("a")}},
        {"p:say [@ad]", std::nullopt},
        {"hr|", std::nullopt},
        {"p:|@ad", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notation);
        auto noted = test::parseNotation(QString::fromUtf8(c.notation));
        EditorState state(noted.document);
        state.setSelection(noted.selection);
        EXPECT_EQ(mentionQueryAt(state), c.query);
    }
}

// The braces take the id first and the type second, while the JSON written later has the type
// first.
MentionReference adaMention() {
    return {QStringLiteral("p1"), QStringLiteral("person"), QStringLiteral("Ada")};
}

// The document passes through JSON because the controller is created from sources. The selection
// is set afterwards on the controller's own state, since that state does not exist earlier.
std::unique_ptr<UnifiedEditorController> mentionController(const char* notation) {
    auto noted = test::parseNotation(QString::fromUtf8(notation));
    UnifiedEditorController::Sources sources;
    sources.document = blockDocumentToJson(noted.document);
    auto controller = UnifiedEditorController::create(std::move(sources));
    controller->editorState().setSelection(noted.selection);
    return controller;
}

TEST(InsertMention, ReplacesTheQueryWithTheEmbedAndASpace) {
    auto controller = mentionController("p:Hi @ad|!");
    EditorState& state = controller->editorState();
    // The length 2 covers "ad" without the "@", so three characters from offset 3 are replaced by
    // the embed and a space. The caret lands at 3 + 1 + 1 = 5.
    const auto token = insertMention(*controller, {0}, 3, 2, adaMention());
    ASSERT_TRUE(token.has_value());
    // This refers to the runs inside the live document, so it is read before the undo further down
    // changes them.
    const auto& runs = state.document().blocks()[0].delta->runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, QStringLiteral("Hi "));
    EXPECT_EQ(runs[1].text, QString(QChar(embedCharacter)));
    EXPECT_EQ(runs[1].attributes.dump(), R"({"mention":{"type":"person","id":"p1","name":"Ada","triggerType":"at"}})");
    // The inserted space has no attributes, so it joins the "!" in one run. Had it inherited the
    // mention, it could not share a run with plain text.
    EXPECT_EQ(runs[2].text, QStringLiteral(" !")) << "the space carries no mention";
    EXPECT_EQ(state.selection(), EditorSelection::caret({0}, 5));
    EXPECT_EQ(token->start, 3);
    EXPECT_EQ(token->end, 4);
    ASSERT_EQ(controller->mentions().size(), 1);
    EXPECT_EQ(controller->mentions().front(), *token);

    state.undo();
    EXPECT_EQ(test::notation(state.document()), QStringLiteral("p:Hi @ad!"));
    EXPECT_FALSE(state.canUndo());
}

TEST(InsertMention, UsesTheQueryLengthWhenTheCaretIsElsewhere) {
    // The caret is in another block, so the end of the query comes from the length argument: "@ad"
    // goes, and the inserted space meets the one before "tail", giving two.
    auto controller = mentionController("p:@ad tail\np:|");
    ASSERT_TRUE(insertMention(*controller, {0}, 0, 2, adaMention()).has_value());
    EXPECT_EQ(controller->document().blocks()[0].delta->plainText(), QString(QChar(embedCharacter)) + "  tail");
}

TEST(InsertMention, InsertsNothingWhenTheBlockVanished) {
    // A path to a block that is not there and a negative start are both turned down before
    // anything changes, so neither the mention list nor the undo history is touched.
    auto controller = mentionController("p:@ad|");
    EXPECT_FALSE(insertMention(*controller, {3}, 0, 2, adaMention()).has_value());
    EXPECT_FALSE(insertMention(*controller, {0}, -1, 2, adaMention()).has_value());
    EXPECT_TRUE(controller->mentions().isEmpty());
    EXPECT_FALSE(controller->editorState().canUndo());
}

// "ab", a mention, then `after`.
Delta textWithMention(const QString& after) {
    // The embed is a single character, so it occupies offset 2 and the following text starts at 3.
    Delta delta;
    delta.append(QStringLiteral("ab"));
    delta.append(QString(QChar(embedCharacter)), Json{{"mention", adaMention().toJson()}});
    delta.append(after);
    return delta;
}

TEST(AtomicMentionBackspace, DeletesTheMentionAndItsSpaceAsOnePiece) {
    struct Case {
        const char* name;
        QString after;
        int caret;
        std::optional<std::pair<int, int>> range;
    };
    // Ranges exclude their end: 2 to 4 covers the embed and its space, and applies with the caret
    // on either side of that space. Without a space the range is 2 to 3. Once another character
    // stands between the embed and the caret, Backspace concerns that character and no range is
    // returned.
    const Case cases[] = {
        {"after the mention and its space", QStringLiteral(" cd"), 4, std::pair(2, 4)},
        {"right after the mention", QStringLiteral(" cd"), 3, std::pair(2, 4)},
        {"at the mention's start", QStringLiteral(" cd"), 2, std::nullopt},
        {"further on", QStringLiteral(" cd"), 5, std::nullopt},
        {"no space after it", QStringLiteral("cd"), 3, std::pair(2, 3)},
        {"after the character following it", QStringLiteral("cd"), 4, std::nullopt},
        {"at the block start", QStringLiteral(" cd"), 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(atomicMentionRange(textWithMention(c.after), c.caret), c.range);
    }
}

TEST(AtomicMentionBackspace, DeletesInOneStepAndRefreshesTheMentionList) {
    UnifiedEditorController::Sources sources;
    BlockDocument document;
    document.blocks().push_back(
        BlockNode::textBlock(QString::fromLatin1(BlockType::paragraph), textWithMention(QStringLiteral(" cd"))));
    sources.document = blockDocumentToJson(document);
    auto controller = UnifiedEditorController::create(std::move(sources));
    // The list is filled first, so that finding it empty later shows the deletion refreshed it.
    controller->mentions() = controller->extractMentions();
    ASSERT_EQ(controller->mentions().size(), 1);
    EditorState& state = controller->editorState();
    state.setSelection(EditorSelection::caret({0}, 4));

    EXPECT_TRUE(deleteMentionAtomically(*controller));
    EXPECT_EQ(test::notation(state), QStringLiteral("p:ab|cd"));
    EXPECT_TRUE(controller->mentions().isEmpty());
    state.undo();
    // The mentions are read from the document again here, which shows that undo brought back the
    // attribute and not just the character.
    EXPECT_EQ(controller->extractMentions().size(), 1);
    EXPECT_FALSE(state.canUndo());

    state.setSelection(EditorSelection::caret({0}, 2));
    EXPECT_FALSE(deleteMentionAtomically(*controller)) << "ordinary Backspace before the mention";
    // The range covers the embed at offset 2, yet a selection that is not collapsed is still
    // declined.
    state.setSelection(EditorSelection{{{0}, 1}, {{0}, 3}});
    EXPECT_FALSE(deleteMentionAtomically(*controller)) << "a range is the ordinary delete's";
}

} // namespace
} // namespace korvella
