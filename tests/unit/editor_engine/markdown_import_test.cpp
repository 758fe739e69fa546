/*
 * Checks what markdownToDocument builds from markdown, mostly by writing the document back to its
 * stored JSON and comparing that text with an expected page. Tests with very deep or very long
 * input look at the BlockNode tree instead, for its depth, its order and the text it keeps.
 * Further on, documentFromMarkdownOrPlainText is tested on text that yields no blocks, and the
 * last two suites chain import and export: one demands that a stored document comes back
 * identical, the other that a second pass changes nothing. The JSON is compared as text, so key
 * order and left-out defaults belong to the expectations.
 */
#include "features/editor/engine/markdown.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace korvella {
namespace {

// Goes through the writer instead of inspecting nodes, so one comparison covers block types,
// nesting, runs and attributes together.
QString mdImportStored(const char* markdown) {
    return writeBlockDocument(markdownToDocument(QString::fromUtf8(markdown)));
}

// Builds the expected page in exactly the form the writer gives it, since the result is compared
// as a string. fromStdString decodes UTF-8, which the emoji in the cases need.
QString mdPage(const std::string& blocksJson) {
    // A page without blocks is stored with no "children" key at all, so an empty array here would
    // make the Empty and OnlyBlankLines cases fail.
    if (blocksJson.empty())
        return QStringLiteral(R"({"document":{"type":"page"}})");
    return QString::fromStdString(R"({"document":{"type":"page","children":[)" + blocksJson + "]}}");
}

struct MdImportCase {
    const char* name;
    const char* markdown;
    const char* blocks; // the page's children, as the stored format writes them
};

class MarkdownImport : public ::testing::TestWithParam<MdImportCase> {};

TEST_P(MarkdownImport, ReadsTheBlocks) {
    EXPECT_EQ(mdImportStored(GetParam().markdown), mdPage(GetParam().blocks));
}

// The text is pasted between raw literals and must be escaped for JSON. A line break inside a
// block is therefore written "\\n" in an argument, which C++ turns into the two characters \n that
// JSON expects; inside a raw literal a plain \n already is those two characters.
#define MDI_P(text) R"({"type":"paragraph","data":{"delta":[{"insert":")" text R"("}]}})"

// Each source line becomes a block of its own unless a backslash ends the line before it. In an
// item the first line is the item's text and later lines are nested paragraphs. A list stores
// "number" on its first item, and only if it is not 1: "3. a\n4. b" gives 3 on the first item and
// nothing on the second. "===" under text makes a heading, but "---" makes a divider. Image
// addresses lose their token parameter and keep the others: "?x=1&token=s" becomes "?x=1". The
// R"j(…)j" delimiter is needed where the JSON itself contains a parenthesis followed by a quote.
INSTANTIATE_TEST_SUITE_P(
    Blocks, MarkdownImport,
    ::testing::Values(
        MdImportCase{"EachLineIsAParagraph", "one\ntwo\n\nthree", MDI_P("one") "," MDI_P("two") "," MDI_P("three")},
        MdImportCase{"HardBreakOfSpacesToo", "one  \ntwo", MDI_P("one") "," MDI_P("two")},
        // The export's forms: a backslash break stays inside the block, "&nbsp;" alone is an empty line.
        MdImportCase{"BackslashBreakIsALineOfTheBlock", "one\\\n  two\\\n&nbsp;\\\nfour", MDI_P("one\\ntwo\\n\\nfour")},
        MdImportCase{
            "BackslashBreakInQuoteAndItem", "> q\\\n> r\n\n* i\\\n  j",
            R"({"type":"quote","data":{"delta":[{"insert":"q\nr"}]}},{"type":"bulleted_list","data":{"delta":[{"insert":"i\nj"}]}})"},
        MdImportCase{"NbspAloneIsAnEmptyParagraph", "a\n\n&nbsp;\n\n&nbsp; b\n\n\u00A0",
                     MDI_P("a") R"(,{"type":"paragraph","data":{"delta":[]}},)" MDI_P("\u00A0 b") "," MDI_P("\u00A0")},
        MdImportCase{"QuoteStartingWithAReferenceIsNoCallout", "> &#128161; tip",
                     R"({"type":"quote","data":{"delta":[{"insert":"💡 tip"}]}})"},
        MdImportCase{
            "Headings", "# One\n### Three",
            R"({"type":"heading","data":{"delta":[{"insert":"One"}],"level":1}},{"type":"heading","data":{"delta":[{"insert":"Three"}],"level":3}})"},
        MdImportCase{"EmptyHeading", "#", R"({"type":"heading","data":{"delta":[],"level":1}})"},
        MdImportCase{"SetextEqualsStaysAHeading",
                     "Title\n===", R"({"type":"heading","data":{"delta":[{"insert":"Title"}],"level":1}})"},
        MdImportCase{"DashesUnderTextAreADivider", "a\n---\nb", MDI_P("a") R"(,{"type":"divider"},)" MDI_P("b")},
        MdImportCase{
            "Bullets", "* a\n- b",
            R"({"type":"bulleted_list","data":{"delta":[{"insert":"a"}]}},{"type":"bulleted_list","data":{"delta":[{"insert":"b"}]}})"},
        MdImportCase{
            "NumberedFromOne", "1. a\n1. b",
            R"({"type":"numbered_list","data":{"delta":[{"insert":"a"}]}},{"type":"numbered_list","data":{"delta":[{"insert":"b"}]}})"},
        MdImportCase{
            "NumberedFromThree", "3. a\n4. b",
            R"({"type":"numbered_list","data":{"delta":[{"insert":"a"}],"number":3}},{"type":"numbered_list","data":{"delta":[{"insert":"b"}]}})"},
        MdImportCase{
            "Todos", "- [ ] a\n- [x] b\n- [X] c\n- [ ]",
            R"({"type":"todo_list","data":{"checked":false,"delta":[{"insert":"a"}]}},{"type":"todo_list","data":{"checked":true,"delta":[{"insert":"b"}]}},)"
            R"({"type":"todo_list","data":{"checked":true,"delta":[{"insert":"c"}]}},{"type":"todo_list","data":{"checked":false,"delta":[]}})"},
        MdImportCase{
            "NumberedAfterOneUnderText", "p\n3. a\n* b\n\t2. c",
            MDI_P(
                "p") R"(,{"type":"numbered_list","data":{"delta":[{"insert":"a"}],"number":3}},)"
                     R"({"type":"bulleted_list","children":[{"type":"numbered_list","data":{"delta":[{"insert":"c"}],"number":2}}],"data":{"delta":[{"insert":"b"}]}})"},
        MdImportCase{
            "NestedList", "* a\n\t* b\n\t\t1. c",
            R"({"type":"bulleted_list","children":[{"type":"bulleted_list","children":[{"type":"numbered_list","data":{"delta":[{"insert":"c"}]}}],"data":{"delta":[{"insert":"b"}]}}],"data":{"delta":[{"insert":"a"}]}})"},
        MdImportCase{"ItemContinuationIsANestedParagraph", "* a\n  b\n\n  c",
                     R"({"type":"bulleted_list","children":[)" MDI_P("b") "," MDI_P(
                         "c") R"(],"data":{"delta":[{"insert":"a"}]}})"},
        MdImportCase{"ItemWithNestedDivider", "* a\n\t---",
                     R"({"type":"bulleted_list","children":[{"type":"divider"}],"data":{"delta":[{"insert":"a"}]}})"},
        MdImportCase{
            "QuoteLines", "> a\n> b",
            R"({"type":"quote","data":{"delta":[{"insert":"a"}]}},{"type":"quote","data":{"delta":[{"insert":"b"}]}})"},
        MdImportCase{"EmptyQuote", ">", R"({"type":"quote","data":{"delta":[]}})"},
        MdImportCase{
            "QuoteWithEmojiIsACallout", "> 💡 tip\n> ⚠️ careful\n> ★note\n> 👍🏽",
            R"({"type":"callout","data":{"delta":[{"insert":"tip"}],"icon":"💡"}},{"type":"callout","data":{"delta":[{"insert":"careful"}],"icon":"⚠️"}},)"
            R"({"type":"quote","data":{"delta":[{"insert":"★note"}]}},{"type":"callout","data":{"delta":[],"icon":"👍🏽"}})"},
        MdImportCase{"HeadingInQuoteStaysAHeading", "> # h",
                     R"({"type":"heading","data":{"delta":[{"insert":"h"}],"level":1}})"},
        MdImportCase{"FencedCode", "```js\nlet x;\n\n  y\n```",
                     R"({"type":"code","data":{"delta":[{"insert":"let x;\n\n  y"}],"language":"js"}})"},
        MdImportCase{"FencedCodeWithoutLanguage", "~~~\n---\n~~~",
                     R"({"type":"code","data":{"delta":[{"insert":"---"}]}})"},
        MdImportCase{"IndentedTextIsNotCode", "    a", MDI_P("a")},
        MdImportCase{"ImageAlone", "![alt](https://h/i.png?token=s3cret)",
                     R"({"type":"image","data":{"url":"https://h/i.png","align":"center"}})"},
        MdImportCase{
            "ImageInTextStaysText", "see ![a](https://h/i.png?x=1&token=s \"t\") here",
            R"({"type":"paragraph","data":{"delta":[{"insert":"see ![a](https://h/i.png?x=1 \"t\") here"}]}})"},
        MdImportCase{"ImageInQuoteStaysText", "> ![](u)",
                     R"j({"type":"quote","data":{"delta":[{"insert":"![](u)"}]}})j"},
        MdImportCase{"HtmlBlockStaysText", "<div>\nx\n</div>", MDI_P("<div>") "," MDI_P("x") "," MDI_P("</div>")},
        MdImportCase{"Entities", "&amp; &copy; &#x41;&#66; &#0; &bogus;", MDI_P("& © AB \uFFFD &bogus;")},
        MdImportCase{"Empty", "", ""}, MdImportCase{"OnlyBlankLines", "\n  \n\t\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A new run starts wherever the set of marks changes, and each run carries all marks that apply to
// it. "<u>b `c`</u>" gives "b " with underline and "c" with underline and code. As every line
// becomes a paragraph, an underline left open at a line's end has to be carried into the next one,
// so both lines of "<u>a\nb</u>" are underlined. A closing tag without an opener stays as text, as
// do tags other than u.
INSTANTIATE_TEST_SUITE_P(
    Inline, MarkdownImport,
    ::testing::Values(
        MdImportCase{
            "Marks", "**b** _i_ *j* ~~s~~ `c`",
            R"({"type":"paragraph","data":{"delta":[{"insert":"b","attributes":{"bold":true}},{"insert":" "},{"insert":"i","attributes":{"italic":true}},{"insert":" "},)"
            R"({"insert":"j","attributes":{"italic":true}},{"insert":" "},{"insert":"s","attributes":{"strikethrough":true}},{"insert":" "},{"insert":"c","attributes":{"code":true}}]}})"},
        MdImportCase{
            "BoldItalicLink", "***a*** **[t](https://x/?a=1&amp;b=2)**",
            R"({"type":"paragraph","data":{"delta":[{"insert":"a","attributes":{"bold":true,"italic":true}},{"insert":" "},{"insert":"t","attributes":{"bold":true,"href":"https://x/?a=1&b=2"}}]}})"},
        MdImportCase{
            "Underline", "a <u>b `c`</u> <U>d</U>",
            R"({"type":"paragraph","data":{"delta":[{"insert":"a "},{"insert":"b ","attributes":{"underline":true}},{"insert":"c","attributes":{"underline":true,"code":true}},)"
            R"({"insert":" "},{"insert":"d","attributes":{"underline":true}}]}})"},
        MdImportCase{"OtherHtmlStaysLiteral", "<b>x</b> </u>", MDI_P("<b>x</b> </u>")},
        MdImportCase{
            "UnderlineAcrossLines", "<u>a\nb</u>",
            R"({"type":"paragraph","data":{"delta":[{"insert":"a","attributes":{"underline":true}}]}},{"type":"paragraph","data":{"delta":[{"insert":"b","attributes":{"underline":true}}]}})"},
        MdImportCase{"IntrawordUnderscoreIsText", "snake_case_name", MDI_P("snake_case_name")},
        MdImportCase{
            "Autolink", "<https://x.org>",
            R"({"type":"paragraph","data":{"delta":[{"insert":"https://x.org","attributes":{"href":"https://x.org"}}]}})"}),
    [](const auto& info) { return std::string(info.param.name); });

// `text` is the cell's list of runs, not its blocks: the macro supplies the single paragraph
// around them. An empty string gives a paragraph with an empty delta, which is how the import
// stores a cell without text.
#define MDI_CELL(col, row, text)                                                                                       \
    R"({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[)" text                                   \
    R"(]}}],"data":{"colPosition":)" #col R"(,"rowPosition":)" #row "}}"
// Cells must be listed row by row, the order in which the import stores them, because the
// comparison is textual. Markdown has no column widths or row heights, so the same three sizes are
// expected for every imported table.
#define MDI_TABLE(cols, rows, cells)                                                                                   \
    R"({"type":"table","children":[)" cells R"(],"data":{"colsLen":)" #cols R"(,"rowsLen":)" #rows                     \
    R"(,"colDefaultWidth":160.0,"rowDefaultHeight":40.0,"colMinimumWidth":40.0}})"
// A run without attributes; cells with marked text spell out their run objects instead.
#define MDI_RUN(text) R"({"insert":")" text R"("})"

// The delimiter line is not a row: the two lines "a | b\n:- | -:" make a table of 2 columns and 1
// row. Its dashes may be as short as one, and the alignment colons leave no trace in the stored
// table. A row that is too short is filled up, so "|c|" under two columns also gets an empty cell
// at (1, 1). An escaped pipe loses its backslash even inside a code span, where markdown otherwise
// keeps backslashes.
INSTANTIATE_TEST_SUITE_P(
    Tables, MarkdownImport,
    ::testing::Values(MdImportCase{"ShortDelimiters", "|a|b|\n|-|-|\n|c|",
                                   MDI_TABLE(2, 2,
                                             MDI_CELL(0, 0, MDI_RUN("a")) "," MDI_CELL(1, 0, MDI_RUN("b")) "," MDI_CELL(
                                                 0, 1, MDI_RUN("c")) "," MDI_CELL(1, 1, ""))},
                      MdImportCase{"AlignedDelimitersWithoutOuterPipes", "a | b\n:- | -:",
                                   MDI_TABLE(2, 1, MDI_CELL(0, 0, MDI_RUN("a")) "," MDI_CELL(1, 0, MDI_RUN("b")))},
                      MdImportCase{"UnderTextAndFollowedByText", "p\n|a|\n|-|\nq",
                                   MDI_P("p") "," MDI_TABLE(1, 1, MDI_CELL(0, 0, MDI_RUN("a"))) "," MDI_P("q")},
                      MdImportCase{"InsideAListItem", "* a\n\t|x|\n\t|-|",
                                   R"({"type":"bulleted_list","children":[)" MDI_TABLE(
                                       1, 1, MDI_CELL(0, 0, MDI_RUN("x"))) R"(],"data":{"delta":[{"insert":"a"}]}})"},
                      MdImportCase{
                          "EscapedPipes", "|`a\\|b`|c\\|d|\n|-|-|",
                          MDI_TABLE(2, 1,
                                    MDI_CELL(0, 0, R"({"insert":"a|b","attributes":{"code":true}})") "," MDI_CELL(
                                        1, 0, MDI_RUN("c|d")))},
                      MdImportCase{"PipesInsideCodeFenceAreNotATable", "```\n|a|\n|-|\n```",
                                   R"({"type":"code","data":{"delta":[{"insert":"|a|\n|-|"}]}})"},
                      MdImportCase{"DelimiterWithoutHeaderIsText", "|-|", MDI_P("|-|")}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts the node itself, so a block without children has depth 1 and an item with one nested item
// has depth 2. Calling it on the page would count one level more than calling it on the page's
// blocks.
int mdImportDepth(const BlockNode& node) {
    int deepest = 0;
    for (const auto& child : node.children)
        deepest = std::max(deepest, mdImportDepth(child));
    return deepest + 1;
}

// Twelve items, each one tab deeper than the last, would nest twelve levels. With the limit of
// eight, items 1 to 7 form a chain and the other 12 - 7 = 5 become siblings below the seventh, so
// no item is lost.
TEST(MarkdownImportNesting, ListsDeeperThanEightLevelsJoinTheEighth) {
    QString markdown;
    for (int level = 0; level < 12; ++level)
        markdown += QString(level, QLatin1Char('\t')) + QStringLiteral("* item%1\n").arg(level + 1);
    const BlockDocument document = markdownToDocument(markdown);
    ASSERT_EQ(document.blocks().size(), 1u);
    EXPECT_EQ(mdImportDepth(document.blocks()[0]), 8);
    // A path holds one child index per level, starting from the page's blocks, so seven zeros lead
    // to the seventh level.
    const BlockNode* seventh = document.nodeAt({0, 0, 0, 0, 0, 0, 0});
    ASSERT_NE(seventh, nullptr);
    ASSERT_EQ(seventh->children.size(), 5u); // items 8 to 12, in order
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(seventh->children[std::size_t(i)].delta->plainText(), QStringLiteral("item%1").arg(8 + i));
}

// The non-empty text of every block, in document order.
void mdImportCollectTexts(const BlockNode& node, QStringList& texts) {
    // A node without a delta is passed over, but its children are still visited. The node's own
    // text is taken before theirs, which gives the order of the source lines.
    if (node.delta && !node.delta->isEmpty())
        texts << node.delta->plainText();
    for (const auto& child : node.children)
        mdImportCollectTexts(child, texts);
}

// The members are plain function pointers, so the long inputs are built inside the running test
// instead of being stored in the case. The lambdas in the table convert to them because they
// capture nothing.
struct MdDeepCase {
    const char* name;
    QString (*markdown)();
    QStringList (*texts)();
};

// 200 items, each a level deeper than the one before, `indent` giving a level's indentation.
QString mdDeepStaircase(const QString& indent, const QString& lineEnd) {
    QString text;
    for (int level = 0; level < 200; ++level)
        text += indent.repeated(level) + QStringLiteral("- item%1").arg(level) + lineEnd;
    // The blank lines use `lineEnd` as well, so the carriage return shape contains no line feed
    // anywhere. "after" stands without indentation and shows that text following the deep part is
    // still read.
    return text + lineEnd.repeated(50) + QStringLiteral("after");
}

QStringList mdDeepStaircaseTexts() {
    QStringList texts;
    for (int level = 0; level < 200; ++level)
        texts << QStringLiteral("item%1").arg(level);
    return texts << QStringLiteral("after");
}

class MarkdownImportDeepNesting : public ::testing::TestWithParam<MdDeepCase> {};

// Nesting deeper than the import's bound is flattened before md4c reads it: every line's text stays, in order,
// and the blocks stop at eight levels as before.
TEST_P(MarkdownImportDeepNesting, KeepsEveryLinesTextInOrder) {
    const BlockDocument document = markdownToDocument(GetParam().markdown());
    QStringList texts;
    // Starting at the page covers all top-level blocks in one walk, so the list also shows whether
    // their order among each other was kept.
    mdImportCollectTexts(document.page, texts);
    EXPECT_EQ(texts, GetParam().texts());
    int depth = 0;
    for (const auto& block : document.blocks())
        depth = std::max(depth, mdImportDepth(block));
    // The depth is an upper bound because the shapes differ in structure; what must be complete is
    // the text, checked above.
    EXPECT_LE(depth, 8);
}

// The staircases expect 201 texts: item0 to item199 and "after". The shapes on one line open 500
// items, or 300 quotes with a list item in each, before the first word. Those levels hold no text
// of their own and mdImportCollectTexts skips empty blocks, so just "deep" and "after" are
// expected.
INSTANTIATE_TEST_SUITE_P(
    Shapes, MarkdownImportDeepNesting,
    ::testing::Values(
        MdDeepCase{"StaircaseOfSpaces", [] { return mdDeepStaircase(QStringLiteral("  "), QStringLiteral("\n")); },
                   mdDeepStaircaseTexts},
        MdDeepCase{"StaircaseOfTabs", [] { return mdDeepStaircase(QStringLiteral("\t"), QStringLiteral("\n")); },
                   mdDeepStaircaseTexts},
        // md4c ends a line at a lone carriage return too.
        MdDeepCase{"StaircaseOfCarriageReturns",
                   [] { return mdDeepStaircase(QStringLiteral("  "), QStringLiteral("\r")); }, mdDeepStaircaseTexts},
        MdDeepCase{"MarkersOnOneLine",
                   [] { return QStringLiteral("- ").repeated(500) + QStringLiteral("deep\n\n\n\nafter"); },
                   [] {
                       return QStringList{QStringLiteral("deep"), QStringLiteral("after")};
                   }},
        MdDeepCase{"QuotesAndItemsOnOneLine",
                   [] { return QStringLiteral("> 1. ").repeated(300) + QStringLiteral("deep\n>\n>\nafter"); },
                   [] {
                       return QStringList{QStringLiteral("deep"), QStringLiteral("after")};
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// Relates the length of a marker run to the children of the seventh level, where all deeper items
// end up side by side.
struct MdMarkerRunCase {
    int markers;
    std::size_t eighthLevelItems; // md4c's items past the seventh level, all on the eighth
};

class MarkdownImportMarkerRun : public ::testing::TestWithParam<MdMarkerRunCase> {};

// "- - - … x": one item per marker up to the bound (32 markers end at the 64th column), deeper ones dropped.
TEST_P(MarkdownImportMarkerRun, NestsUpToTheBound) {
    const BlockDocument document =
        markdownToDocument(QStringLiteral("- ").repeated(GetParam().markers) + QStringLiteral("x\n\n"));
    const BlockNode* seventh = document.nodeAt({0, 0, 0, 0, 0, 0, 0});
    ASSERT_NE(seventh, nullptr);
    // Has to be an ASSERT, since back() on an empty list of children is undefined.
    ASSERT_EQ(seventh->children.size(), GetParam().eighthLevelItems);
    // The text must be "x" alone: markers beyond the bound may not turn up in it as literal
    // dashes.
    EXPECT_EQ(seventh->children.back().delta->plainText(), QStringLiteral("x"));
}

// Up to the bound the count is the number of markers minus the seven levels above: 20 - 7 = 13 and
// 32 - 7 = 25. From 33 markers on it stays at 25, and the cases of 33 and 1000 show that the
// excess has no effect just past the bound or far beyond it.
INSTANTIATE_TEST_SUITE_P(Bound, MarkdownImportMarkerRun,
                         ::testing::Values(MdMarkerRunCase{20, 13}, MdMarkerRunCase{32, 25}, MdMarkerRunCase{33, 25},
                                           MdMarkerRunCase{1000, 25}));

// Each level is indented by 8 spaces in one text and by one tab in the other, so the deepest of
// the eight items starts after 8 * 7 = 56 spaces, still within the 64 columns of the bound. Both
// texts must give the same document: flattening may not set in early, and the extra spaces may not
// be taken for anything but nesting.
TEST(MarkdownImportNesting, WideIndentationWithinTheBoundKeepsItsNesting) {
    QString spaces;
    QString tabs;
    for (int level = 0; level < 8; ++level) {
        spaces += QString(8 * level, QLatin1Char(' ')) + QStringLiteral("1. item%1\n").arg(level);
        tabs += QString(level, QLatin1Char('\t')) + QStringLiteral("1. item%1\n").arg(level);
    }
    EXPECT_EQ(writeBlockDocument(markdownToDocument(spaces)), writeBlockDocument(markdownToDocument(tabs)));
}

// Code lines are text: a deeply indented one that looks like a list item keeps its indentation.
TEST(MarkdownImportNesting, FencedCodeKeepsDeepIndentation) {
    // 70 spaces lie beyond the 64 columns at which list nesting is cut, so the line would be
    // changed if it were treated as an item.
    const QString line = QString(70, QLatin1Char(' ')) + QStringLiteral("- x");
    const BlockDocument top = markdownToDocument(QStringLiteral("```\n") + line + QStringLiteral("\n```"));
    ASSERT_EQ(top.blocks().size(), 1u);
    EXPECT_EQ(top.blocks()[0].delta->plainText(), line);
    // The fence sits inside an item whose content starts at column 2, so two spaces of each line
    // belong to the item and the remaining 70 to the code. The blank line before the closing fence
    // is part of the code, which is why the expected text ends with a newline.
    const BlockDocument inItem =
        markdownToDocument(QStringLiteral("- a\n\n  ```\n  ") + line + QStringLiteral("\n\n  ```"));
    const BlockNode* code = inItem.nodeAt({0, 0});
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->delta->plainText(), line + QStringLiteral("\n"));
}

// Repeated openers that never close: the parse must stay linear (its speed is measured in the benchmarks).
TEST(MarkdownImportNesting, LongRunOfUnclosedEmphasisAndLinksImports) {
    // All 80000 repetitions stand on one line and therefore end up in a single paragraph. The
    // letter "a" occurs once in each, as the link's text, while "b" is a target and not part of
    // the plain text; counting "a" shows that no link's text was dropped.
    QString markdown;
    for (int i = 0; i < 80000; ++i)
        markdown += QStringLiteral("*[a](b)");
    const BlockDocument document = markdownToDocument(markdown);
    ASSERT_EQ(document.blocks().size(), 1u);
    EXPECT_EQ(document.blocks()[0].delta->plainText().count(QLatin1Char('a')), 80000);
}

struct MdFallbackCase {
    const char* name;
    const char* text;
    const char* blocks;
};

class MarkdownOrPlainText : public ::testing::TestWithParam<MdFallbackCase> {};

// Besides the blocks, the test demands that nothing naming _documentFromMarkdownOrPlainText is
// logged: text that merely has no markdown blocks is an ordinary input, not an error.
TEST_P(MarkdownOrPlainText, FallsBackToOneParagraphPerLine) {
    // Must be created before the call, or messages logged during it would be missed.
    test::ScopedLogCapture log;
    EXPECT_EQ(writeBlockDocument(documentFromMarkdownOrPlainText(QString::fromUtf8(GetParam().text))),
              mdPage(GetParam().blocks));
    EXPECT_FALSE(log.containsPart(QStringLiteral("_documentFromMarkdownOrPlainText")));
}

// "# T\nx" yields blocks and takes the markdown path. The other texts yield none, so each is split
// at its newlines and every piece becomes a paragraph, spaces and tabs kept. That gives one
// paragraph more than there are newlines: "" gives one and "\n\n" gives three, all empty.
INSTANTIATE_TEST_SUITE_P(
    Texts, MarkdownOrPlainText,
    ::testing::Values(
        MdFallbackCase{"Markdown", "# T\nx",
                       R"({"type":"heading","data":{"delta":[{"insert":"T"}],"level":1}},)" MDI_P("x")},
        MdFallbackCase{"Empty", "", R"({"type":"paragraph","data":{"delta":[]}})"},
        MdFallbackCase{
            "BlankLinesKeepTheirPieces", " \n\t",
            R"({"type":"paragraph","data":{"delta":[{"insert":" "}]}},{"type":"paragraph","data":{"delta":[{"insert":"\t"}]}})"},
        MdFallbackCase{
            "OnlyNewlines", "\n\n",
            R"({"type":"paragraph","data":{"delta":[]}},{"type":"paragraph","data":{"delta":[]}},{"type":"paragraph","data":{"delta":[]}})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Documents the export can express read back unchanged (the editor's own documents are in
// markdown_round_trip_test.cpp); not expressible: children of paragraphs, quotes and callouts, embeds (they come
// back as links), "number": 1, image sizes.
class MarkdownRoundTrip : public ::testing::TestWithParam<const char*> {};

// The same string is both input and expectation, so a document in the list must be written exactly
// as the writer would write it, including key order and omitted defaults.
TEST_P(MarkdownRoundTrip, DocumentSurvivesExportAndImport) {
    const QString stored = mdPage(GetParam());
    const QString markdown = documentToMarkdown(readBlockDocumentText(stored));
    // Prints the markdown in between when a check fails, which tells whether the export or the
    // import went wrong.
    SCOPED_TRACE(markdown.toStdString());
    EXPECT_EQ(writeBlockDocument(markdownToDocument(markdown)), stored);
}

// The documents favour content that could be mistaken for something else on the way back, such as
// code lines that look like a divider, a table and a heading, or pipes inside table cells. There
// is no name generator here, so GoogleTest names these cases by their index.
INSTANTIATE_TEST_SUITE_P(
    Documents, MarkdownRoundTrip,
    ::testing::Values(
        MDI_P("one") "," MDI_P("two"),
        R"({"type":"paragraph","data":{"delta":[{"insert":"a "},{"insert":"b","attributes":{"bold":true,"italic":true}},{"insert":" "},{"insert":"c","attributes":{"strikethrough":true}},{"insert":" "},)"
        R"({"insert":"d","attributes":{"underline":true}},{"insert":" "},{"insert":"e","attributes":{"code":true}},{"insert":" "},{"insert":"f","attributes":{"bold":true,"href":"https://x.org/p"}}]}})",
        R"({"type":"heading","data":{"delta":[{"insert":"One"}],"level":1}},)" MDI_P(
            "x") R"(,{"type":"heading","data":{"delta":[{"insert":"Six"}],"level":6}})",
        R"({"type":"bulleted_list","children":[{"type":"numbered_list","children":[{"type":"todo_list","data":{"checked":true,"delta":[{"insert":"c"}]}}],"data":{"delta":[{"insert":"b"}],"number":4}},)"
        R"({"type":"numbered_list","data":{"delta":[{"insert":"b2"}]}}],"data":{"delta":[{"insert":"a"}]}},{"type":"todo_list","data":{"checked":false,"delta":[]}})",
        R"({"type":"bulleted_list","children":[)" MDI_P(
            "more") R"(,{"type":"divider"},{"type":"code","data":{"delta":[{"insert":"x"}]}}],"data":{"delta":[{"insert":"a"}]}})",
        R"({"type":"quote","data":{"delta":[{"insert":"q"}]}},{"type":"callout","data":{"delta":[{"insert":"tip "},{"insert":"now","attributes":{"bold":true}}],"icon":"💡"}})",
        R"({"type":"code","data":{"delta":[{"insert":"---\n|a|\n|-|\n# not a heading"}],"language":"md"}},{"type":"divider"},)"
        R"({"type":"image","data":{"url":"https://h/i.png","align":"center"}},)" MDI_P("after"),
        MDI_P("before") "," MDI_TABLE(
            2, 2,
            MDI_CELL(0, 0, MDI_RUN("a")) "," MDI_CELL(1, 0, "") "," MDI_CELL(
                0, 1,
                R"({"insert":"x|y","attributes":{"code":true}})") "," MDI_CELL(1, 1,
                                                                               MDI_RUN("d|e"))) "," MDI_P("after")));

// One more export and import of an imported text give the same markdown again.
class MarkdownFixpoint : public ::testing::TestWithParam<const char*> {};

// The first result is not compared with the source, because import and export normalize: "- a"
// comes back as "* a", and lines that follow each other directly become paragraphs with a blank
// line between them. What must hold is that the normalized text no longer changes.
TEST_P(MarkdownFixpoint, ExportOfImportIsStable) {
    const QString once = documentToMarkdown(markdownToDocument(QString::fromUtf8(GetParam())));
    SCOPED_TRACE(once.toStdString());
    EXPECT_EQ(documentToMarkdown(markdownToDocument(once)), once);
}

// The texts are chosen for forms whose meaning could shift between passes. "Title\n---" is read as
// a paragraph and a divider and must be written with a blank line between them. The list from a to
// i has nine levels, so the first pass moves "i" up beside "h", and the second finds eight levels
// and has nothing left to move.
INSTANTIATE_TEST_SUITE_P(
    AwkwardTexts, MarkdownFixpoint,
    ::testing::Values("", "\n\n  \n", "* a\n\t* b\n\t\t* c\n* d", "- a\n    - b\n        - c\n  text under b",
                      "* a\n\t* b\n\t\t* c\n\t\t\t* d\n\t\t\t\t* e\n\t\t\t\t\t* f\n\t\t\t\t\t\t* g\n\t\t\t\t\t\t\t* "
                      "h\n\t\t\t\t\t\t\t\t* i",
                      "|a|b|\n|-|-|\n|c|d|", "p\n|a|\n|-|\nafter", "|a|b|\n|:-|--:|\n|c", "text\n---\nmore",
                      "Title\n---", "---\n---", "a <u>b</u> <i>c</i> </u>", "```\n---\n|x|\n|-|\n```\nafter",
                      "```js\nunclosed\n---", "|`a|b`|c|\n|-|-|-|", "`a|b` and | pipes |", "| x |\n|---|\n| `p\\|q` |",
                      "![](https://h/i.png?token=x)", "![a](u) and text", "> 💡 tip\n> plain quote\n>\n> # h",
                      "> * item in quote", "1. a\n1. b\n3. c\n\n7. d", "- [ ] a\n  - [x] b", "# h\ntext\n## h2",
                      "*[a](b)*x_y_ **", "***a*** **b** _c_d", "* a\n\n  b\n\n  c", "a\\\nb\n\n\n\nc",
                      "<div>\n\n</div>", "&amp; &#x26; &copy;", "\t\tindented\n    more", "x\r\ny\r\n---\r\n",
                      "* \n\t| |\n\t|-|", "\\*a\\* &amp;lt; \\# \\\\", "a\\\nb  \nc", "&nbsp;\n\n&nbsp;x"));

#undef MDI_P
#undef MDI_CELL
#undef MDI_TABLE
#undef MDI_RUN

} // namespace
} // namespace korvella
