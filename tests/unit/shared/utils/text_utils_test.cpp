/*
 * Checks the text helpers: previews of notes, inline Markdown removal, search matching, repair of
 * broken UTF-16, and blank tests. A preview takes the rich document through a converter first and
 * falls back to the Markdown content when that gives no text; either result is then cut to 200
 * visible characters. The converter here is a small fake, so these tests depend on the fallback
 * and not on a real document format.
 */
#include "shared/utils/text_utils.h"

#include <QLineEdit>

#include <gtest/gtest.h>
#include <simdjson.h>

#include <stdexcept>

namespace korvella {
namespace {

QString repeated(QStringView unit, int times) {
    QString s;
    for (int i = 0; i < times; ++i)
        s += unit;
    return s;
}

// A stand-in converter: the document's "text" member, or a throw for {"fail": true}.
QString fakePlainText(const simdjson::dom::element& doc) {
    // Only the member's presence counts, so {"fail": false} would throw as well.
    if (doc["fail"].error() == simdjson::SUCCESS)
        throw std::runtime_error("converter failed");
    // The view points into memory owned by the parser; the QString built below copies the
    // characters out before that can go away.
    std::string_view text;
    // A missing member or one that is not a string gives an empty result, which the preview treats
    // as no rich text.
    if (doc["text"].get(text) != simdjson::SUCCESS)
        return {};
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// delta is the rich document as JSON and content the Markdown; an unset value differs from an
// empty string, and the cases cover both.
struct PreviewCase {
    const char* name;
    std::optional<QString> delta;
    std::optional<QString> content;
    QString expected;
};

class MarkdownPreview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(MarkdownPreview, FollowsThePasses) {
    const auto& c = GetParam();
    // A broken document or a throwing converter must not escape from this call, since any
    // exception would fail the case.
    EXPECT_EQ(stripMarkdownForPreview({c.delta, c.content}, fakePlainText), c.expected);
}

// Most rows leave delta unset to exercise the Markdown passes alone. The later ones set both:
// valid rich text wins over "**md**", while malformed JSON, an array, empty text or a throwing
// converter all yield "md". Indentation before a bullet is lost here, unlike in
// stripInlineMarkdown.
INSTANTIATE_TEST_SUITE_P(
    Notes, MarkdownPreview,
    ::testing::Values(PreviewCase{"heading", {}, u"## Plan\nnext"_qs, u"Plan\nnext"_qs},
                      PreviewCase{"bold", {}, u"a **word** here"_qs, u"a word here"_qs},
                      PreviewCase{"italicAndStrike", {}, u"*soft* ~~gone~~ `code`"_qs, u"soft gone code"_qs},
                      PreviewCase{"link", {}, u"see [the docs](https://x.example/a)"_qs, u"see the docs"_qs},
                      PreviewCase{"bulletsAndNumbers", {}, u"- one\n  * two\n3. three"_qs, u"one\ntwo\nthree"_qs},
                      PreviewCase{"quote", {}, u"> said\nok"_qs, u"said\nok"_qs},
                      PreviewCase{"ruleAndTableDropped", {}, u"top\n---\n| a | b |\nend"_qs, u"top\n\nend"_qs},
                      PreviewCase{"blankRunsSqueezed", {}, u"a\n\n\n\n\nb"_qs, u"a\n\nb"_qs},
                      PreviewCase{"trimmed", {}, u"  \n text \n "_qs, u"text"_qs},
                      PreviewCase{"noContent", {}, {}, u""_qs},
                      PreviewCase{"richWins", u"{\"text\":\"rich\"}"_qs, u"**md**"_qs, u"rich"_qs},
                      PreviewCase{"malformedRich", u"{not json"_qs, u"**md**"_qs, u"md"_qs},
                      PreviewCase{"richNotObject", u"[1,2]"_qs, u"**md**"_qs, u"md"_qs},
                      PreviewCase{"richEmptyText", u"{\"text\":\"\"}"_qs, u"**md**"_qs, u"md"_qs},
                      PreviewCase{"converterThrows", u"{\"fail\":true}"_qs, u"**md**"_qs, u"md"_qs},
                      PreviewCase{"emptyDeltaSkipped", u""_qs, u"plain"_qs, u"plain"_qs}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkdownPreviewLength, CutsAtTwoHundredUserPerceivedCharacters) {
    const QString exact = repeated(u"a", 200);
    EXPECT_EQ(stripMarkdownForPreview({{}, exact}), exact);
    // The ellipsis comes on top of the limit: 201 characters become 200 plus the mark, while
    // exactly 200 stay untouched.
    EXPECT_EQ(stripMarkdownForPreview({{}, exact + u"b"_qs}), exact + u"…"_qs);

    // A family emoji (four people joined by ZWJ) is one character however many code units it takes.
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"_qs;
    // One family takes 11 UTF-16 units, four surrogate pairs and three joiners, so this string has
    // 2211. A cut by code units would stop after 18 families and break the next one apart.
    const QString emojis = repeated(family, 201);
    EXPECT_EQ(graphemeCount(family), 1);
    EXPECT_EQ(stripMarkdownForPreview({{}, emojis}), repeated(family, 200) + u"…"_qs);
    EXPECT_EQ(stripMarkdownForPreview({{}, repeated(family, 200)}), repeated(family, 200));

    // Rich text is cut the same way.
    const QString rich = u"{\"text\":\""_qs + repeated(u"r", 201) + u"\"}"_qs;
    EXPECT_EQ(stripMarkdownForPreview({rich, {}}, fakePlainText), repeated(u"r", 200) + u"…"_qs);
}

struct InlineCase {
    const char* name;
    QString input;
    QString expected;
};

class InlineMarkdown : public ::testing::TestWithParam<InlineCase> {};

TEST_P(InlineMarkdown, RemovesMarksKeepsIndentation) {
    EXPECT_EQ(stripInlineMarkdown(GetParam().input), GetParam().expected);
}

// Nothing is trimmed: an image without alt text disappears but the space before it stays, giving
// "alt and ". List markers go while their indentation remains, so "  - inner" becomes "  inner".
INSTANTIATE_TEST_SUITE_P(Descriptions, InlineMarkdown,
                         ::testing::Values(InlineCase{"image", u"![alt](a.png) and ![](b.png)"_qs, u"alt and "_qs},
                                           InlineCase{"link", u"[text](http://a)"_qs, u"text"_qs},
                                           InlineCase{"boldBoth", u"**a** __b__"_qs, u"a b"_qs},
                                           InlineCase{"singleUnderscore", u"_x_ and __y__"_qs, u"x and y"_qs},
                                           InlineCase{"italicStar", u"*x*"_qs, u"x"_qs},
                                           InlineCase{"codeAndStrike", u"`c` ~~s~~"_qs, u"c s"_qs},
                                           InlineCase{"nestedBulletKeepsIndent", u"- top\n  - inner"_qs,
                                                      u"top\n  inner"_qs},
                                           InlineCase{"numberedKeepsIndent", u"1. a\n   2. b"_qs, u"a\n   b"_qs},
                                           InlineCase{"headingAndQuote", u"# T\n>q"_qs, u"T\nq"_qs},
                                           InlineCase{"notTrimmed", u"  plain  "_qs, u"  plain  "_qs}),
                         [](const auto& info) { return std::string(info.param.name); });

struct QueryCase {
    std::optional<QString> text;
    QString query;
    bool expected;
};

// A blank query matches even absent text, whereas a real query never matches absent or empty text
// in these rows. "  INBOX " is trimmed and compared without case, so it is found inside "the inbox
// list".
TEST(MatchesQuery, TrimsLowersAndTreatsBlankAsEverything) {
    const QueryCase cases[] = {
        {std::nullopt, u"   "_qs, true},
        {u"anything"_qs, u""_qs, true},
        {std::nullopt, u"x"_qs, false},
        {u""_qs, u"x"_qs, false},
        {u"the inbox list"_qs, u"  INBOX "_qs, true},
        {u"Work"_qs, u"work"_qs, true},
        {u"Work"_qs, u"home"_qs, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesQuery(c.text, c.query), c.expected) << c.query.toStdString();
}

TEST(WellFormedText, SameObjectWhenWellFormedAndReplacementOtherwise) {
    // The literal is split because a hex escape takes every hex digit that follows, and b is one:
    // \x80b would be read as a single escape.
    const QString good = QString::fromUtf8("a\xF0\x9F\x98\x80"
                                           "b");
    // Sharing the same buffer is stricter than equality and shows that good text is returned
    // without a copy.
    EXPECT_TRUE(toWellFormedText(good).isSharedWith(good));

    // 0xD83D is the first half of a surrogate pair and 0xDE00 the second. Each half without its
    // partner becomes U+FFFD, so the reversed order gives two. When a lone first half precedes a
    // whole emoji, just the stray one is replaced and the pair survives.
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {u"a"_qs + QChar(0xD83D) + u"b"_qs, u"a\uFFFDb"_qs},
        {u"a"_qs + QChar(0xDE00) + u"b"_qs, u"a\uFFFDb"_qs},
        {u"end"_qs + QChar(0xD83D), u"end\uFFFD"_qs},
        {QString(QChar(0xDE00)) + QChar(0xD83D), u"\uFFFD\uFFFD"_qs},
        {QString(QChar(0xD83D)) + u"\U0001F600"_qs, u"\uFFFD\U0001F600"_qs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toWellFormedText(c.input), c.expected);
}

TEST(TextFacts, WhitespaceCharAndNonBlank) {
    for (const char* ws : {" ", "\n", "\t"})
        EXPECT_TRUE(isWhitespaceChar(QString::fromLatin1(ws))) << int(ws[0]);
    // The helper accepts exactly one character, so two spaces fail, and so do the empty string and
    // a carriage return.
    for (const char* other : {"a", "", "\r", "  "})
        EXPECT_FALSE(isWhitespaceChar(QString::fromLatin1(other)));

    EXPECT_FALSE(hasNonBlankText(u" \t\n"_qs));
    EXPECT_TRUE(hasNonBlankText(u" x "_qs));
    // Covers the overload that reads a widget's text. Creating a QLineEdit needs a running
    // QApplication, so the test program has to provide one.
    QLineEdit field;
    field.setText(u"   "_qs);
    EXPECT_FALSE(hasNonBlankText(field));
}

} // namespace
} // namespace korvella
