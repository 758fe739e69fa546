/*
 * Runs the find functions over small documents written in a text notation, then the search service
 * that ties them to an editor state. In the first half a query and its options go through
 * buildFindPattern, the resulting expression through findMatches, and findMatchesText flattens the
 * matches so that a table row can hold them. In the second half FindRig joins a service to a
 * state: a search selects its current match in the state, while edits applied straight to the
 * state make the service's matches stale. Those tests therefore follow a fixed order of search,
 * pick an index, edit, replace, and then compare the document, the index and the undo history.
 */
#include "features/editor/engine/editor_find.h"
#include "support/editor_notation.h"

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

// A clock that moves on by `step` microseconds each time it is read, so a time budget runs out after a known
// number of looks.
class SteppingFindClock final : public Clock {
public:
    // The step is also the first reading, since the clock adds before it returns: with a step of
    // 10 the readings are 10, 20, 30 and so on.
    explicit SteppingFindClock(std::int64_t step)
        : m_step(step) {}
    std::int64_t nowMicroseconds() const override { return m_now += m_step; }

private:
    std::int64_t m_step;
    // Mutable because reading the time is a const call on Clock, yet here each reading has to move
    // the time on.
    mutable std::int64_t m_now = 0;
};

// The matches as "path:start-end=text", one string, for tables.
QString findMatchesText(const std::vector<FindMatch>& matches) {
    // An empty list of matches joins to an empty string, which is how a table row says that
    // nothing is found.
    QStringList parts;
    for (const auto& m : matches) {
        QStringList path;
        // The path holds one index per nesting level, so the first child of the first block is
        // written 0.0.
        for (int i : m.path)
            path << QString::number(i);
        // The matched text is filled in last, so a "%1" inside it cannot be taken for a place
        // still to be filled.
        parts << QStringLiteral("%1:%2-%3=%4")
                     .arg(path.join(QLatin1Char('.')))
                     .arg(m.start)
                     .arg(m.end)
                     .arg(m.groups.value(0));
    }
    return parts.join(QLatin1Char(' '));
}

// One row of the table below. The two options are regex first, then case sensitivity; {} leaves
// both off, so the query is literal and ignores case.
struct FindCase {
    const char* name;
    const char* document;
    const char* query;
    FindOptions options;
    const char* expected;
};

// Start and end count UTF-16 units within one block, with the end exclusive. The emoji row shows
// it: the pair takes two units, so after the empty match at 0 the next one is at 2, as a match at
// 1 would split the character.
TEST(EditorFind, FindsMatchesInDocumentOrder) {
    const FindCase cases[] = {
        {"case off finds every case", "p:cat Cat CAT", "cat", {}, "0:0-3=cat 0:4-7=Cat 0:8-11=CAT"},
        {"case on finds only the same case", "p:cat Cat CAT", "cat", {false, true}, "0:0-3=cat"},
        {"a literal dot", "p:abc a.c", "a.c", {}, "0:4-7=a.c"},
        {"a regex dot", "p:abc a.c", "a.c", {true, false}, "0:0-3=abc 0:4-7=a.c"},
        {"a regex with special characters taken literally", "p:(1+1) 11", "(1+1)", {}, "0:0-5=(1+1)"},
        {"never across blocks", "p:hel\np:lo", "hello", {}, ""},
        {"children after their parent, then the next block",
         "b:one\n  b:one nested\np:one",
         "one",
         {},
         "0:0-3=one 0.0:0-3=one 1:0-3=one"},
        {"table cells in order", "table\n  cell\n    p:x\n  cell\n    p:x", "x", {}, "0.0.0:0-1=x 0.1.0:0-1=x"},
        {"blocks without text are passed over", "img\nhr\nc:x\nco:x", "x", {}, "2:0-1=x 3:0-1=x"},
        {"no overlaps", "p:aaaa", "aa", {}, "0:0-2=aa 0:2-4=aa"},
        {"an empty match moves one character on", "p:ab", "x*", {true, false}, "0:0-0= 0:1-1= 0:2-2="},
        {"an empty match steps over a surrogate pair", "p:\xF0\x9F\x98\x80", "x*", {true, false}, "0:0-0= 0:2-2="},
        {"a mention is its one placeholder character", "p:hi \xEF\xBF\xBC Ann", "Ann", {}, "0:5-8=Ann"},
        {"a caseless class", "p:Red red", "[r]ed", {true, false}, "0:0-3=Red 0:4-7=red"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto noted = test::parseNotation(QString::fromUtf8(c.document));
        // Query and document both go through fromUtf8, because some rows spell characters as UTF-8
        // bytes and the offsets hold only after decoding.
        const FindPattern pattern = buildFindPattern(QString::fromUtf8(c.query), c.options);
        ASSERT_TRUE(pattern.isValid()) << pattern.error.toStdString();
        const FindResult result = findMatches(noted.document, pattern.expression);
        // A search cut short could still return a correct beginning of the list, so completeness
        // is checked apart from the text.
        EXPECT_FALSE(result.stoppedEarly);
        EXPECT_EQ(findMatchesText(result.matches), QString::fromUtf8(c.expected));
    }
}

TEST(EditorFind, ReportsInvalidPatternsAndBoundsCostlyOnes) {
    // The same "(" is an error as a regex, with a message to show, but a valid query in literal
    // mode, where it is just a character.
    EXPECT_FALSE(buildFindPattern(QStringLiteral("("), {true, false}).isValid());
    EXPECT_FALSE(buildFindPattern(QStringLiteral("("), {true, false}).error.isEmpty());
    EXPECT_TRUE(buildFindPattern(QStringLiteral("("), {false, false}).isValid());

    // Catastrophic backtracking ends at the match limit with no match rather than running for minutes.
    const auto noted = test::parseNotation(QStringLiteral("p:") + QString(40, QLatin1Char('a')) + QStringLiteral("!"));
    // The final "!" keeps "$" from matching after the letters, so the expression would try the
    // many ways of splitting 40 letters between the two plus signs. The pattern itself is well
    // formed, so it has to count as valid; the limit shows up in findMatches as an empty result.
    const FindPattern costly = buildFindPattern(QStringLiteral("(a+)+$"), {true, false}, {1000, 1'000'000});
    ASSERT_TRUE(costly.isValid());
    EXPECT_TRUE(findMatches(noted.document, costly.expression).matches.empty());

    // The time budget: the clock moves 10 µs a look, so a 25 µs budget covers two blocks and stops at the third.
    const auto many = test::parseNotation(QStringLiteral("p:x\np:x\np:x\np:x"));
    SteppingFindClock clock(10);
    const FindPattern x = buildFindPattern(QStringLiteral("x"), {});
    // The matches found before the budget ran out are kept, so the caller gets the first two
    // blocks' matches together with stoppedEarly.
    const FindResult result = findMatches(many.document, x.expression, clock, {1000, 25});
    EXPECT_TRUE(result.stoppedEarly);
    EXPECT_EQ(findMatchesText(result.matches), QStringLiteral("0:0-1=x 1:0-1=x"));
}

TEST(EditorFind, ExpandsGroupReferences) {
    struct Case {
        const char* replacement;
        const char* expected;
    };
    // Group 0 is the whole match and groups 1 and 2 are the captures, so "\2 \1" gives "blue red".
    // The range 0 to 8 is the length of "red-blue".
    const FindMatch match{{0}, 0, 8, {QStringLiteral("red-blue"), QStringLiteral("red"), QStringLiteral("blue")}};
    const Case cases[] = {
        {"\\2 \\1", "blue red"},
        {"<\\0>", "<red-blue>"},
        {"\\10", "red0"},           // one digit: group 1, then "0"
        {"\\3", "\\3"},             // no such group: as written
        {"$1 \\x \\", "$1 \\x \\"}, // "$" and other escapes are plain text
        {"\\\\1", "\\red"},         // no escape for a backslash
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandGroupReferences(QString::fromUtf8(c.replacement), match), QString::fromUtf8(c.expected))
            << c.replacement;
    // A group's own text is never read as a reference again.
    const FindMatch tricky{{0}, 0, 4, {QStringLiteral("\\2-x"), QStringLiteral("\\2"), QStringLiteral("x")}};
    // Expansion has to be a single pass: group 1 holds the characters "\2", and a second pass
    // would turn them into "x".
    EXPECT_EQ(expandGroupReferences(QStringLiteral("\\1"), tricky), QStringLiteral("\\2"));
}

TEST(EditorFind, CounterText) {
    // An empty query gives no text at all, even with three matches passed in. Otherwise the index
    // counts from zero and the text from one, so index 1 of 7 reads "2 of 7"; with no matches the
    // index is -1.
    EXPECT_EQ(findCounterText({}, 3, 0), QString());
    EXPECT_EQ(findCounterText(QStringLiteral("a"), 7, 1), QStringLiteral("2 of 7"));
    EXPECT_EQ(findCounterText(QStringLiteral("a"), 0, -1), QStringLiteral("No results"));
}

// A service over a document written in the notation.
struct FindRig {
    explicit FindRig(const char* document)
        : state(test::parseNotation(QString::fromUtf8(document)).document)
        , service(state) {}
    QString doc() const { return test::notation(state.document()); }
    // Has to stay above service: members are constructed in the order they are declared, and
    // service is built from state.
    EditorState state;
    EditorSearchService service;
};

// The index belongs to the service and outlives a change of query: a new search keeps it where the
// new list is long enough and otherwise falls back to the last match.
TEST(EditorSearchService, StepsWrapAndKeepTheIndexAcrossSearches) {
    FindRig rig("p:ab ab ab ab ab ab ab ab");
    rig.service.search(QStringLiteral("a"));
    ASSERT_EQ(rig.service.matches().size(), 8u);
    EXPECT_EQ(rig.service.currentIndex(), 0);
    // True steps backwards, so from index 0 it wraps to the last of the eight matches; false steps
    // forwards and wraps from 7 to 0.
    rig.service.step(true);
    EXPECT_EQ(rig.service.currentIndex(), 7);
    rig.service.step(false);
    EXPECT_EQ(rig.service.currentIndex(), 0);
    rig.service.selectIndex(2);
    // Eight matches again, so index 2 still exists and is kept.
    rig.service.search(QStringLiteral("ab"));
    EXPECT_EQ(rig.service.currentIndex(), 2);
    // A longer query that matches twice: "3 of 8" becomes "2 of 2".
    FindRig two("p:ab ab ab ab ab ab abc abc");
    two.service.search(QStringLiteral("ab"));
    two.service.selectIndex(2);
    two.service.search(QStringLiteral("abc"));
    // Index 2 is past the end of a list of two, so it becomes 1, the last match.
    EXPECT_EQ(two.service.currentIndex(), 1);
    EXPECT_EQ(findCounterText(QStringLiteral("abc"), int(two.service.matches().size()), two.service.currentIndex()),
              QStringLiteral("2 of 2"));
    // The current match is the selection, shown as the search's own.
    const EditorSelection expected{{{0}, 22}, {{0}, 25}};
    EXPECT_EQ(two.state.selection(), expected);
    EXPECT_EQ(two.service.highlight(), expected);
}

// A broken pattern empties the list and sets patternInvalid, but query() goes on returning the
// last query that could be used. The next valid search clears the flag.
TEST(EditorSearchService, InvalidPatternKeepsThePreviousQuery) {
    FindRig rig("p:(a) a");
    rig.service.setRegex(true);
    rig.service.search(QStringLiteral("a"));
    ASSERT_EQ(rig.service.matches().size(), 2u);
    int changed = 0;
    // Connected after the first search, so the count covers just the failed one, which has to
    // announce the emptied list exactly once.
    QObject::connect(&rig.service, &EditorSearchService::matchesChanged, &rig.service, [&changed] { ++changed; });
    rig.service.search(QStringLiteral("("));
    EXPECT_TRUE(rig.service.matches().empty());
    EXPECT_TRUE(rig.service.patternInvalid());
    EXPECT_EQ(rig.service.query(), QStringLiteral("a"));
    EXPECT_EQ(changed, 1);
    // An escaped parenthesis is a valid regex and occurs once in "(a) a".
    rig.service.search(QStringLiteral("\\("));
    EXPECT_FALSE(rig.service.patternInvalid());
    EXPECT_EQ(rig.service.matches().size(), 1u);
}

// One replacement: regex sets how both query and replacement are read, and all chooses between
// replaceAll and replaceCurrent.
struct ReplaceCase {
    const char* name;
    const char* document;
    const char* query;
    bool regex;
    const char* replacement;
    bool all;
    const char* expected;
};

// New text takes the style of what stands before the match, as "XY" after bold "ab" becomes bold.
// At a block start there is nothing before it, so the first run decides. Links differ: replacing
// "here" inside a link keeps the link although plain text comes before, while "now" right after a
// link does not join it.
TEST(EditorSearchService, ReplacesWithTheAttributesOfTheInsertPoint) {
    const ReplaceCase cases[] = {
        {"group references", "p:red-blue", "(\\w+)-(\\w+)", true, "\\2 \\1", false, "p:blue red"},
        {"no references in literal mode", "p:a1", "a1", false, "\\0", false, "p:\\0"},
        {"an empty replacement changes nothing", "p:cat", "cat", false, "", false, "p:cat"},
        {"an empty replacement changes nothing, all", "p:cat cat", "cat", false, "", true, "p:cat cat"},
        {"after bold text: bold", "p:<bold>ab</>cd", "cd", false, "XY", false, "p:<bold>abXY</>"},
        {"at a block start: the first run's", "p:<italic>ab</>cd", "ab", false, "X", false, "p:<italic>X</>cd"},
        {"inside a link after plain text: the link", "p:see <href=u>here</>", "here", false, "there", false,
         "p:see <href=u>there</>"},
        {"right after a link: not the link", "p:<href=u>here</>now", "now", false, "then", false,
         "p:<href=u>here</>then"},
        {"every match at once, each block", "p:a a a\nb:a", "a", false, "bb", true, "p:bb bb bb\nb:bb"},
        {"all with references", "p:1-2 3-4", "(\\d)-(\\d)", true, "\\2\\1", true, "p:21 43"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FindRig rig(c.document);
        // Set before the search so that the query is read in the row's mode from the start.
        rig.service.setRegex(c.regex);
        rig.service.search(QString::fromUtf8(c.query));
        const QString replacement = QString::fromUtf8(c.replacement);
        if (c.all)
            rig.service.replaceAll(replacement);
        else
            rig.service.replaceCurrent(replacement);
        EXPECT_EQ(rig.doc(), QString::fromUtf8(c.expected));
    }
}

TEST(EditorSearchService, ReplaceCurrentMovesOnAndReplaceAllIsOneStep) {
    FindRig rig("p:x x x\np:x");
    rig.service.search(QStringLiteral("x"));
    // Index 1 is the "x" at offset 2, so after the replacement the matches left are at 0 and 4 in
    // the first block and 0 in the second.
    rig.service.selectIndex(1);
    EXPECT_TRUE(rig.service.replaceCurrent(QStringLiteral("y")));
    EXPECT_EQ(rig.doc(), QStringLiteral("p:x y x\np:x"));
    EXPECT_EQ(rig.service.matches().size(), 3u);
    EXPECT_EQ(rig.service.currentIndex(), 1); // now the match after the replaced text
    EXPECT_EQ(rig.service.currentMatch()->start, 4);
    rig.state.undo();
    EXPECT_EQ(rig.doc(), QStringLiteral("p:x x x\np:x"));
    // Searching and selecting leave no undo steps, so undoing the one replacement empties the
    // history.
    EXPECT_FALSE(rig.state.canUndo());

    // Ten matches, the replacement itself matching: all replaced, the list empty, one undo gives them all back.
    FindRig ten("p:a a a a a a a a a a");
    ten.service.search(QStringLiteral("a"));
    ASSERT_EQ(ten.service.matches().size(), 10u);
    EXPECT_TRUE(ten.service.replaceAll(QStringLiteral("aa")));
    EXPECT_EQ(ten.doc(), QStringLiteral("p:aa aa aa aa aa aa aa aa aa aa"));
    // The new text holds twenty more matches for "a"; leaving the list empty keeps a second
    // Replace all from growing the text again.
    EXPECT_TRUE(ten.service.matches().empty());
    ten.state.undo();
    EXPECT_EQ(ten.doc(), QStringLiteral("p:a a a a a a a a a a"));
    EXPECT_FALSE(ten.state.canUndo());
}

TEST(EditorSearchService, NeverReplacesAMatchEditedAway) {
    // The word was edited after the search: nothing is replaced, the search runs again and shows the match now
    // at that index.
    FindRig rig("p:one cat\np:two cat");
    rig.service.search(QStringLiteral("cat"));
    Transaction edit;
    // Moves the first "cat" from offset 4 to 8 and puts "big" where the service still expects the
    // match.
    edit.insertText({0}, 4, QStringLiteral("big "));
    rig.state.apply(edit);
    EXPECT_FALSE(rig.service.replaceCurrent(QStringLiteral("dog")));
    EXPECT_EQ(rig.doc(), QStringLiteral("p:one big cat\np:two cat"));
    ASSERT_NE(rig.service.currentMatch(), nullptr);
    EXPECT_EQ(rig.service.currentMatch()->start, 8);
    // The refused call above has already refreshed the matches, so the same call now succeeds.
    EXPECT_TRUE(rig.service.replaceCurrent(QStringLiteral("dog")));
    EXPECT_EQ(rig.doc(), QStringLiteral("p:one big dog\np:two cat"));

    // A block inserted above moves the shown match: the text now at the old place is not replaced blindly.
    FindRig shifted("p:cat\np:cat");
    shifted.service.search(QStringLiteral("cat"));
    Transaction above;
    // The new block also reads "cat", so block 0 still has the expected text at 0 to 3. Comparing
    // the text at the old place would therefore not reveal that the match has moved.
    above.insertNodes({0},
                      {BlockNode::textBlock(QStringLiteral("paragraph"), Delta({TextRun{QStringLiteral("cat")}}))});
    shifted.state.apply(above);
    EXPECT_FALSE(shifted.service.replaceCurrent(QStringLiteral("dog")));
    EXPECT_EQ(shifted.doc(), QStringLiteral("p:cat\np:cat\np:cat"));

    // A deleted block: searched again, and Replace all acts on what is there now.
    FindRig gone("p:cat\np:cat");
    gone.service.search(QStringLiteral("cat"));
    gone.service.selectIndex(1);
    Transaction removal;
    // Removes the block that holds the current match, so its path {1} no longer leads anywhere.
    removal.deleteNodes({1});
    gone.state.apply(removal);
    EXPECT_FALSE(gone.service.replaceCurrent(QStringLiteral("dog")));
    EXPECT_EQ(gone.service.matches().size(), 1u);
    gone.service.search(QStringLiteral("cat"));
    Transaction more;
    // The last search found one match, but the block now reads "cat cat". Both become "dog", so
    // replaceAll works from a new search and not from the stored list.
    more.insertText({0}, 0, QStringLiteral("cat "));
    gone.state.apply(more);
    EXPECT_TRUE(gone.service.replaceAll(QStringLiteral("dog")));
    EXPECT_EQ(gone.doc(), QStringLiteral("p:dog dog"));
}

TEST(EditorSearchService, ClosingRemovesTheSearchSelection) {
    FindRig rig("p:find me");
    rig.service.search(QStringLiteral("me"));
    ASSERT_TRUE(rig.service.highlight());
    rig.service.close();
    EXPECT_FALSE(rig.service.highlight());
    EXPECT_TRUE(rig.service.matches().empty());
    // The selection collapses to the end of the match: "me" runs from 5 to 7, so the caret lands
    // at 7.
    EXPECT_EQ(rig.state.selection(), EditorSelection::caret({0}, 7));
    // A selection the user made since is left alone.
    FindRig moved("p:find me");
    moved.service.search(QStringLiteral("me"));
    // The selection no longer equals the one the search made, so closing must not move it.
    moved.state.setSelection(EditorSelection::caret({0}, 1));
    moved.service.close();
    EXPECT_EQ(moved.state.selection(), EditorSelection::caret({0}, 1));
}

} // namespace
} // namespace korvella
