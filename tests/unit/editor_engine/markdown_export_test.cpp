#include "features/editor/engine/markdown.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

QString mdExportOf(const std::string& blocksJson) {
    return documentToMarkdown(readBlockDocumentText(R"({"document":{"type":"page","children":[)" + blocksJson + "]}}"));
}

struct MdExportCase {
    const char* name;
    const char* blocks; // the page's children, as stored
    const char* markdown;
};

class MarkdownExport : public ::testing::TestWithParam<MdExportCase> {};

TEST_P(MarkdownExport, WritesTheBlockForms) {
    EXPECT_EQ(mdExportOf(GetParam().blocks), QString::fromUtf8(GetParam().markdown));
}

#define MD_PARA(text) R"({"type":"paragraph","data":{"delta":[{"insert":")" text R"("}]}})"

INSTANTIATE_TEST_SUITE_P(
    Blocks, MarkdownExport,
    ::testing::Values(
        MdExportCase{"TwoParagraphs", MD_PARA("one") "," MD_PARA("two"), "one\ntwo\n"},
        MdExportCase{"EmptyParagraph", R"({"type":"paragraph","data":{"delta":[]}})", "\n"},
        MdExportCase{"HeadingThenParagraph",
                     R"({"type":"heading","data":{"delta":[{"insert":"Plan"}],"level":2}},)" MD_PARA("x"),
                     "## Plan\nx\n"},
        MdExportCase{"HeadingLastHasNoLineBreak",
                     R"({"type":"heading","data":{"delta":[{"insert":"Plan"}],"level":3}})", "### Plan"},
        MdExportCase{"HeadingWithoutLevel", R"({"type":"heading","data":{"delta":[{"insert":"T"}]}})", "# T"},
        MdExportCase{"HeadingLevelBeyondSix",
                     R"({"type":"heading","data":{"delta":[{"insert":"T"}],"level":1000000000}})", "###### T"},
        MdExportCase{
            "HeadingChildrenNotExported",
            R"({"type":"heading","children":[)" MD_PARA("c") R"(],"data":{"delta":[{"insert":"T"}],"level":1}})",
            "# T"},
        MdExportCase{
            "BulletedWithChild",
            R"({"type":"bulleted_list","children":[{"type":"bulleted_list","data":{"delta":[{"insert":"b"}]}}],"data":{"delta":[{"insert":"a"}]}})",
            "* a\n\t* b\n"},
        MdExportCase{
            "NumberedWithoutNumberStartsAtOne",
            R"({"type":"numbered_list","data":{"delta":[{"insert":"a"}]}},{"type":"numbered_list","data":{"delta":[{"insert":"b"}]}})",
            "1. a\n1. b\n"},
        MdExportCase{"NumberedWithNumber", R"({"type":"numbered_list","data":{"delta":[{"insert":"a"}],"number":3}})",
                     "3. a\n"},
        MdExportCase{
            "TodoItems",
            R"({"type":"todo_list","data":{"checked":true,"delta":[{"insert":"Milk"}]}},{"type":"todo_list","data":{"checked":false,"delta":[{"insert":"Eggs"}]}},{"type":"todo_list","data":{"delta":[{"insert":"Tea"}]}})",
            "- [x] Milk\n- [ ] Eggs\n- [ ] Tea\n"},
        MdExportCase{"Quote", R"({"type":"quote","data":{"delta":[{"insert":"q"}]}})", "> q\n"},
        MdExportCase{"CodeThenParagraph",
                     R"({"type":"code","data":{"delta":[{"insert":"let x;\nx++"}],"language":"js"}},)" MD_PARA("p"),
                     "```js\nlet x;\nx++\n```\np\n"},
        MdExportCase{"CodeLastWithoutLanguage", R"({"type":"code","data":{"delta":[]}})", "```\n\n```"},
        MdExportCase{"ImageLast", R"({"type":"image","data":{"url":"https://h/i.png","align":"center"}})",
                     "![](https://h/i.png)"},
        // Written on a line of its own, so the next block does not join the image's line.
        MdExportCase{"ImageThenParagraph",
                     R"({"type":"image","data":{"url":"https://h/i.png?token=secret"}},)" MD_PARA("p"),
                     "![](https://h/i.png)\np\n"},
        MdExportCase{"DividerBetweenParagraphs", MD_PARA("a") R"(,{"type":"divider"},)" MD_PARA("b"), "a\n---\nb\n"},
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
        MdExportCase{"NestedParagraphs",
                     R"({"type":"paragraph","children":[{"type":"paragraph","children":[)" MD_PARA(
                         "c") R"(],"data":{"delta":[{"insert":"b"}]}}],"data":{"delta":[{"insert":"a"}]}})",
                     "a\n\tb\n\t\tc\n"},
        // A nested block that ends without a line break still ends its line when its parent has a follower.
        MdExportCase{
            "NestedHeadingLastBeforeParentsSibling",
            R"({"type":"bulleted_list","children":[{"type":"heading","data":{"delta":[{"insert":"h"}],"level":1}}],"data":{"delta":[{"insert":"a"}]}},{"type":"bulleted_list","data":{"delta":[{"insert":"b"}]}})",
            "* a\n\t# h\n* b\n"},
        MdExportCase{
            "NestedEmptyParagraphLineIsNotIndented",
            R"({"type":"bulleted_list","children":[{"type":"paragraph","data":{"delta":[]}}],"data":{"delta":[{"insert":"a"}]}})",
            "* a\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

#define MD_CELL(col, row, inner)                                                                                       \
    R"({"type":"table/cell","children":[)" inner R"(],"data":{"colPosition":)" #col R"(,"rowPosition":)" #row "}}"
#define MD_TABLE(cols, rows, cells)                                                                                    \
    R"({"type":"table","children":[)" cells R"(],"data":{"colsLen":)" #cols R"(,"rowsLen":)" #rows                     \
    R"(,"colDefaultWidth":160.0,"rowDefaultHeight":40.0,"colMinimumWidth":40.0}})"
#define MD_CELL_TEXT(text) R"({"type":"paragraph","data":{"delta":[{"insert":")" text R"("}]}})"
#define MD_CELL_EMPTY R"({"type":"paragraph","data":{"delta":[]}})"

INSTANTIATE_TEST_SUITE_P(
    Tables, MarkdownExport,
    ::testing::Values(
        MdExportCase{"TwoByTwo",
                     MD_TABLE(2, 2,
                              MD_CELL(0, 0, MD_CELL_TEXT("a")) "," MD_CELL(1, 0, MD_CELL_TEXT("b")) "," MD_CELL(
                                  0, 1, MD_CELL_TEXT("c")) "," MD_CELL(1, 1, MD_CELL_TEXT("d"))),
                     "|a|b|\n|-|-|\n|c|d|"},
        MdExportCase{"CellsFoundByPositionNotOrder",
                     MD_TABLE(2, 1, MD_CELL(1, 0, MD_CELL_TEXT("b")) "," MD_CELL(0, 0, MD_CELL_TEXT("a"))),
                     "|a|b|\n|-|-|"},
        MdExportCase{"EmptyAndMissingCells",
                     MD_TABLE(2, 2,
                              MD_CELL(0, 0, MD_CELL_TEXT("a")) "," MD_CELL(1, 0, MD_CELL_EMPTY) "," MD_CELL(
                                  1, 1, MD_CELL_TEXT("d"))),
                     "|a| |\n|-|-|\n| |d|"},
        MdExportCase{"FollowedByParagraph", MD_TABLE(1, 1, MD_CELL(0, 0, MD_CELL_TEXT("a"))) "," MD_PARA("p"),
                     "|a|\n|-|\np\n"},
        // A pipe in a cell would make another column.
        MdExportCase{"PipeInCellIsEscaped", MD_TABLE(1, 1, MD_CELL(0, 0, MD_CELL_TEXT("a|b"))), "|a\\|b|\n|-|"},
        // Cells use the default forms only: no embeds written whole, no callouts, no paragraph line breaks.
        MdExportCase{
            "CellContentsUseTheDefaultForms",
            MD_TABLE(
                1, 1,
                MD_CELL(
                    0, 0,
                    R"({"type":"paragraph","data":{"delta":[{"insert":"x","attributes":{"mention":{"type":"person","id":"p1","name":"Ann"}}}]}},)" MD_CELL_TEXT(
                        "y") R"(,{"type":"callout","data":{"delta":[{"insert":"z"}]}})")),
            "|xy|\n|-|"},
        MdExportCase{"DeclaredSizeBeyondItsCellsIsCut",
                     MD_TABLE(1000000000, 2000000000, MD_CELL(0, 0, MD_CELL_TEXT("a"))), "|a|\n|-|"},
        MdExportCase{"NoCells", MD_TABLE(2, 2, ""), ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct MdInlineCase {
    const char* name;
    const char* runs;      // the delta of one block
    const char* paragraph; // as a paragraph (the application's encoder)
    const char* bulleted;  // as a bulleted item (the component's encoder)
};

class MarkdownExportInline : public ::testing::TestWithParam<MdInlineCase> {};

TEST_P(MarkdownExportInline, EncodesRuns) {
    const std::string runs = GetParam().runs;
    EXPECT_EQ(mdExportOf(R"({"type":"paragraph","data":{"delta":)" + runs + "}}"),
              QString::fromUtf8(GetParam().paragraph));
    EXPECT_EQ(mdExportOf(R"({"type":"bulleted_list","data":{"delta":)" + runs + "}}"),
              QString::fromUtf8(GetParam().bulleted));
}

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
            "**~~<u>`[t](u)`</u>~~**\n", "* **~~<u>`[t](u)`</u>~~**\n"},
        MdInlineCase{
            "OnlyTrueCounts",
            R"([{"insert":"t","attributes":{"bold":false,"italic":"yes","code":1,"font_color":"0xff000000"}}])", "t\n",
            "* t\n"},
        MdInlineCase{"Formula", R"([{"insert":"f","attributes":{"formula":"x^2","bold":true}}])", "**$x^2**$\n",
                     "* **$x^2**$\n"},
        MdInlineCase{"EmptyFormulaKeepsText", R"([{"insert":"f","attributes":{"formula":""}}])", "f\n", "* f\n"},
        MdInlineCase{
            "Mention",
            R"([{"insert":"Hi "},{"insert":"￼","attributes":{"mention":{"type":"person","id":"p1","name":"Ann","triggerType":"hash"}}}])",
            "Hi [@Ann](person:p1)\n", "* Hi \uFFFC\n"},
        MdInlineCase{"MentionMissingMembers", R"([{"insert":"￼","attributes":{"mention":{}}}])",
                     "[@unknown](person:)\n", "* \uFFFC\n"},
        MdInlineCase{"Tag", R"([{"insert":"￼","attributes":{"tag":{"id":"t1","name":"work","color":null}}}])",
                     "[#work](tag:t1)\n", "* \uFFFC\n"},
        MdInlineCase{"TagMissingMembers", R"([{"insert":"￼","attributes":{"tag":{}}}])", "[#unknown](tag:)\n",
                     "* \uFFFC\n"},
        MdInlineCase{"Priority", R"([{"insert":"￼","attributes":{"priority":{"priority":"high"}}}])", "!high\n",
                     "* \uFFFC\n"},
        MdInlineCase{"PriorityMissingValue", R"([{"insert":"￼","attributes":{"priority":{}}}])", "!none\n",
                     "* \uFFFC\n"},
        // An embed wears the run's marks in the component's form, and is written whole (marks dropped) in the
        // application's.
        MdInlineCase{"BoldMention",
                     R"([{"insert":"￼","attributes":{"bold":true,"mention":{"id":"n1","type":"note","name":"N"}}}])",
                     "[@N](note:n1)\n", "* **\uFFFC**\n"},
        MdInlineCase{"EmbedThatIsNotAnObject", R"([{"insert":"x","attributes":{"mention":"Ann","italic":true}}])",
                     "_x_\n", "* _x_\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkdownExportDocument, EmptyDocumentIsEmptyText) {
    EXPECT_EQ(documentToMarkdown(BlockDocument{}), QString());
    EXPECT_EQ(documentToMarkdown(blankDocument()), QStringLiteral("\n"));
}

#undef MD_PARA
#undef MD_CELL
#undef MD_TABLE
#undef MD_CELL_TEXT
#undef MD_CELL_EMPTY

} // namespace
} // namespace korvella
