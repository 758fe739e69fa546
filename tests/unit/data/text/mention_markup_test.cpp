/*
 * Checks the mention link markup from four sides: parsing links out of text, showing them as plain
 * display forms, writing tokens back as links, and cutting a text into styled pieces. Apart from a
 * per-kind check and a round trip, the work is table driven: a case struct feeds a parameterized
 * test that makes one equality check. Two kinds of offset occur. Parsed tokens cover the whole
 * link in the stored markup, while tokens given to encode cover the shorter display form in plain
 * text. Both are half-open ranges in UTF-16 code units.
 */
#include "data/text/mention_markup.h"

#include <gtest/gtest.h>

namespace korvella {

// GoogleTest finds this overload by argument-dependent lookup, which does not look into an unnamed
// namespace, so it has to stay outside the one below. Without it a failed comparison would not
// show the tokens in this readable form.
void PrintTo(const MentionToken& t, std::ostream* os) {
    *os << "{" << t.name.toStdString() << " " << t.type.toStdString() << ":" << t.id.toStdString() << " [" << t.start
        << "," << t.end << ") kind " << int(t.kind) << "}";
}

namespace {

using K = MentionTriggerType;

// Takes the name first, while the braces fill the struct with the id first. All three are QString,
// so swapping two of them still compiles and shows up only as failing comparisons.
MentionToken token(QString name, QString type, QString id, int start, int end, K kind) {
    return {std::move(id), std::move(type), std::move(name), start, end, kind};
}

struct ParseCase {
    // Becomes the suffix of the generated test name, so it must be unique within its table and
    // hold only letters, digits or underscores.
    const char* name;
    QString text;
    QList<MentionToken> expected;
};

class ParseMentionLinks : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseMentionLinks, FindsEveryLink) {
    // List equality also compares the order, so the expected tokens must be written by ascending
    // start.
    EXPECT_EQ(parseMentionLinks(GetParam().text), GetParam().expected);
}

// The end lies one past the closing parenthesis: in "person" the link starts at 5 and is 6 + 11 =
// 17 units long, which gives 22. The id begins after the first colon, so "task:1:2" splits into
// type "task" and id "1:2". A name may hold an opening bracket or a line break, but a closing
// bracket inside it, or an empty name, type or id, means that no token results.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseMentionLinks,
    ::testing::Values(
        ParseCase{"plain", u"buy milk"_qs, {}}, ParseCase{"empty", u""_qs, {}},
        ParseCase{"person", u"call [@Ann](person:p1)"_qs, {token(u"Ann"_qs, u"person"_qs, u"p1"_qs, 5, 22, K::At)}},
        // Sorted by start whatever the scan order; the hash link's type is read, not assumed to be a tag.
        ParseCase{"hashBeforePerson",
                  u"[#home](project:h) with [@Ann](person:p1)"_qs,
                  {token(u"home"_qs, u"project"_qs, u"h"_qs, 0, 18, K::Hash),
                   token(u"Ann"_qs, u"person"_qs, u"p1"_qs, 24, 41, K::At)}},
        ParseCase{
            "wiki", u"see [[[Plan]]](note:n9)."_qs, {token(u"Plan"_qs, u"note"_qs, u"n9"_qs, 4, 23, K::WikiLink)}},
        ParseCase{"idHoldsColon", u"[@A](task:1:2)"_qs, {token(u"A"_qs, u"task"_qs, u"1:2"_qs, 0, 14, K::At)}},
        ParseCase{"nameWithBracket", u"[@A]b](person:p1)"_qs, {}}, ParseCase{"emptyId", u"[@Ann](person:)"_qs, {}},
        ParseCase{"emptyType", u"[@Ann](:p1)"_qs, {}}, ParseCase{"emptyName", u"[@](person:p1)"_qs, {}},
        ParseCase{"noTarget", u"[@Ann]"_qs, {}},
        // Offsets are UTF-16 code units: the emoji before the link takes two.
        ParseCase{"surrogatesBefore",
                  u"\U0001F600 [@Ann](person:p1)"_qs,
                  {token(u"Ann"_qs, u"person"_qs, u"p1"_qs, 3, 20, K::At)}},
        ParseCase{"twoOfOneKind",
                  u"[@A](person:1)[@B](person:2)"_qs,
                  {token(u"A"_qs, u"person"_qs, u"1"_qs, 0, 14, K::At),
                   token(u"B"_qs, u"person"_qs, u"2"_qs, 14, 28, K::At)}},
        // An at link whose name holds the opening of a hash link: both match and both are kept, at first.
        ParseCase{
            "overlapping",
            u"[@x [#t](tag:1)](person:2)"_qs,
            {token(u"x [#t"_qs, u"tag"_qs, u"1"_qs, 0, 15, K::At), token(u"t"_qs, u"tag"_qs, u"1"_qs, 4, 15, K::Hash)}},
        ParseCase{"nameAcrossLines",
                  u"[@two\nlines](person:p)"_qs,
                  {token(u"two\nlines"_qs, u"person"_qs, u"p"_qs, 0, 22, K::At)}}),
    [](const auto& info) { return std::string(info.param.name); });

// Ties the three views of a kind together: the markup, the display form and what the parser makes
// of the markup. The name, type and id stay the same, so the differences come from the kind alone.
TEST(MentionToken, WritesAndDisplaysEachKind) {
    struct Case {
        K kind;
        const char* markup;
        const char* display;
    };
    for (const Case& c : {Case{K::At, "[@Ann](person:p1)", "@Ann"}, Case{K::Hash, "[#Ann](person:p1)", "#Ann"},
                          Case{K::WikiLink, "[[[Ann]]](person:p1)", "[[Ann]]"}}) {
        // The offsets are left at zero because neither markup() nor displayForm() is expected to
        // depend on them.
        const MentionToken t = token(u"Ann"_qs, u"person"_qs, u"p1"_qs, 0, 0, c.kind);
        EXPECT_EQ(t.markup(), QString::fromUtf8(c.markup));
        EXPECT_EQ(t.displayForm(), QString::fromUtf8(c.display));
        // What is written reads back as the same reference.
        const auto read = parseMentionLinks(t.markup());
        // Has to be an ASSERT, since the lines below index the first element and an empty list
        // would be read out of bounds.
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read[0].name, t.name);
        EXPECT_EQ(read[0].kind, c.kind);
        // The link must reach the last unit of what was written, for example 17 for the at link,
        // so no tail is left over as plain text.
        EXPECT_EQ(read[0].end, t.markup().size());
    }
}

struct PlainCase {
    const char* name;
    QString text;
    QString expected;
};

class MentionToPlainText : public ::testing::TestWithParam<PlainCase> {};

// The whole string is compared, so the text between the links is checked along with the replaced
// links.
TEST_P(MentionToPlainText, ShowsDisplayForms) {
    EXPECT_EQ(MentionMarkup::toPlainText(GetParam().text), GetParam().expected);
}

// Text that does not parse as a link passes through unchanged, whether it merely looks like a
// bracket or a replacement pattern or is a link with an empty id. In "allKinds" three links shrink
// to their display forms while the comma and the ampersand between them stay.
INSTANTIATE_TEST_SUITE_P(Texts, MentionToPlainText,
                         ::testing::Values(PlainCase{"noLinks", u"a [b] (c) $1 \\1"_qs, u"a [b] (c) $1 \\1"_qs},
                                           PlainCase{"wiki", u"see [[[Plan]]](note:n9)"_qs, u"see [[Plan]]"_qs},
                                           PlainCase{"allKinds",
                                                     u"[@Ann](person:1), [#work](tag:2) & [[[Doc]]](note:3)"_qs,
                                                     u"@Ann, #work & [[Doc]]"_qs},
                                           // A name is copied literally, replacement syntax and all.
                                           PlainCase{"nameWithBackslash", u"[@a\\1$0](person:1)"_qs, u"@a\\1$0"_qs},
                                           PlainCase{"brokenLinkKept", u"[@Ann](person:)"_qs, u"[@Ann](person:)"_qs}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EncodeCase {
    const char* name;
    QString text;
    // Offsets refer to the display forms in `text`, so "@Ann" in "call @Ann now" is 5 to 9, not
    // the longer range its link will have.
    QList<MentionToken> tokens;
    QString expected;
};

class MentionEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(MentionEncode, WritesTheLinks) {
    EXPECT_EQ(MentionMarkup::encode(GetParam().text, GetParam().tokens), GetParam().expected);
}

// The offsets act as a hint and the display form decides. A start of 40 in a text of four units
// still finds "@Ann" at 0, while a token whose display form is absent is skipped. In
// "staleOffsetsNeverNest" the single "@Ann" at 2 goes to token b, whose start matches exactly;
// token a then has no occurrence left and writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Titles, MentionEncode,
    ::testing::Values(EncodeCase{"none", u"call Ann"_qs, {}, u"call Ann"_qs},
                      EncodeCase{"one",
                                 u"call @Ann now"_qs,
                                 {token(u"Ann"_qs, u"person"_qs, u"p1"_qs, 5, 9, K::At)},
                                 u"call [@Ann](person:p1) now"_qs},
                      EncodeCase{"missingDisplayFormSkipped",
                                 u"call Bob"_qs,
                                 {token(u"Ann"_qs, u"person"_qs, u"p1"_qs, 5, 9, K::At)},
                                 u"call Bob"_qs},
                      EncodeCase{"allKindsAnyOrder",
                                 u"#work for @Ann in [[Doc]]"_qs,
                                 {token(u"Doc"_qs, u"note"_qs, u"3"_qs, 18, 25, K::WikiLink),
                                  token(u"work"_qs, u"tag"_qs, u"2"_qs, 0, 5, K::Hash),
                                  token(u"Ann"_qs, u"person"_qs, u"1"_qs, 10, 14, K::At)},
                                 u"[#work](tag:2) for [@Ann](person:1) in [[[Doc]]](note:3)"_qs},
                      // The same display form twice: each token takes the occurrence at its own start.
                      EncodeCase{"sameNameTwice",
                                 u"@Ann and @Ann"_qs,
                                 {token(u"Ann"_qs, u"person"_qs, u"a"_qs, 0, 4, K::At),
                                  token(u"Ann"_qs, u"person"_qs, u"b"_qs, 9, 13, K::At)},
                                 u"[@Ann](person:a) and [@Ann](person:b)"_qs},
                      // Stale offsets: the nearest occurrence is taken, never the copy inside a link already written.
                      EncodeCase{"staleOffsetsNeverNest",
                                 u"x @Ann"_qs,
                                 {token(u"Ann"_qs, u"person"_qs, u"a"_qs, 0, 4, K::At),
                                  token(u"Ann"_qs, u"person"_qs, u"b"_qs, 2, 6, K::At)},
                                 u"x [@Ann](person:b)"_qs},
                      EncodeCase{"staleOffsetMovedText",
                                 u"please call @Ann"_qs,
                                 {token(u"Ann"_qs, u"person"_qs, u"p1"_qs, 5, 9, K::At)},
                                 u"please call [@Ann](person:p1)"_qs},
                      EncodeCase{"offsetPastTheEnd",
                                 u"@Ann"_qs,
                                 {token(u"Ann"_qs, u"person"_qs, u"p1"_qs, 40, 44, K::At)},
                                 u"[@Ann](person:p1)"_qs}),
    [](const auto& info) { return std::string(info.param.name); });

// Encoding the plain text with shifted tokens must give back the stored string exactly. The parsed
// offsets cannot be used as they are, because they count the markup that toPlainText removes.
TEST(MentionEncode, RoundTripsThroughPlainText) {
    const QString stored = u"[#work](tag:2) for [@Ann](person:1) in [[[Doc]]](note:3)"_qs;
    const QString plain = MentionMarkup::toPlainText(stored);
    // The display-form offsets of the parsed tokens, as a field holding the plain text would keep them.
    QList<MentionToken> tokens = parseMentionLinks(stored);
    // Units removed by the links before the current one. It grows by 14 - 5 = 9 after "#work" and
    // by 16 - 4 = 12 after "@Ann", so the last link moves from 39 to 39 - 21 = 18. This relies on
    // the parser returning tokens sorted by start.
    int shift = 0;
    for (MentionToken& t : tokens) {
        // Must be taken before start and end are overwritten, as it is the length of the link in
        // the stored markup.
        const int written = t.end - t.start;
        t.start -= shift;
        t.end = t.start + int(t.displayForm().size());
        // Added after the token itself has moved, because a link's own shortening affects only the
        // text behind it.
        shift += written - int(t.displayForm().size());
    }
    EXPECT_EQ(MentionMarkup::encode(plain, tokens), stored);
}

struct PiecesCase {
    const char* name;
    int length;
    QList<MentionToken> tokens;
    QList<TextSpan> highlights;
    // A piece reads as start, end, token index, highlight index, with -1 for none. No expected
    // piece carries both indices.
    QList<MentionTextPiece> expected;
};

class MentionTextPieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(MentionTextPieces, CutsByPriority) {
    const auto& c = GetParam();
    EXPECT_EQ(mentionTextPieces(c.length, c.tokens, c.highlights), c.expected);
}

// Only the range matters to the cutting, so the other fields are fixed and the expected pieces
// refer to a token by its place in the list.
MentionToken at(int start, int end) {
    return token(u"n"_qs, u"person"_qs, u"1"_qs, start, end, K::At);
}

// Ranges are treated differently at the end of the text: a token reaching past it is dropped
// whole, a highlight is cut to fit, and with nothing usable left the result is empty rather than
// one unstyled piece. Every boundary cuts, so in "tokenBeatsHighlight" the token 3 to 6 stays in
// two pieces, split at 5 where the highlight ends. In "tokensOrderedByStart" the overlap 4 to 6
// goes to index 1, which starts earlier; indices keep counting in the list as given.
INSTANTIATE_TEST_SUITE_P(
    Ranges, MentionTextPieces,
    ::testing::Values(
        PiecesCase{"nothing", 10, {}, {}, {}},
        PiecesCase{"token", 10, {at(2, 5)}, {}, {{0, 2, -1, -1}, {2, 5, 0, -1}, {5, 10, -1, -1}}},
        PiecesCase{"wholeText", 4, {at(0, 4)}, {}, {{0, 4, 0, -1}}},
        PiecesCase{"tokenPastTheEndDropped", 4, {at(2, 5)}, {}, {}},
        PiecesCase{"emptyTokenDropped", 4, {at(2, 2)}, {}, {}},
        PiecesCase{"highlightCutAtTheEnd", 6, {}, {{4, 20}}, {{0, 4, -1, -1}, {4, 6, -1, 0}}},
        PiecesCase{"highlightStartingPastTheEndDropped", 6, {}, {{8, 12}}, {}},
        PiecesCase{"highlightNegativeStartClamped", 6, {}, {{-3, 2}}, {{0, 2, -1, 0}, {2, 6, -1, -1}}},
        PiecesCase{"reversedHighlightDropped", 6, {}, {{4, 2}}, {}},
        // The overlap takes the token's style whichever comes first.
        PiecesCase{"tokenBeatsHighlight",
                   10,
                   {at(3, 6)},
                   {{0, 5}},
                   {{0, 3, -1, 0}, {3, 5, 0, -1}, {5, 6, 0, -1}, {6, 10, -1, -1}}},
        // Equal priorities: the earlier range in the list wins (tokens taken by start).
        PiecesCase{"earlierHighlightWins", 6, {}, {{0, 4}, {2, 6}}, {{0, 2, -1, 0}, {2, 4, -1, 0}, {4, 6, -1, 1}}},
        PiecesCase{"tokensOrderedByStart",
                   8,
                   {at(4, 8), at(2, 6)},
                   {},
                   {{0, 2, -1, -1}, {2, 4, 1, -1}, {4, 6, 1, -1}, {6, 8, 0, -1}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvella
