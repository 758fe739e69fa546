/*
 * Checks that a block document exported to markdown and imported again gives exactly the same
 * stored text. The builders put together runs, blocks and tables as JSON, in the shape and key
 * order the import writes, and a parameterised test wraps each case's blocks in a page and sends
 * it out and back. The comparison is between whole strings, so a key in another place or an extra
 * empty key fails a case just as lost text does.
 */
#include "features/editor/engine/markdown.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

// Builds one piece of text with a single set of marks. The attributes are left out when there are
// none, because a run with an empty attributes object would not compare equal to a run without the
// key.
Json mdrtRun(const char* text, Json attributes = Json::object()) {
    Json run{{"insert", text}};
    if (!attributes.empty())
        run["attributes"] = std::move(attributes);
    return run;
}

// A text block in the key order the import writes: the delta first, then the block's other data.
Json mdrtBlock(const char* type, Json runs, Json data = Json::object(), Json children = Json::array()) {
    Json block{{"type", type}};
    // An empty children array is not written, so a leaf block has only its type and data.
    if (!children.empty())
        block["children"] = std::move(children);
    // The delta is stored even when it has no runs: an empty heading of level 2 gets the data
    // {"delta":[],"level":2}.
    Json all{{"delta", std::move(runs)}};
    for (auto& [key, value] : data.items())
        all[key] = value;
    block["data"] = std::move(all);
    return block;
}

// An empty text gives a delta with no runs, not one run with an empty insert; the blank paragraphs
// in EmptyBlocks are stored that way. The first character is read without a check, so the text
// must not be null.
Json mdrtPara(const char* text) {
    return mdrtBlock("paragraph", text[0] ? Json::array({mdrtRun(text)}) : Json::array());
}

// Treats empty text as mdrtPara does, for a block of any type. The last two arguments stand in the
// opposite order to those of mdrtBlock, and swapping them would still compile because both are
// Json. A call that gives only data, like the numbered item with number 7, has to pass an empty
// array for the children first.
Json mdrtItem(const char* type, const char* text, Json children = Json::array(), Json data = Json::object()) {
    return mdrtBlock(type, text[0] ? Json::array({mdrtRun(text)}) : Json::array(), std::move(data),
                     std::move(children));
}

Json mdrtTodo(bool checked, const char* text, Json children = Json::array()) {
    Json block = mdrtItem("todo_list", text, std::move(children));
    // The import writes "checked" before the text.
    Json data{{"checked", checked}};
    // The delta is added after "checked", so an open to-do reading x has the data
    // {"checked":false,"delta":[{"insert":"x"}]}. Passing "checked" to mdrtItem as data would not
    // do, since mdrtBlock writes the delta first.
    data["delta"] = block["data"]["delta"];
    block["data"] = std::move(data);
    return block;
}

// Takes rows of cells, each cell being a delta array, and makes the flat list of cells that a
// table block holds. There must be at least one row, because the column count is read from the
// first, and the rows must be equally long for that count to fit them all.
Json mdrtTable(std::vector<std::vector<Json>> rows) {
    Json cells = Json::array();
    // Cells go in row by row: two by two gives column 0 row 0, column 1 row 0, column 0 row 1,
    // column 1 row 1. An empty cell still gets its paragraph, with an empty delta.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            cells.push_back(Json{{"type", "table/cell"},
                                 {"children", Json::array({mdrtBlock("paragraph", rows[r][c])})},
                                 {"data", Json{{"colPosition", int(c)}, {"rowPosition", int(r)}}}});
    // The sizes are doubles, which are dumped as 160.0 where an int would give 160, and the string
    // comparison tells the two apart.
    return Json{{"type", "table"},
                {"children", std::move(cells)},
                {"data", Json{{"colsLen", int(rows.front().size())},
                              {"rowsLen", int(rows.size())},
                              {"colDefaultWidth", 160.0},
                              {"rowDefaultHeight", 40.0},
                              {"colMinimumWidth", 40.0}}}};
}

// Makes a delta of several runs, kept separate and in the given order. Runs with equal marks are
// not merged here, so a case should not put two of them side by side unless the import would keep
// them apart as well.
Json mdrtRuns(std::initializer_list<Json> runs) {
    Json out = Json::array();
    for (const Json& run : runs)
        out.push_back(run);
    return out;
}

const Json mdrtBold{{"bold", true}};
const Json mdrtItalic{{"italic", true}};
const Json mdrtCode{{"code", true}};

// One document and the name its result is reported under. The name becomes part of the test's
// name, so it must be unique in the list and hold letters and digits only.
struct MdRoundTripCase {
    const char* name;
    Json blocks; // the page's children, as the editor stores them
};

class MarkdownRoundTripDocuments : public ::testing::TestWithParam<MdRoundTripCase> {};

// What the editor saves as markdown (a task's description, a copied note) reads back as the same document.
TEST_P(MarkdownRoundTripDocuments, ExportReadsBackUnchanged) {
    // A case gives only the page's children, so the page and the document around it are added
    // here. Without an indent dump() writes compact text, which the results below must match
    // character for character.
    const QString stored =
        QString::fromStdString(Json{{"document", Json{{"type", "page"}, {"children", GetParam().blocks}}}}.dump());
    const QString markdown = documentToMarkdown(readBlockDocumentText(stored));
    // Shows the markdown beside a failed check, since the two JSON strings alone do not tell
    // whether the export or the import went astray.
    SCOPED_TRACE(markdown.toStdString());
    EXPECT_EQ(writeBlockDocument(markdownToDocument(markdown)), stored);
    // The task description is saved trimmed.
    EXPECT_EQ(writeBlockDocument(markdownToDocument(markdown.trimmed())), stored);
}

// Each case must already be in the form the import writes, or it cannot come back equal. The order
// of blocks within a case matters too: a paragraph right after a list item or a quote must not be
// read as its continuation, and two empty paragraphs in a row must stay two. The function at the
// end supplies the last part of the test name, for example
// EditorDocuments/MarkdownRoundTripDocuments.ExportReadsBackUnchanged/HardBreaks, so a single case
// can be chosen with gtest_filter.
INSTANTIATE_TEST_SUITE_P(
    EditorDocuments, MarkdownRoundTripDocuments,
    ::testing::Values(
        MdRoundTripCase{"ParagraphsAfterListsAndQuotes",
                        Json::array({mdrtItem("bulleted_list", "milk"), mdrtItem("bulleted_list", "eggs"),
                                     mdrtPara("Then the shop."), mdrtItem("quote", "said once"), mdrtPara("and again"),
                                     mdrtItem("numbered_list", "first"), mdrtPara("after the numbers"),
                                     mdrtTodo(true, "done"), mdrtPara("tail")})},
        MdRoundTripCase{"TextThatLooksLikeBlocks", Json::array({mdrtPara("1. not a list"),
                                                                mdrtPara("2) nor this"),
                                                                mdrtPara("# not a heading"),
                                                                mdrtPara("- not a bullet"),
                                                                mdrtPara("+ nor this"),
                                                                mdrtPara("> not a quote"),
                                                                mdrtPara("---"),
                                                                mdrtPara("***"),
                                                                mdrtPara("___"),
                                                                mdrtPara("==="),
                                                                mdrtPara("```js"),
                                                                mdrtPara("~~~"),
                                                                mdrtPara("    four spaces"),
                                                                mdrtPara("\tA tab"),
                                                                mdrtPara("[ ] not a to-do"),
                                                                mdrtPara("| a | b |"),
                                                                mdrtPara("|-|-|"),
                                                                mdrtPara("![alt](https://h/i.png)"),
                                                                mdrtPara("<div>html</div>"),
                                                                mdrtPara("-5 degrees"),
                                                                mdrtPara("2024. A year")})},
        MdRoundTripCase{"SignsInsideText",
                        Json::array({mdrtPara("a *b* _c_ `d` [e](f) <u>g</u> \\h \\* i+j !k |l| ~~m~~ #n"),
                                     mdrtPara("snake_case_name and 2*3*4 and C:\\Users\\me\\"),
                                     mdrtPara("&amp; &copy; &#65; & AT&T"), mdrtPara("<https://x.org> and <b>x</b>"),
                                     mdrtPara("ends with a backslash \\"), mdrtPara("emoji 😀 and ünïcödé")})},
        MdRoundTripCase{
            "WhiteSpaceAtTheEdges",
            Json::array({mdrtPara("  two leading"), mdrtPara("two trailing  "), mdrtPara(" "), mdrtPara("\t"),
                         mdrtItem("bulleted_list", " spaced item "),
                         mdrtBlock("paragraph", mdrtRuns({mdrtRun("Hi "), mdrtRun("you", mdrtBold), mdrtRun(" ")}))})},
        MdRoundTripCase{"EmptyBlocks",
                        Json::array({mdrtPara("above"), mdrtPara(""), mdrtPara(""), mdrtItem("bulleted_list", ""),
                                     mdrtItem("quote", ""), mdrtBlock("heading", Json::array(), Json{{"level", 2}}),
                                     mdrtPara(""), mdrtPara("below")})},
        MdRoundTripCase{
            "MarksNextToLinksAndEachOther",
            Json::array({mdrtBlock("paragraph",
                                   mdrtRuns({mdrtRun("Read "), mdrtRun("the ", mdrtBold),
                                             mdrtRun("docs", {{"bold", true}, {"href", "https://x.org/a_(b)"}}),
                                             mdrtRun("now")})),
                         mdrtBlock("paragraph",
                                   mdrtRuns({mdrtRun("see", {{"href", "https://x.org"}}), mdrtRun("bold", mdrtBold),
                                             mdrtRun("italic", mdrtItalic), mdrtRun("code", mdrtCode),
                                             mdrtRun("link", {{"italic", true}, {"href", "u v"}})})),
                         mdrtBlock("paragraph",
                                   mdrtRuns({mdrtRun("Note:", mdrtBold), mdrtRun("text"), mdrtRun("(x)", mdrtItalic),
                                             mdrtRun("y"), mdrtRun("z", {{"bold", true}, {"italic", true}}),
                                             mdrtRun("w", mdrtBold), mdrtRun("in", mdrtItalic), mdrtRun("word")})),
                         mdrtBlock("paragraph",
                                   mdrtRuns({mdrtRun("a"), mdrtRun("`tick` and ``two``", mdrtCode), mdrtRun(" "),
                                             mdrtRun(" spaced ", mdrtCode), mdrtRun("s", {{"strikethrough", true}}),
                                             mdrtRun("u", {{"underline", true}}),
                                             mdrtRun("all", {{"bold", true},
                                                             {"italic", true},
                                                             {"underline", true},
                                                             {"strikethrough", true}})}))})},
        MdRoundTripCase{
            "MarksThatEndApartAndSignsBesideLinks",
            Json::array({mdrtBlock("paragraph", mdrtRuns({mdrtRun("foo", {{"bold", true}, {"italic", true}}),
                                                          mdrtRun(" bar", mdrtItalic)})),
                         mdrtBlock("paragraph", mdrtRuns({mdrtRun("foo", {{"bold", true}, {"italic", true}}),
                                                          mdrtRun(" bar", mdrtBold)})),
                         mdrtBlock("paragraph", mdrtRuns({mdrtRun("Asclepias", {{"bold", true}, {"italic", true}}),
                                                          mdrtRun(")", mdrtBold)})),
                         mdrtBlock("paragraph", mdrtRuns({mdrtRun("!"), mdrtRun("foo", {{"href", "/url"}})})),
                         mdrtBlock("paragraph", mdrtRuns({mdrtRun("a.`b", {{"href", "https://a.`b"}}), mdrtRun("`")})),
                         mdrtPara("\u00A0no-break space at both ends\u00A0")})},
        MdRoundTripCase{"HardBreaks",
                        Json::array({mdrtPara("line one\nline two\n\nafter an empty line\n"),
                                     mdrtItem("quote", "quoted\nlines"), mdrtItem("bulleted_list", "item\nmore"),
                                     mdrtBlock("paragraph", mdrtRuns({mdrtRun("bold\nacross", mdrtBold)}))})},
        MdRoundTripCase{
            "NestedListsAndToDos",
            Json::array({mdrtItem("bulleted_list", "a",
                                  Json::array({mdrtItem("bulleted_list", "b",
                                                        Json::array({mdrtItem("numbered_list", "c"),
                                                                     mdrtItem("numbered_list", "d")})),
                                               mdrtPara("under a"), mdrtTodo(false, "check")})),
                         mdrtItem("bulleted_list", "e"),
                         mdrtItem("numbered_list", "one", Json::array({mdrtTodo(true, "sub"), mdrtTodo(false, "")})),
                         mdrtItem("numbered_list", "two"),
                         mdrtItem("numbered_list", "again from 7", Json::array(), Json{{"number", 7}}),
                         mdrtItem("numbered_list", "eight"), mdrtTodo(false, "- [ ] looks nested"),
                         mdrtTodo(true, "x")})},
        MdRoundTripCase{"HeadingsQuotesCallouts",
                        Json::array({mdrtBlock("heading", Json::array({mdrtRun("Plan #1 #")}), Json{{"level", 1}}),
                                     mdrtBlock("heading", Json::array({mdrtRun("*Six*")}), Json{{"level", 6}}),
                                     mdrtItem("quote", "😀 not a callout"),
                                     mdrtBlock("callout", Json::array({mdrtRun("tip "), mdrtRun("now", mdrtBold)}),
                                               Json{{"icon", "💡"}}),
                                     mdrtBlock("callout", Json::array(), Json{{"icon", "⚠️"}})})},
        MdRoundTripCase{"CodeBlocks",
                        Json::array({mdrtBlock("code", Json::array({mdrtRun("```\ninner fence\n```\n~~~")}),
                                               Json{{"language", "md"}}),
                                     mdrtBlock("code", Json::array({mdrtRun("  indented\n\n# not a heading\n")})),
                                     mdrtBlock("code", Json::array()),
                                     mdrtItem("bulleted_list", "with code",
                                              Json::array({mdrtBlock("code", Json::array({mdrtRun("x = 1\n  y")}),
                                                                     Json{{"language", "py"}})}))})},
        MdRoundTripCase{
            "DividersImagesTables",
            Json::array({mdrtPara("above"), Json{{"type", "divider"}}, mdrtPara("below"),
                         Json{{"type", "image"}, {"data", Json{{"url", "https://h/a b.png"}, {"align", "center"}}}},
                         mdrtTable({{mdrtRuns({mdrtRun("a|b")}), mdrtRuns({mdrtRun("*x*")})},
                                    {mdrtRuns({mdrtRun("c|d", mdrtCode)}), Json::array()}}),
                         mdrtPara("after the table"), Json{{"type", "divider"}}})}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvella
