/*
 * Sends key and mouse events to a block editor view and checks what it opens over the text: the
 * slash menu, the mention suggestions and the link menu, along with taps on chips and the geometry
 * these rely on. A test first calls open(), which builds controller, window and editor anew, then
 * acts through type(), press() and click(), which also flush posted events. Results are read back
 * as notation, where | is the caret and [ ] a range. Searches, file picks, uploads and launched
 * links end in fakes held by the fixture, and the mention timers move by hand.
 */
#include "core/state/provider_container.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/menus/editor_inline_chips.h"
#include "features/editor/menus/editor_link_menu.h"
#include "features/editor/menus/editor_mention_popup.h"
#include "features/editor/menus/editor_slash_menu.h"
#include "features/editor/view/block_editor_view.h"
#include "features/editor/view/block_editor_view_popups.h"
#include "features/editor/view/editor_picture_widgets.h"
#include "features/mentions/mention_controller.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/file_picker.h"
#include "shared/utils/network_image.h"
#include "shared/utils/url_launcher.h"
#include "support/editor_notation.h"
#include "support/fake_attachment_uploads.h"
#include "support/fake_mention_search.h"
#include "support/manual_timers.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace korvella {
namespace {

// Deferred deletes are asked for by type, because a plain sendPostedEvents() can hold them back
// for an event loop that is not running here. Several rounds are made since handling one event may
// post the next.
void viewPopupsSettle() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The attributes that turn an embed character into a person chip; the id is what the host gets
// back in its mention reports and taps.
Json viewPopupsMention(const char* id, const char* name) {
    return Json{{"mention", Json{{"id", id}, {"type", "person"}, {"name", name}}}};
}

// Has no co_await, so the picture is there without any waiting. The pixels are left unset: the
// tests look at whether a picture arrived and where the caret goes, not at its content.
QCoro::Task<LoadedImage> viewPopupsPicture() {
    co_return LoadedImage{QImage(40, 20, QImage::Format_ARGB32)};
}

// A paragraph of runs: each a text, or an embed when given attributes with "mention", "tag" or "priority".
BlockDocument viewPopupsParagraph(std::vector<TextRun> runs) {
    BlockDocument document;
    document.blocks().push_back(
        BlockNode::textBlock(QString::fromLatin1(BlockType::paragraph), Delta(std::move(runs))));
    return document;
}

// An embed is one character of text however wide its chip is drawn, so it counts as one offset:
// after "Hi ", a chip and a space the caret stands at 3 + 1 + 1 = 5.
TextRun viewPopupsEmbed(Json attributes) {
    return TextRun{QString(QChar(embedCharacter)), std::move(attributes)};
}

// The editor view in a window with a scope, the mention search faked and its timers by hand.
class BlockEditorViewPopupsTest : public ::testing::Test {
protected:
    // The container gets this same object, so a test can read the calls the editor made and answer
    // them when it chooses.
    std::shared_ptr<test::FakeMentionSearch> search = std::make_shared<test::FakeMentionSearch>();
    // The container holds the address of these timers. They are declared before it and so are
    // destroyed after it.
    ManualTimers timers;
    // Links that went through the container's launcher. They are kept apart from `launched`, the
    // host's own, so that a test can tell which way a link took.
    QList<QUrl> launchedByContainer;
    std::shared_ptr<ScriptedFilePicker> picker = std::make_shared<ScriptedFilePicker>();
    std::shared_ptr<test::InstantAttachmentUploads> uploads = std::make_shared<test::InstantAttachmentUploads>();
    ProviderContainer container{
        {mentionSearchProvider.overrideWithValue(search),
         networkImageProvider.overrideWith([](Ref&, const NetworkImageRequest&) { return viewPopupsPicture(); }),
         filePickerProvider.overrideWithValue(std::static_pointer_cast<FilePicker>(picker)),
         attachmentRepositoryProvider.overrideWithValue(std::static_pointer_cast<AttachmentRepository>(uploads)),
         mentionTimersProvider.overrideWithValue(&timers),
         urlLauncherProvider.overrideWithValue(UrlLauncher([this](const QUrl& url) {
             launchedByContainer << url;
             return true;
         }))}};
    // Read once by open(), so a test that wants no host launcher must clear it before opening.
    bool hostLauncher = true;
    std::unique_ptr<UnifiedEditorController> controller;
    // Owns the editor as its child widget. It is declared after the controller the editor works
    // on, so the window goes first.
    std::unique_ptr<QWidget> window;
    // Valid from open() until the window is reset; a second open() replaces it, so a test must not
    // keep the old pointer.
    BlockEditorView* editor = nullptr;
    // One entry for each report, holding the whole list of mentions at that time. open() does not
    // clear it.
    QList<QList<MentionToken>> reported;
    QList<MentionToken> tapped;
    QList<QUrl> launched;

    void open(const char* notation, EditorMode mode = EditorMode::full, bool mentions = false) {
        auto noted = test::parseNotation(QString::fromUtf8(notation));
        open(std::move(noted.document), noted.selection, mode, mentions);
    }
    void open(BlockDocument document, std::optional<EditorSelection> selection, EditorMode mode = EditorMode::full,
              bool mentions = false) {
        // The old editor must go while its controller still exists, since the next assignment to
        // `controller` destroys that one. Tests that loop over cases come through here several
        // times.
        window.reset();
        UnifiedEditorController::Sources sources;
        // The controller is fed JSON, so the document is written out and read again before the
        // editor shows it. What a test puts in must survive that trip.
        sources.document = blockDocumentToJson(document);
        controller = UnifiedEditorController::create(std::move(sources));
        window = std::make_unique<QWidget>();
        Theme::install(window.get(), Theme::light());
        setProviderScope(window.get(), container);
        window->resize(700, 500);
        editor = new BlockEditorView(*controller, window.get());
        editor->setGeometry(0, 0, 700, 500);
        editor->setEditorMode(mode);
        editor->setOnMentionsChanged([this](const QList<MentionToken>& tokens) { reported << tokens; });
        // With no launcher set on the view, an opened link goes to the container's
        // urlLauncherProvider instead.
        if (hostLauncher)
            editor->setLinkLauncher([this](const QUrl& url) {
                launched << url;
                return true;
            });
        window->show();
        QApplication::setActiveWindow(window.get());
        // A widget has the keyboard focus only while its window is active, so the focus checks in
        // the tests depend on this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        editor->setMentionsEnabled(mentions);
        editor->setFocus();
        // Set after the focus and the mention switch, so that the test starts from the selection
        // it asked for.
        state().setSelection(std::move(selection));
        // repaint() paints at once instead of on a later event, so the blocks on screen have been
        // drawn before a test reads rectangles from them.
        editor->viewport()->repaint();
    }
    // The callbacks write into `reported`, `tapped` and `launched`, which are declared after the
    // window and so would be destroyed before it. Closing the window here ends the callbacks while
    // those lists still exist.
    void TearDown() override { window.reset(); }

    EditorState& state() { return editor->editorState(); }
    QString shown() { return test::notation(state()); }
    // Each character becomes a key click of its own, so shortcuts see the text grow as in real
    // typing. toLatin1() gives 0 for characters beyond Latin-1, so pass plain ASCII.
    void type(const QString& text) {
        for (QChar c : text)
            QTest::keyClick(editor, c.toLatin1());
        viewPopupsSettle();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(editor, key, modifiers);
        viewPopupsSettle();
    }
    // The viewport point in the middle of the characters [from, to) of the first block.
    QPoint middleOf(int from, int to) {
        // Borrows the editor's own geometry: it selects the range, reads its rectangle and puts
        // the old selection back. The range must lie on one line, because a range over two lines
        // gives two rectangles. They come in window coordinates and are mapped to the viewport,
        // where the mouse events go.
        const auto before = state().selection();
        state().setSelection(EditorSelection{{{0}, from}, {{0}, to}});
        const QList<QRect> rects = editor->selectionRects();
        state().setSelection(before);
        EXPECT_EQ(rects.size(), 1);
        return rects.isEmpty() ? QPoint() : editor->viewport()->mapFrom(window.get(), rects.front().center());
    }
    void click(QPoint viewportPoint) {
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, viewportPoint);
        viewPopupsSettle();
    }
    // Null when nothing is open, which the tests use to see that a popup has really gone.
    Overlay* topOverlay() { return OverlayHost::of(window.get())->topOverlay(); }
};

TEST_F(BlockEditorViewPopupsTest, SlashThenAHeadingAndEnterIsOneUndoStep) {
    open("p:Intro\np:|");
    type(QStringLiteral("/"));
    ASSERT_NE(editor->popups().slashMenu(), nullptr);
    EXPECT_TRUE(editor->popups().slashMenu()->isOpen());
    ASSERT_NE(topOverlay(), nullptr);
    // At the caret's line, in window coordinates, and the editor keeps the focus.
    const QRect caret = editor->selectionRects().last();
    EXPECT_EQ(topOverlay()->contentGeometry().left(), caret.left());
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first row below the
    // line; the other 6 pixels are the gap between line and menu.
    EXPECT_EQ(topOverlay()->contentGeometry().top(), caret.bottom() + 1 + 6);
    EXPECT_TRUE(editor->hasFocus());

    type(QStringLiteral("h2"));
    press(Qt::Key_Return);
    EXPECT_EQ(shown(), QStringLiteral("p:Intro\nh2:|"));
    EXPECT_FALSE(editor->popups().slashMenu()->isOpen());
    EXPECT_EQ(topOverlay(), nullptr);

    // The typing and the pick are separate undo steps. One undo brings back both the paragraph
    // type and the typed "/h2" that the pick had removed.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown(), QStringLiteral("p:Intro\np:/h2|")) << "the pick alone is undone";
}

// Without a picker from the host the image item is the view's own: the container's file picker, then the upload.
TEST_F(BlockEditorViewPopupsTest, TheImageItemPicksAndUploadsThroughTheViewWithoutAHostPicker) {
    open("p:Intro\np:|");
    // The answer is laid ready before the item is picked, as the picker is asked during the key
    // press or the rounds of events after it.
    picker->answer(QStringLiteral("/home/ann/cat.png"));
    type(QStringLiteral("/image"));
    press(Qt::Key_Return);
    // The pick and the upload are finished through the event loop, so it is given a few rounds
    // before the result is checked.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(picker->asked(), 1);
    EXPECT_EQ(picker->lastKind(), FilePickKind::image);
    EXPECT_EQ(uploads->uploadedPaths, QStringList{QStringLiteral("/home/ann/cat.png")});
    EXPECT_EQ(shown(), QStringLiteral("p:Intro\nimg\np:|"));
    // The block keeps the address that the upload returned, not the path of the local file.
    EXPECT_EQ(state().document().blocks()[1].attribute("url"), Json("/attachments/up1/content"));
}

// A picture put in above a caret near the bottom of the view moves the caret down: the view follows it.
TEST_F(BlockEditorViewPopupsTest, ThePictureFromTheImageItemKeepsTheCaretInView) {
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("p:line %1").arg(i);
    open(lines.join(QLatin1Char('\n')).toUtf8().constData());
    state().setSelection(EditorSelection::caret({17}, 7));
    editor->ensureCaretVisible();
    editor->viewport()->repaint();
    ASSERT_TRUE(editor->viewport()->rect().contains(editor->caretRect()));
    // Guards the setup: from higher up, the caret could be pushed down by the picture and still be
    // on screen without any scrolling.
    ASSERT_GT(editor->caretRect().top(), editor->viewport()->height() - 80) << "near the bottom";
    picker->answer(QStringLiteral("/home/ann/cat.png"));
    // Enter makes block 18, "/image" is typed there, and the pick turns that block into the image.
    // The caret must then be at the start of a paragraph at 19.
    press(Qt::Key_Return);
    type(QStringLiteral("/image"));
    press(Qt::Key_Return);
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        editor->viewport()->repaint();
    }
    ASSERT_EQ(state().document().blocks()[18].type, QLatin1String(BlockType::image));
    ASSERT_NE(editor->pictureWidgets()->pictureAt({18}), nullptr);
    EXPECT_TRUE(editor->pictureWidgets()->pictureAt({18})->hasPicture());
    EXPECT_EQ(state().selection()->head, (TextPosition{{19}, 0}));
    EXPECT_TRUE(editor->viewport()->rect().contains(editor->caretRect())) << "the caret stays on the screen";
}

// The divider takes no text: what is typed right after picking it goes into the paragraph that follows it.
TEST_F(BlockEditorViewPopupsTest, TypingRightAfterTheDividerItemLandsAfterIt) {
    // The three cases differ in what stands at the caret. An empty paragraph gives way to the
    // divider, one with text stays and gets the divider after it, and before an existing "tail" a
    // new paragraph is still put in, so that the typing does not run into that text.
    for (const auto& [before, after] :
         {std::pair{"p:Intro\np:|", "p:Intro\nhr\np:next|"}, std::pair{"p:Hello |", "p:Hello \nhr\np:next|"},
          std::pair{"p:|\np:tail", "hr\np:next|\np:tail"}}) {
        SCOPED_TRACE(before);
        open(before);
        type(QStringLiteral("/divider"));
        press(Qt::Key_Return);
        type(QStringLiteral("next"));
        EXPECT_EQ(shown(), QString::fromUtf8(after));
    }
}

TEST_F(BlockEditorViewPopupsTest, ArrowsAndEscapeGoToTheOpenMenuFirst) {
    open("p:|");
    type(QStringLiteral("/"));
    // Opening highlights the first item, index 0, so one Down leads to 1. The key is used up by
    // the menu and does not reach the caret.
    press(Qt::Key_Down);
    EXPECT_EQ(editor->popups().slashMenu()->popup()->highlighted(), 1);
    EXPECT_EQ(shown(), QStringLiteral("p:/|")) << "the caret stayed";
    // Escape closes the menu but leaves the typed slash in the paragraph, so the Enter that
    // follows splits after it.
    press(Qt::Key_Escape);
    EXPECT_FALSE(editor->popups().slashMenu()->isOpen());
    press(Qt::Key_Return);
    EXPECT_EQ(shown(), QStringLiteral("p:/\np:|")) << "closed: Enter is the editor's again";
}

// One editor mode, the keys typed into an empty paragraph, the notation expected after them and
// whether a slash session is then open.
struct ViewModeCase {
    const char* name;
    EditorMode mode;
    const char* typed;
    const char* after;
    bool menuOpen;
};

class BlockEditorViewModes : public BlockEditorViewPopupsTest, public ::testing::WithParamInterface<ViewModeCase> {};

TEST_P(BlockEditorViewModes, CharacterShortcutsFollowTheMode) {
    const ViewModeCase& c = GetParam();
    open("p:|", c.mode);
    type(QString::fromUtf8(c.typed));
    EXPECT_EQ(shown(), QString::fromUtf8(c.after));
    // slashMenu() can be null when the mode has no such menu; the check below counts that as
    // closed, the same as a menu that exists without an open session.
    SlashMenuSession const* session = editor->popups().slashMenu() ? &editor->popups().slashMenu()->session() : nullptr;
    EXPECT_EQ(session && session->isOpen(), c.menuOpen);
}

// A slash stays plain text outside the full mode. "# " becomes a heading in compact but is kept as
// typed in minimal, where the ** marks stay as well. The names become parts of the test names, so
// they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Modes, BlockEditorViewModes,
    ::testing::Values(ViewModeCase{"full_slash_opens", EditorMode::full, "/", "p:/|", true},
                      ViewModeCase{"compact_slash_types", EditorMode::compact, "/", "p:/|", false},
                      ViewModeCase{"minimal_slash_types", EditorMode::minimal, "/", "p:/|", false},
                      ViewModeCase{"compact_markdown_applies", EditorMode::compact, "# ", "h1:|", false},
                      ViewModeCase{"minimal_markdown_stays_text", EditorMode::minimal, "# ", "p:# |", false},
                      ViewModeCase{"minimal_inline_marks_stay_text", EditorMode::minimal, "**a**", "p:**a**|", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlockEditorViewPopupsTest, AnAtWordSearchesAndAPickInsertsAChip) {
    open("p:Call |", EditorMode::compact, true);
    type(QStringLiteral("@ad"));
    EditorMentionPopup* popup = editor->popups().mentionPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isActive());
    EXPECT_EQ(popup->query()->query, QStringLiteral("ad"));
    // The search waits for a pause in typing, which the test has to let pass by hand. Typing "@",
    // "a" and "d" therefore ends in one call with the whole word "ad", not in one per letter.
    timers.advance(150ms);
    ASSERT_EQ(search->calls.size(), 1);
    EXPECT_EQ(search->calls[0].query, QStringLiteral("ad"));
    search->calls[0].answer->resolve(QList<SearchResult>{test::mentionHit("p1", "person", "Ada")});
    viewPopupsSettle();
    ASSERT_NE(topOverlay(), nullptr);
    EXPECT_TRUE(editor->hasFocus()) << "the suggestions take no focus";

    press(Qt::Key_Return);
    const auto& runs = state().document().blocks()[0].delta->runs();
    // The pick replaces "@ad" by the chip and puts a space after it, which makes three runs: text,
    // embed, space. The caret ends behind that space, ready for the next word.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, QStringLiteral("Call "));
    EXPECT_EQ(runs[1].attributes["mention"]["id"], Json("p1"));
    EXPECT_EQ(runs[2].text, QStringLiteral(" "));
    EXPECT_EQ(shown().right(2), QStringLiteral(" |"));
    // Typing the @ word reported nothing; the one report comes from the inserted chip.
    ASSERT_EQ(reported.size(), 1);
    ASSERT_EQ(reported[0].size(), 1);
    EXPECT_EQ(reported[0][0].id, QStringLiteral("p1"));
    EXPECT_FALSE(popup->isActive());
    EXPECT_EQ(topOverlay(), nullptr);
}

TEST_F(BlockEditorViewPopupsTest, WithoutMentionsAnAtIsText) {
    open("p:|", EditorMode::full, false);
    type(QStringLiteral("@ad"));
    EXPECT_EQ(editor->popups().mentionPopup(), nullptr);
    EXPECT_EQ(topOverlay(), nullptr);
    // Far longer than the 150 ms that set off a search in the test above, so a search still
    // waiting would have been sent by now.
    timers.advance(1s);
    EXPECT_TRUE(search->calls.isEmpty());
}

// The same deletion is tried with the mention popup on and off and with Shift held, as a chip must
// go whole in each of these.
struct AtomicBackspaceCase {
    const char* name;
    bool mentions;
    Qt::KeyboardModifiers modifiers;
};

class BlockEditorViewAtomicBackspace : public BlockEditorViewPopupsTest,
                                       public ::testing::WithParamInterface<AtomicBackspaceCase> {};

TEST_P(BlockEditorViewAtomicBackspace, TakesTheChipAndItsSpaceWhole) {
    const AtomicBackspaceCase& c = GetParam();
    // Offsets are "Hi " 0 to 3, the chip 3 to 4 and the space 4 to 5, so the caret at 5 stands
    // behind the space.
    open(viewPopupsParagraph(
             {{QStringLiteral("Hi ")}, viewPopupsEmbed(viewPopupsMention("p1", "Ada")), {QStringLiteral(" ")}}),
         EditorSelection::caret({0}, 5), EditorMode::full, c.mentions);
    press(Qt::Key_Backspace, c.modifiers);
    EXPECT_EQ(shown(), QStringLiteral("p:Hi |"));
    // The host hears of the removal as an empty list, also when the mention suggestions are
    // switched off.
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].isEmpty());
    press(Qt::Key_Backspace, c.modifiers);
    EXPECT_EQ(shown(), QStringLiteral("p:Hi|")) << "plain text: one character";
    // Two undos for two steps: the first returns the plain space after "Hi", the second the chip
    // together with its own space.
    press(Qt::Key_Z, Qt::ControlModifier);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(state().document().blocks()[0].delta->runs().size(), 3u) << "one undo step gives the chip back";
}

INSTANTIATE_TEST_SUITE_P(Backspace, BlockEditorViewAtomicBackspace,
                         ::testing::Values(AtomicBackspaceCase{"mentions_on", true, Qt::NoModifier},
                                           AtomicBackspaceCase{"mentions_off", false, Qt::NoModifier},
                                           AtomicBackspaceCase{"shift", true, Qt::ShiftModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlockEditorViewPopupsTest, AClickOnALinkOpensItsMenuAndOpenLaunches) {
    open("p:see <href=https://x.org>the site</> now|");
    // "see " takes 0 to 4, the link 4 to 12 and a space 12 to 13. The middle of 13 to 15 is the
    // border between n and o, where the caret lands at 14.
    click(middleOf(13, 15));
    EXPECT_EQ(editor->popups().linkMenu(), nullptr) << "plain text opens nothing";
    EXPECT_EQ(shown(), QStringLiteral("p:see <href=https://x.org>the site</> n|ow"));

    click(middleOf(6, 7));
    EditorLinkMenuHost* links = editor->popups().linkMenu();
    ASSERT_NE(links, nullptr);
    ASSERT_TRUE(links->isOpen());
    // The range is a block, a start and a length: 8 is the length of "the site", not its end,
    // which would be 12.
    EXPECT_EQ(links->range(), (LinkRange{{0}, 4, 8}));
    links->openLink();
    EXPECT_EQ(launched, (QList<QUrl>{QUrl(QStringLiteral("https://x.org"))}));
    EXPECT_FALSE(links->isOpen());
}

TEST_F(BlockEditorViewPopupsTest, WithoutAHostLauncherLinksOpenThroughTheContainers) {
    hostLauncher = false;
    // The shown texts count, not the addresses: "bad" is 0 to 3 and "call" 4 to 8, so the clicks
    // at 1 to 2 and 5 to 6 hit one link each. Both open the menu, but just the second address
    // arrives at the launcher.
    open("p:<href=javascript:alert(1)>bad</> <href=tel:+4912345>call</>|");
    click(middleOf(1, 2));
    ASSERT_NE(editor->popups().linkMenu(), nullptr);
    editor->popups().linkMenu()->openLink();
    click(middleOf(5, 6));
    editor->popups().linkMenu()->openLink();
    EXPECT_EQ(launchedByContainer, (QList<QUrl>{QUrl(QStringLiteral("tel:+4912345"))})) << "javascript: never leaves";
}

TEST_F(BlockEditorViewPopupsTest, ADragAcrossALinkSelectsAndOpensNothing) {
    open("p:see <href=https://x.org>the site</> now|");
    // Press and release both lie on the link, which covers 4 to 12, so the movement alone tells
    // this from a click.
    const QPoint from = middleOf(4, 5);
    const QPoint to = middleOf(11, 12);
    QTest::mousePress(editor->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    // Built by hand to carry the held left button in its buttons, which makes the move a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), editor->viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &move);
    QTest::mouseRelease(editor->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    viewPopupsSettle();
    // The menu host may not have been made at all, or may exist and be closed; either is right
    // here.
    EXPECT_TRUE(editor->popups().linkMenu() == nullptr || !editor->popups().linkMenu()->isOpen());
    ASSERT_TRUE(state().selection());
    EXPECT_FALSE(state().selection()->isCollapsed());
}

TEST_F(BlockEditorViewPopupsTest, AMentionChipTapReachesTheHostOnlyWhenItListens) {
    open(viewPopupsParagraph(
             {{QStringLiteral("Ask ")}, viewPopupsEmbed(viewPopupsMention("p1", "Ada")), {QStringLiteral(" x")}}),
         EditorSelection::caret({0}, 0));
    const QPoint chip = middleOf(4, 5);
    click(chip);
    // With no handler set, the tap is dropped without a menu or a report.
    EXPECT_TRUE(tapped.isEmpty());

    editor->setMentionTapHandler([this](const MentionToken& token) { tapped << token; });
    click(chip);
    ASSERT_EQ(tapped.size(), 1);
    EXPECT_EQ(tapped[0].id, QStringLiteral("p1"));
    EXPECT_EQ(tapped[0].name, QStringLiteral("Ada"));
    // The token does not tell where the chip stands: its start is 0 although the chip is at offset
    // 4 of the paragraph.
    EXPECT_EQ(tapped[0].start, 0);
    EXPECT_EQ(editor->popups().linkMenu(), nullptr) << "a chip is no link";
}

TEST_F(BlockEditorViewPopupsTest, ChipsTakeTheirWidthAndKeepTheOffsets) {
    const Json kinds[] = {viewPopupsMention("p1", "Ada Lovelace"), Json{{"tag", Json{{"name", "work"}}}},
                          Json{{"priority", Json{{"priority", "high"}}}}};
    for (const Json& kind : kinds) {
        SCOPED_TRACE(kind.dump());
        open(viewPopupsParagraph({{QStringLiteral("a")}, viewPopupsEmbed(kind), {QStringLiteral("b")}}),
             EditorSelection::caret({0}, 1));
        const TextRun& run = state().document().blocks()[0].delta->runs()[1];
        const InlineChipLook look = inlineChipLook(*inlineChipOf(inlineDecorationFor(run)), AppColors::light());
        // The caret before the chip is at offset 1 and the one after it at 2, so the distance
        // between them is the room the chip takes. Caret rectangles are whole pixels, hence the
        // tolerance of 1.
        const int before = editor->caretRect().left();
        state().setSelection(EditorSelection::caret({0}, 2));
        const int after = editor->caretRect().left();
        EXPECT_NEAR(after - before, inlineChipSize(look).width(), 1.0);
        // The character under the chip's middle is the embed itself.
        const QPoint middle((before + after) / 2, editor->caretRect().center().y());
        EXPECT_EQ(editor->characterAt(middle), (TextPosition{{0}, 1}));
        // The caret is at offset 2, behind the embed, so the letter must join the run "b" and
        // leave the chip's run as it was.
        type(QStringLiteral("c"));
        const auto& runs = state().document().blocks()[0].delta->runs();
        ASSERT_EQ(runs.size(), 3u);
        EXPECT_EQ(runs[2].text, QStringLiteral("cb")) << "typed after the chip, not into it";
    }
}

TEST_F(BlockEditorViewPopupsTest, SelectionRectsAreOneALineInWindowCoordinates) {
    open("p:first\np:second");
    state().setSelection(EditorSelection{{{0}, 2}, {{1}, 3}});
    const QList<QRect> rects = editor->selectionRects();
    ASSERT_EQ(rects.size(), 2);
    // The lower line may touch the upper one or share a single pixel row with it, but not reach
    // further into it.
    EXPECT_LT(rects[0].bottom(), rects[1].top() + 1);
    state().setSelection(EditorSelection::caret({1}, 3));
    const QList<QRect> caret = editor->selectionRects();
    ASSERT_EQ(caret.size(), 1);
    // A collapsed selection still gives one rectangle, the caret's. caretRect() is in viewport
    // coordinates, so it is moved by the viewport's place in the window before comparing.
    EXPECT_EQ(caret[0], editor->caretRect().translated(editor->viewport()->mapTo(window.get(), QPoint(0, 0))));
    EXPECT_NEAR(caret[0].left(), rects[1].right(), 2) << "the range ends where the caret at its end stands";
}

} // namespace
} // namespace korvella
