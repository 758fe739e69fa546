/*
 * Tests the editor's slash menu, mention popup, link menu with its dialog, and the looks of inline
 * chips, with a plain widget in place of the editor view. The shared fixture sets up a window, a
 * real controller and its state; the fixture for each popup adds a make() that builds it on them.
 * Text goes into the state through commands, while keys go straight to the popup's handleKey().
 * Call open() before make(), and menusSettle() before looking at anything that follows a state
 * change, since popups react through posted work.
 */
#include "core/state/provider_container.h"
#include "features/editor/engine/editor_commands.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/menus/editor_inline_chips.h"
#include "features/editor/menus/editor_link_menu.h"
#include "features/editor/menus/editor_mention_popup.h"
#include "features/editor/menus/editor_slash_menu.h"
#include "features/editor/menus/link_dialog.h"
#include "features/editor/menus/slash_menu_popup.h"
#include "features/mentions/mention_controller.h"
#include "features/mentions/mention_suggestion_popup.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/theme/app_colors.h"
#include "support/editor_notation.h"
#include "support/fake_mention_search.h"
#include "support/log_capture.h"
#include "support/manual_timers.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace korvella {
namespace {

// Lets posted work (after-the-frame showing, coalesced state listeners, deferred deletes) run.
void menusSettle() {
    // Several rounds, because handling one posted event can post the next: a state listener may
    // show a popup whose own events come a round later. Deferred deletes are asked for by type, as
    // the plain call can leave them out when no event loop is running.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Builds a key event, hands it to the popup's handler and returns whether the handler used it. The
// type chooses between a real press and a ShortcutOverride, and repeat marks a key that is being
// held down. The event carries no text, so it cannot type anything.
bool menusKey(std::function<bool(QKeyEvent*)> handler, Qt::Key key, QEvent::Type type = QEvent::KeyPress,
              bool repeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
    return handler(&event);
}

// A window holding a stand-in editor view whose caret rectangle the test sets.
class EditorMenusTest : public ::testing::Test {
protected:
    std::shared_ptr<test::FakeMentionSearch> search = std::make_shared<test::FakeMentionSearch>();
    ManualTimers timers;
    // Puts the fake search and the manual timers in place of the real ones, so a mention search
    // starts when the test moves the time and gets the answer the test gives. The initialiser uses
    // search and timers, so both must stay declared above it.
    ProviderContainer container{
        {mentionSearchProvider.overrideWithValue(search), mentionTimersProvider.overrideWithValue(&timers)}};
    std::unique_ptr<UnifiedEditorController> controller;
    QWidget window;
    // A child of the window, which deletes it. Each open() makes a new one and leaves the old one
    // in place.
    QWidget* view = nullptr;
    // Popups are expected at this x and below the caret's bottom edge, 60 + 20 = 80. The view's
    // own place at (20, 20) in the window is not added.
    QRect caretRect{40, 60, 2, 20};

    // Sets up the document, the controller and the view, with the selection from the notation. It
    // may run again within a test: the controller is then replaced, so whatever was built on the
    // old state has to be gone by then.
    void open(const char* notation) {
        auto noted = test::parseNotation(QString::fromUtf8(notation));
        UnifiedEditorController::Sources sources;
        sources.document = blockDocumentToJson(noted.document);
        controller = UnifiedEditorController::create(std::move(sources));
        controller->editorState().setSelection(noted.selection);
        window.resize(800, 600);
        view = new QWidget(&window);
        view->setGeometry(20, 20, 760, 560);
        view->setFocusPolicy(Qt::StrongFocus);
        window.show();
        window.activateWindow();
        // Focus takes effect only in the active window, and several tests check that the view
        // keeps it while a popup is open.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        view->setFocus();
    }
    // A press where the user would press: on whatever is topmost there.
    void pressAt(QPoint windowPoint) {
        QWidget* target = window.childAt(windowPoint);
        // childAt() finds nothing where no child widget lies; the press then belongs to the window
        // itself.
        if (!target)
            target = &window;
        // mouseClick() takes a point in the target's own coordinates, hence the mapping.
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(&window, windowPoint));
    }
    EditorState& state() { return controller->editorState(); }
    // Captures the fixture and not the rectangle, so the popup gets the value caretRect has at the
    // time it asks.
    std::function<QList<QRect>()> rects() {
        return [this] { return QList<QRect>{caretRect}; };
    }
    // Inserts one character at a time, as typing does, but past the popup's key handling: a popup
    // learns of the text only from the change of state. No events are run here, so callers settle
    // afterwards.
    void type(const QString& text) {
        for (const QChar c : text)
            EditorCommands::insertText(state(), QString(c));
    }
    Overlay* topOverlay() { return OverlayHost::of(&window)->topOverlay(); }
};

// ---- slash menu ----------------------------------------------------------------------------------------------

class SlashMenuViewTest : public EditorMenusTest {
protected:
    EditorSlashMenu* menu = nullptr;
    int imagePicks = 0;
    bool imagePickFails = false;

    void make(EditorMode mode = EditorMode::full) {
        // The mode and the image callback are the parts that vary between tests. The rest is the
        // same for each menu.
        EditorSlashMenu::Options options;
        options.mode = mode;
        options.selectionRects = rects();
        options.pickAndInsertImage = [this] { return pickImage(this); };
        menu = new EditorSlashMenu(state(), view, std::move(options));
    }
    // A static coroutine that gets the fixture as a parameter. Parameters are copied into the
    // coroutine's frame, whereas the captures of a lambda coroutine live in the lambda object and
    // are lost with it.
    static QCoro::Task<> pickImage(SlashMenuViewTest* test) {
        ++test->imagePicks;
        if (test->imagePickFails)
            throw std::runtime_error("no such file");
        // Nothing is awaited, but without this keyword the function would not be a coroutine, and
        // the exception would be thrown at the caller instead of being carried by the task.
        co_return;
    }
    // Plays the editor's part when a slash is typed: the menu is asked first, and the character is
    // inserted as ordinary text only when the menu does not take it. When it does, the menu puts
    // the slash into the text itself.
    void slash() {
        if (!menu->handleSlashTyped())
            EditorCommands::insertText(state(), QStringLiteral("/"));
        menusSettle();
    }
    // Settles after the key, so the caller sees the popup as it is after its reaction. Needs
    // make() first.
    bool key(Qt::Key k, QEvent::Type type = QEvent::KeyPress, bool repeat = false) {
        const bool handled = menusKey([this](QKeyEvent* e) { return menu->handleKey(e); }, k, type, repeat);
        menusSettle();
        return handled;
    }
};

TEST_F(SlashMenuViewTest, OpensAtTheCaretFiltersAndInsertsThePick) {
    open("p:Hello |");
    make();
    slash();
    ASSERT_NE(menu->popup(), nullptr);
    EXPECT_EQ(menu->popup()->rowTitles().size(), 13);
    // 6 below the caret's line, at its left; the editor keeps the focus.
    EXPECT_EQ(topOverlay()->contentGeometry().topLeft(), QPoint(40, 86));
    EXPECT_EQ(topOverlay()->contentGeometry().width(), 300);
    EXPECT_TRUE(view->hasFocus());

    type(QStringLiteral("h"));
    menusSettle();
    // Text and Divider have no "h" in their titles, so the filter must look at more than the title
    // shown.
    EXPECT_EQ(menu->popup()->rowTitles(),
              (QStringList{"Text", "Heading 1", "Heading 2", "Heading 3", "To-do List", "Divider", "Image", "Table"}));
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_TRUE(key(Qt::Key_Down));
    // Two steps down from row 0 reach Heading 2, the third row of the filtered list.
    EXPECT_EQ(menu->popup()->highlighted(), 2);
    EXPECT_TRUE(key(Qt::Key_Return));
    // The typed "/h" is removed. The paragraph already has text, so the heading becomes a new
    // block below it and takes the caret.
    EXPECT_EQ(test::notation(state()), QStringLiteral("p:Hello \nh2:|"));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(topOverlay(), nullptr);
}

TEST_F(SlashMenuViewTest, KeysItDoesNotUseGoOn) {
    open("p:|");
    make();
    slash();
    // ShortcutOverride is what Qt sends ahead of the press to ask whether the focused widget wants
    // the key. Accepting claims it, and the move itself waits for the press.
    EXPECT_TRUE(key(Qt::Key_Up, QEvent::ShortcutOverride)) << "claimed, so no shortcut takes it";
    EXPECT_EQ(menu->popup()->highlighted(), 0) << "an override does not act";
    EXPECT_TRUE(key(Qt::Key_Up));
    // Up from row 0 wraps round to the last of the 13 rows.
    EXPECT_EQ(menu->popup()->highlighted(), 12);
    // Letters are left to the editor, which types them; the filter then follows the text.
    EXPECT_FALSE(key(Qt::Key_A));
    EXPECT_TRUE(key(Qt::Key_Return, QEvent::KeyPress, true)) << "a repeat does nothing";
    EXPECT_TRUE(menu->isOpen());

    type(QStringLiteral("xyz"));
    menusSettle();
    EXPECT_TRUE(menu->popup()->showsNoMatch());
    EXPECT_EQ(menu->popup()->noMatchText(), QStringLiteral("No blocks match \"xyz\""));
    // Without a match Enter is not claimed as an override either. The press closes the menu and is
    // still reported as unused, so the editor can act on it.
    EXPECT_FALSE(key(Qt::Key_Return, QEvent::ShortcutOverride));
    EXPECT_FALSE(key(Qt::Key_Return)) << "Enter without matches goes on to the editor";
    EXPECT_FALSE(menu->isOpen());
}

TEST_F(SlashMenuViewTest, EscapeATapOutsideAndLeavingTheWordClose) {
    open("p:|");
    make();
    slash();
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(menu->isOpen());
    // Escape closes the menu but leaves the slash in the text.
    EXPECT_EQ(test::notation(state()), QStringLiteral("p:/|"));

    slash();
    ASSERT_TRUE(menu->isOpen());
    // Well clear of the menu, which starts at x 40 and is 300 wide.
    pressAt(QPoint(700, 500));
    menusSettle();
    EXPECT_FALSE(menu->isOpen()) << "a press outside";

    slash();
    ASSERT_TRUE(menu->isOpen());
    // Offset 0 lies before the slash, so there is no longer a filter word that ends at the caret.
    state().setSelection(EditorSelection::caret({0}, 0));
    menusSettle();
    EXPECT_FALSE(menu->isOpen()) << "the caret before the slash";
}

TEST_F(SlashMenuViewTest, ATapOnARowPicksIt) {
    open("p:|");
    make();
    slash();
    // The rectangle is in the popup's own coordinates, so the click below goes to the popup and
    // needs no mapping.
    const QRect row = menu->popup()->rowRect(1); // Heading 1
    ASSERT_FALSE(row.isEmpty());
    QTest::mouseClick(menu->popup(), Qt::LeftButton, Qt::NoModifier, row.center());
    menusSettle();
    // An empty paragraph turns into the heading itself; no block is added, unlike after a
    // paragraph with text.
    EXPECT_EQ(test::notation(state()), QStringLiteral("h1:|"));
}

TEST_F(SlashMenuViewTest, OpensAboveACaretNearTheWindowsBottom) {
    open("p:|");
    // The caret's line ends at 420, so a menu below would start at 426 and have 174 left in a
    // window 600 high. That is too little, and it opens upwards.
    caretRect = QRect(40, 400, 2, 20);
    make();
    slash();
    const QRect card = topOverlay()->contentGeometry();
    // QRect::bottom() is one less than the real lower edge, hence the + 1. The gap is the same 6
    // as below the caret, which puts the edge at 394.
    EXPECT_EQ(card.bottom() + 1, 400 - 6);
}

TEST_F(SlashMenuViewTest, OnlyTheFullModeOpensIt) {
    open("p:|");
    make(EditorMode::compact);
    slash();
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(topOverlay(), nullptr);
    // In compact mode the slash still gets into the text, once, as an ordinary character.
    EXPECT_EQ(test::notation(state()), QStringLiteral("p:/|"));
}

TEST_F(SlashMenuViewTest, TheImageItemAsksTheHostAndLogsItsFailure) {
    open("p:|");
    make();
    // Read when the image is picked, not when the menu is made, so it can be set after make().
    imagePickFails = true;
    // Created before the pick, so that it is there when the failure is logged.
    test::ScopedLogCapture log;
    slash();
    type(QStringLiteral("image"));
    menusSettle();
    EXPECT_TRUE(key(Qt::Key_Return));
    // The count goes up before the exception is thrown, so it shows that the host was asked
    // exactly once.
    EXPECT_EQ(imagePicks, 1);
    // The typed "/image" is taken out although the pick failed and no image came.
    EXPECT_EQ(test::notation(state()), QStringLiteral("p:|"));
    EXPECT_TRUE(log.contains(QStringLiteral("EditorSlashMenu: image pick/upload failed: no such file")));
}

// ---- mentions ------------------------------------------------------------------------------------------------

class MentionPopupViewTest : public EditorMenusTest {
protected:
    EditorMentionPopup* popup = nullptr;
    // Keeps the list from each call of the callback in order, so its size tells how often the host
    // was told.
    QList<QList<MentionToken>> reported;

    void make() {
        EditorMentionPopup::Options options;
        options.selectionRects = rects();
        options.onMentionsChanged = [this](const QList<MentionToken>& tokens) { reported << tokens; };
        // Takes the container as well, because its search and timers come from the providers
        // overridden there.
        popup = new EditorMentionPopup(container, *controller, view, std::move(options));
    }
    bool key(Qt::Key k, QEvent::Type type = QEvent::KeyPress) {
        const bool handled = menusKey([this](QKeyEvent* e) { return popup->handleKey(e); }, k, type);
        menusSettle();
        return handled;
    }
    void typeAndSettle(const QString& text) {
        type(text);
        menusSettle();
    }
};

TEST_F(MentionPopupViewTest, AnAtShowsTheEmptyListWithoutSearching) {
    open("p:Call |");
    make();
    typeAndSettle(QStringLiteral("@"));
    ASSERT_TRUE(popup->isActive());
    ASSERT_NE(popup->popup(), nullptr);
    EXPECT_TRUE(popup->popup()->showsEmpty());
    // More than three times the 150 ms that a query waits. A bare "@" has nothing to search for,
    // so no call may be made however long it stands.
    timers.advance(500ms);
    EXPECT_TRUE(search->calls.isEmpty());
    // 4 below the caret's line, at its left, and the editor keeps the focus.
    EXPECT_EQ(topOverlay()->contentGeometry().topLeft(), QPoint(40, 84));
    EXPECT_TRUE(view->hasFocus());
}

TEST_F(MentionPopupViewTest, TypingWithinTheWaitSearchesOnceForTheWholeQuery) {
    open("p:|");
    make();
    typeAndSettle(QStringLiteral("@a"));
    // The "b" arrives 100 ms into the wait and starts it again. After 149 ms more, 249 ms after
    // the "a", there is still no search; the next millisecond starts a single one, for "ab".
    timers.advance(100ms);
    typeAndSettle(QStringLiteral("b"));
    timers.advance(149ms);
    EXPECT_TRUE(search->calls.isEmpty());
    timers.advance(1ms);
    ASSERT_EQ(search->calls.size(), 1);
    EXPECT_EQ(search->calls[0].query, QStringLiteral("ab"));
}

TEST_F(MentionPopupViewTest, OnlyTheLatestAnswerIsShown) {
    open("p:|");
    make();
    typeAndSettle(QStringLiteral("@a"));
    timers.advance(150ms);
    typeAndSettle(QStringLiteral("d"));
    timers.advance(150ms);
    ASSERT_EQ(search->calls.size(), 2);
    // The query went from "a" to "ad", so the first search is cancelled when the second one takes
    // over.
    EXPECT_TRUE(search->calls[0].token->isCancelled());
    menusSettle();
    // Neither search has been answered yet, and the cancelled one must not end the loading state.
    EXPECT_TRUE(popup->isLoading());
    EXPECT_TRUE(popup->popup()->showsLoading());

    // The current search is answered first and the old one after it, so a popup that showed
    // whatever came last would fail here.
    search->calls[1].answer->resolve(QList<SearchResult>{test::mentionHit("p1", "person", "Ada")});
    // A late answer of the superseded search changes nothing.
    search->calls[0].answer->resolve(QList<SearchResult>{test::mentionHit("x", "task", "Stale")});
    menusSettle();
    ASSERT_EQ(popup->results().size(), 1);
    EXPECT_EQ(popup->results()[0].name(), QStringLiteral("Ada"));
    ASSERT_EQ(popup->popup()->rows().size(), 1);
    EXPECT_FALSE(popup->isLoading());
}

TEST_F(MentionPopupViewTest, EnterInsertsTheHighlightedHitAsAMention) {
    open("p:Call |");
    make();
    // Lets the fake answer by itself, so the test needs no resolve(); the hits are there once the
    // posted work has run.
    search->answerAtOnce = QList<SearchResult>{test::mentionHit("p1", "person", "Ann"),
                                               test::mentionHit("o1", "organization", "Acme", QStringLiteral("ACME"))};
    typeAndSettle(QStringLiteral("@a"));
    timers.advance(150ms);
    menusSettle();
    ASSERT_EQ(popup->results().size(), 2);
    // There are two rows. The first press moves to row 1; the second is used up without moving,
    // unlike in the slash menu, where Up on the first row wraps.
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_TRUE(key(Qt::Key_Down)) << "handled on the last row too";
    EXPECT_EQ(popup->highlighted(), 1) << "no wrap-around";
    EXPECT_TRUE(key(Qt::Key_Return));
    const auto& runs = state().document().blocks()[0].delta->runs();
    // The runs are the text "Call ", the mention and the space added after it.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].attributes["mention"]["name"], Json("ACME")) << "the alias is the mention's name";
    EXPECT_EQ(test::notation(state()).right(2), QStringLiteral(" |"));
    // One report for the insertion, with the one mention that the document now holds.
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].size(), 1);
    EXPECT_FALSE(popup->isActive());
    EXPECT_EQ(topOverlay(), nullptr);

    // Backspace after the mention and its space takes both, and the host hears of it.
    EXPECT_TRUE(popup->deleteMentionBackward());
    // The space typed before the mention stays; only the one added behind it goes.
    EXPECT_EQ(test::notation(state()), QStringLiteral("p:Call |"));
    ASSERT_EQ(reported.size(), 2);
    // The second report is an empty list, which tells the host that no mention is left.
    EXPECT_TRUE(reported[1].isEmpty());
}

TEST_F(MentionPopupViewTest, KeysWithoutResultsGoOnAndEscapeResets) {
    open("p:|");
    make();
    typeAndSettle(QStringLiteral("@"));
    EXPECT_FALSE(key(Qt::Key_Return)) << "no results: the editor gets the key";
    // Tab is not claimed either while there is nothing to pick, so it keeps its usual meaning.
    EXPECT_FALSE(key(Qt::Key_Tab, QEvent::ShortcutOverride));
    EXPECT_TRUE(key(Qt::Key_Down)) << "handled, nothing to move";
    // Escape is used even without results, and it ends the mention: the same Down that was handled
    // before is refused afterwards.
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(popup->isActive());
    EXPECT_FALSE(key(Qt::Key_Down)) << "not active: not handled";
}

TEST_F(MentionPopupViewTest, AFailedSearchLogsAndShowsTheEmptyText) {
    open("p:|");
    make();
    test::ScopedLogCapture log;
    typeAndSettle(QStringLiteral("@a"));
    timers.advance(150ms);
    ASSERT_EQ(search->calls.size(), 1);
    // Fails the search that is still waiting. The popup has to leave the loading state and fall
    // back to the empty text, with the reason in the log only.
    search->calls[0].answer->fail(std::runtime_error("offline"));
    menusSettle();
    EXPECT_TRUE(log.contains(QStringLiteral("MentionTrigger: search failed: offline")));
    EXPECT_FALSE(popup->isLoading());
    EXPECT_TRUE(popup->popup()->showsEmpty());
}

TEST_F(MentionPopupViewTest, AnAtInsideAWordOrASpaceInTheQueryShowsNothing) {
    open("p:mail a|");
    make();
    // This "@" comes right after a letter, as in a mail address, and so does not start a mention.
    typeAndSettle(QStringLiteral("@b"));
    EXPECT_FALSE(popup->isActive());
    // The new "@" follows a space and could start one, but the space within "x y" ends its query.
    typeAndSettle(QStringLiteral(" @x y"));
    EXPECT_FALSE(popup->isActive());
    EXPECT_EQ(topOverlay(), nullptr);
}

TEST_F(MentionPopupViewTest, APressOutsideResetsAndTheSearchIsCancelled) {
    open("p:|");
    make();
    typeAndSettle(QStringLiteral("@a"));
    timers.advance(150ms);
    // The search has started and has no answer yet, so there is something to cancel when the press
    // closes the popup.
    ASSERT_EQ(search->calls.size(), 1);
    pressAt(QPoint(700, 500));
    menusSettle();
    EXPECT_FALSE(popup->isActive());
    EXPECT_TRUE(search->calls[0].token->isCancelled());
}

// ---- links ---------------------------------------------------------------------------------------------------

class LinkMenuViewTest : public EditorMenusTest {
protected:
    EditorLinkMenuHost* links = nullptr;
    // Filled by the launcher below in place of starting a browser.
    QList<QUrl> launched;

    // A read-only host is built the same way; only the actions it offers differ.
    void make(bool readOnly = false) {
        EditorLinkMenuHost::Options options;
        options.readOnly = readOnly;
        options.launcher = [this](const QUrl& url) {
            launched << url;
            return true;
        };
        links = new EditorLinkMenuHost(state(), view, std::move(options));
    }
    // Null when nothing is open and also when the top overlay holds something else, such as the
    // link menu. Tests use that to see that the dialog has closed.
    LinkDialog* dialog() {
        Overlay* top = topOverlay();
        return top ? qobject_cast<LinkDialog*>(top->content()) : nullptr;
    }
};

TEST_F(LinkMenuViewTest, OpensAtThePointerWithItsButtons) {
    open("p:see <href=https://x.org>the site</> now");
    make();
    // Offset 4 is the first letter of the link, after "see ".
    links->open({0}, 4, QPoint(100, 200), QStringLiteral("https://x.org"));
    menusSettle();
    ASSERT_NE(links->menu(), nullptr);
    // Start and length, not start and end: "the site" begins at 4 and has 8 characters.
    EXPECT_EQ(links->range(), (LinkRange{{0}, 4, 8}));
    // The menu opens 24 below the pointer, 200 + 24, with its left edge at the pointer.
    EXPECT_EQ(topOverlay()->contentGeometry().topLeft(), QPoint(100, 224));
    QStringList labels;
    for (auto* button : links->menu()->buttons())
        labels << button->toolTip();
    EXPECT_EQ(labels, (QStringList{"Open link", "Edit link", "Remove link"}));

    // Opened again while the first menu is still there, which it must replace. At y 560 the usual
    // place would be 584, only 16 above the window's bottom edge, so the menu goes above the
    // pointer.
    links->open({0}, 4, QPoint(100, 560), QStringLiteral("https://x.org"));
    menusSettle();
    EXPECT_EQ(OverlayHost::of(&window)->openOverlays().size(), 1) << "one menu at a time";
    EXPECT_EQ(topOverlay()->contentGeometry().top(), 512) << "above the pointer near the bottom";
}

TEST_F(LinkMenuViewTest, AReadOnlyEditorOnlyOpens) {
    open("p:<href=https://x.org>x</>");
    make(true);
    links->open({0}, 0, QPoint(100, 100), QStringLiteral("https://x.org"));
    ASSERT_EQ(links->menu()->buttons().size(), 1);
    EXPECT_EQ(links->menu()->buttons()[0]->toolTip(), QStringLiteral("Open link"));
}

TEST_F(LinkMenuViewTest, OpenLaunchesOnlyAllowedTargets) {
    open("p:<href=javascript:alert(1)>a</> <href=https://x.org>b</>");
    make();
    // A javascript: target would run a script instead of opening a page. It never reaches the
    // launcher, and the menu closes all the same.
    links->open({0}, 0, QPoint(100, 100), QStringLiteral("javascript:alert(1)"));
    links->openLink();
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_FALSE(links->isOpen());
    // The text is "a b", so offset 2 is the second link.
    links->open({0}, 2, QPoint(100, 100), QStringLiteral("https://x.org"));
    links->openLink();
    EXPECT_EQ(launched, (QList<QUrl>{QUrl(QStringLiteral("https://x.org"))}));
}

TEST_F(LinkMenuViewTest, RemoveTakesTheWholeLinkAway) {
    open("p:ab <href=u>c</><bold,href=u>d</> e");
    make();
    // Offset 4 is the bold "d", the second half of the link. The plain "c" before it has the same
    // target, so both runs count as one link and lose it together, while the bold stays.
    links->open({0}, 4, QPoint(100, 100), QStringLiteral("u"));
    links->removeLink();
    EXPECT_EQ(test::notation(state().document()), QStringLiteral("p:ab c<bold>d</> e"));
}

TEST_F(LinkMenuViewTest, EditOpensTheDialogOnTheTargetAndAppliesItsAnswer) {
    open("p:ab <href=u>cd</> e");
    make();
    links->open({0}, 3, QPoint(100, 100), QStringLiteral("u"));
    links->editLink();
    menusSettle();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->title(), QStringLiteral("Edit Link"));
    EXPECT_EQ(dialog()->field()->text(), QStringLiteral("u"));
    EXPECT_NE(dialog()->removeButton(), nullptr);
    // Editing selects the whole link, offsets 3 to 5, although it was opened at a single offset;
    // the answer is then applied to all of it.
    EXPECT_EQ(state().selection(), (EditorSelection{{{0}, 3}, {{0}, 5}}));
    // The dialog's field takes the keyboard focus, so the editor's is held until the dialog
    // closes.
    EXPECT_EQ(state().keepFocusCount(), 1);
    dialog()->field()->setText(QStringLiteral("https://y.org"));
    QTest::keyClick(dialog()->field(), Qt::Key_Return);
    menusSettle();
    EXPECT_EQ(test::notation(state().document()), QStringLiteral("p:ab <href=https://y.org>cd</> e"));
    EXPECT_EQ(state().keepFocusCount(), 0);
    EXPECT_EQ(dialog(), nullptr);
}

// Runs each way of ending the dialog on the same bold link. Applying an empty field does the same
// as the remove button, and cancel and Escape leave the link alone. The bold has to survive in all
// of them, and the focus hold must be released.
TEST_F(LinkMenuViewTest, TheDialogsAnswers) {
    struct Case {
        const char* name;
        // Acts on the open dialog as the user would; the loop then settles and checks the result.
        std::function<void(LinkDialog*)> answer;
        const char* after;
    };
    const Case cases[] = {
        {"apply with an empty field removes",
         [](LinkDialog* d) {
             d->field()->clear();
             QTest::mouseClick(d->applyButton(), Qt::LeftButton);
         },
         "p:<bold>ab</>"},
        {"remove", [](LinkDialog* d) { QTest::mouseClick(d->removeButton(), Qt::LeftButton); }, "p:<bold>ab</>"},
        {"cancel", [](LinkDialog* d) { QTest::mouseClick(d->cancelButton(), Qt::LeftButton); }, "p:<bold,href=u>ab</>"},
        {"escape", [](LinkDialog* d) { QTest::keyClick(d->field(), Qt::Key_Escape); }, "p:<bold,href=u>ab</>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new document, controller and view, so an earlier answer cannot
        // affect a later one.
        open("p:<bold,href=u>ab</>");
        make();
        links->open({0}, 0, QPoint(100, 100), QStringLiteral("u"));
        links->editLink();
        menusSettle();
        ASSERT_NE(dialog(), nullptr);
        c.answer(dialog());
        menusSettle();
        EXPECT_EQ(test::notation(state().document()), QString::fromUtf8(c.after));
        EXPECT_EQ(state().keepFocusCount(), 0);
        EXPECT_EQ(dialog(), nullptr);
        // The view goes before the next open() replaces the controller whose state the menu host
        // was built on.
        delete view;
    }
}

TEST_F(LinkMenuViewTest, TheToolbarButtonEditsTheBlocksLinkOnTheSelection) {
    // The link is on "x", while other words of the same block are selected. The dialog starts with
    // the block's target, "u", but the answer goes to the selection: "x" keeps its link and "two
    // words" gets the new one.
    open("p:<href=u>x</> [two words]");
    // Needs only the state and the view, so no make() here.
    runToolbarLinkAction(state(), view);
    menusSettle();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->title(), QStringLiteral("Edit Link"));
    EXPECT_EQ(dialog()->field()->text(), QStringLiteral("u"));
    dialog()->field()->setText(QStringLiteral("v"));
    QTest::mouseClick(dialog()->applyButton(), Qt::LeftButton);
    menusSettle();
    EXPECT_EQ(test::notation(state().document()), QStringLiteral("p:<href=u>x</> <href=v>two words</>"));

    // Right behind the link, but with no text selected there is nothing to put a link on. The hold
    // count must be back at zero as well, not just the dialog absent.
    state().setSelection(EditorSelection::caret({0}, 1));
    runToolbarLinkAction(state(), view);
    menusSettle();
    EXPECT_EQ(dialog(), nullptr) << "a caret opens nothing";
    EXPECT_EQ(state().keepFocusCount(), 0);
}

TEST_F(LinkMenuViewTest, TheToolbarButtonAddsALinkWhereThereIsNone) {
    open("p:[plain]");
    runToolbarLinkAction(state(), view);
    menusSettle();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->title(), QStringLiteral("Add Link"));
    // The block has no link yet, so the dialog offers nothing to remove.
    EXPECT_EQ(dialog()->removeButton(), nullptr);
    dialog()->field()->setText(QStringLiteral("https://x.org"));
    QTest::keyClick(dialog()->field(), Qt::Key_Return);
    menusSettle();
    EXPECT_EQ(test::notation(state().document()), QStringLiteral("p:<href=https://x.org>plain</>"));
}

// ---- chips ---------------------------------------------------------------------------------------------------

TEST(InlineChipLooks, FollowTheChipRules) {
    // The looks come from a plain function of chip, colours and tap flag, so no window or fixture
    // is needed.
    const AppColors& colors = AppColors::light();
    struct Case {
        const char* name;
        InlineChipData chip;
        // Passed in with the chip, and expected back as the last value of the look.
        bool tappable;
        InlineChipLook look;
    };
    // The integer 4282275686 is 0xFF3E5766, opaque, so it gives the same colour as "#3E5766".
    // Priorities are matched by exact case: "High" is drawn as None, while its label keeps the
    // stored spelling. U+D800 is half of a surrogate pair and no valid character by itself, so
    // U+FFFD takes its place in both texts.
    const Case cases[] = {
        {"a mention without a type reads as a person",
         MentionChipData{QStringLiteral("Ada"), QStringLiteral("person"), {}},
         true,
         {QStringLiteral("@Ada"), QColor(0xC7, 0x94, 0x72), QStringLiteral("person: Ada"),
          QStringLiteral("person: Ada"), true}},
        {"a task mention without a tap",
         MentionChipData{QStringLiteral("Plan"), QStringLiteral("task"), {}},
         false,
         {QStringLiteral("@Plan"), QColor(0x3E, 0x57, 0x66), QStringLiteral("task: Plan"), QStringLiteral("task: Plan"),
          false}},
        {"a tag stored as #RRGGBB",
         TagChipData{QStringLiteral("work"), QStringLiteral("#3E5766")},
         false,
         {QStringLiteral("#work"), QColor(0x3E, 0x57, 0x66), {}, QStringLiteral("Tag: work"), false}},
        {"a tag stored as an integer",
         TagChipData{QStringLiteral("work"), QStringLiteral("4282275686")},
         false,
         {QStringLiteral("#work"), QColor(0x3E, 0x57, 0x66), {}, QStringLiteral("Tag: work"), false}},
        {"a tag without a colour",
         TagChipData{QStringLiteral("work"), std::nullopt},
         false,
         {QStringLiteral("#work"), accentColor, {}, QStringLiteral("Tag: work"), false}},
        {"priority high",
         PriorityChipData{QStringLiteral("high")},
         false,
         {QStringLiteral("! High"), QColor(0xB0, 0x43, 0x2A), {}, QStringLiteral("Priority: high"), false}},
        {"High is not high",
         PriorityChipData{QStringLiteral("High")},
         false,
         {QStringLiteral("! None"), colors.textTertiary, {}, QStringLiteral("Priority: High"), false}},
        {"a lone surrogate is drawn well formed",
         TagChipData{QString(QChar(0xD800)), std::nullopt},
         false,
         {QStringLiteral("#\uFFFD"), accentColor, {}, QStringLiteral("Tag: \uFFFD"), false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole look at once, so a difference in any of its values fails the case
        // named by the trace.
        EXPECT_EQ(inlineChipLook(c.chip, colors, c.tappable), c.look);
    }
}

} // namespace
} // namespace korvella
