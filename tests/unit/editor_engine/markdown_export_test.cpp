/*
 * Checks the markdown that documentToMarkdown writes for stored documents, comparing whole strings
 * so that blank lines and the final newline count as much as the words. A case holds a fragment of
 * stored JSON; mdExportOf wraps it in a page, reads it with readBlockDocumentText and exports the
 * result. The block cases and the table cases run through one parameterized test, while the inline
 * cases put the same runs into a paragraph and into a bulleted item, which use different encoders.
 * The macros paste string literals together at compile time, so text passed to them must already
 * be escaped for JSON.
 */
#include "features/editor/engine/markdown.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

// The fragment is a comma-separated list of block objects without enclosing brackets: it lands
// between the opening of the children array and the "]}}" that closes the array, the page and the
// root object. An empty fragment gives a page whose children array is empty.
QString mdExportOf(const std::string& blocksJson) {
    return documentToMarkdown(readBlockDocumentText(R"({"document":{"type":"page","children":[)" + blocksJson + "]}}"));
}

// GoogleTest builds the test's name from `name`, so it must be unique within its suite and consist
// of letters, digits and underscores. The members point at string literals, which live as long as
// the program.
struct MdExportCase {
    const char* name;
    const char* blocks; // the page's children, as stored
    const char* markdown;
};

class MarkdownExport : public ::testing::TestWithParam<MdExportCase> {};

// The expected text is decoded with fromUtf8 because some cases hold characters outside ASCII,
// such as the callout icons. One blank line too many or a missing final newline fails a case.
TEST_P(MarkdownExport, WritesTheBlockForms) {
    EXPECT_EQ(mdExportOf(GetParam().blocks), QString::fromUtf8(GetParam().markdown));
}

// The argument has to be a string literal, since it is joined to the raw literals on both sides.
// MD_PARA("one") becomes {"type":"paragraph","data":{"delta":[{"insert":"one"}]}}; a bare quote in
// the text would end the JSON string early.
#define MD_PARA(text) R"({"type":"paragraph","data":{"delta":[{"insert":")" text R"("}]}})"

// The expected strings pin the spacing: a blank line between ordinary blocks, a single newline
// between list items, one newline at the end. Some values are derived: a heading level of
// 1000000000 is cut to six signs, a missing level counts as 1, and code whose longest run of
// backticks is four gets a fence of five. Below a bulleted item, a child item follows directly
// with two spaces of indentation ("* a\n  * b\n"), while a nested heading or empty paragraph is
// set off by a blank line first.
INSTANTIATE_TEST_SUITE_P(
    Blocks, MarkdownExport,
    ::testing::Values(
        MdExportCase{"TwoParagraphs", MD_PARA("one") "," MD_PARA("two"), "one\n\ntwo\n"},
        // CommonMark has no empty paragraph: the import reads "&nbsp;" alone as one. Those above and below
        // everything else are no content.
        MdExportCase{
            "EmptyParagraphBetweenOthers",
            R"({"type":"paragraph","data":{"delta":[]}},)" MD_PARA("a") R"(,{"type":"paragraph","data":{"delta":[]}},)" MD_PARA(
                "b") R"(,{"type":"paragraph","data":{"delta":[]}})",
            "a\n\n&nbsp;\n\nb\n"},
        MdExportCase{"OnlyEmptyParagraphs",
                     R"({"type":"paragraph","data":{"delta":[]}},{"type":"paragraph","data":{"delta":[]}})", ""},
        MdExportCase{"HeadingThenParagraph",
                     R"({"type":"heading","data":{"delta":[{"insert":"Plan"}],"level":2}},)" MD_PARA("x"),
                     "## Plan\n\nx\n"},
        MdExportCase{"HeadingLast", R"({"type":"heading","data":{"delta":[{"insert":"Plan"}],"level":3}})",
                     "### Plan\n"},
        MdExportCase{"HeadingWithoutLevel", R"({"type":"heading","data":{"delta":[{"insert":"T"}]}})", "# T\n"},
        MdExportCase{"HeadingLevelBeyondSix",
                     R"({"type":"heading","data":{"delta":[{"insert":"T"}],"level":1000000000}})", "###### T\n"},
        MdExportCase{
            "HeadingChildrenNotExported",
            R"({"type":"heading","children":[)" MD_PARA("c") R"(],"data":{"delta":[{"insert":"T"}],"level":1}})",
            "# T\n"},
        MdExportCase{
            "BulletedWithChild",
            R"({"type":"bulleted_list","children":[{"type":"bulleted_list","data":{"delta":[{"insert":"b"}]}}],"data":{"delta":[{"insert":"a"}]}})",
            "* a\n  * b\n"},
        MdExportCase{
            "NumberedWithoutNumberStartsAtOne",
            R"({"type":"numbered_list","data":{"delta":[{"insert":"a"}]}},{"type":"numbered_list","data":{"delta":[{"insert":"b"}]}})",
            "1. a\n1. b\n"},
        MdExportCase{"NumberedWithNumber", R"({"type":"numbered_list","data":{"delta":[{"insert":"a"}],"number":3}})",
                     "3. a\n"},
        // A later item with a number of its own starts a list of its own: the other delimiter ends the first.
        MdExportCase{
            "NumberedRestartTakesTheOtherDelimiter",
            R"({"type":"numbered_list","data":{"delta":[{"insert":"a"}]}},{"type":"numbered_list","data":{"delta":[{"insert":"b"}],"number":5}})",
            "1. a\n5) b\n"},
        MdExportCase{"ParagraphAfterListAndQuote",
                     R"({"type":"bulleted_list","data":{"delta":[{"insert":"a"}]}},)" MD_PARA(
                         "p") R"(,{"type":"quote","data":{"delta":[{"insert":"q"}]}},)" MD_PARA("r"),
                     "* a\n\np\n\n> q\n\nr\n"},
        MdExportCase{
            "TodoItems",
            R"({"type":"todo_list","data":{"checked":true,"delta":[{"insert":"Milk"}]}},{"type":"todo_list","data":{"checked":false,"delta":[{"insert":"Eggs"}]}},{"type":"todo_list","data":{"delta":[{"insert":"Tea"}]}})",
            "- [x] Milk\n- [ ] Eggs\n- [ ] Tea\n"},
        MdExportCase{"Quote", R"({"type":"quote","data":{"delta":[{"insert":"q"}]}})", "> q\n"},
        MdExportCase{"CodeThenParagraph",
                     R"({"type":"code","data":{"delta":[{"insert":"let x;\nx++"}],"language":"js"}},)" MD_PARA("p"),
                     "```js\nlet x;\nx++\n```\n\np\n"},
        MdExportCase{"CodeLastWithoutLanguage", R"({"type":"code","data":{"delta":[]}})", "```\n\n```\n"},
        MdExportCase{"CodeHoldingAFenceGetsALongerOne", R"({"type":"code","data":{"delta":[{"insert":"```\n````x"}]}})",
                     "`````\n```\n````x\n`````\n"},
        MdExportCase{"ImageLast", R"({"type":"image","data":{"url":"https://h/i.png","align":"center"}})",
                     "![](https://h/i.png)\n"},
        MdExportCase{"ImageThenParagraph",
                     R"({"type":"image","data":{"url":"https://h/i.png?token=secret"}},)" MD_PARA("p"),
                     "![](https://h/i.png)\n\np\n"},
        MdExportCase{"DividerBetweenParagraphs", MD_PARA("a") R"(,{"type":"divider"},)" MD_PARA("b"),
                     "a\n\n---\n\nb\n"},
        MdExportCase{"CalloutWithoutIcon", R"({"type":"callout","data":{"delta":[{"insert":"tip"}]}})",
                     "> \U0001F4A1 tip\n"},
        MdExportCase{
            "CalloutIconNoChildren",
            R"({"type":"callout","children":[)" MD_PARA("c") R"(],"data":{"delta":[{"insert":"x"}],"icon":"⚠️"}})",
            "> ⚠️ x\n"},
        MdExportCase{"BlocksOfOtherTypesGiveNothing",
                     R"({"type":"table/cell","children":[)" MD_PARA(
                         "c") R"(],"data":{"colPosition":0,"rowPosition":0}},{"type":"kanban"},)" MD_PARA("p"),
                     "p\n"},
        // CommonMark nests nothing under a paragraph: its children follow it.
        MdExportCase{"ParagraphChildrenFollowIt",
                     R"({"type":"paragraph","children":[{"type":"paragraph","children":[)" MD_PARA(
                         "c") R"(],"data":{"delta":[{"insert":"b"}]}}],"data":{"delta":[{"insert":"a"}]}})",
                     "a\n\nb\n\nc\n"},
        MdExportCase{
            "NestedHeadingUnderItsItemsText",
            R"({"type":"bulleted_list","children":[{"type":"heading","data":{"delta":[{"insert":"h"}],"level":1}}],"data":{"delta":[{"insert":"a"}]}},{"type":"bulleted_list","data":{"delta":[{"insert":"b"}]}})",
            "* a\n\n  # h\n* b\n"},
        MdExportCase{
            "NestedEmptyParagraph",
            R"({"type":"bulleted_list","children":[{"type":"paragraph","data":{"delta":[]}}],"data":{"delta":[{"insert":"a"}]}})",
            "* a\n\n  &nbsp;\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Column comes before row: MD_CELL(1, 0, …) is the second column of the first row. `inner` is the
// literal text of the cell's child blocks. The # operator takes the numbers as written, so a named
// constant would put its name into the JSON instead of its value.
#define MD_CELL(col, row, inner)                                                                                       \
    R"({"type":"table/cell","children":[)" inner R"(],"data":{"colPosition":)" #col R"(,"rowPosition":)" #row "}}"
// The declared column and row counts are independent of the cells passed in, which lets a case
// declare more cells than it holds. `cells` must be a single literal expression, with the commas
// between cells written as "," strings; a bare comma would start another macro argument.
#define MD_TABLE(cols, rows, cells)                                                                                    \
    R"({"type":"table","children":[)" cells R"(],"data":{"colsLen":)" #cols R"(,"rowsLen":)" #rows                     \
    R"(,"colDefaultWidth":160.0,"rowDefaultHeight":40.0,"colMinimumWidth":40.0}})"
// Expands to the same JSON as MD_PARA, so a cell's text is an ordinary paragraph block nested in
// the cell.
#define MD_CELL_TEXT(text) R"({"type":"paragraph","data":{"delta":[{"insert":")" text R"("}]}})"
// A cell that exists but whose paragraph has no runs, as opposed to a position for which the table
// holds no cell at all.
#define MD_CELL_EMPTY R"({"type":"paragraph","data":{"delta":[]}})"

// Row 0 becomes the header, and the delimiter row after it has one dash per column. In
// EmptyAndMissingCells, position (1, 0) holds an empty paragraph and (0, 1) has no cell; both come
// out as a single space between pipes, so the columns stay aligned.
// DeclaredSizeBeyondItsCellsIsCut declares 1000000000 by 2000000000 with one cell at (0, 0) and
// expects a table of one by one, so the output must follow the cells present, not the declared
// size. A table without cells gives no text, not even a delimiter row.
INSTANTIATE_TEST_SUITE_P(
    Tables, MarkdownExport,
    ::testing::Values(
        MdExportCase{"TwoByTwo",
                     MD_TABLE(2, 2,
                              MD_CELL(0, 0, MD_CELL_TEXT("a")) "," MD_CELL(1, 0, MD_CELL_TEXT("b")) "," MD_CELL(
                                  0, 1, MD_CELL_TEXT("c")) "," MD_CELL(1, 1, MD_CELL_TEXT("d"))),
                     "|a|b|\n|-|-|\n|c|d|\n"},
        MdExportCase{"CellsFoundByPositionNotOrder",
                     MD_TABLE(2, 1, MD_CELL(1, 0, MD_CELL_TEXT("b")) "," MD_CELL(0, 0, MD_CELL_TEXT("a"))),
                     "|a|b|\n|-|-|\n"},
        MdExportCase{"EmptyAndMissingCells",
                     MD_TABLE(2, 2,
                              MD_CELL(0, 0, MD_CELL_TEXT("a")) "," MD_CELL(1, 0, MD_CELL_EMPTY) "," MD_CELL(
                                  1, 1, MD_CELL_TEXT("d"))),
                     "|a| |\n|-|-|\n| |d|\n"},
        MdExportCase{"FollowedByParagraph", MD_TABLE(1, 1, MD_CELL(0, 0, MD_CELL_TEXT("a"))) "," MD_PARA("p"),
                     "|a|\n|-|\n\np\n"},
        // A pipe in a cell would make another column.
        MdExportCase{"PipeInCellIsEscaped", MD_TABLE(1, 1, MD_CELL(0, 0, MD_CELL_TEXT("a|b"))), "|a\\|b|\n|-|\n"},
        // A cell is one line: its paragraphs join, a callout gives nothing.
        MdExportCase{
            "CellContentsJoinWithoutCallouts",
            MD_TABLE(
                1, 1,
                MD_CELL(
                    0, 0,
                    R"({"type":"paragraph","data":{"delta":[{"insert":"x","attributes":{"mention":{"type":"person","id":"p1","name":"Ann"}}}]}},)" MD_CELL_TEXT(
                        "y") R"(,{"type":"callout","data":{"delta":[{"insert":"z"}]}})")),
            "|[@Ann](person:p1)y|\n|-|\n"},
        MdExportCase{"DeclaredSizeBeyondItsCellsIsCut",
                     MD_TABLE(1000000000, 2000000000, MD_CELL(0, 0, MD_CELL_TEXT("a"))), "|a|\n|-|\n"},
        MdExportCase{"NoCells", MD_TABLE(2, 2, ""), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the block fragments of MdExportCase, `runs` includes its own square brackets, because it
// is the complete value of a block's "delta". Both expected texts are whole exports, final newline
// included.
struct MdInlineCase {
    const char* name;
    const char* runs;      // the delta of one block
    const char* paragraph; // as a paragraph (the application's encoder)
    const char* bulleted;  // as a bulleted item (the component's encoder)
};

class MarkdownExportInline : public ::testing::TestWithParam<MdInlineCase> {};

// One list of runs is exported twice so that the two encoders are held to the same inline forms.
// Both checks are EXPECT, so a difference in the paragraph does not hide one in the bulleted item.
TEST_P(MarkdownExportInline, EncodesRuns) {
    const std::string runs = GetParam().runs;
    EXPECT_EQ(mdExportOf(R"({"type":"paragraph","data":{"delta":)" + runs + "}}"),
              QString::fromUtf8(GetParam().paragraph));
    EXPECT_EQ(mdExportOf(R"({"type":"bulleted_list","data":{"delta":)" + runs + "}}"),
              QString::fromUtf8(GetParam().bulleted));
}

// Marks nest in one order whatever the order of the JSON keys. EveryMarkInOrder lists href first
// and bold last, yet the text is wrapped, from the outside in, by underline, bold, strikethrough,
// link and code. A mark applies only if its value is the JSON value true: in OnlyTrueCounts,
// false, "yes" and 1 all leave the text plain. A formula replaces the run's text, so "f" with
// formula "x^2" gives $x^2$, but an empty formula leaves "f" in place. Missing names and ids of
// embeds become "unknown" and an empty target.
INSTANTIATE_TEST_SUITE_P(
    Runs, MarkdownExportInline,
    ::testing::Values(
        MdInlineCase{"Plain", R"([{"insert":"Hi"}])", "Hi\n", "* Hi\n"},
        MdInlineCase{"BoldItalic", R"([{"insert":"a","attributes":{"bold":true,"italic":true}}])", "***a***\n",
                     "* ***a***\n"},
        MdInlineCase{"BoldLink", R"([{"insert":"t","attributes":{"bold":true,"href":"https://x"}}])",
                     "**[t](https://x)**\n", "* **[t](https://x)**\n"},
        MdInlineCase{"Italic", R"([{"insert":"i","attributes":{"italic":true}}])", "_i_\n", "* _i_\n"},
        MdInlineCase{
            "EveryMarkInOrder",
            R"([{"insert":"t","attributes":{"href":"u","code":true,"underline":true,"strikethrough":true,"bold":true}}])",
            "<u>**~~[`t`](u)~~**</u>\n", "* <u>**~~[`t`](u)~~**</u>\n"},
        MdInlineCase{
            "OnlyTrueCounts",
            R"([{"insert":"t","attributes":{"bold":false,"italic":"yes","code":1,"font_color":"0xff000000"}}])", "t\n",
            "* t\n"},
        MdInlineCase{"Formula", R"([{"insert":"f","attributes":{"formula":"x^2","bold":true}}])", "**$x^2$**\n",
                     "* **$x^2$**\n"},
        MdInlineCase{"EmptyFormulaKeepsText", R"([{"insert":"f","attributes":{"formula":""}}])", "f\n", "* f\n"},
        MdInlineCase{
            "Mention",
            R"([{"insert":"Hi "},{"insert":"￼","attributes":{"mention":{"type":"person","id":"p1","name":"Ann","triggerType":"hash"}}}])",
            "Hi [@Ann](person:p1)\n", "* Hi [@Ann](person:p1)\n"},
        MdInlineCase{"MentionMissingMembers", R"([{"insert":"￼","attributes":{"mention":{}}}])",
                     "[@unknown](person:)\n", "* [@unknown](person:)\n"},
        MdInlineCase{"Tag", R"([{"insert":"￼","attributes":{"tag":{"id":"t1","name":"work","color":null}}}])",
                     "[#work](tag:t1)\n", "* [#work](tag:t1)\n"},
        MdInlineCase{"TagMissingMembers", R"([{"insert":"￼","attributes":{"tag":{}}}])", "[#unknown](tag:)\n",
                     "* [#unknown](tag:)\n"},
        MdInlineCase{"Priority", R"([{"insert":"￼","attributes":{"priority":{"priority":"high"}}}])", "!high\n",
                     "* !high\n"},
        MdInlineCase{"PriorityMissingValue", R"([{"insert":"￼","attributes":{"priority":{}}}])", "!none\n",
                     "* !none\n"},
        // An embed is written whole in every block, its run's marks dropped: the label and target stay readable.
        MdInlineCase{"BoldMention",
                     R"([{"insert":"￼","attributes":{"bold":true,"mention":{"id":"n1","type":"note","name":"N"}}}])",
                     "[@N](note:n1)\n", "* [@N](note:n1)\n"},
        MdInlineCase{"EmbedLabelIsEscaped",
                     R"([{"insert":"￼","attributes":{"mention":{"id":"p 1","type":"person","name":"a*b]"}}}])",
                     "[@a\\*b\\]](<person:p 1>)\n", "* [@a\\*b\\]](<person:p 1>)\n"},
        MdInlineCase{"EmbedThatIsNotAnObject", R"([{"insert":"x","attributes":{"mention":"Ann","italic":true}}])",
                     "_x_\n", "* _x_\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers a default-constructed document and the one from blankDocument, neither of which may leave
// even a newline behind. QString compares a null and an empty string as equal, so either is
// accepted here.
TEST(MarkdownExportDocument, EmptyDocumentIsEmptyText) {
    EXPECT_EQ(documentToMarkdown(BlockDocument{}), QString());
    EXPECT_EQ(documentToMarkdown(blankDocument()), QString());
}

#undef MD_PARA
#undef MD_CELL
#undef MD_TABLE
#undef MD_CELL_TEXT
#undef MD_CELL_EMPTY

} // namespace
} // namespace korvella
