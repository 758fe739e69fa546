/*
 * Checks the conversion of Quill delta operations into the stored block document. Text is gathered
 * until a newline, whose attributes choose the kind of block; embeds become a block or a run
 * within the line. Most tests are tables of JSON inputs with the exact JSON expected, run through
 * two small helpers that convert and that wrap blocks in a page. Broken embeds are logged and
 * replaced by text, while malformed line attributes make the whole conversion throw. The last test
 * feeds the output to the block document reader and writer, which must give it back unchanged.
 */
#include "core/json/read_error.h"
#include "features/editor/engine/block_document.h"
#include "features/editor/engine/legacy_delta.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace korvella {
namespace {

// Documents are compared as written text, so the key order counts too.
std::string legacyDeltaConvert(const char* operations) {
    // Throws what the conversion throws, so a malformed input in one of the tables fails its test
    // with an exception.
    return quillDeltaToDocumentJson(Json::parse(operations)).dump();
}

// The children are pasted in as they are: several blocks need the commas between them in the
// argument.
std::string legacyDeltaPage(const std::string& children) {
    return R"({"document":{"type":"page","children":[)" + children + "]}}";
}

// A blank document still has one empty paragraph, not an empty list of children.
constexpr const char* legacyDeltaBlankText =
    R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})";

struct LegacyDeltaCase {
    // Ends up in the generated test name, where gtest takes only letters, digits and underscores,
    // and it must be unique within its table.
    const char* name;
    const char* operations;
    std::string expected;
};

class LegacyDeltaConversion : public ::testing::TestWithParam<LegacyDeltaCase> {};

TEST_P(LegacyDeltaConversion, GivesTheBlocks) {
    // Starts before the conversion, so that an input which is merely unusual is also shown to log
    // nothing.
    test::ScopedLogCapture log;
    EXPECT_EQ(legacyDeltaConvert(GetParam().operations), GetParam().expected);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
}

// A newline's attributes apply to the text in front of it: "Plan" is gathered, the "\n" with
// header 2 closes it as a heading, and "Next\n" closes itself as a paragraph. Text left over
// without a newline still gets its block, as "two" shows. A divider ends the line before it and
// starts a new one, so the newline after it gives an empty paragraph. Runs are never joined, so
// "a" and "b" stay two, and items that are no usable insert are skipped silently.
INSTANTIATE_TEST_SUITE_P(
    Lines, LegacyDeltaConversion,
    ::testing::Values(
        LegacyDeltaCase{"headerRidesOnTheNewline",
                        R"([{"insert":"Plan"},{"insert":"\n","attributes":{"header":2}},{"insert":"Next\n"}])",
                        legacyDeltaPage(R"({"type":"heading","data":{"delta":[{"insert":"Plan"}],"level":2}},)"
                                        R"({"type":"paragraph","data":{"delta":[{"insert":"Next"}]}})")},
        LegacyDeltaCase{"twoLinesInOneInsert", R"([{"insert":"one\ntwo"}])",
                        legacyDeltaPage(R"({"type":"paragraph","data":{"delta":[{"insert":"one"}]}},)"
                                        R"({"type":"paragraph","data":{"delta":[{"insert":"two"}]}})")},
        LegacyDeltaCase{"doubleNewlineGivesAnEmptyParagraph", R"([{"insert":"a\n\nb\n"}])",
                        legacyDeltaPage(R"({"type":"paragraph","data":{"delta":[{"insert":"a"}]}},)"
                                        R"({"type":"paragraph","data":{"delta":[]}},)"
                                        R"({"type":"paragraph","data":{"delta":[{"insert":"b"}]}})")},
        LegacyDeltaCase{
            "boldRunThenBareNewline", R"([{"insert":"B","attributes":{"bold":true}},{"insert":"\n"}])",
            legacyDeltaPage(R"({"type":"paragraph","data":{"delta":[{"insert":"B","attributes":{"bold":true}}]}})")},
        LegacyDeltaCase{"dividerThenNewline", R"([{"insert":{"divider":true}},{"insert":"\n"}])",
                        legacyDeltaPage(R"({"type":"divider","data":{}},{"type":"paragraph","data":{"delta":[]}})")},
        LegacyDeltaCase{"textBeforeADividerIsItsOwnParagraph",
                        R"([{"insert":"a"},{"insert":{"divider":true},"attributes":{"header":1}}])",
                        legacyDeltaPage(R"({"type":"paragraph","data":{"delta":[{"insert":"a"}]}},)"
                                        R"({"type":"divider","data":{}})")},
        LegacyDeltaCase{"indentIsDropped",
                        R"([{"insert":"item"},{"insert":"\n","attributes":{"list":"bullet","indent":2}}])",
                        legacyDeltaPage(R"({"type":"bulleted_list","data":{"delta":[{"insert":"item"}]}})")},
        LegacyDeltaCase{"unknownEmbedIsPlaceholderText", R"([{"insert":{"image":"https://x/a.png"}},{"insert":"\n"}])",
                        legacyDeltaPage(R"({"type":"paragraph","data":{"delta":[{"insert":"[embed]"}]}})")},
        LegacyDeltaCase{"emptyListIsTheBlankDocument", "[]", legacyDeltaBlankText},
        LegacyDeltaCase{"onlyNonObjectsGiveOneEmptyParagraph", R"([1,"text",null,[]])", legacyDeltaBlankText},
        LegacyDeltaCase{"otherInsertsAreSkipped",
                        R"([{"insert":5},{"insert":null},{"retain":3},{"insert":""},{"insert":"a"}])",
                        legacyDeltaPage(R"({"type":"paragraph","data":{"delta":[{"insert":"a"}]}})")},
        LegacyDeltaCase{"equalNeighboursStaySeparateRuns", R"([{"insert":"a"},{"insert":"b\n"}])",
                        legacyDeltaPage(R"({"type":"paragraph","data":{"delta":[{"insert":"a"},{"insert":"b"}]}})")},
        LegacyDeltaCase{"lineAttributesOfEachNewlineInAnInsert",
                        R"([{"insert":"x\ny\n","attributes":{"list":"ordered"}},{"insert":"z"}])",
                        legacyDeltaPage(R"({"type":"numbered_list","data":{"delta":[{"insert":"x"}]}},)"
                                        R"({"type":"numbered_list","data":{"delta":[{"insert":"y"}]}},)"
                                        R"({"type":"paragraph","data":{"delta":[{"insert":"z"}]}})")},
        LegacyDeltaCase{"nullAttributesAreNone", R"([{"insert":"a\n","attributes":null}])",
                        legacyDeltaPage(R"({"type":"paragraph","data":{"delta":[{"insert":"a"}]}})")},
        LegacyDeltaCase{"multiByteTextSplitsOnlyAtNewlines", R"([{"insert":"grüße 👋\n日本"}])",
                        legacyDeltaPage(R"({"type":"paragraph","data":{"delta":[{"insert":"grüße 👋"}]}},)"
                                        R"({"type":"paragraph","data":{"delta":[{"insert":"日本"}]}})")}),
    [](const auto& info) { return std::string(info.param.name); });

// Holds the attributes of one newline and the whole block they should give for the text "t".
struct LegacyDeltaLineCase {
    const char* name;
    const char* lineAttributes;
    const char* block; // the converted line "t" with its data after the delta
};

class LegacyDeltaLineKinds : public ::testing::TestWithParam<LegacyDeltaLineCase> {};

TEST_P(LegacyDeltaLineKinds, FirstMatchingAttributeChoosesTheBlock) {
    const auto& c = GetParam();
    // The text and its newline are separate operations, so the attributes under test sit on the
    // newline alone and do not reach the run.
    const std::string operations =
        std::string(R"([{"insert":"t"},{"insert":"\n","attributes":)") + c.lineAttributes + "}]";
    EXPECT_EQ(legacyDeltaConvert(operations.c_str()), legacyDeltaPage(c.block));
}

// The order of the tests is header, list, quote, code. The presence of a key decides for header
// and blockquote: a null header gives level 1 and a false blockquote still gives a quote. A header
// also hides a list that is a number, which would be an error on its own. An unknown list such as
// "roman" ends the search with a plain paragraph, so the blockquote beside it has no effect.
INSTANTIATE_TEST_SUITE_P(
    Attributes, LegacyDeltaLineKinds,
    ::testing::Values(LegacyDeltaLineCase{"headerNullIsLevelOne", R"({"header":null})",
                                          R"({"type":"heading","data":{"delta":[{"insert":"t"}],"level":1}})"},
                      LegacyDeltaLineCase{"headerBeatsAnyList", R"({"list":7,"header":3})",
                                          R"({"type":"heading","data":{"delta":[{"insert":"t"}],"level":3}})"},
                      LegacyDeltaLineCase{"bullet", R"({"list":"bullet"})",
                                          R"({"type":"bulleted_list","data":{"delta":[{"insert":"t"}]}})"},
                      LegacyDeltaLineCase{"ordered", R"({"list":"ordered"})",
                                          R"({"type":"numbered_list","data":{"delta":[{"insert":"t"}]}})"},
                      LegacyDeltaLineCase{"checked", R"({"list":"checked"})",
                                          R"({"type":"todo_list","data":{"checked":true,"delta":[{"insert":"t"}]}})"},
                      LegacyDeltaLineCase{"unchecked", R"({"list":"unchecked"})",
                                          R"({"type":"todo_list","data":{"checked":false,"delta":[{"insert":"t"}]}})"},
                      LegacyDeltaLineCase{"otherListHidesQuoteAndCode",
                                          R"({"blockquote":true,"list":"roman","code-block":true})",
                                          R"({"type":"paragraph","data":{"delta":[{"insert":"t"}]}})"},
                      LegacyDeltaLineCase{"blockquoteOfAnyValue", R"({"blockquote":false})",
                                          R"({"type":"quote","data":{"delta":[{"insert":"t"}]}})"},
                      LegacyDeltaLineCase{"quoteBeforeCode", R"({"code-block":"plain","blockquote":true})",
                                          R"({"type":"quote","data":{"delta":[{"insert":"t"}]}})"},
                      LegacyDeltaLineCase{"codeBlock", R"({"code-block":true,"align":"right"})",
                                          R"({"type":"code","data":{"delta":[{"insert":"t"}]}})"},
                      LegacyDeltaLineCase{"alignAlone", R"({"align":"center","direction":"rtl"})",
                                          R"({"type":"paragraph","data":{"delta":[{"insert":"t"}]}})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LegacyDeltaInline, KeysAreRenamedOrDroppedInTheirOrder) {
    // Mixes keys that belong to the line (header, indent) with keys that belong to the run, so
    // that dropping the first kind must not disturb the order of the others.
    const char* operations =
        R"([{"insert":"r","attributes":{"strike":true,"header":1,"link":"https://x","color":"0xff112233",)"
        R"("indent":1,"background":"0xff445566","italic":true,"size":"large","code":true}},{"insert":"\n"}])";
    // Four keys are renamed: strike, link, color and background. The rest keep their names, and
    // each stays in the place it had in the input, which counts because the result is compared as
    // text.
    EXPECT_EQ(
        legacyDeltaConvert(operations),
        legacyDeltaPage(R"({"type":"paragraph","data":{"delta":[{"insert":"r","attributes":{"strikethrough":true,)"
                        R"("href":"https://x","font_color":"0xff112233","bg_color":"0xff445566","italic":true,)"
                        R"("size":"large","code":true}}]}})"));
    // A run whose keys all ride on the line has no "attributes" at all.
    EXPECT_EQ(legacyDeltaConvert(R"([{"insert":"q\n","attributes":{"blockquote":true,"direction":"rtl"}}])"),
              legacyDeltaPage(R"({"type":"quote","data":{"delta":[{"insert":"q"}]}})"));
}

struct LegacyDeltaEmbedCase {
    const char* name;
    // One embed object as it would stand under "insert", without the operation around it.
    const char* embed;
    // The complete run expected for it, with its attributes if it has any.
    const char* run;
    const char* logPrefix; // nullptr: nothing logged
};

class LegacyDeltaEmbeds : public ::testing::TestWithParam<LegacyDeltaEmbedCase> {};

// Calls the embed conversion directly, without a line around it, and checks the run together with
// what was logged.
TEST_P(LegacyDeltaEmbeds, BecomeOneRun) {
    const auto& c = GetParam();
    test::ScopedLogCapture log;
    EXPECT_EQ(deltaToBlockDocument(Json::parse(c.embed)).dump(), c.run);
    const auto lines = log.lines();
    if (!c.logPrefix) {
        EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
        return;
    }
    // An ASSERT, because the lines below read the first entry.
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(c.logPrefix))) << lines[0].toStdString();
    // The prefix is plain ASCII, so its size in bytes equals its size in QString units and the two
    // can be compared.
    EXPECT_GT(lines[0].size(), qsizetype(std::string_view(c.logPrefix).size())) << "the error text follows";
}

// The trailing space is part of the prefix; the text of the parse error comes right after it.
constexpr const char* legacyDeltaMentionFailed = "deltaToBlockDocument: mention embed parse failed: ";
constexpr const char* legacyDeltaTagFailed = "deltaToBlockDocument: tag embed parse failed: ";
constexpr const char* legacyDeltaPriorityFailed = "deltaToBlockDocument: priority embed parse failed: ";

// An embed's value is itself a string of JSON, hence the doubled escaping, and an object in its
// place counts as a failure. The members are written in a fixed order whatever the input order,
// and unknown ones such as "x" are left out. A null mention name becomes "unknown" and a missing
// triggerType "at", but a number in either place fails. Tag values are copied as they are, so the
// name 5 stays a number. Runs with \x escapes use ordinary literals, since a raw string would keep
// the backslashes.
INSTANTIATE_TEST_SUITE_P(
    Embeds, LegacyDeltaEmbeds,
    ::testing::Values(
        LegacyDeltaEmbedCase{
            "mention",
            R"({"mention":"{\"name\":\"Ann\",\"id\":\"p1\",\"type\":\"person\",\"triggerType\":\"hash\",\"x\":1}"})",
            "{\"insert\":\"\xEF\xBF\xBC\",\"attributes\":{\"mention\":{\"type\":\"person\",\"id\":\"p1\",\"name\":"
            "\"Ann\","
            "\"triggerType\":\"hash\"}}}",
            nullptr},
        LegacyDeltaEmbedCase{"mentionDefaults", R"({"mention":"{\"name\":null,\"id\":7}"})",
                             "{\"insert\":\"\xEF\xBF\xBC\",\"attributes\":{\"mention\":{\"type\":null,\"id\":7,"
                             "\"name\":\"unknown\",\"triggerType\":\"at\"}}}",
                             nullptr},
        LegacyDeltaEmbedCase{"mentionNotJson", R"({"mention":"{name: Ann"})", R"({"insert":"@unknown"})",
                             legacyDeltaMentionFailed},
        LegacyDeltaEmbedCase{"mentionNotAString", R"({"mention":{"name":"Ann"}})", R"({"insert":"@unknown"})",
                             legacyDeltaMentionFailed},
        LegacyDeltaEmbedCase{"mentionNotAnObject", R"({"mention":"[1]"})", R"({"insert":"@unknown"})",
                             legacyDeltaMentionFailed},
        LegacyDeltaEmbedCase{"mentionNameNotText", R"({"mention":"{\"name\":3}"})", R"({"insert":"@unknown"})",
                             legacyDeltaMentionFailed},
        LegacyDeltaEmbedCase{"mentionTriggerNotText", R"({"mention":"{\"name\":\"A\",\"triggerType\":[]}"})",
                             R"({"insert":"@unknown"})", legacyDeltaMentionFailed},
        LegacyDeltaEmbedCase{"tag", R"({"tag":"{\"color\":\"#3E5766\",\"name\":\"work\",\"id\":\"t1\"}"})",
                             "{\"insert\":\"\xEF\xBF\xBC\",\"attributes\":{\"tag\":{\"id\":\"t1\",\"name\":\"work\","
                             "\"color\":\"#3E5766\"}}}",
                             nullptr},
        LegacyDeltaEmbedCase{"tagMissingValuesAreNull", R"({"tag":"{\"name\":5}"})",
                             "{\"insert\":\"\xEF\xBF\xBC\",\"attributes\":{\"tag\":{\"id\":null,\"name\":5,"
                             "\"color\":null}}}",
                             nullptr},
        LegacyDeltaEmbedCase{"tagNotJson", R"({"tag":""})", R"({"insert":"#unknown"})", legacyDeltaTagFailed},
        LegacyDeltaEmbedCase{"priority", R"({"priority":"{\"priority\":\"high\"}"})",
                             "{\"insert\":\"\xEF\xBF\xBC\",\"attributes\":{\"priority\":{\"priority\":\"high\"}}}",
                             nullptr},
        LegacyDeltaEmbedCase{"priorityDefault", R"({"priority":"{}"})",
                             "{\"insert\":\"\xEF\xBF\xBC\",\"attributes\":{\"priority\":{\"priority\":\"none\"}}}",
                             nullptr},
        LegacyDeltaEmbedCase{"priorityNotText", R"({"priority":"{\"priority\":2}"})", R"({"insert":"!unknown"})",
                             legacyDeltaPriorityFailed},
        LegacyDeltaEmbedCase{"mentionIsTriedFirst", R"({"tag":"{}","mention":"oops"})", R"({"insert":"@unknown"})",
                             legacyDeltaMentionFailed},
        LegacyDeltaEmbedCase{"otherEmbed", R"({"image":"https://x/a.png"})", R"({"insert":"[embed]"})", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The replacement is a run of its own between its neighbours and does not take over the bold set
// on the embed. The line goes on after it, so one broken mention costs neither the text around it
// nor the rest of the document.
TEST(LegacyDeltaEmbedsInLines, FallbackTextTakesTheEmbedsPlace) {
    test::ScopedLogCapture log;
    EXPECT_EQ(legacyDeltaConvert(R"([{"insert":"Ask "},{"insert":{"mention":"not json"},"attributes":{"bold":true}},)"
                                 R"({"insert":" today\n"}])"),
              legacyDeltaPage(R"({"type":"paragraph","data":{"delta":[{"insert":"Ask "},{"insert":"@unknown"},)"
                              R"({"insert":" today"}]}})"));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith(QString::fromUtf8(legacyDeltaMentionFailed)));
}

// For input that has to stop the conversion instead of being skipped or replaced.
struct LegacyDeltaAbortCase {
    const char* name;
    const char* operations;
    // An operation is named by its index in the input list, so "[1].attributes" is the second one.
    const char* where; // the failing member, as the error names it
};

class LegacyDeltaAborts : public ::testing::TestWithParam<LegacyDeltaAbortCase> {};

// Only a ReadError is caught; any other exception passes through and gtest reports it as a
// failure.
TEST_P(LegacyDeltaAborts, TheWholeConversionFails) {
    const auto& c = GetParam();
    try {
        (void)quillDeltaToDocumentJson(Json::parse(c.operations));
        // Reached when nothing was thrown. FAIL returns from the test and does not throw, so the
        // handler below cannot swallow it.
        FAIL() << "converted";
    } catch (const ReadError& error) {
        EXPECT_EQ(error.path(), c.where) << error.what();
    }
}

// A header has to be a whole number or null: the text "2", 2.5 and true all fail. A list has no
// such leniency, since null is refused even when a blockquote stands beside it. Attributes are
// checked on embeds too, so a divider with the text "bold" fails, while an object there is
// accepted and ignored.
INSTANTIATE_TEST_SUITE_P(
    Malformed, LegacyDeltaAborts,
    ::testing::Values(
        LegacyDeltaAbortCase{"attributesList", R"([{"insert":"a"},{"insert":"b","attributes":[]}])", "[1].attributes"},
        LegacyDeltaAbortCase{"attributesOnAnEmbed", R"([{"insert":{"divider":true},"attributes":"bold"}])",
                             "[0].attributes"},
        LegacyDeltaAbortCase{"headerText", R"([{"insert":"a\n","attributes":{"header":"2"}}])",
                             "[0].attributes.header"},
        LegacyDeltaAbortCase{"headerFraction", R"([{"insert":"a"},{"insert":"\n","attributes":{"header":2.5}}])",
                             "[1].attributes.header"},
        LegacyDeltaAbortCase{"headerBoolean", R"([{"insert":"\n","attributes":{"header":true}}])",
                             "[0].attributes.header"},
        LegacyDeltaAbortCase{"listNumber", R"([{"insert":"a\n","attributes":{"list":1}}])", "[0].attributes.list"},
        LegacyDeltaAbortCase{"listNull", R"([{"insert":"a\n","attributes":{"list":null,"blockquote":true}}])",
                             "[0].attributes.list"}),
    [](const auto& info) { return std::string(info.param.name); });

// The caller reads the result as a stored document; what it writes back must read and write again unchanged.
TEST(LegacyDeltaConversionOutput, ReadsAsAStoredDocumentAndWritesBackUnchanged) {
    const char* operations[] = {
        "[]",
        R"([{"insert":"Plan"},{"insert":"\n","attributes":{"header":2}},{"insert":"milk","attributes":{"strike":true}},)"
        R"({"insert":"\n","attributes":{"list":"checked"}},{"insert":{"divider":true}},{"insert":"code\n",)"
        R"("attributes":{"code-block":true}},{"insert":"Ask "},{"insert":{"mention":"{\"name\":\"Ann\",\"id\":\"p1\"}"}},)"
        R"({"insert":{"tag":"{\"id\":\"t\",\"name\":\"home\",\"color\":null}"}},)"
        R"({"insert":{"priority":"{\"priority\":\"low\"}"}},{"insert":"a"},{"insert":"a\n\n"},{"insert":"x"}])",
    };
    for (const char* text : operations) {
        SCOPED_TRACE(text);
        const Json converted = quillDeltaToDocumentJson(Json::parse(text));
        const BlockDocument document = readBlockDocument(converted);
        const std::string written = writeBlockDocumentUtf8(document);
        // Byte for byte the same, so the reader may neither drop a null member nor reorder keys.
        EXPECT_EQ(written, converted.dump());
        // Reads the text back and compares documents; the last check then shows that a second
        // round of writing changes nothing either.
        EXPECT_EQ(readBlockDocumentText(written), document);
        EXPECT_EQ(writeBlockDocumentUtf8(readBlockDocumentText(written)), written);
    }
}

} // namespace
} // namespace korvella
