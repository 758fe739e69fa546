/*
 * Checks that block documents survive the trip through readers and writers, and that Delta joins
 * equal runs after edits. The format tests pass JSON text to readBlockDocumentText and compare the
 * written text or the parsed blocks; some also pass the same input, decoded, to readBlockDocument
 * so that both readers are held to one result. The delta test edits a single Delta step by step,
 * so the order of its steps matters.
 */
#include "core/json/read_error.h"
#include "features/editor/engine/block_document.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

QString roundTrip(const std::string& text) {
    return writeBlockDocument(readBlockDocumentText(text));
}

// Stored texts that the writer gives back byte for byte.
TEST(BlockDocumentFormat, StoredTextsWriteBackUnchanged) {
    // Key order, the decimal in 600.0, attributes such as custom and weird, and a page without
    // children must all come back as stored. The bold runs a and b stay apart: reading does not
    // merge equal neighbours, while Delta's edits do.
    const char* cases[] = {
        R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})",
        R"({"document":{"type":"page"}})",
        R"({"document":{"type":"page","children":[{"type":"heading","data":{"delta":[{"insert":"Plan"}],"level":2}}]}})",
        R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"a","attributes":{"bold":true}},{"insert":"b","attributes":{"bold":true}}]}}]}})",
        R"({"document":{"type":"page","children":[{"type":"bulleted_list","children":[{"type":"bulleted_list","data":{"delta":[{"insert":"child"}]}}],"data":{"delta":[{"insert":"parent"}]}}]}})",
        R"({"document":{"type":"page","children":[{"type":"divider","data":{}}]}})",
        R"({"document":{"type":"page","children":[{"type":"image","data":{"url":"https://x/y.png","align":"left","width":600.0}}]}})",
        R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"textDirection":"rtl","custom":{"k":[1,2]},"delta":[{"insert":"x","attributes":{"font_color":"0xff112233","weird":1}}]}}]}})",
        R"({"document":{"type":"page","children":[{"type":"todo_list","data":{"checked":false,"delta":[{"insert":"Milk \"2%\"\n\\"}]}}]}})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const QString once = roundTrip(text);
        EXPECT_EQ(once, QString::fromUtf8(text));
        EXPECT_EQ(roundTrip(once.toStdString()), once);
    }
}

// The null x goes, but the data object it leaves empty is written as {} instead of being left out.
// The second trip shows that the shorter text is stable.
TEST(BlockDocumentFormat, NullAttributesAreDroppedButTheirDataObjectStays) {
    const QString out = roundTrip(R"({"document":{"type":"page","children":[{"type":"divider","data":{"x":null}}]}})");
    EXPECT_EQ(out, QStringLiteral(R"({"document":{"type":"page","children":[{"type":"divider","data":{}}]}})"));
    EXPECT_EQ(roundTrip(out.toStdString()), out);
}

// The mention's eight-character insert becomes the single embedCharacter, and its name stays
// readable in the attributes.
TEST(BlockDocumentFormat, EmbedInsertsShrinkToOneCharacter) {
    const auto document = readBlockDocumentText(
        std::string(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[)"
                    R"({"insert":"@Ann Lee","attributes":{"mention":{"type":"person","id":"p1","name":"Ann Lee"}}},)"
                    R"({"insert":"x","attributes":{"tag":{"id":"t","name":"n","color":null}}}]}}]}})"));
    const auto& runs = document.blocks().at(0).delta->runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, QString(QChar(embedCharacter)));
    EXPECT_EQ(runs[0].attributes["mention"]["name"], "Ann Lee");
    EXPECT_EQ(runs[1].text, QStringLiteral("x")); // one character already: left alone
}

// Of the four operations only the insert of q becomes a run: a retain, a numeric insert and an
// empty insert are skipped without an error. The image url loses its query, from the question mark
// on.
TEST(BlockDocumentFormat, TextAndDecodedReadersAgree) {
    const std::string text =
        R"({"document":{"type":"page","children":[{"type":"quote","data":{"delta":[{"insert":"q"},{"retain":3},{"insert":7},{"insert":""}]}},)"
        R"({"type":"image","data":{"url":"https://h/a.png?token=secret&x=1"}}]}})";
    const auto fromText = readBlockDocumentText(text);
    const auto fromJson = readBlockDocument(Json::parse(text));
    EXPECT_EQ(fromText, fromJson);
    EXPECT_EQ(fromText.blocks().at(0).delta->runs().size(), 1u);
    EXPECT_EQ(fromText.blocks().at(1).attribute("url"), "https://h/a.png");
}

TEST(BlockDocumentFormat, MalformedNodesFailTheWholeDocument) {
    const char* cases[] = {
        R"({"document":[]})",
        R"({"nodocument":{}})",
        R"({"document":{"type":"page","children":[{"data":{}}]}})",
        R"({"document":{"type":"page","children":[{"type":"paragraph","data":[]}]}})",
        R"({"document":{"type":"page","children":{}}})",
        R"({"document":{"type":"page","children":[1]}})",
        R"([1,2])",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(readBlockDocumentText(std::string(text)), ReadError);
        EXPECT_THROW(readBlockDocument(Json::parse(text)), ReadError);
    }
    // This is not complete JSON, so Json::parse could not give the decoded reader a value; only
    // the text reader can be tried.
    EXPECT_THROW(readBlockDocumentText(std::string("{")), ReadError);
}

TEST(BlockDocumentFormat, BlankDocumentText) {
    EXPECT_EQ(writeBlockDocument(blankDocument()),
              QStringLiteral(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})"));
    // The direct writer and the dumped Json must give the same bytes.
    EXPECT_EQ(blockDocumentToJson(blankDocument()).dump(), writeBlockDocumentUtf8(blankDocument()));
}

TEST(BlockDocumentDelta, EditsMergeEqualNeighbours) {
    Delta delta;
    delta.append(QStringLiteral("ab"));
    delta.append(QStringLiteral("cd"));
    ASSERT_EQ(delta.runs().size(), 1u);
    // Positions are a start and an exclusive end: format(1, 3) on abcd touches bc and leaves the
    // runs a, bc and d. A null value then removes bold, which makes the three equal again, and
    // they merge into one.
    delta.format(1, 3, Json{{"bold", true}});
    ASSERT_EQ(delta.runs().size(), 3u);
    delta.format(1, 3, Json{{"bold", nullptr}});
    EXPECT_EQ(delta.runs().size(), 1u);
    delta.insert(2, QStringLiteral("X"), Json{{"italic", true}});
    EXPECT_EQ(delta.plainText(), QStringLiteral("abXcd"));
    EXPECT_EQ(delta.slice(1, 4).plainText(), QStringLiteral("bXc"));
    // Removing the X at position 2 puts ab and cd side by side with equal attributes, so they must
    // join again.
    delta.remove(2, 3);
    EXPECT_EQ(delta.runs().size(), 1u);
    EXPECT_EQ(delta.plainText(), QStringLiteral("abcd"));
}

} // namespace
} // namespace korvella
