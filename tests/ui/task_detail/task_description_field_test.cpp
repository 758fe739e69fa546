/*
 * Exercises the description field of a task end to end: real key presses, clicks and clipboard
 * pastes go into its editor, and the stored text, statistics, heights and callbacks are read back.
 * Small builders turn runs and blocks into a document, the document into a controller, and
 * DescriptionRig puts that controller under a field in an active window. The field and the test
 * share this controller, so an edit made through the view can be checked in the model without
 * saving first. Posted events have to be delivered between an action and its check, which the
 * rig's key helpers do themselves. The height estimate is also tested alone, as a table of plain
 * numbers.
 */
#include "core/state/provider_container.h"
#include "features/editor/engine/editor_state.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/view/block_editor_view.h"
#include "features/editor/view/unified_editor.h"
#include "features/mentions/mention_controller.h"
#include "features/task_detail/task_description_field.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/motion_settings.h"
#include "support/editor_notation.h"
#include "support/fake_mention_search.h"
#include "support/manual_timers.h"
#include "support/qt_printers.h"
#include "support/task_fixtures.h"

#include <QApplication>
#include <QClipboard>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace korvella {
namespace {

BlockNode descPara(std::vector<TextRun> runs) {
    return BlockNode::textBlock(QString::fromLatin1(BlockType::paragraph), Delta(std::move(runs)));
}

TextRun descText(const char* text) {
    return TextRun{QString::fromUtf8(text)};
}

// The mention is a single embed character whose data sits in the run's attributes, so it counts as
// one character in offsets and statistics whatever the length of the name. "Ask " followed by a
// mention is 5 characters long, and the caret just behind the chip is at offset 5. The id is the
// same "u1" for each name.
TextRun descMention(const char* name) {
    return TextRun{QString(QChar(embedCharacter)),
                   Json{{"mention", {{"id", "u1"}, {"type", "person"}, {"name", name}, {"triggerType", "at"}}}}};
}

BlockDocument descDocument(std::vector<BlockNode> blocks) {
    BlockDocument document;
    document.blocks() = std::move(blocks);
    return document;
}

// Goes through the written form of the document, not the blocks in memory, so each rig starts from
// text that has been serialized and parsed again, as a stored description would be.
std::unique_ptr<UnifiedEditorController> descController(const BlockDocument& document) {
    return UnifiedEditorController::fromContent(std::nullopt, writeBlockDocument(document));
}

// Handling a posted event may post another, hence several rounds in place of one. Deferred
// deletions are asked for by type because Qt holds deleteLater() back when no event loop is
// running, and an editor that was replaced would otherwise linger into the checks.
void descSettle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A field in a 700 px wide window 800 px high, showing `document`, its editor focused; the "@" search is faked and
// its debounce runs on manual timers.
struct DescriptionRig {
    explicit DescriptionRig(const BlockDocument& document)
        : controller(descController(document)) {
        Theme::install(&window, Theme::light());
        window.resize(700, 800);
        field = new TaskDescriptionField(container, &window);
        field->setGeometry(0, 0, 700, 100);
        field->setEditor(controller.get());
        field->setTask(test::makeTask(QStringLiteral("t1")));
        // Both callbacks are attached after the editor and the task are set, so whatever the field
        // reports during that setup is not counted. Tests may therefore expect exact numbers of
        // changes and link reports from their own edits.
        field->onChanged = [this] { ++changes; };
        field->onLinksChanged = [this](QList<MentionToken> links) { reported.push_back(links); };
        window.show();
        QApplication::setActiveWindow(&window);
        // A fatal ASSERT cannot be used in a constructor, so a window that fails to become active
        // is recorded and the setup goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->focusEditor();
        descSettle();
    }

    // Looked up at each call, so it follows the field when its editor is replaced. It needs a
    // field that has an editor; after setEditor(nullptr) or a disposed controller it must not be
    // called.
    BlockEditorView* view() const { return field->editor()->editorView(); }
    // This is the state of the rig's own controller, even after a test has given the field another
    // one.
    EditorState& state() { return controller->editorState(); }
    void caretAt(BlockPath path, int offset) { state().setSelection(EditorSelection::caret(std::move(path), offset)); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view(), key, modifiers);
        descSettle();
    }
    // Sends one key click per character and settles once at the end, so the keys arrive as an
    // unbroken burst. The conversion to Latin-1 limits the text to that character set; other
    // characters would arrive as 0.
    void type(const QString& text) {
        for (QChar c : text)
            QTest::keyClick(view(), c.toLatin1());
        descSettle();
    }
    // The middle of the characters [from, to) of the first block, in the editor's viewport.
    QPoint middleOf(int from, int to) {
        const auto before = state().selection();
        state().setSelection(EditorSelection{{{0}, from}, {{0}, to}});
        const QList<QRect> rects = view()->selectionRects();
        state().setSelection(before);
        EXPECT_EQ(rects.size(), 1);
        return rects.isEmpty() ? QPoint() : view()->viewport()->mapFrom(&window, rects.front().center());
    }

    // Declaration order matters here. The search and the timers come before the container whose
    // overrides refer to them, and the container before the window whose child field uses it.
    // Destruction runs backwards: the controller goes first, then the window with the field, then
    // the container.
    std::shared_ptr<test::FakeMentionSearch> search = std::make_shared<test::FakeMentionSearch>();
    ManualTimers timers;
    ProviderContainer container{
        {mentionSearchProvider.overrideWithValue(search), mentionTimersProvider.overrideWithValue(&timers)}};
    QWidget window;
    std::unique_ptr<UnifiedEditorController> controller;
    TaskDescriptionField* field = nullptr;
    int changes = 0;
    std::vector<QList<MentionToken>> reported;
};

// One row of the estimate's table. The entries of lines are character counts, one per top-level
// block, in the form descriptionLineLengths returns.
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

// The expected heights can be checked by hand. 100 characters at 20 a line make 5 lines and 136
// px, 2000 at 200 a line make 10 lines and 256 px, which fits 24 px a line plus 16. Ten separate
// blocks come to 292, 36 px more than ten lines in one block, so block breaks cost height too. The
// ceiling is no fixed share of the window: 240 of 400, but 560 of 1400.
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
    // Three blocks and 7 characters: 4 for "Ask ", 1 for the mention, 0 for the empty paragraph, 2
    // for "ok". The empty paragraph still counts as a line.
    EXPECT_EQ(DescriptionStats::of(document), (DescriptionStats{3, 7}));
    EXPECT_EQ(descriptionLineLengths(document), (QList<int>{5, 0, 2}));
}

TEST(TaskDescriptionField, TheEditorIsTheCompactDescriptionEditorOfTheTask) {
    DescriptionRig rig(descDocument({descPara({descText("abc")})}));
    ASSERT_NE(rig.field->editor(), nullptr);
    const UnifiedEditorSettings& settings = rig.field->editor()->settings();
    EXPECT_EQ(settings.mode, EditorMode::compact);
    EXPECT_FALSE(settings.readOnly);
    EXPECT_FALSE(settings.autofocus);
    EXPECT_EQ(settings.placeholder, QStringLiteral("Description"));
    EXPECT_TRUE(settings.disableAutoScroll);
    EXPECT_TRUE(settings.showToolbar);
    EXPECT_TRUE(settings.enableMentions);
    EXPECT_EQ(settings.entityType, QStringLiteral("task"));
    EXPECT_EQ(settings.entityId, QStringLiteral("t1"));
    EXPECT_FALSE(settings.onMentionTap) << "no link handler: chips are not tappable";
}

// The host hears of every change first; the height is worked out again only when the line or character count
// changes.
TEST(TaskDescriptionField, ASameLengthReplacementDoesNotLayOutAgain) {
    DescriptionRig rig(descDocument({descPara({descText("abc")})}));
    const int passes = rig.field->layoutPasses();
    std::vector<int> passesSeenByHost;
    // Replaces the rig's own callback, so the change counter has to be kept up here as well.
    rig.field->onChanged = [&] {
        ++rig.changes;
        passesSeenByHost.push_back(rig.field->layoutPasses());
    };
    // Typing over the selected "b" keeps one line of 3 characters, so no pass follows. The "y"
    // then makes it 4 characters and costs exactly one pass. The host saw the old pass count both
    // times, which proves it is called before the layout.
    rig.state().setSelection(EditorSelection{{{0}, 1}, {{0}, 2}});
    rig.type(QStringLiteral("x"));
    EXPECT_EQ(rig.controller->blockTexts(), QStringList{QStringLiteral("axc")});
    EXPECT_EQ(rig.field->layoutPasses(), passes);
    EXPECT_EQ(rig.changes, 1);
    rig.type(QStringLiteral("y"));
    EXPECT_EQ(rig.field->layoutPasses(), passes + 1);
    EXPECT_EQ(passesSeenByHost, (std::vector<int>{passes, passes}));
}

TEST(TaskDescriptionField, TheEditorBoxTakesTheEstimatedHeightOrTheLaidOutOneWhenTaller) {
    // The box's height changes without its animation, so the field's own height can be read at once.
    MotionSettings::instance().setDisableAnimations(true);
    // The settings object is shared by the whole process, so the guard switches animations back on
    // even if the test leaves early. Being declared before the rig, it runs after the rig is gone.
    auto restore = qScopeGuard([] { MotionSettings::instance().setDisableAnimations(false); });
    DescriptionRig rig(descDocument({descPara({descText("one")}), descPara({descText("two")})}));
    EXPECT_EQ(rig.field->descriptionBoxHeight(), descriptionHeight({3, 3}, 700, 800)) << "two lines: the floor";
    EXPECT_EQ(rig.field->editor()->settings().maxHeight, rig.field->descriptionBoxHeight());
    rig.caretAt({1}, 3);
    // Eight Returns at the end of the second paragraph add eight empty ones: 2 + 8 = 10 blocks,
    // the ten entries of the estimate below.
    for (int i = 0; i < 8; ++i)
        rig.press(Qt::Key_Return);
    // Ten paragraphs: at least the estimate, and tall enough that none of them scrolls away.
    const int box = rig.field->descriptionBoxHeight();
    EXPECT_GE(box, descriptionHeight({3, 3, 0, 0, 0, 0, 0, 0, 0, 0}, 700, 800));
    EXPECT_GT(box, descriptionHeight({3, 3}, 700, 800));
    EXPECT_EQ(rig.field->editor()->settings().maxHeight, box);
    // The box and the editable editor's padding above and below it.
    EXPECT_EQ(rig.field->sizeHint().height(), box + 16);
    // The rig gives the field a fixed geometry and no layout resizes it, so the test applies the
    // size hint itself. A scroll bar maximum of 0 then means the content fits.
    rig.field->resize(700, rig.field->sizeHint().height());
    descSettle();
    EXPECT_EQ(rig.view()->verticalScrollBar()->maximum(), 0);

    // The inset narrows the width the estimate counts with, and a lower window lowers the ceiling.
    rig.field->setLeftInset(48);
    // 652 is the field's 700 px less the inset of 48.
    EXPECT_GE(rig.field->descriptionBoxHeight(), descriptionHeight({3, 3, 0, 0, 0, 0, 0, 0, 0, 0}, 652, 800));
    // At a window height of 400 the ceiling is 240, as in the CeilingInALowWindow case, and it
    // holds although ten paragraphs need more.
    rig.window.resize(700, 400);
    descSettle();
    EXPECT_EQ(rig.field->editor()->settings().maxHeight, 240);
}

// The estimate counts plain lines; a heading, a list and a quote stand taller, and the box takes their laid-out
// height so nothing rests cut off.
TEST(TaskDescriptionField, ABoxOfTallerBlocksTakesTheirLaidOutHeight) {
    MotionSettings::instance().setDisableAnimations(true);
    auto restore = qScopeGuard([] { MotionSettings::instance().setDisableAnimations(false); });
    DescriptionRig rig(
        test::parseNotation(QStringLiteral("p:Ask the team\nh1:Agenda\nb:first\nb:second\nq:Keep it short")).document);
    EXPECT_GT(rig.field->descriptionBoxHeight(), descriptionHeight({13, 6, 5, 6, 13}, 700, 800));
    rig.field->resize(700, rig.field->sizeHint().height());
    descSettle();
    EXPECT_EQ(rig.view()->verticalScrollBar()->maximum(), 0) << "every block shows without scrolling";
}

// Typing, Backspace and Enter in the editor are transactions on the task's controller, so undo and redo give back
// the exact stored text of each step.
TEST(TaskDescriptionField, EditsAndUndoRoundTripToTheStoredText) {
    const BlockDocument start = descDocument({descPara({descText("Call "), descMention("Ana")})});
    DescriptionRig rig(start);
    // Taken from the controller before any edit, so the undo loop is compared with what this
    // controller itself writes.
    const QString stored = rig.controller->toJsonString();

    rig.caretAt({0}, 4);
    rig.type(QStringLiteral("ed"));
    rig.press(Qt::Key_Backspace);
    // "ed" and one Backspace leave "Calle ", 6 characters, and the mention is the seventh, so 7 is
    // the end of the paragraph. Return there opens an empty one, and the mention stays in the
    // first.
    rig.caretAt({0}, 7);
    rig.press(Qt::Key_Return);
    rig.type(QStringLiteral("Then"));

    const BlockDocument expected =
        descDocument({descPara({descText("Calle "), descMention("Ana")}), descPara({descText("Then")})});
    EXPECT_EQ(rig.controller->toJsonString(), writeBlockDocument(expected));
    const QString edited = rig.controller->toJsonString();
    EXPECT_GT(rig.changes, 0);

    // Runs until nothing is left to undo, since the test does not fix how many keystrokes share
    // one undo step.
    while (rig.state().canUndo())
        rig.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rig.controller->toJsonString(), stored);
    while (rig.state().canRedo())
        rig.press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rig.controller->toJsonString(), edited);
}

// The rich editor edits every document: a heading and a list stay what they are through an edit and the save.
TEST(TaskDescriptionField, AHeadingAndListDocumentIsEditableAndKeepsItsFormatting) {
    DescriptionRig rig(test::parseNotation(QStringLiteral("h2:Plan\nb:venue\nb:food")).document);
    EXPECT_FALSE(rig.field->isReadOnly());
    rig.caretAt({2}, 4);
    rig.type(QStringLiteral(" and drinks"));
    rig.press(Qt::Key_Return);
    rig.type(QStringLiteral("music"));
    EXPECT_EQ(test::notation(rig.state()), QStringLiteral("h2:Plan\nb:venue\nb:food and drinks\nb:music|"));
    EXPECT_GT(rig.changes, 0);

    // Reads the saved text back, so the heading level and list type are checked in what would be
    // stored and not just in the live editor.
    const BlockDocument reread = readBlockDocumentText(rig.controller->toJsonString());
    ASSERT_EQ(reread.blocks().size(), 4u);
    EXPECT_EQ(reread.blocks()[0].type, QString::fromLatin1(BlockType::heading));
    EXPECT_EQ(reread.blocks()[0].attribute("level"), Json(2));
    EXPECT_EQ(reread.blocks()[3].type, QString::fromLatin1(BlockType::bulletedList));
    EXPECT_EQ(rig.field->stats(), (DescriptionStats{4, 4 + 5 + 15 + 5}));
}

// A mention is one piece: Backspace takes it whole and the link list follows, undo gives both back.
TEST(TaskDescriptionField, ADeletedMentionLeavesTheLinks) {
    DescriptionRig rig(descDocument({descPara({descText("Ask "), descMention("Ana"), descText(" now")})}));
    // Offset 5 is directly behind the chip: 4 characters of "Ask " and 1 for the mention.
    rig.caretAt({0}, 5);
    rig.press(Qt::Key_Backspace);
    EXPECT_TRUE(rig.controller->extractMentions().isEmpty());
    ASSERT_FALSE(rig.reported.empty());
    EXPECT_TRUE(rig.reported.back().isEmpty());
    const std::size_t reports = rig.reported.size();

    rig.press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(rig.reported.size(), reports + 1) << "undo brings the link back without a second report";
    ASSERT_EQ(rig.reported.back().size(), 1);
    EXPECT_EQ(rig.reported.back().front().name, QStringLiteral("Ana"));
}

TEST(TaskDescriptionField, AMentionTypedThroughAtReachesTheLinks) {
    DescriptionRig rig(descDocument({descPara({descText("Call ")})}));
    // The fake answers as soon as it is asked, but the question waits for the debounce. Advancing
    // the manual timers by 300 ms releases it, and the query arrives without its "@". Return then
    // has to pick the hit and not split the paragraph.
    rig.search->answerAtOnce = QList<SearchResult>{test::mentionHit("p1", "person", "Ada")};
    rig.caretAt({0}, 5);
    rig.type(QStringLiteral("@ad"));
    rig.timers.advance(300ms);
    descSettle();
    ASSERT_FALSE(rig.search->calls.isEmpty());
    EXPECT_EQ(rig.search->calls.back().query, QStringLiteral("ad"));
    rig.press(Qt::Key_Return);

    ASSERT_EQ(rig.reported.size(), 1u);
    ASSERT_EQ(rig.reported[0].size(), 1);
    EXPECT_EQ(rig.reported[0][0].id, QStringLiteral("p1"));
    EXPECT_EQ(rig.reported[0][0].name, QStringLiteral("Ada"));
    EXPECT_EQ(rig.controller->extractMentions(), rig.reported[0]);
}

TEST(TaskDescriptionField, TextTypedBesideAMentionStaysPlain) {
    DescriptionRig rig(descDocument({descPara({descMention("Ana")})}));
    rig.caretAt({0}, 1);
    rig.type(QStringLiteral("!"));
    const auto& runs = rig.controller->document().blocks().front().delta->runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].isEmbed());
    // Compared with a run that has no attributes, so a "!" that took over the mention's data from
    // its neighbour would fail.
    EXPECT_EQ(runs[1], TextRun{QStringLiteral("!")});
}

TEST(TaskDescriptionField, PastedLinesBecomeParagraphs) {
    DescriptionRig rig(descDocument({descPara({descText("x")})}));
    rig.caretAt({0}, 1);
    QApplication::clipboard()->setText(QStringLiteral("one\ntwo"));
    rig.press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(rig.controller->blockTexts(), (QStringList{QStringLiteral("xone"), QStringLiteral("two")}));
    EXPECT_EQ(rig.field->stats(), (DescriptionStats{2, 7}));
}

TEST(TaskDescriptionField, ACompletedTaskCannotBeEdited) {
    DescriptionRig rig(descDocument({descPara({descText("done")})}));
    rig.field->setTask(test::makeTask(QStringLiteral("t1")).copyWith({.completedAt = DateTime::utc(2026, 3, 9)}));
    descSettle();
    // Taken after the task was completed, so it guards against the keys below, while the zero
    // change count also covers the completion itself.
    const QString stored = rig.controller->toJsonString();
    EXPECT_TRUE(rig.field->isReadOnly());
    EXPECT_TRUE(rig.field->editor()->settings().readOnly);
    rig.caretAt({0}, 4);
    rig.type(QStringLiteral("x"));
    rig.press(Qt::Key_Backspace);
    rig.press(Qt::Key_Return);
    EXPECT_EQ(rig.controller->toJsonString(), stored);
    EXPECT_EQ(rig.changes, 0);

    rig.field->setTask(test::makeTask(QStringLiteral("t1")));
    descSettle();
    EXPECT_FALSE(rig.field->isReadOnly());
    rig.caretAt({0}, 4);
    rig.type(QStringLiteral("!"));
    EXPECT_EQ(rig.controller->blockTexts(), QStringList{QStringLiteral("done!")});
}

TEST(TaskDescriptionField, AReplacedDocumentIsMeasuredAgain) {
    DescriptionRig rig(descDocument({descPara({descText("old")})}));
    const int passes = rig.field->layoutPasses();
    // The new content comes through the controller and not the keyboard. The checks follow with no
    // settling between, so the field must have measured by the time setContent returns.
    rig.controller->setContent(blockDocumentToJson(descDocument({descPara({descText("restored text")})})));
    EXPECT_EQ(rig.field->stats(), (DescriptionStats{1, 13}));
    EXPECT_GT(rig.field->layoutPasses(), passes);
}

TEST(TaskDescriptionField, AnotherControllerGetsAnEditorOfItsOwn) {
    DescriptionRig rig(descDocument({descPara({descText("first")})}));
    auto other = descController(descDocument({descPara({descText("second one")}), descPara({})}));
    rig.field->setEditor(other.get());
    ASSERT_NE(rig.field->editor(), nullptr);
    // Compares addresses: the new view must work on the other controller's state itself, not on a
    // copy.
    EXPECT_EQ(&rig.field->editor()->editorView()->editorState(), &other->editorState());
    EXPECT_EQ(rig.field->stats(), (DescriptionStats{2, 10}));
    rig.field->setEditor(nullptr);
    EXPECT_EQ(rig.field->editor(), nullptr);
    EXPECT_TRUE(rig.field->isReadOnly());
}

TEST(TaskDescriptionField, AControllerDisposedUnderTheFieldLeavesItEmpty) {
    DescriptionRig rig(descDocument({descPara({descText("text")}), descPara({descText("more")})}));
    // The rig still owns the disposed controller, so the object exists while the field lets go of
    // it. The forced repaint at the end checks that the emptied field can still be painted.
    rig.controller->dispose();
    descSettle();
    EXPECT_EQ(rig.field->editor(), nullptr);
    EXPECT_TRUE(rig.field->isReadOnly());
    EXPECT_EQ(rig.field->stats(), DescriptionStats{});
    rig.window.repaint();
}

TEST(TaskDescriptionField, ATapOnAMentionReachesTheHandlerOnlyWhenGiven) {
    DescriptionRig rig(descDocument({descPara({descText("Ask "), descMention("Ana"), descText(" x")})}));
    std::vector<MentionToken> tapped;
    auto tap = [&rig] {
        // The chip is located again for each tap, so the click fits the layout of that moment.
        // Characters 4 to 5 are the mention behind "Ask ".
        const QPoint chip = rig.middleOf(4, 5);
        QTest::mouseClick(rig.view()->viewport(), Qt::LeftButton, Qt::NoModifier, chip);
        descSettle();
    };
    tap();
    EXPECT_TRUE(tapped.empty());
    rig.field->setOnLinkTapped([&tapped](const MentionToken& token) { tapped.push_back(token); });
    tap();
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_EQ(tapped.front().name, QStringLiteral("Ana"));
    EXPECT_EQ(tapped.front().id, QStringLiteral("u1"));
}

} // namespace
} // namespace korvella
