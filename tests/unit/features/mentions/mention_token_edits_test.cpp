/*
 * Checks the pure functions that keep mention tokens in step with the text: remapping after a free
 * edit, inserting a picked result, deleting a mention as a whole and removing a trigger with its
 * query. Each takes the text and its tokens and gives new values back. Throughout, a token covers
 * the @ and the name from `start` up to but not including `end`, and tokens behind a change move
 * by the difference in length.
 */
#include "features/mentions/mention_token_edits.h"
#include "support/fake_mention_search.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

using test::mentionHit;

// The extra 1 is the @: "Ann" at 0 ends at 4. The length is counted in UTF-16 units after
// decoding, like the positions in the text.
MentionToken person(const char* name, int start) {
    const QString n = QString::fromUtf8(name);
    return {QStringLiteral("p-") + n,  QStringLiteral("person"), n, start,
            start + 1 + int(n.size()), MentionTriggerType::At};
}

// ---- every edit carries the tokens along ----------------------------------------------------------------------

struct RemapCase {
    const char* name;
    QString before;
    QString after;
    QList<MentionToken> tokens;
    QList<MentionToken> expected;
};

class RemapTokens : public ::testing::TestWithParam<RemapCase> {};

TEST_P(RemapTokens, MovesUntouchedTokensAndDropsTouchedOnes) {
    const RemapCase& c = GetParam();
    EXPECT_EQ(remapMentionTokens(c.before, c.after, c.tokens), c.expected) << c.name;
}

// Where "and" becomes "or", the text shrinks by one: Ann ends before the edit and stays, Bo moves
// from 9 to 8. An edit inside a token drops it instead of adjusting its name. The last case drops
// a token that the edit never touched, because the text at its range is "@Bob" and not "@Ann".
INSTANTIATE_TEST_SUITE_P(
    Cases, RemapTokens,
    ::testing::Values(
        RemapCase{
            "typing before a mention moves it", "hi @Ann x", "hi! @Ann x", {person("Ann", 3)}, {person("Ann", 4)}},
        RemapCase{"typing after a mention keeps it", "@Ann x", "@Ann xy", {person("Ann", 0)}, {person("Ann", 0)}},
        RemapCase{
            "deleting before a mention moves it back", "abc @Ann", "ac @Ann", {person("Ann", 4)}, {person("Ann", 3)}},
        RemapCase{"typing inside the name drops it", "@Ann x", "@Axnn x", {person("Ann", 0)}, {}},
        RemapCase{"deleting a letter of it drops it", "@Ann x", "@An x", {person("Ann", 0)}, {}},
        RemapCase{"an edit between two moves only the second",
                  "@Ann and @Bo",
                  "@Ann or @Bo",
                  {person("Ann", 0), person("Bo", 9)},
                  {person("Ann", 0), person("Bo", 8)}},
        RemapCase{"a new text drops them all", "@Ann x", "something else", {person("Ann", 0)}, {}},
        RemapCase{"a cleared text drops them all", "@Ann x", "", {person("Ann", 0)}, {}},
        RemapCase{"a token whose text is not there is dropped", "@Bob x", "@Bob xy", {person("Ann", 0)}, {}}));

// ---- a pick ----------------------------------------------------------------------------------------------------

TEST(MentionPick, ReplacesTheTriggerAndItsQuery) {
    // The trigger covers 3 to 6, the @ and its two letters. "@Ann Lee " with its blank is 9 long,
    // so the caret lands at 3 + 9 = 12.
    const ActiveTrigger trigger{MentionTriggerKind::at, QStringLiteral("an"), 3};
    const MentionEdit edit =
        insertMentionPick(QStringLiteral("hi @an"), {}, trigger, mentionHit("p1", "person", "Ann Lee"));
    EXPECT_EQ(edit.text, QStringLiteral("hi @Ann Lee "));
    EXPECT_EQ(edit.caret, 12);
    ASSERT_EQ(edit.tokens.size(), 1);
    EXPECT_EQ(edit.tokens[0].start, 3);
    EXPECT_EQ(edit.tokens[0].end, 11); // the blank is not part of it
    EXPECT_EQ(edit.tokens[0].id, QStringLiteral("p1"));
    EXPECT_EQ(edit.tokens[0].type, QStringLiteral("person"));
}

TEST(MentionPick, InsertsTheMatchedAliasAndMovesLaterTokens) {
    const ActiveTrigger trigger{MentionTriggerKind::at, QStringLiteral("ac"), 0};
    const MentionEdit edit = insertMentionPick(QStringLiteral("@ac with @Bo"), {person("Bo", 9)}, trigger,
                                               mentionHit("o1", "organization", "Acme", QStringLiteral("ACME")));
    // The blank after the query stays, so the inserted one doubles it.
    EXPECT_EQ(edit.text, QStringLiteral("@ACME  with @Bo"));
    ASSERT_EQ(edit.tokens.size(), 2);
    EXPECT_EQ(edit.tokens[0].name, QStringLiteral("ACME"));
    // Three characters, "@ac", gave way to six, "@ACME ", so Bo moves from 9 to 12.
    EXPECT_EQ(edit.tokens[1], person("Bo", 12));
    EXPECT_EQ(edit.caret, 6);
}

// ---- Backspace -------------------------------------------------------------------------------------------------

struct DeleteCase {
    const char* name;
    QString text;
    QList<MentionToken> tokens;
    int caret;
    // nullopt means that the caret touches no mention, so there is no edit to apply.
    std::optional<MentionEdit> expected;
};

class DeleteMention : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteMention, TakesTheWholeMention) {
    const DeleteCase& c = GetParam();
    EXPECT_EQ(deleteMentionAt(c.text, c.tokens, c.caret), c.expected) << c.name;
}

// A mention is taken when the caret is inside it, at its end or just behind the blank that
// follows. Only in that last position does the blank go too: from "a @Ann x" with caret 4 both
// blanks remain. In "@Ann @Bo" caret 5 is also where Bo starts, but Ann before it is the one
// removed, and Bo moves from 5 to 0. A caret at 0 has nothing before it to delete.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteMention,
    ::testing::Values(
        DeleteCase{
            "after the trailing blank: mention and blank", "@Ann x", {person("Ann", 0)}, 5, MentionEdit{"x", {}, 0}},
        DeleteCase{"inside the mention", "a @Ann x", {person("Ann", 2)}, 4, MentionEdit{"a  x", {}, 2}},
        DeleteCase{"at its end", "@Ann x", {person("Ann", 0)}, 4, MentionEdit{" x", {}, 0}},
        DeleteCase{"later tokens move back",
                   "@Ann @Bo",
                   {person("Ann", 0), person("Bo", 5)},
                   5,
                   MentionEdit{"@Bo", {person("Bo", 0)}, 0}},
        DeleteCase{"no mention there", "@Ann xy", {person("Ann", 0)}, 7, std::nullopt},
        DeleteCase{"caret at the start", "@Ann", {person("Ann", 0)}, 0, std::nullopt}));

// ---- taking a trigger out --------------------------------------------------------------------------------------

TEST(TriggerText, IsRemovedWithItsQuery) {
    // "#wo" is three long, so the token moves from 13 to 10 and the caret goes to where the
    // trigger began. The blanks on both sides stay, which leaves two in a row.
    const MentionEdit middle = removeTriggerText(QStringLiteral("buy #wo milk @Ann"), {person("Ann", 13)},
                                                 ActiveTrigger{MentionTriggerKind::hash, QStringLiteral("wo"), 4});
    EXPECT_EQ(middle.text, QStringLiteral("buy  milk @Ann"));
    EXPECT_EQ(middle.caret, 4);
    EXPECT_EQ(middle.tokens, QList<MentionToken>{person("Ann", 10)});
    // At the end of the text there is nothing behind the query to join on, and the blank before
    // the trigger is kept.
    const MentionEdit end = removeTriggerText(QStringLiteral("buy #wo"), {},
                                              ActiveTrigger{MentionTriggerKind::hash, QStringLiteral("wo"), 4});
    EXPECT_EQ(end.text, QStringLiteral("buy "));
}

} // namespace
} // namespace korvella
