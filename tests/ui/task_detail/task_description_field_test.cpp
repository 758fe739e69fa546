#include "core/state/provider_container.h"
#include "features/editor/engine/editor_state.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/task_detail/task_description_field.h"
#include "support/qt_printers.h"
#include "support/task_fixtures.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace korvella {
namespace {

BlockNode descPara(std::vector<TextRun> runs) {
    return BlockNode::textBlock(QString::fromLatin1(BlockType::paragraph), Delta(std::move(runs)));
}

TextRun descText(const char* text) {
    return TextRun{QString::fromUtf8(text)};
}

TextRun descMention(const char* name) {
    return TextRun{QString(QChar(embedCharacter)),
                   Json{{"mention", {{"id", "u1"}, {"type", "person"}, {"name", name}, {"triggerType", "at"}}}}};
}

BlockDocument descDocument(std::vector<BlockNode> blocks) {
    BlockDocument document;
    document.blocks() = std::move(blocks);
    return document;
}

std::unique_ptr<UnifiedEditorController> descController(const BlockDocument& document) {
    return UnifiedEditorController::fromContent(std::nullopt, writeBlockDocument(document));
}

void descKey(QWidget* to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(to, &release);
}

void descType(QWidget* to, const QString& text) {
    for (QChar c : text)
        descKey(to, 0, Qt::NoModifier, QString(c));
}

// A field in a 700 px wide window 800 px high, showing `document`.
struct DescriptionRig {
    explicit DescriptionRig(const BlockDocument& document)
        : controller(descController(document)) {
        window.resize(700, 800);
        field = new TaskDescriptionField(container, &window);
        field->setGeometry(0, 0, 700, 100);
        field->setEditor(controller.get());
        field->onChanged = [this] { ++changes; };
        field->onLinksChanged = [this](QList<MentionToken> links) { reported.push_back(links); };
        window.show();
        QApplication::processEvents();
    }
    PlainDescriptionView* view() const { return field->textView(); }
    void caretAt(int position) {
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(position);
        view()->setTextCursor(cursor);
    }

    ProviderContainer container;
    QWidget window;
    std::unique_ptr<UnifiedEditorController> controller;
    TaskDescriptionField* field = nullptr;
    int changes = 0;
    std::vector<QList<MentionToken>> reported;
};

struct HeightCase {
    const char* name;
    QList<int> lines;
    int width;
    int windowHeight;
    int height;
};

class DescriptionHeights : public ::testing::TestWithParam<HeightCase> {};

TEST_P(DescriptionHeights, FollowTheEstimate) {
    const HeightCase& c = GetParam();
    EXPECT_EQ(descriptionHeight(c.lines, c.width, c.windowHeight), c.height);
}

INSTANTIATE_TEST_SUITE_P(
    TaskDetail, DescriptionHeights,
    ::testing::Values(HeightCase{"EmptyDocument", {0}, 700, 800, 96}, HeightCase{"NoBlocks", {}, 700, 800, 96},
                      HeightCase{"OneShortLine", {12}, 700, 800, 96},
                      HeightCase{"ThousandCharactersInSevenHundredPixels", {1000}, 700, 512, 256},
                      HeightCase{"TenOneLineBlocks", {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 700, 584, 292},
                      HeightCase{"CeilingInALowWindow", {5000}, 700, 400, 240},
                      HeightCase{"CeilingInATallWindow", {5000}, 700, 1400, 560},
                      HeightCase{"NarrowFieldKeepsTwentyCharactersALine", {100}, 10, 800, 136},
                      HeightCase{"WideFieldStopsAtTwoHundredCharactersALine", {2000}, 2800, 1400, 256}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TaskDescriptionField, StatsCountEachTopLevelBlock) {
    const BlockDocument document =
        descDocument({descPara({descText("Ask "), descMention("Ana")}), descPara({}), descPara({descText("ok")})});
    EXPECT_EQ(DescriptionStats::of(document), (DescriptionStats{3, 7}));
    EXPECT_EQ(descriptionLineLengths(document), (QList<int>{5, 0, 2}));
}

// The height is worked out again only when the line or character count changes.
TEST(TaskDescriptionField, ASameLengthReplacementDoesNotLayOutAgain) {
    DescriptionRig rig(descDocument({descPara({descText("abc")})}));
    const int passes = rig.field->layoutPasses();
    QTextCursor cursor = rig.view()->textCursor();
    cursor.setPosition(1);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    rig.view()->setTextCursor(cursor);
    descType(rig.view(), QStringLiteral("x"));
    EXPECT_EQ(rig.controller->blockTexts(), QStringList{QStringLiteral("axc")});
    EXPECT_EQ(rig.field->layoutPasses(), passes);
    EXPECT_EQ(rig.changes, 1);
    descType(rig.view(), QStringLiteral("y"));
    EXPECT_EQ(rig.field->layoutPasses(), passes + 1);
}

TEST(TaskDescriptionField, TheFieldTakesTheEstimatedHeight) {
    DescriptionRig rig(descDocument({descPara({descText("one")}), descPara({descText("two")})}));
    EXPECT_EQ(rig.field->height(), descriptionHeight({3, 3}, 700, 800));
    rig.caretAt(rig.view()->document()->characterCount() - 1);
    for (int i = 0; i < 8; ++i)
        descKey(rig.view(), Qt::Key_Return);
    EXPECT_EQ(rig.field->height(), descriptionHeight({3, 3, 0, 0, 0, 0, 0, 0, 0, 0}, 700, 800));
}

// Typing, Backspace and Enter are transactions on the editor state, so undo and redo give back the exact stored
// text of each step.
TEST(TaskDescriptionField, EditsAndUndoRoundTripToTheStoredText) {
    const BlockDocument start = descDocument({descPara({descText("Call "), descMention("Ana")})});
    DescriptionRig rig(start);
    const QString stored = rig.controller->toJsonString();
    EXPECT_EQ(rig.view()->toPlainText(), QStringLiteral("Call @Ana"));

    rig.caretAt(4);
    descType(rig.view(), QStringLiteral("ed"));
    descKey(rig.view(), Qt::Key_Backspace);
    rig.caretAt(int(rig.view()->toPlainText().size()));
    descKey(rig.view(), Qt::Key_Return);
    descType(rig.view(), QStringLiteral("Then"));
    EXPECT_EQ(rig.view()->toPlainText(), QStringLiteral("Calle @Ana\nThen"));

    const BlockDocument expected =
        descDocument({descPara({descText("Calle "), descMention("Ana")}), descPara({descText("Then")})});
    EXPECT_EQ(rig.controller->toJsonString(), writeBlockDocument(expected));
    const QString edited = rig.controller->toJsonString();

    while (rig.controller->editorState().canUndo())
        descKey(rig.view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rig.controller->toJsonString(), stored);
    EXPECT_EQ(rig.view()->toPlainText(), QStringLiteral("Call @Ana"));

    while (rig.controller->editorState().canRedo())
        descKey(rig.view(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rig.controller->toJsonString(), edited);
    EXPECT_EQ(rig.view()->toPlainText(), QStringLiteral("Calle @Ana\nThen"));
}

TEST(TaskDescriptionField, BackspaceAtABlockStartJoinsTheParagraphs) {
    DescriptionRig rig(descDocument({descPara({descText("ab")}), descPara({descText("cd")})}));
    rig.caretAt(3);
    descKey(rig.view(), Qt::Key_Backspace);
    EXPECT_EQ(rig.controller->blockTexts(), QStringList{QStringLiteral("abcd")});
    EXPECT_EQ(rig.view()->toPlainText(), QStringLiteral("abcd"));
    EXPECT_EQ(rig.view()->textCursor().position(), 2);
}

// A mention is one token: the caret jumps over it, Backspace takes it whole and the link list follows.
TEST(TaskDescriptionField, AMentionStaysWhole) {
    DescriptionRig rig(descDocument({descPara({descText("Ask "), descMention("Ana"), descText(" now")})}));
    EXPECT_EQ(rig.view()->toPlainText(), QStringLiteral("Ask @Ana now"));

    rig.caretAt(4);
    descKey(rig.view(), Qt::Key_Right);
    EXPECT_EQ(rig.view()->textCursor().position(), 8);
    descKey(rig.view(), Qt::Key_Left);
    EXPECT_EQ(rig.view()->textCursor().position(), 4);

    rig.caretAt(8);
    descKey(rig.view(), Qt::Key_Backspace);
    EXPECT_EQ(rig.view()->toPlainText(), QStringLiteral("Ask  now"));
    EXPECT_EQ(rig.controller->blockTexts(), QStringList{QStringLiteral("Ask  now")});
    ASSERT_FALSE(rig.reported.empty());
    EXPECT_TRUE(rig.reported.back().isEmpty());

    descKey(rig.view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rig.view()->toPlainText(), QStringLiteral("Ask @Ana now"));
    ASSERT_EQ(rig.reported.back().size(), 1);
    EXPECT_EQ(rig.reported.back().front().name, QStringLiteral("Ana"));
}

TEST(TaskDescriptionField, TextTypedBesideAMentionStaysPlain) {
    DescriptionRig rig(descDocument({descPara({descMention("Ana")})}));
    rig.caretAt(4);
    descType(rig.view(), QStringLiteral("!"));
    const auto& runs = rig.controller->document().blocks().front().delta->runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].isEmbed());
    EXPECT_EQ(runs[1], TextRun{QStringLiteral("!")});
    EXPECT_EQ(rig.view()->toPlainText(), QStringLiteral("@Ana!"));
}

TEST(TaskDescriptionField, PastedLinesBecomeParagraphs) {
    DescriptionRig rig(descDocument({descPara({descText("x")})}));
    rig.caretAt(1);
    QApplication::clipboard()->setText(QStringLiteral("one\ntwo"));
    descKey(rig.view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(rig.controller->blockTexts(), (QStringList{QStringLiteral("xone"), QStringLiteral("two")}));
    EXPECT_EQ(rig.view()->toPlainText(), QStringLiteral("xone\ntwo"));
    EXPECT_TRUE(rig.field->showsFormattedAsText() == false);
}

// Typed markdown marks stay text: the plain view never turns a paragraph into a heading under the user.
TEST(TaskDescriptionField, TypedMarkdownStaysText) {
    DescriptionRig rig(blankDocument());
    descType(rig.view(), QStringLiteral("# not a heading"));
    EXPECT_EQ(rig.controller->document().blocks().front().type, QStringLiteral("paragraph"));
    EXPECT_FALSE(rig.field->isReadOnly());
}

TEST(TaskDescriptionField, AHeadingDocumentShowsItsTextReadOnlyAndStaysUnchanged) {
    BlockNode heading = BlockNode::textBlock(QStringLiteral("heading"), Delta({descText("Plan")}));
    heading.setAttribute("level", 2);
    DescriptionRig rig(descDocument({heading, descPara({descText("steps")})}));
    const QString stored = rig.controller->toJsonString();
    EXPECT_TRUE(rig.field->isReadOnly());
    EXPECT_TRUE(rig.field->showsFormattedAsText());
    EXPECT_EQ(rig.view()->toPlainText(), rig.controller->toPlainText());
    rig.caretAt(0);
    descType(rig.view(), QStringLiteral("x"));
    descKey(rig.view(), Qt::Key_Backspace);
    descKey(rig.view(), Qt::Key_Return);
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    descKey(rig.view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(rig.controller->toJsonString(), stored);
    EXPECT_EQ(rig.changes, 0);
}

TEST(TaskDescriptionField, ACompletedTaskCannotBeEdited) {
    DescriptionRig rig(descDocument({descPara({descText("done")})}));
    rig.field->setTask(test::makeTask(QStringLiteral("t1")).copyWith({.completedAt = DateTime::utc(2026, 3, 9)}));
    const QString stored = rig.controller->toJsonString();
    EXPECT_TRUE(rig.field->isReadOnly());
    EXPECT_FALSE(rig.field->showsFormattedAsText());
    rig.caretAt(4);
    descType(rig.view(), QStringLiteral("x"));
    descKey(rig.view(), Qt::Key_Backspace);
    EXPECT_EQ(rig.controller->toJsonString(), stored);

    rig.field->setTask(test::makeTask(QStringLiteral("t1")));
    EXPECT_FALSE(rig.field->isReadOnly());
}

TEST(TaskDescriptionField, AReplacedDocumentIsShownAndMeasuredAgain) {
    DescriptionRig rig(descDocument({descPara({descText("old")})}));
    const int passes = rig.field->layoutPasses();
    rig.controller->setContent(blockDocumentToJson(descDocument({descPara({descText("restored text")})})));
    EXPECT_EQ(rig.view()->toPlainText(), QStringLiteral("restored text"));
    EXPECT_EQ(rig.field->stats(), (DescriptionStats{1, 13}));
    EXPECT_GT(rig.field->layoutPasses(), passes);
}

TEST(TaskDescriptionField, AControllerDisposedUnderTheFieldLeavesItEmpty) {
    DescriptionRig rig(descDocument({descPara({descText("text")})}));
    rig.controller->dispose();
    EXPECT_EQ(rig.view()->toPlainText(), QString());
    descType(rig.view(), QStringLiteral("x"));
    EXPECT_EQ(rig.view()->toPlainText(), QString());
}

TEST(TaskDescriptionField, ATapOnAMentionReachesTheHandlerOnlyWhenGiven) {
    DescriptionRig rig(descDocument({descPara({descText("Ask "), descMention("Ana")})}));
    std::vector<MentionToken> tapped;
    auto tap = [&rig] {
        QTextCursor at(rig.view()->document());
        at.setPosition(6);
        const QPoint point = rig.view()->cursorRect(at).center();
        QMouseEvent press(QEvent::MouseButtonPress, point, rig.view()->viewport()->mapToGlobal(point), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rig.view()->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, point, rig.view()->viewport()->mapToGlobal(point),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(rig.view()->viewport(), &release);
    };
    tap();
    EXPECT_TRUE(tapped.empty());
    rig.field->onLinkTapped = [&tapped](const MentionToken& token) { tapped.push_back(token); };
    tap();
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_EQ(tapped.front().name, QStringLiteral("Ana"));
    EXPECT_EQ(tapped.front().id, QStringLiteral("u1"));
}

} // namespace
} // namespace korvella
