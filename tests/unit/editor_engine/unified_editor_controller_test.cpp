/*
 * Checks how an editor controller turns stored content into a block document and writes it back as
 * JSON. Content arrives as plain text, as a stored delta string, or as both, and the tests compare
 * the written JSON as exact text, so key order and spacing count. Several tests open through
 * fromContent and look at one result each: the JSON, the log lines, emptiness, undo state, block
 * texts or mentions. The last one runs a directory of fixtures through the same path and asks that
 * the output read back unchanged.
 */
#include "features/editor/engine/unified_editor_controller.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvella {
namespace {

// The fallback document: a page holding one paragraph with an empty delta, not a page without
// children. It is compared as text with toJsonString, so its key order and lack of spaces are part
// of the expectation.
const char* const controllerBlank =
    R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})";

// One row for fromContent. In plain and delta, nullopt means the argument is absent, while an
// engaged but empty string is a separate input; the first row covers that for the delta.
struct ControllerSourceCase {
    const char* name;
    std::optional<QString> plain;
    std::optional<QString> delta;
    QString expected;  // the document written back
    QString logPrefix; // the one line logged, or empty for none
};

// Builds the expected JSON for a page of plain paragraphs. An empty text gives "delta":[] instead
// of an insert of "", so paragraphs({"a", ""}) yields one paragraph with an insert and one
// without. Texts go in unescaped: a quote or backslash in one would break the JSON.
QString paragraphs(std::initializer_list<const char*> texts) {
    QString out = QStringLiteral(R"({"document":{"type":"page","children":[)");
    bool first = true;
    for (const char* text : texts) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        out += *text ? QStringLiteral(R"({"type":"paragraph","data":{"delta":[{"insert":"%1"}]}})")
                           .arg(QString::fromUtf8(text))
                     : QStringLiteral(R"({"type":"paragraph","data":{"delta":[]}})");
    }
    return out + QStringLiteral("]}}");
}

// Which stored form a controller opens, and what it logs on the way.
TEST(UnifiedEditorControllerSources, PrecedenceAndFallbacks) {
    const QString heading = QStringLiteral(
        R"({"document":{"type":"page","children":[{"type":"heading","data":{"delta":[{"insert":"Plan"}],"level":1}}]}})");
    // The rows give the order of choice: a usable stored document or legacy list wins, then the
    // plain text, then the blank page. An empty delta, an empty list or an object without
    // "document" falls through silently. Broken JSON, a block without a type and a failing legacy
    // list each log one line, with a prefix that tells the stage that failed.
    const ControllerSourceCase cases[] = {
        {"empty delta, one line", QStringLiteral("Buy milk"), QString(), paragraphs({"Buy milk"}), {}},
        {"object without document, no text",
         std::nullopt,
         QStringLiteral(R"({"x":1})"),
         QString::fromLatin1(controllerBlank),
         {}},
        {"empty list, markdown heading", QStringLiteral("# Plan"), QStringLiteral("[]"), heading, {}},
        {"not JSON", QStringLiteral("Kept"), QStringLiteral("{oops"), paragraphs({"Kept"}),
         QStringLiteral("UnifiedEditorController.fromContent: parse failed: ")},
        {"first block without type, with text", QStringLiteral("Kept"),
         QStringLiteral(R"({"document":{"type":"page","children":[{"data":{}}]}})"), paragraphs({"Kept"}),
         QStringLiteral("UnifiedEditorController: doc JSON parse failed: ")},
        {"first block without type, no text", std::nullopt,
         QStringLiteral(R"({"document":{"type":"page","children":[{"data":{}}]}})"),
         QString::fromLatin1(controllerBlank), QStringLiteral("UnifiedEditorController: doc JSON parse failed: ")},
        {"mention markup in the text",
         QStringLiteral("[@Ann](person:p1) called"),
         std::nullopt,
         paragraphs({"@Ann called"}),
         {}},
        {"legacy list", std::nullopt, QStringLiteral(R"([{"insert":"Old\n"}])"), paragraphs({"Old"}), {}},
        {"legacy list that aborts", QStringLiteral("Kept"), QStringLiteral(R"([{"insert":"x","attributes":[]}])"),
         paragraphs({"Kept"}), QStringLiteral("UnifiedEditorController: delta conversion failed: ")},
        {"nothing at all", std::nullopt, std::nullopt, QString::fromLatin1(controllerBlank), {}},
        {"stored document wins over text", QStringLiteral("ignored"), heading, heading, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row and before the controller opens, so the lines counted below
        // belong to this row alone.
        test::ScopedLogCapture log;
        const auto controller = UnifiedEditorController::fromContent(c.plain, c.delta);
        EXPECT_EQ(controller->toJsonString(), c.expected);
        const QStringList lines = log.lines();
        if (c.logPrefix.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
        } else {
            // An assertion, not an expectation, because front() needs a line to exist. A failure
            // here leaves the whole test, so later rows are not run.
            ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(lines.front().startsWith(c.logPrefix)) << lines.front().toStdString();
        }
    }
}

// A document is empty when it has no children or a single paragraph without text. The block type
// and count matter as well as the text: an empty heading, two empty paragraphs, or a paragraph of
// two spaces all count as content.
TEST(UnifiedEditorControllerSources, EmptinessFollowsTheBlocks) {
    const struct {
        const char* delta;
        bool empty;
    } cases[] = {
        {R"({"document":{"type":"page","children":[]}})", true},
        {R"({"document":{"type":"page"}})", true},
        {controllerBlank, true},
        {R"({"document":{"type":"page","children":[{"type":"paragraph"}]}})", true},
        {R"({"document":{"type":"page","children":[{"type":"heading","data":{"delta":[],"level":1}}]}})", false},
        {R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"  "}]}}]}})", false},
        {R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}},{"type":"paragraph","data":{"delta":[]}}]}})",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        EXPECT_EQ(UnifiedEditorController::fromContent(std::nullopt, QString::fromUtf8(c.delta))->isEmpty(), c.empty);
    }
}

TEST(UnifiedEditorControllerContent, SetContentReplacesWithoutUndoAndFallsBackToBlank) {
    const auto controller = UnifiedEditorController::fromContent(QStringLiteral("first"), std::nullopt);
    // Taken once and read again after setContent, so the check relies on the controller keeping
    // the same state object while its content is replaced.
    auto& state = controller->editorState();
    // Offset 5 is the end of "first", so this appends and the block reads "first!". The edit
    // exists to put a step on the undo stack.
    state.apply(Transaction().insertText({0}, 5, QStringLiteral("!")));
    // Without a step to undo here, the later check that undo is gone would prove nothing.
    ASSERT_TRUE(state.canUndo());

    controller->setContent(Json::parse(paragraphs({"restored"}).toStdString()));
    EXPECT_EQ(controller->toJsonString(), paragraphs({"restored"}));
    EXPECT_FALSE(state.canUndo());

    // Starts after the successful replacement, so the single line expected below comes from the
    // bad document.
    test::ScopedLogCapture log;
    // Valid JSON whose "document" is a list instead of an object. The controller neither throws
    // nor keeps "restored"; it logs and goes to the blank page.
    controller->setContent(Json::parse(R"({"document":[]})"));
    EXPECT_EQ(controller->toJsonString(), QString::fromLatin1(controllerBlank));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(
        log.lines().front().startsWith(QStringLiteral("UnifiedEditorController.setContent: doc JSON parse failed: ")));
}

TEST(UnifiedEditorControllerContent, TextsAndMentions) {
    const QString stored = QStringLiteral(
        R"({"document":{"type":"page","children":[)"
        R"({"type":"paragraph","data":{"delta":[{"insert":"Hi "},{"insert":"￼","attributes":{"mention":{"type":"person","id":"p1","name":"Ann"}}},{"insert":" "}]}},)"
        R"({"type":"divider","data":{}},)"
        R"({"type":"bulleted_list","children":[{"type":"bulleted_list","data":{"delta":[{"insert":"￼","attributes":{"mention":{"type":"note","id":"n","name":"Deep"}}}]}}],)"
        R"("data":{"delta":[{"insert":"x"},{"insert":"￼","attributes":{"mention":{"type":"note","id":"n2","name":"Road","triggerType":"wikiLink"}}}]}}]}})");
    const auto controller = UnifiedEditorController::fromContent(std::nullopt, stored);
    // One text for each top-level block: the divider gives an empty string, the nested item is
    // left out, and a mention takes up one U+FFFC character whatever the length of its name.
    EXPECT_EQ(controller->blockTexts(),
              (QStringList{QStringLiteral("Hi \uFFFC "), QString(), QStringLiteral("x\uFFFC")}));
    const auto mentions = controller->extractMentions();
    ASSERT_EQ(mentions.size(), 2); // the nested item's mention is not counted
    EXPECT_EQ(mentions[0].id, QStringLiteral("p1"));
    EXPECT_EQ(mentions[0].start, 3);
    EXPECT_EQ(mentions[0].end, 4);
    // The kind follows triggerType: this mention's type is "note", yet "wikiLink" decides the
    // result.
    EXPECT_EQ(mentions[1].kind, MentionTriggerType::WikiLink);
    EXPECT_EQ(mentions[1].start, 7); // "Hi ￼ " + newline, the divider adds nothing, then "x"
    // Plain text differs from blockTexts: names replace the placeholder, with "@" except for the
    // wiki link, the divider becomes "---", and the nested item is included on its own line after
    // its parent.
    EXPECT_EQ(controller->toPlainText(), QStringLiteral("Hi @Ann \n---\nxRoad\n@Deep"));
}

TEST(UnifiedEditorControllerContent, InitialMentionsAreKept) {
    MentionToken token;
    token.id = QStringLiteral("p1");
    // The text "x" holds no mention markup, so a token found afterwards can only have come from
    // the third argument.
    const auto controller = UnifiedEditorController::fromContent(QStringLiteral("x"), std::nullopt, {token});
    ASSERT_EQ(controller->mentions().size(), 1);
    EXPECT_EQ(controller->mentions().front().id, QStringLiteral("p1"));
}

// Every stored form of the fixtures opens and writes the block document back, readable again.
TEST(UnifiedEditorControllerContent, EveryStoredFormOpensAndWritesBack) {
    // Counts the fixtures so that an empty directory fails the test instead of passing with
    // nothing checked.
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KORVELLA_EDITOR_CORPUS)) {
        // Binary mode keeps line endings as stored, on platforms that would otherwise translate
        // them.
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        SCOPED_TRACE(entry.path().filename().string());
        const auto asDelta = UnifiedEditorController::fromContent(std::nullopt, text);
        const QString written = asDelta->toJsonString();
        // Reading and writing again must change nothing. The comparison is with the first output,
        // not the fixture, because a legacy form is expected to come out as a block document.
        EXPECT_EQ(writeBlockDocument(readBlockDocumentText(written)), written);
        EXPECT_FALSE(written.contains(QStringLiteral("token="))); // image access tokens are never kept
        // The same bytes now go in as plain text, so even a fixture holding JSON has to survive as
        // ordinary characters and still give a stable document.
        const QString fromText = UnifiedEditorController::fromContent(text, std::nullopt)->toJsonString();
        EXPECT_EQ(writeBlockDocument(readBlockDocumentText(fromText)), fromText);
        ++seen;
    }
    EXPECT_GT(seen, 0u);
}

} // namespace
} // namespace korvella
