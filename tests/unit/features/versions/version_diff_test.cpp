/*
 * Tests the comparison of a note's current content with a stored version, block by block in order
 * of position, and the reading of the top-level blocks it starts from. Small helpers put together
 * document JSON as text; computeVersionDiff() takes the current side first and the version second,
 * and gives one status per position up to the longer side, plus the version's blocks. Content
 * without a readable block list counts as empty, while a block that is an object but has malformed
 * text raises an error.
 */
#include "core/json/read_error.h"
#include "features/versions/version_diff.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace korvella {
namespace {

using Status = BlockDiffStatus;

// The text goes into the JSON unescaped, so it must not contain quotes or backslashes.
std::string vdParagraph(const std::string& text) {
    return R"({"type":"paragraph","data":{"delta":[{"insert":")" + text + R"("}]}})";
}

// Takes blocks as raw JSON, so a test can also pass something that is not a block, such as 3 or
// null.
std::optional<QString> vdDocument(std::initializer_list<std::string> blocks) {
    std::string children;
    for (const std::string& block : blocks)
        children += (children.empty() ? "" : ",") + block;
    return QString::fromStdString(R"({"document":{"type":"page","children":[)" + children + "]}}");
}

const std::string vdBoldA = R"({"type":"paragraph","data":{"delta":[{"insert":"A","attributes":{"bold":true}}]}})";
std::string vdMention(const char* id) {
    return std::string(R"({"type":"paragraph","data":{"delta":[{"insert":"Hi "},{"insert":"\uFFFC","attributes":)") +
           R"({"mention":{"id":")" + id + R"(","name":"Ann","entityType":"person"}}}]}})";
}
// The text is the same either way, so two of these differ in data.checked alone.
std::string vdTodo(bool checked) {
    return std::string(R"({"type":"todo_list","data":{"checked":)") + (checked ? "true" : "false") +
           R"(,"delta":[{"insert":"Milk"}]}})";
}
std::string vdHeading(int level) {
    return R"({"type":"heading","data":{"level":)" + std::to_string(level) + R"(,"delta":[{"insert":"Plan"}]}})";
}
// The child sits beside data, not inside it, and the parent's own text is p whatever the child
// says.
std::string vdWithChild(const char* child) {
    return R"({"type":"bulleted_list","data":{"delta":[{"insert":"p"}]},"children":[)" + vdParagraph(child) + "]}";
}

struct VersionDiffCase {
    // Also becomes the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    std::optional<QString> current;
    std::optional<QString> version;
    QList<Status> statuses;
    // Blocks on the version's side alone. This can be fewer than the statuses: three current
    // blocks against one give three statuses but one block.
    qsizetype versionBlocks;
};

class ComputeVersionDiff : public ::testing::TestWithParam<VersionDiffCase> {};

TEST_P(ComputeVersionDiff, ComparesPositionByPosition) {
    const VersionDiffCase& c = GetParam();
    const VersionDiff diff = computeVersionDiff(c.current, u"Title"_qs, c.version, u"Title"_qs);
    EXPECT_EQ(diff.statuses, c.statuses);
    EXPECT_EQ(diff.blocks.size(), c.versionBlocks);
    EXPECT_FALSE(diff.titleChanged);
}

const auto vdA = vdParagraph("A");
const auto vdB = vdParagraph("B");
const auto vdC = vdParagraph("C");

// A block counts as modified when its text, type, ticked state or heading level differs, or when a
// mention goes from Ann to Bo. Bold text, another id behind the same mention and a changed child
// leave it unchanged, so such edits do not show in the comparison. Positions that only the version
// has are added, those that only the current side has are removed. The older list form gives no
// blocks, so against A, B and C all three are removed.
INSTANTIATE_TEST_SUITE_P(
    Positions, ComputeVersionDiff,
    ::testing::Values(
        VersionDiffCase{
            "same", vdDocument({vdA, vdB}), vdDocument({vdA, vdB}), {Status::unchanged, Status::unchanged}, 2},
        VersionDiffCase{"secondChanged",
                        vdDocument({vdA, vdB}),
                        vdDocument({vdA, vdParagraph("B2")}),
                        {Status::unchanged, Status::modified},
                        2},
        VersionDiffCase{"versionLonger",
                        vdDocument({vdA, vdB}),
                        vdDocument({vdA, vdB, vdC}),
                        {Status::unchanged, Status::unchanged, Status::added},
                        3},
        VersionDiffCase{"currentLonger",
                        vdDocument({vdA, vdB, vdC}),
                        vdDocument({vdA}),
                        {Status::unchanged, Status::removed, Status::removed},
                        1},
        // Positional, not aligned: a block inserted at the top shifts every later comparison.
        VersionDiffCase{"insertedAtTop",
                        vdDocument({vdA, vdB}),
                        vdDocument({vdParagraph("X"), vdA, vdB}),
                        {Status::modified, Status::modified, Status::added},
                        3},
        VersionDiffCase{"bothAbsent", std::nullopt, std::nullopt, {}, 0},
        VersionDiffCase{"bothEmptyText", u""_qs, u""_qs, {}, 0},
        VersionDiffCase{"bothEmptyDocuments", vdDocument({}), u""_qs, {}, 0},
        VersionDiffCase{"legacyVersion",
                        vdDocument({vdA, vdB, vdC}),
                        uR"([{"insert":"A\nB\nC\n"}])"_qs,
                        {Status::removed, Status::removed, Status::removed},
                        0},
        VersionDiffCase{"plainTextCurrent", u"just some words"_qs, vdDocument({vdA}), {Status::added}, 1},
        VersionDiffCase{"boldOnly", vdDocument({vdA}), vdDocument({vdBoldA}), {Status::unchanged}, 1},
        VersionDiffCase{
            "mentionTargetMoved", vdDocument({vdMention("p1")}), vdDocument({vdMention("p2")}), {Status::unchanged}, 1},
        VersionDiffCase{"mentionRenamed",
                        vdDocument({vdMention("p1")}),
                        vdDocument({R"({"type":"paragraph","data":{"delta":[{"insert":"Hi "},)"
                                    R"({"insert":"\uFFFC","attributes":{"mention":{"id":"p1","name":"Bo"}}}]}})"}),
                        {Status::modified},
                        1},
        VersionDiffCase{"todoTicked", vdDocument({vdTodo(false)}), vdDocument({vdTodo(true)}), {Status::modified}, 1},
        VersionDiffCase{"headingLevel", vdDocument({vdHeading(2)}), vdDocument({vdHeading(1)}), {Status::modified}, 1},
        VersionDiffCase{"typeChanged",
                        vdDocument({vdA}),
                        vdDocument({R"({"type":"quote","data":{"delta":[{"insert":"A"}]}})"}),
                        {Status::modified},
                        1},
        VersionDiffCase{"nestedChildChanged",
                        vdDocument({vdWithChild("c1")}),
                        vdDocument({vdWithChild("c2")}),
                        {Status::unchanged},
                        1},
        VersionDiffCase{"emptyParagraph",
                        vdDocument({vdA}),
                        vdDocument({R"({"type":"paragraph","data":{"delta":[]}})"}),
                        {Status::modified},
                        1}),
    [](const auto& info) { return std::string(info.param.name); });

// Case and a trailing space count as changes, and a missing title differs from an empty one.
TEST(VersionDiffTitle, ComparesExactText) {
    const struct {
        std::optional<QString> current;
        QString version;
        bool changed;
    } cases[] = {
        {u"Plan"_qs, u"Plan"_qs, false}, {u"Plan"_qs, u"plan"_qs, true}, {u"Plan"_qs, u"Plan "_qs, true},
        {u""_qs, u""_qs, false},         {std::nullopt, u""_qs, true},   {std::nullopt, u"Plan"_qs, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current.value_or(u"(none)"_qs).toStdString() + " / " + c.version.toStdString());
        // Both contents are absent, so the title is the sole input.
        EXPECT_EQ(computeVersionDiff(std::nullopt, c.current, std::nullopt, c.version).titleChanged, c.changed);
    }
}

TEST(VersionDiffStatusText, NamesTheEnumeration) {
    EXPECT_EQ(toString(BlockDiffStatus::unchanged), u"BlockDiffStatus.unchanged"_qs);
    EXPECT_EQ(toString(BlockDiffStatus::removed), u"BlockDiffStatus.removed"_qs);
    // Pins the numbers as well as the names, so reordering the enumeration fails here.
    EXPECT_EQ(int(BlockDiffStatus::modified), 1);
    EXPECT_EQ(int(BlockDiffStatus::added), 2);
}

// A block the signature cannot read fails the whole comparison, naming the block, on either side.
TEST(VersionDiffSignatureFailure, ReachesTheCaller) {
    // The delta is an object where a list belongs; the block itself is an object, so it passes as
    // a block and fails later, when its text is read.
    const std::string broken = R"({"type":"paragraph","data":{"delta":{}}})";
    const struct {
        const char* name;
        std::optional<QString> current;
        std::optional<QString> version;
    } cases[] = {
        {"version", vdDocument({vdA}), vdDocument({vdA, broken})},
        {"current", vdDocument({vdA, broken}), vdDocument({vdA})},
    };
    // The other side has one block, so the broken one at index 1 has no partner. It must be read
    // all the same, not be marked added or removed unseen.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)computeVersionDiff(c.current, u"T"_qs, c.version, u"T"_qs);
            ADD_FAILURE() << "compared";
        } catch (const ReadError& error) {
            // The path is the same for both sides, so it names the block but not which of the two
            // documents holds it.
            EXPECT_EQ(error.path(), "document.children[1].data.delta") << error.what();
        }
    }
    // Content that has no readable block list never reaches the signature: it is just empty.
    const VersionDiff diff = computeVersionDiff(vdDocument({broken, "3"}), u"T"_qs, vdDocument({vdA}), u"T"_qs);
    // The bare 3 empties the current list before the broken block beside it is read, so there is
    // no error and the version's A counts as added.
    EXPECT_EQ(diff.statuses, QList<Status>{Status::added});
}

// The current content has no size limit (only the version's does, before it is decoded).
TEST(VersionDiffLargeCurrent, IsComparedWhole) {
    std::string children;
    const int count = 40'000;
    // Built by hand because vdDocument() takes a list fixed when the code is compiled.
    for (int i = 0; i < count; ++i)
        children += (i ? "," : "") + vdParagraph("line " + std::to_string(i) + " of a long note");
    const QString current = QString::fromStdString(R"({"document":{"type":"page","children":[)" + children + "]}}");
    // Makes sure the content is as large as this test assumes.
    ASSERT_GT(current.size(), 1'000'000);
    const VersionDiff diff =
        computeVersionDiff(current, u"T"_qs, vdDocument({vdParagraph("line 0 of a long note")}), u"T"_qs);
    // Stops before front() is called on a list that might be empty.
    ASSERT_EQ(diff.statuses.size(), count);
    EXPECT_EQ(diff.statuses.front(), Status::unchanged);
    EXPECT_EQ(diff.statuses.count(Status::removed), count - 1);
}

TEST(VersionDocumentBlocks, ReadsTheTopLevelBlocksInOrder) {
    const std::string nested = vdWithChild("inner");
    // The divider has no data at all and still counts as a block: at this stage being an object is
    // enough.
    const QList<Json> blocks = versionDocumentBlocks(vdDocument({vdA, nested, R"({"type":"divider"})"}));
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0], Json::parse(vdA));
    EXPECT_EQ(blocks[1], Json::parse(nested)); // its children stay inside it
    EXPECT_EQ(blocks[2], Json::parse(R"({"type":"divider"})"));
}

TEST(VersionDocumentBlocks, AnythingElseGivesNoBlocks) {
    // The cases give up at successive points: no text, text that is not JSON, JSON that is not an
    // object, no usable document, and children missing or not a list. None may throw, since a note
    // can hold any of these.
    const struct {
        const char* name;
        std::optional<QString> content;
    } cases[] = {
        {"absent", std::nullopt},
        {"empty", u""_qs},
        {"notJson", u"Milk and eggs"_qs},
        {"brokenJson", uR"({"document":{"children":[)"_qs},
        {"legacyList", uR"([{"insert":"Milk\n"}])"_qs},
        {"number", u"3"_qs},
        {"string", uR"("text")"_qs},
        {"noDocument", uR"({"ops":[]})"_qs},
        {"documentNull", uR"({"document":null})"_qs},
        {"documentNotObject", uR"({"document":[{"type":"paragraph"}]})"_qs},
        {"noChildren", uR"({"document":{"type":"page"}})"_qs},
        {"childrenNotArray", uR"({"document":{"children":{"type":"paragraph"}}})"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(versionDocumentBlocks(c.content).isEmpty());
    }
    // One element that is not an object empties the whole list, even after good blocks.
    EXPECT_TRUE(versionDocumentBlocks(vdDocument({vdA, vdB, "\"B\""})).isEmpty());
    // Null is not an object either, so the good block before it is dropped too.
    EXPECT_TRUE(versionDocumentBlocks(vdDocument({vdA, "null"})).isEmpty());
}

} // namespace
} // namespace korvella
