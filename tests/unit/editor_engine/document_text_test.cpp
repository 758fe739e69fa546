/*
 * Pins down two conversions of decoded block JSON: documentToPlainText, which turns a whole
 * document into lines of text, and blockDiffSignature, which turns one block into a short string
 * of its type, text and state. Most tests are tables of cases run through a parameterized fixture,
 * with the JSON put together by two small helpers. The failure tables check the path carried by
 * ReadError as well as the throw itself. A last group builds deeply nested documents to check that
 * the walk has a limit.
 */
#include "core/json/read_error.h"
#include "features/editor/engine/document_text.h"

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

// The children are pasted in as raw JSON, so the caller writes the commas between blocks and can
// also pass items that are not blocks, such as 7 or null.
std::string docTextPage(const std::string& children) {
    return R"({"document":{"type":"page","children":[)" + children + "]}}";
}

// The operations are pasted in as raw JSON too; an empty string gives a paragraph with an empty
// delta.
std::string docTextParagraph(const std::string& ops) {
    return R"({"type":"paragraph","data":{"delta":[)" + ops + "]}}";
}

// The name becomes part of the test's name, so it must be unique within its table and hold only
// letters, digits and underscores. The document is a std::string because the helpers build it at
// run time.
struct DocTextCase {
    const char* name;
    std::string document;
    QString expected;
};

class DocumentPlainText : public ::testing::TestWithParam<DocTextCase> {};

TEST_P(DocumentPlainText, WritesTheBlocksLineByLine) {
    EXPECT_EQ(documentToPlainText(Json::parse(GetParam().document)), GetParam().expected);
}

// Blocks are parted by one newline, at whatever depth they sit: parent, child and next sibling
// give p, c, next on three lines. A block without text adds no line between its neighbours, so a,
// image, b gives "a\nb", but when it comes last the newline after a remains and the result is
// "a\n". A divider gives --- and hides its children. A missing or null document or children list
// counts as empty, and list items that are not objects are skipped.
INSTANTIATE_TEST_SUITE_P(
    Blocks, DocumentPlainText,
    ::testing::Values(
        DocTextCase{"dividerBetweenWords",
                    docTextPage(docTextParagraph(R"({"insert":"one"})") + R"(,{"type":"divider","data":{}},)" +
                                docTextParagraph(R"({"insert":"two"})")),
                    u"one\n---\ntwo"_qs},
        DocTextCase{"singleEmptyParagraph", docTextPage(docTextParagraph("")), u""_qs},
        DocTextCase{"noDocument", "{}", u""_qs}, DocTextCase{"nullDocument", R"({"document":null})", u""_qs},
        DocTextCase{"noChildren", R"({"document":{"type":"page"}})", u""_qs},
        DocTextCase{"nullChildren", R"({"document":{"type":"page","children":null}})", u""_qs},
        DocTextCase{"lastItemWithAChild",
                    docTextPage(R"({"type":"bulleted_list","children":[{"type":"bulleted_list","data":{"delta":)"
                                R"([{"insert":"child"}]}}],"data":{"delta":[{"insert":"parent"}]}})"),
                    u"parent\nchild"_qs},
        DocTextCase{"childOfAMiddleBlock",
                    docTextPage(R"({"type":"bulleted_list","children":[{"type":"bulleted_list","data":{"delta":)"
                                R"([{"insert":"c"}]}}],"data":{"delta":[{"insert":"p"}]}},)" +
                                docTextParagraph(R"({"insert":"next"})")),
                    u"p\nc\nnext"_qs},
        DocTextCase{"cellsOfATableWithoutText",
                    docTextPage(R"({"type":"table","children":[{"type":"table/cell","children":[)" +
                                docTextParagraph(R"({"insert":"a"})") + R"(]},{"type":"table/cell","children":[)" +
                                docTextParagraph(R"({"insert":"b"})") + R"(]}],"data":{"colsLen":2,"rowsLen":1}})"),
                    u"a\nb"_qs},
        DocTextCase{"blockWithoutTextWritesNothing",
                    docTextPage(docTextParagraph(R"({"insert":"a"})") + R"(,{"type":"image","data":{"url":"u"}},)" +
                                docTextParagraph(R"({"insert":"b"})")),
                    u"a\nb"_qs},
        DocTextCase{"textlessLastBlockStillFollows",
                    docTextPage(docTextParagraph(R"({"insert":"a"})") + R"(,{"type":"image","data":{"url":"u"}})"),
                    u"a\n"_qs},
        DocTextCase{"dividerChildrenAreNotVisited",
                    docTextPage(R"({"type":"divider","children":[)" + docTextParagraph(R"({"insert":"x"})") + "]}"),
                    u"---"_qs},
        DocTextCase{"dividerLast", docTextPage(docTextParagraph(R"({"insert":"a"})") + R"(,{"type":"divider"})"),
                    u"a\n---"_qs},
        DocTextCase{"nonObjectsAndOtherInsertsAreSkipped",
                    docTextPage(R"(7,)" +
                                docTextParagraph(
                                    R"(1,{"insert":3},{"retain":2},{"insert":""},{"insert":"a"},)"
                                    R"({"insert":"b","attributes":null},{"insert":"c","attributes":{"bold":true}})") +
                                R"(,"tail",null)"),
                    u"abc"_qs},
        DocTextCase{"typelessBlockWithText", docTextPage(R"({"data":{"delta":[{"insert":"x"}]}})"), u"x"_qs},
        DocTextCase{"multiByteText", docTextPage(docTextParagraph(R"({"insert":"grüße 👋"})")), u"grüße 👋"_qs}),
    [](const auto& info) { return std::string(info.param.name); });

// The attributes hold only the JSON value of that member; the test wraps it in an operation, a
// paragraph and a page.
struct DocTextEmbedCase {
    const char* name;
    const char* attributes;
    QString expected;
};

class DocumentPlainTextEmbeds : public ::testing::TestWithParam<DocTextEmbedCase> {};

// The insert is one placeholder character, so the expected text shows whether the attributes
// replaced it or, as in notAnEmbed, left it standing.
TEST_P(DocumentPlainTextEmbeds, ShowTheirTriggerForm) {
    const std::string document =
        docTextPage(docTextParagraph(std::string(R"({"insert":"￼","attributes":)") + GetParam().attributes + "}"));
    EXPECT_EQ(documentToPlainText(Json::parse(document)), GetParam().expected);
}

// The trigger type picks the prefix of a mention: none for wikiLink, # for hash and @ for the
// rest, a missing or unknown type included. The presence of the key decides, not its value: a null
// mention still gives @ and still wins over a tag beside it, and a null priority gives a bare
// exclamation mark. Tag names and priorities that are numbers are written as text, so 5 becomes
// #5.
INSTANTIATE_TEST_SUITE_P(
    Embeds, DocumentPlainTextEmbeds,
    ::testing::Values(
        DocTextEmbedCase{"wikiLinkIsBare", R"({"mention":{"name":"Roadmap","triggerType":"wikiLink"}})", u"Roadmap"_qs},
        DocTextEmbedCase{"hashMention", R"({"mention":{"name":"Roadmap","triggerType":"hash"}})", u"#Roadmap"_qs},
        DocTextEmbedCase{"noTriggerType", R"({"mention":{"name":"Roadmap"}})", u"@Roadmap"_qs},
        DocTextEmbedCase{"atMention", R"({"mention":{"type":"person","id":"p1","name":"Ann","triggerType":"at"}})",
                         u"@Ann"_qs},
        DocTextEmbedCase{"otherTriggerType", R"({"mention":{"name":"Ann","triggerType":"slash"}})", u"@Ann"_qs},
        DocTextEmbedCase{"nullMention", R"({"mention":null,"tag":{"name":"t"}})", u"@"_qs},
        DocTextEmbedCase{"namelessMention", R"({"mention":{"name":null,"triggerType":null}})", u"@"_qs},
        DocTextEmbedCase{"tag", R"({"tag":{"id":"t1","name":"work","color":null}})", u"#work"_qs},
        DocTextEmbedCase{"tagNameWrittenAsText", R"({"tag":{"name":5}})", u"#5"_qs},
        DocTextEmbedCase{"namelessTag", R"({"tag":{}})", u"#"_qs},
        DocTextEmbedCase{"priority", R"({"priority":{"priority":"high"}})", u"!high"_qs},
        DocTextEmbedCase{"priorityWrittenAsText", R"({"priority":{"priority":2}})", u"!2"_qs},
        DocTextEmbedCase{"nullPriority", R"({"priority":null})", u"!"_qs},
        DocTextEmbedCase{"mentionBeatsTag", R"({"tag":{"name":"t"},"mention":{"name":"m"}})", u"@m"_qs},
        DocTextEmbedCase{"notAnEmbed", R"({"bold":true,"href":"https://x"})", u"￼"_qs}),
    [](const auto& info) { return std::string(info.param.name); });

// The json is a whole document and not just a block, because some cases break the root or the
// document member itself.
struct DocTextFailureCase {
    const char* name;
    std::string json;
    const char* where; // the member the error names
};

class DocumentPlainTextFailures : public ::testing::TestWithParam<DocTextFailureCase> {};

// A try block is used instead of EXPECT_THROW because the path inside the error has to be
// compared, not just its type.
TEST_P(DocumentPlainTextFailures, ValuesOfAnUnexpectedKindFail) {
    try {
        (void)documentToPlainText(Json::parse(GetParam().json));
        // Reached only when the conversion returned normally.
        FAIL() << "converted";
    } catch (const ReadError& error) {
        EXPECT_EQ(error.path(), GetParam().where) << error.what();
    }
}

// A path joins member names with dots, counts list items from zero and ends at the value of the
// wrong kind; the empty path is the root. In nestedBlock the fault lies in the second child of the
// second block, hence document.children[1].children[1].data. In the attributes case the first
// operation is sound, so the error must name delta[1]. A mention name must be text here: 3 fails,
// although a tag name of 5 is accepted.
INSTANTIATE_TEST_SUITE_P(
    Malformed, DocumentPlainTextFailures,
    ::testing::Values(
        DocTextFailureCase{"notAnObject", "[]", ""}, DocTextFailureCase{"document", R"({"document":[]})", "document"},
        DocTextFailureCase{"children", R"({"document":{"children":{}}})", "document.children"},
        DocTextFailureCase{"type", docTextPage(R"({"type":5})"), "document.children[0].type"},
        DocTextFailureCase{"data", docTextPage(R"({"type":"paragraph","data":[]})"), "document.children[0].data"},
        DocTextFailureCase{"delta", docTextPage(R"({"type":"paragraph","data":{"delta":"x"}})"),
                           "document.children[0].data.delta"},
        DocTextFailureCase{"blockChildren", docTextPage(R"({"type":"paragraph","children":"x"})"),
                           "document.children[0].children"},
        DocTextFailureCase{"attributes",
                           docTextPage(docTextParagraph(R"({"insert":"a"},{"insert":"b","attributes":1})")),
                           "document.children[0].data.delta[1].attributes"},
        DocTextFailureCase{"mention", docTextPage(docTextParagraph(R"({"insert":"a","attributes":{"mention":"Ann"}})")),
                           "document.children[0].data.delta[0].attributes.mention"},
        DocTextFailureCase{"tag", docTextPage(docTextParagraph(R"({"insert":"a","attributes":{"tag":[]}})")),
                           "document.children[0].data.delta[0].attributes.tag"},
        DocTextFailureCase{"priority",
                           docTextPage(docTextParagraph(R"({"insert":"a","attributes":{"priority":"high"}})")),
                           "document.children[0].data.delta[0].attributes.priority"},
        DocTextFailureCase{"mentionName",
                           docTextPage(docTextParagraph(R"({"insert":"a","attributes":{"mention":{"name":3}}})")),
                           "document.children[0].data.delta[0].attributes.mention.name"},
        DocTextFailureCase{
            "mentionTriggerType",
            docTextPage(docTextParagraph(R"({"insert":"a","attributes":{"mention":{"name":"A","triggerType":true}}})")),
            "document.children[0].data.delta[0].attributes.mention.triggerType"},
        DocTextFailureCase{"nestedBlock",
                           docTextPage(docTextParagraph("") + R"(,{"type":"bulleted_list","children":[)" +
                                       docTextParagraph("") + R"(,{"type":"quote","data":7}]})"),
                           "document.children[1].children[1].data"}),
    [](const auto& info) { return std::string(info.param.name); });

// The block stands alone, without a page around it, because blockDiffSignature takes a single
// block.
struct DocTextSignatureCase {
    const char* name;
    const char* block;
    QString expected;
};

class BlockSignature : public ::testing::TestWithParam<DocTextSignatureCase> {};

TEST_P(BlockSignature, NamesTypeTextAndState) {
    EXPECT_EQ(blockDiffSignature(Json::parse(GetParam().block)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockSignature,
    ::testing::Values(
        DocTextSignatureCase{"heading", R"({"type":"heading","data":{"delta":[{"insert":"Plan"}],"level":2}})",
                             u"heading:Planh2"_qs},
        DocTextSignatureCase{"doneTodo", R"({"type":"todo_list","data":{"checked":true,"delta":[{"insert":"Milk"}]}})",
                             u"todo_list:Milk[x]"_qs},
        DocTextSignatureCase{"openTodo", R"({"type":"todo_list","data":{"checked":false,"delta":[]}})",
                             u"todo_list:[ ]"_qs},
        DocTextSignatureCase{"checkedNotABoolean", R"({"type":"todo_list","data":{"checked":"yes"}})",
                             u"todo_list:"_qs},
        DocTextSignatureCase{"divider", R"({"type":"divider","data":{"delta":[{"insert":"x"}],"level":1}})",
                             u"divider:---"_qs},
        DocTextSignatureCase{"mentionIgnoresTrigger",
                             R"({"type":"paragraph","data":{"delta":[{"insert":"Hi "},)"
                             R"({"insert":"￼","attributes":{"mention":{"name":"Ann","triggerType":"hash"}}}]}})",
                             u"paragraph:Hi @Ann"_qs},
        DocTextSignatureCase{
            "tag", R"({"type":"quote","data":{"delta":[{"insert":"￼","attributes":{"tag":{"name":"work"}}}]}})",
            u"quote:#work"_qs},
        DocTextSignatureCase{
            "priorityKeepsItsCharacter",
            R"({"type":"paragraph","data":{"delta":[{"insert":"￼","attributes":{"priority":"high"}}]}})",
            u"paragraph:￼"_qs},
        DocTextSignatureCase{
            "mentionNameWrittenAsText",
            R"({"type":"paragraph","data":{"delta":[{"insert":"￼","attributes":{"mention":{"name":7}}}]}})",
            u"paragraph:@7"_qs},
        // A table's text is its cells': a changed cell changes the table.
        DocTextSignatureCase{
            "tableSignsItsCells",
            R"({"type":"table","children":[{"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[{"insert":"a"}]}}],"data":{"colPosition":0,"rowPosition":0}},)"
            R"({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[]}}],"data":{"colPosition":1,"rowPosition":0}},)"
            R"({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[{"insert":"￼","attributes":{"mention":{"name":"Ann"}}}]}}],"data":{"colPosition":0,"rowPosition":1}}],)"
            R"("data":{"colsLen":2,"rowsLen":2}})",
            u"table:|a||@Ann"_qs},
        DocTextSignatureCase{
            "childrenAreLeftOut",
            R"({"type":"bulleted_list","children":[{"type":"paragraph","data":{"delta":[{"insert":"c"}]}}],)"
            R"("data":{"delta":[{"insert":"p"}]}})",
            u"bulleted_list:p"_qs},
        DocTextSignatureCase{"levelWrittenAsText", R"({"type":"heading","data":{"level":"3"}})", u"heading:h3"_qs},
        DocTextSignatureCase{"nullLevel", R"({"type":"heading","data":{"level":null}})", u"heading:"_qs},
        DocTextSignatureCase{"noData", R"({"type":"paragraph"})", u"paragraph:"_qs},
        DocTextSignatureCase{"typeMissing", R"({"data":{"delta":[{"insert":"x"}]}})", u":x"_qs},
        DocTextSignatureCase{"typeNotAString", R"({"type":["divider"]})", u":"_qs},
        DocTextSignatureCase{"skippedOperations",
                             R"({"type":"code","data":{"delta":[3,{"insert":2},{"insert":""},{"insert":"a"}]}})",
                             u"code:a"_qs}),
    [](const auto& info) { return std::string(info.param.name); });

// Nesting as deep as the document reader takes is walked; deeper nesting fails instead of exhausting the stack.
TEST(DocumentPlainTextNesting, DeepNestingFailsCleanly) {
    // Builds the document from the inside out: the innermost block holds x, and each turn wraps
    // what exists so far in a new parent. A depth of 500 therefore makes 501 blocks, one inside
    // the other.
    const auto nested = [](int depth) {
        Json block = Json::parse(R"({"type":"bulleted_list","data":{"delta":[{"insert":"x"}]}})");
        for (int i = 0; i < depth; ++i) {
            Json parent = Json::parse(R"({"type":"bulleted_list"})");
            // The finished part moves into its new parent, and block is refilled on the next line
            // before it is read again.
            parent["children"] = Json::array({std::move(block)});
            block = std::move(parent);
        }
        Json document = Json::object();
        document["document"] = Json::object({{"type", "page"}, {"children", Json::array({std::move(block)})}});
        return document;
    };
    // The 500 wrapping blocks have no delta, so they must add neither text nor newlines around the
    // x.
    EXPECT_EQ(documentToPlainText(nested(500)), u"x"_qs);
    // The limit has to lie between these two depths; a change to it that leaves this range breaks
    // one of the two checks.
    EXPECT_THROW((void)documentToPlainText(nested(5000)), ReadError);
}

// The paths start at the block itself, so the same kind of fault that reads
// document.children[0].data for a document is plain data here.
TEST(BlockSignatureFailures, ValuesOfAnUnexpectedKindFail) {
    const struct {
        const char* block;
        const char* where;
    } cases[] = {
        {"[]", ""},
        {R"({"type":"paragraph","data":[]})", "data"},
        {R"({"type":"paragraph","data":{"delta":{}}})", "data.delta"},
        {R"({"type":"paragraph","data":{"delta":[{"insert":"a","attributes":"b"}]}})", "data.delta[0].attributes"},
        {R"({"type":"paragraph","data":{"delta":[{"insert":"a","attributes":{"mention":"Ann"}}]}})",
         "data.delta[0].attributes.mention"},
        {R"({"type":"paragraph","data":{"delta":[{"insert":"a","attributes":{"tag":1}}]}})",
         "data.delta[0].attributes.tag"},
    };
    for (const auto& c : cases) {
        // All cases share one test, so the trace is what tells which block a failure belongs to.
        SCOPED_TRACE(c.block);
        try {
            (void)blockDiffSignature(Json::parse(c.block));
            // ADD_FAILURE records the failure and goes on, whereas FAIL would return from the test
            // and skip the remaining cases.
            ADD_FAILURE() << "signed";
        } catch (const ReadError& error) {
            EXPECT_EQ(error.path(), c.where) << error.what();
        }
    }
}

} // namespace
} // namespace korvella
