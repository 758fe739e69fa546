#include "core/storage/editor_draft_store.h"
#include "core/storage/entity_cache.h"
#include "core/storage/storage_providers.h"
#include "features/editor/autosave_indicator.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/view/block_editor_view.h"
#include "features/favorites/favorite_toggle_button.h"
#include "features/notes/note_detail_menu.h"
#include "features/notes/note_detail_parts.h"
#include "features/notes/note_detail_providers.h"
#include "features/notes/note_detail_screen.h"
#include "features/notes/note_detail_session.h"
#include "features/notes/note_mutations.h"
#include "shared/components/hooks/entity_sheets_hooks.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/platform_clipboard.h"
#include "shared/utils/quit_saves.h"
#include "shared/utils/route_pop_guards.h"
#include "support/log_capture.h"
#include "support/note_server_fakes.h"
#include "support/note_state_rig.h"
#include "support/qt_printers.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace korvella {
namespace {

using test::makeNote;
using test::NoteWriteOutcome;

// A stack of locations whose pop asks the pages' guards first, as the app's router does.
struct NoteStackNavigator final : RouteNavigator {
    // Set by NoteScreenRig once its container exists. pop() reads it as soon as there is more than
    // one location, so it must not be null by then.
    ProviderContainer* container = nullptr;
    QStringList stack{QStringLiteral("/notes"), QStringLiteral("/notes/n1")};
    // Leaves a single location and asks no guard, so a page cannot hold back a route change the
    // way it can hold back a pop; canPop() is false afterwards.
    void go(const QString& location) override { stack = QStringList{location}; }
    void push(const QString& location) override { stack << location; }
    void replace(const QString& location) override { stack.last() = location; }
    bool canPop() const override { return stack.size() > 1; }
    // A refused pop leaves the stack as it was and reports nothing. Tests therefore judge the
    // outcome by location() after settling.
    void pop() override {
        if (!canPop() || !container->read(routePopGuardsProvider)->allowsPop(location()))
            return;
        stack.removeLast();
    }
    QString location() const override { return stack.last(); }
};

// Counts the opening through a pointer to the rig's counter, then answers whether a version was
// restored. Nothing on the server changes here, so a test that answers true has to make the
// restored note itself.
QCoro::Task<bool> noteScreenVersionSheet(int* opened, bool restore) {
    ++*opened;
    co_return restore;
}
QCoro::Task<std::optional<LocationChoice>> noteScreenPicked(int* opened, std::optional<LocationChoice> place) {
    ++*opened;
    co_return place;
}

// A body of one paragraph per line, as the editor stores it.
QString noteBody(const QStringList& lines) {
    return test::editorDocumentText(lines);
}

// Sets the plain text and the editor's document from the same lines, so the two agree: {"Alpha",
// "Beta"} gives the content "Alpha\nBeta" and a document of two paragraphs.
Note noteWithBody(const char* id, const char* title, const QStringList& lines, qint64 version = 1) {
    return makeNote(QString::fromLatin1(id), QString::fromUtf8(title), version)
        .copyWith({.content = lines.join(QLatin1Char('\n')), .contentDelta = noteBody(lines)});
}

// The notes of a NoteStateRig (the real writes over the stand-in server), drafts in their own cache, a clipboard,
// the version-history, attachments and Move-to hooks answering as the test says, and the page in a shown window.
class NoteScreenRig {
public:
    explicit NoteScreenRig(QList<Note> notes)
        : draftCache(dir.path() + QStringLiteral("/drafts"))
        , clipboard(std::make_shared<InMemoryClipboard>())
        , sheets(std::make_shared<EntitySheetsHooks>(entitySheetsStandIns()))
        , scheduling(std::make_shared<SchedulingHooks>()) {
        // The cache gets its user and is initialized before the store is built on it, so tests can
        // save a draft before the page is opened.
        draftCache.setUser(QStringLiteral("u1"));
        runSync(draftCache.initialize());
        drafts = std::make_shared<EditorDraftStore>(draftCache, draftClock);
        // Both hooks capture this and read restoreVersion and picked at the moment they are
        // called. A test may set those fields at any time before the action that opens the sheet
        // or the picker.
        sheets->showVersionHistorySheet = [this](ProviderContainer&, QWidget*, QString, QString) {
            return noteScreenVersionSheet(&versionSheets, restoreVersion);
        };
        scheduling->showMoveToPicker = [this](QWidget*) { return noteScreenPicked(&movePickers, picked); };
        // The overrides go in with the constructor, ahead of load(), so nothing can read the
        // default providers first.
        rig = std::make_unique<test::NoteStateRig>(
            std::move(notes), QList<Project>{},
            std::vector<ProviderOverride>{
                editorDraftStoreProvider.overrideWithValue(drafts),
                platformClipboardProvider.overrideWithValue(std::shared_ptr<PlatformClipboard>(clipboard)),
                entitySheetsHooksProvider.overrideWithValue(sheets),
                schedulingHooksProvider.overrideWithValue(scheduling),
            });
        rig->load();
        toasts = container().listen(toastProvider, [](const auto&) {});
        // The address stays valid for the rig's whole life, because the container sits in an
        // object held by a unique_ptr that is not replaced.
        navigator.container = &container();
    }
    // The page is a top-level widget without a parent, so nobody else deletes it. It has to go
    // before the members, since it was given the container and the navigator. Deleting null is
    // harmless, which covers tests that never open a page or have deleted it already.
    ~NoteScreenRig() { delete screen; }

    ProviderContainer& container() { return rig->container; }
    test::NoteServerStandIn& server() { return rig->server; }

    // Call it once per rig, as screen is simply overwritten. The stack is reset to the list and
    // the note, so Back has exactly one place to go. A mention id makes the page look for the
    // block that names it.
    NoteDetailScreen* open(const char* id = "n1", QSize size = {1000, 700},
                           std::optional<QString> mention = std::nullopt,
                           std::optional<QString> mentionName = std::nullopt) {
        navigator.stack = QStringList{QStringLiteral("/notes"), QStringLiteral("/notes/") + QString::fromLatin1(id)};
        screen = new NoteDetailScreen(container(), &navigator, QString::fromLatin1(id), std::move(mention),
                                      std::move(mentionName));
        setProviderScope(screen, container());
        screen->resize(size);
        screen->show();
        // A widget has focus in Qt only while its window is active, so the focus checks depend on
        // this. The result of the wait is ignored on purpose: tests that do not look at focus can
        // go on without it.
        QApplication::setActiveWindow(screen);
        (void)QTest::qWaitForWindowActive(screen);
        settle();
        return screen;
    }
    void settle() {
        // Qt events and provider updates can set each other off: a flush may post an event, and
        // handling that event may change a provider again. Eight alternating rounds give such
        // chains room to end, while a fixed count keeps a page that never calms down from hanging
        // the test.
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            container().flush();
        }
    }
    // The autosaver's pause, then what it started.
    void pause(std::chrono::milliseconds ms = std::chrono::milliseconds(1500)) {
        rig->timers.advance(ms);
        settle();
    }

    // Valid only while the page shows a note, as it dereferences both screen and the session's
    // editor. Tests that may end in another state assert the state first.
    UnifiedEditorController& editor() { return *screen->session().editor(); }
    // Inserts at the very start of the first block, so later text lands in front of earlier text:
    // "Mine " and then "More " over "Alpha" give "More Mine Alpha".
    void typeInBody(const QString& text) {
        Transaction typing;
        typing.insertText({0}, 0, text);
        editor().editorState().apply(typing);
        settle();
    }
    // Leaves one empty block, in a single transaction, so the page sees one change. For "Alpha"
    // and "Beta" it deletes one node from index 1 on and then five characters from block 0.
    void emptyBody() {
        EditorState& state = editor().editorState();
        const int count = int(state.document().blocks().size());
        Transaction clearing;
        // With a single block there is nothing after it to delete, and the path {1} would point at
        // no node.
        if (count > 1)
            clearing.deleteNodes({1}, count - 1);
        // This refers to a block of the current document, so its length is taken before apply()
        // changes that document.
        const BlockNode& first = state.document().blocks().front();
        clearing.deleteText({0}, 0, first.delta ? first.delta->length() : 0);
        state.apply(clearing);
        settle();
    }
    void setTitle(const QString& text) {
        NoteTitleField* field = screen->titleField();
        // Selecting everything first makes the insertion replace the old title. It goes through
        // the field itself, so the page notices it as it would notice typing; an empty text clears
        // the title.
        field->selectAll();
        field->insertPlainText(text);
        settle();
    }

    // Picks out the PUTs to this one note, oldest first. Pins and archives are POSTs and do not
    // count, but a move is also a PUT to the same path, so tests of a move find it here after the
    // save.
    QList<Json> puts(const char* id = "n1") const {
        QList<Json> bodies;
        for (const HttpRequest& r : rig->server.writes)
            if (r.method == QLatin1String("PUT") && r.pathPart() == QStringLiteral("/notes/") + QLatin1String(id))
                bodies.append(r.data.value_or(Json()));
        return bodies;
    }
    std::optional<EditorDraft> draft(const char* id = "n1") {
        // Draft writes finish in the background. Reading before they settle could return a draft
        // that is about to be deleted, or miss one that is about to be written.
        runSync(draftCache.whenWritesSettle());
        return runSync(drafts->read(QStringLiteral("note"), QString::fromLatin1(id)));
    }
    std::optional<Toast> toast() { return container().read(toastProvider); }
    // Gives the version of the copy in the notes list, or 0 when the list no longer has the note.
    // The version an open page saves on can differ from it.
    qint64 shownNoteVersion() {
        const std::optional<Note> note = rig->shownNote("n1");
        return note ? note->version() : 0;
    }
    Overlay* top() { return OverlayHost::of(screen)->topOverlay(); }
    template <class T> T* topContent() {
        // Looks among the descendants of the overlay's content first and then tries the content
        // itself, so it finds a dialog whether or not it is wrapped. The result is null when no
        // overlay is open or when its content is of another kind.
        Overlay* overlay = top();
        return overlay ? overlay->content()->findChild<T*>() ? overlay->content()->findChild<T*>()
                                                             : qobject_cast<T*>(overlay->content())
                       : nullptr;
    }

    // The order of these members matters, because they are destroyed from the last to the first.
    // The directory outlives the cache stored in it, and the container goes before the drafts,
    // clipboard and hooks that were handed to it.
    QTemporaryDir dir;
    ManualClock draftClock{DateTime::utc(2026, 3, 9, 12)};
    EntityCache draftCache;
    std::shared_ptr<EditorDraftStore> drafts;
    std::shared_ptr<InMemoryClipboard> clipboard;
    std::shared_ptr<EntitySheetsHooks> sheets;
    std::shared_ptr<SchedulingHooks> scheduling;
    std::unique_ptr<test::NoteStateRig> rig;
    // Comes after rig, so the subscription is dropped while the container it listens to still
    // exists.
    Subscription toasts;
    NoteStackNavigator navigator;
    NoteDetailScreen* screen = nullptr;
    int versionSheets = 0;
    bool restoreVersion = false;
    int movePickers = 0;
    std::optional<LocationChoice> picked;
};

// ---- opening ----------------------------------------------------------------------------------------------------

TEST(NoteDetailScreenOpening, AnEmptyNoteStartsInTheTitle) {
    NoteScreenRig r({makeNote(QStringLiteral("n1"))});
    r.open();
    // The state is asserted before anything else, because the title field is null while the page
    // is loading and reading through it would crash the test.
    ASSERT_EQ(r.screen->state(), NoteDetailScreen::State::note);
    EXPECT_TRUE(r.screen->titleField()->hasFocus());
    EXPECT_EQ(r.screen->titleField()->placeholderText(), QStringLiteral("Title"));
    EXPECT_EQ(r.screen->titleField()->accessibleName(), QStringLiteral("Note title"));
    EXPECT_EQ(r.screen->editorView()->effectivePlaceholder(),
              QStringLiteral("Start writing... (@ to mention, / for commands)"));
    EXPECT_EQ(r.screen->statusLine()->text(), QString()) << "nothing saved yet, no words";
}

TEST(NoteDetailScreenOpening, TodaysNoteShowsItsDateAndPutsTheCaretAfterTheLastBlock) {
    // The daily note has no title, which is why its placeholder is looked at. The words are 2 + 3
    // = 5, and the caret is expected in block 1 at offset 14, the length of "Last line here".
    Note daily = noteWithBody("n1", "", {"First thought", "Last line here"})
                     .copyWith({.isDailyNote = true, .dailyNoteDate = DateTime::utc(2026, 3, 5)});
    NoteScreenRig r({daily});
    r.open();
    EXPECT_EQ(r.screen->titleField()->placeholderText(), QStringLiteral("Today's note"));
    EXPECT_EQ(r.screen->titleField()->accessibleName(), QStringLiteral("Daily note title"));
    EXPECT_EQ(r.screen->editorView()->effectivePlaceholder(),
              QStringLiteral("What's on your mind today? (@ to mention, / for commands)"));
    EXPECT_EQ(r.screen->statusLine()->text(), QStringLiteral("Mar 5  \u00B7  5 words"));
    EXPECT_TRUE(r.screen->editorView()->editorView()->hasFocus());
    EXPECT_EQ(r.editor().editorState().selection(), EditorSelection::caret({1}, 14));
}

TEST(NoteDetailScreenOpening, WordCountFollowsTheBodyAndOnlyItsLabelRedraws) {
    NoteScreenRig r({noteWithBody("n1", "Words", {"one"})});
    r.open();
    EXPECT_EQ(r.screen->statusLine()->text(), QStringLiteral("1 word"));
    // The body becomes "zero   and", a tab and "one". Runs of spaces and the tab separate words
    // without counting as any, so the result is 3.
    r.typeInBody(QStringLiteral("zero   and\t"));
    EXPECT_EQ(r.screen->wordCount(), 3);
    EXPECT_EQ(r.screen->statusLine()->text(), QStringLiteral("3 words"));
    r.emptyBody();
    EXPECT_EQ(r.screen->wordCount(), 0);
    EXPECT_EQ(r.screen->statusLine()->text(), QString()) << "no label and no separator";
}

TEST(NoteDetailScreenOpening, StatusLineShowsTheSaveOnlyOnceOneWasMade) {
    NoteScreenRig r({noteWithBody("n1", "Plan", {"Alpha"})});
    r.open();
    EXPECT_EQ(r.screen->statusLine()->text(), QStringLiteral("1 word"));
    r.typeInBody(QStringLiteral("Beta "));
    EXPECT_EQ(r.screen->statusLine()->text(), QStringLiteral("2 words")) << "dirty shows nothing yet";
    r.pause();
    // The number of saves is asserted before the text, so a wrong status line is not mistaken for
    // a save that was never made.
    ASSERT_EQ(r.puts().size(), 1);
    EXPECT_EQ(r.screen->statusLine()->text(), QStringLiteral("Saved \u00B7 just now  \u00B7  2 words"));
}

// The save part says what became of the last save: taken, kept in the offline queue, or failed with a Retry that
// saves again; a later save that is taken says so again.
TEST(NoteDetailScreenSaving, TheStatusLineSaysWhatBecameOfTheSave) {
    struct Case {
        const char* name;
        NoteWriteOutcome outcome;
        const char* status;
    };
    const Case cases[] = {
        {"taken", NoteWriteOutcome::ok, "Saved \u00B7 just now  \u00B7  2 words"},
        {"queued offline", NoteWriteOutcome::queued, "Saved offline \u00B7 not synced yet  \u00B7  2 words"},
        {"refused", NoteWriteOutcome::failure, "Couldn't save \u00B7 Retry  \u00B7  2 words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteScreenRig r({noteWithBody("n1", "Plan", {"Alpha"})});
        r.open();
        // Set after opening and before the pause runs out, so it decides the answer to the
        // autosave and nothing earlier.
        r.server().outcome = c.outcome;
        r.typeInBody(QStringLiteral("Beta "));
        r.pause();
        ASSERT_EQ(r.puts().size(), 1);
        EXPECT_EQ(r.screen->statusLine()->text(), QString::fromUtf8(c.status));
        QWidget* retry = r.screen->statusLine()->retryButton();
        EXPECT_EQ(retry->isVisible(), c.outcome == NoteWriteOutcome::failure);
        // The remaining steps press Retry, which is visible only after a refusal.
        if (c.outcome != NoteWriteOutcome::failure)
            continue;
        r.server().outcome = NoteWriteOutcome::ok;
        QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
        r.settle();
        // One refused PUT and one from Retry. No pause() comes between them, so the second save
        // comes from the click and not from the autosave timer.
        EXPECT_EQ(r.puts().size(), 2);
        EXPECT_EQ(r.screen->statusLine()->text(), QStringLiteral("Saved \u00B7 just now  \u00B7  2 words"));
        EXPECT_FALSE(r.screen->session().hasUnsavedChanges());
    }
}

TEST(NoteDetailScreenOpening, ANoteMadeOfflineOpensFromTheLoadedList) {
    NoteScreenRig r({});
    r.server().outcome = test::NoteWriteOutcome::queued;
    CreateNoteRequest request({.title = QStringLiteral("Made offline")});
    const Note made = runSync(r.rig->mutations().createNote(request));
    r.settle();
    // The id comes from the create, so it is read from the returned note. The temporary byte array
    // lives until open() returns, and open() has made its own strings from it by then.
    r.open(made.id().toLatin1().constData());
    ASSERT_EQ(r.screen->state(), NoteDetailScreen::State::note);
    EXPECT_EQ(r.screen->titleField()->title(), QStringLiteral("Made offline"));
}

TEST(NoteDetailScreenOpening, ALoadFailureShowsTheErrorAndTryAgainLoadsOnceMore) {
    NoteScreenRig r({});
    r.server().failGets = true;
    r.open("elsewhere");
    EXPECT_EQ(r.screen->state(), NoteDetailScreen::State::error);
    // The count is taken after the failure, so the later comparison proves that a new read went
    // out and that the error was not answered from what was already known.
    const int reads = r.server().noteReads;
    r.server().failGets = false;
    r.server().notes.push_back(test::noteJson(QStringLiteral("elsewhere"), QStringLiteral("Found")));
    // Invalidating the provider is what starts the second load. The server is repaired before
    // this, or the new read would fail as well.
    r.container().invalidate(noteDetailFullProvider(QStringLiteral("elsewhere")));
    r.settle();
    EXPECT_GT(r.server().noteReads, reads);
    ASSERT_EQ(r.screen->state(), NoteDetailScreen::State::note);
    EXPECT_EQ(r.screen->titleField()->title(), QStringLiteral("Found"));
}

TEST(NoteDetailScreenOpening, WhileTheNoteLoadsThePageShowsOnlyASpinner) {
    NoteScreenRig r({});
    // Holds the answer back, which keeps the page in its loading state long enough to be looked
    // at; resolving getsHeld lets the read finish.
    r.server().holdGets = true;
    r.server().notes.push_back(test::noteJson(QStringLiteral("elsewhere"), QStringLiteral("Found")));
    r.open("elsewhere");
    EXPECT_EQ(r.screen->state(), NoteDetailScreen::State::loading);
    EXPECT_NE(r.screen->findChild<LoadingSpinner*>(), nullptr);
    EXPECT_EQ(r.screen->titleField(), nullptr);
    r.server().getsHeld.resolve();
    r.settle();
    ASSERT_EQ(r.screen->state(), NoteDetailScreen::State::note);
    EXPECT_EQ(r.screen->titleField()->title(), QStringLiteral("Found"));
}

TEST(NoteDetailScreenOpening, BuiltAwayFromTheWindowThePartsTakeTheWindowsTheme) {
    // The router builds the page before it joins the window, and the note may already be there to show.
    NoteScreenRig r({noteWithBody("n1", "Plan", {"Alpha"})});
    // Declared after the rig, so the window and the page it takes over are destroyed first. This
    // page is not stored in r.screen, and the rig's destructor therefore leaves it alone.
    QWidget window;
    Theme::install(&window, Theme::dark());
    auto* column = new QVBoxLayout(&window);
    auto* screen = new NoteDetailScreen(r.container(), &r.navigator, QStringLiteral("n1"));
    setProviderScope(screen, r.container());
    // Settling here, before addWidget(), is the point of the test: the title field and the editor
    // are already built while the page has no window. They must take up the dark colours when the
    // page joins one.
    r.settle();
    ASSERT_EQ(screen->state(), NoteDetailScreen::State::note);
    column->addWidget(screen);
    window.resize(1000, 700);
    window.show();
    r.settle();
    EXPECT_EQ(screen->titleField()->palette().color(QPalette::Text), AppColors::dark().textPrimary);
    EXPECT_EQ(screen->editorView()->editorView()->paintStyle().text, AppColors::dark().textPrimary);
}

TEST(NoteDetailScreenOpening, ANewCopyOfTheSameNoteLeavesWhatIsTyped) {
    NoteScreenRig r({noteWithBody("n1", "Plan", {"Alpha"})});
    r.open();
    r.setTitle(QStringLiteral("Plan typed"));
    r.typeInBody(QStringLiteral("Beta "));
    // The address is kept to show that the page stays on the same controller. Equal text alone
    // could also come from a new editor filled with a copy.
    UnifiedEditorController* before = &r.editor();
    r.server().editElsewhere(QStringLiteral("n1"), Json{{"title", "Server title"}});
    // Makes the page receive the server's changed copy while there are unsaved edits. The new
    // title must not replace what was typed.
    r.container().invalidate(noteDetailFullProvider(QStringLiteral("n1")));
    r.settle();
    EXPECT_EQ(&r.editor(), before);
    EXPECT_EQ(r.screen->titleField()->title(), QStringLiteral("Plan typed"));
    EXPECT_EQ(r.editor().toPlainText(), QStringLiteral("Beta Alpha"));
}

// ---- saving -----------------------------------------------------------------------------------------------------

TEST(NoteDetailScreenSaving, SavesThePauseAfterTheLastChangeWithTheTitleTrimmed) {
    NoteScreenRig r({noteWithBody("n1", "Plan", {"Alpha"})});
    r.open();
    // A title of three spaces is a change like any other and starts the pause. Typing 1000 ms
    // later starts it again, so after 2000 ms only 1000 have passed since the last change. The
    // further 500 complete the 1500 and one save goes out.
    r.setTitle(QStringLiteral("   "));
    r.pause(std::chrono::milliseconds(1000));
    r.typeInBody(QStringLiteral("More "));
    r.pause(std::chrono::milliseconds(1000));
    EXPECT_TRUE(r.puts().isEmpty()) << "each change starts the pause again";
    r.pause(std::chrono::milliseconds(500));
    const QList<Json> puts = r.puts();
    ASSERT_EQ(puts.size(), 1);
    // The fallback "absent" tells a missing key from an empty one: the title must be sent, as "".
    EXPECT_EQ(puts[0].value("title", std::string("absent")), "") << "a title of spaces clears it";
    EXPECT_EQ(puts[0].value("expected_version", 0), 1);
    EXPECT_NE(puts[0].value("content_delta", std::string()).find("More Alpha"), std::string::npos);
    EXPECT_FALSE(r.draft()) << "the draft goes once saved";
}

enum class NoteEmptiedWay { pause, back, move, versionHistory, graph };

struct NoteEmptiedCase {
    const char* name;
    NoteEmptiedWay way;
    bool keepTitle;
    bool saved;
};

class NoteEmptied : public ::testing::TestWithParam<NoteEmptiedCase> {};

// A note with neither title nor text is not saved by the autosave pause, as the user may be about
// to write something new. Back, a move, the history and the graph do save it, because they would
// otherwise act on the older text. A note that keeps its title is saved by the pause even when its
// body is empty.
TEST_P(NoteEmptied, IsHeldByThePauseButSavedOnTheWaysOut) {
    const NoteEmptiedCase& c = GetParam();
    NoteScreenRig r({noteWithBody("n1", "Plan", {"Alpha", "Beta"})});
    r.open(); // the Move-to picker is dismissed: only the flush is sent
    if (!c.keepTitle)
        r.setTitle(QString());
    r.emptyBody();
    switch (c.way) {
    case NoteEmptiedWay::pause:
        r.pause();
        break;
    case NoteEmptiedWay::back:
        r.screen->goBack();
        break;
    case NoteEmptiedWay::move:
        r.screen->runMenuChoice(QStringLiteral("move"));
        break;
    case NoteEmptiedWay::versionHistory:
        r.screen->runMenuChoice(QStringLiteral("version_history"));
        break;
    case NoteEmptiedWay::graph:
        r.screen->openGraph();
        break;
    }
    r.settle();
    const QList<Json> puts = r.puts();
    ASSERT_EQ(puts.size(), c.saved ? 1 : 0);
    if (c.saved) {
        EXPECT_EQ(puts[0].value("title", std::string("absent")), c.keepTitle ? "Plan" : "");
    }
}

// The lambda uses a case's name as the suffix of the test's name. GoogleTest needs these to be
// unique and free of spaces and punctuation, hence the run-together words.
INSTANTIATE_TEST_SUITE_P(
    NoteDetail, NoteEmptied,
    ::testing::Values(NoteEmptiedCase{"heldByThePause", NoteEmptiedWay::pause, false, false},
                      NoteEmptiedCase{"savedOnBack", NoteEmptiedWay::back, false, true},
                      NoteEmptiedCase{"savedBeforeAMove", NoteEmptiedWay::move, false, true},
                      NoteEmptiedCase{"savedBeforeTheHistory", NoteEmptiedWay::versionHistory, false, true},
                      NoteEmptiedCase{"savedBeforeTheGraph", NoteEmptiedWay::graph, false, true},
                      NoteEmptiedCase{"aTitledNoteSavesItsEmptyBody", NoteEmptiedWay::pause, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoteDetailScreenSaving, ANewerDraftComesBackAndIsSavedAfterThePause) {
    NoteScreenRig r({noteWithBody("n1", "Plan", {"Server text"})});
    // Saved before open(), since the page looks for a draft while opening. Its version 1 equals
    // the note's, so the text was typed on the copy the server still has and can be offered again.
    runSync(r.drafts->save(QStringLiteral("note"), QStringLiteral("n1"), noteBody({"Draft text"}),
                           QStringLiteral("Draft title"), 1));
    r.open();
    EXPECT_EQ(r.editor().toPlainText(), QStringLiteral("Draft text"));
    EXPECT_EQ(r.screen->titleField()->title(), QStringLiteral("Draft title"));
    ASSERT_TRUE(r.toast());
    EXPECT_EQ(r.toast()->message(), QStringLiteral("Restored unsaved changes"));
    // Restoring alone sends nothing. It does count as a change, though, so the text goes out once
    // the pause has run.
    EXPECT_TRUE(r.puts().isEmpty());
    r.pause();
    ASSERT_EQ(r.puts().size(), 1);
    EXPECT_EQ(r.puts()[0].value("title", std::string()), "Draft title");
}

TEST(NoteDetailScreenSaving, AnOlderDraftIsDeletedUnseen) {
    NoteScreenRig r({noteWithBody("n1", "Plan", {"Server text"}, 3)});
    // The draft was typed on version 2 while the server is at 3. Bringing it back would put old
    // text over a newer note, so it is dropped without a toast and nothing is left to save.
    runSync(r.drafts->save(QStringLiteral("note"), QStringLiteral("n1"), noteBody({"Old draft"}), QStringLiteral("Old"),
                           2));
    r.open();
    EXPECT_EQ(r.editor().toPlainText(), QStringLiteral("Server text"));
    EXPECT_FALSE(r.toast());
    EXPECT_FALSE(r.draft());
    r.pause();
    EXPECT_TRUE(r.puts().isEmpty());
}

// ---- leaving ----------------------------------------------------------------------------------------------------

enum class NoteLeaveWay { back, systemBack, routeChange, quit };

struct NoteLeaveCase {
    const char* name;
    NoteLeaveWay way;
    bool dirty;
    test::NoteWriteOutcome outcome;
    // PUTs sent by the leaving itself; a later press on Retry adds one more.
    int puts;
    bool left; // the page was popped, went or was quit
    bool draftLeft;
};

class NoteLeaving : public ::testing::TestWithParam<NoteLeaveCase> {};

// Runs one way out with one server answer, then checks four things: how many saves went out, where
// the navigator stands, whether the draft is still there and, after a refusal, that Retry opens
// the way. A draft left behind goes together with a failed save, whether or not the page could
// stay.
TEST_P(NoteLeaving, SavesFirstAndStaysOnlyWhileTheSaveFails) {
    const NoteLeaveCase& c = GetParam();
    NoteScreenRig r({noteWithBody("n1", "Plan", {"Alpha"})});
    r.open();
    if (c.dirty)
        r.typeInBody(QStringLiteral("Typed "));
    // Changed after the typing and before the leaving, so it is the save made on the way out that
    // gets this answer.
    r.server().outcome = c.outcome;
    switch (c.way) {
    case NoteLeaveWay::back:
        r.screen->goBack();
        break;
    case NoteLeaveWay::systemBack:
        // Goes through the page's guard, which must answer at once with yes or no, while goBack()
        // starts from the page. Both have to end at the same place once things settle.
        r.navigator.pop();
        break;
    case NoteLeaveWay::routeChange:
        r.navigator.go(QStringLiteral("/tasks/today"));
        delete r.screen; // as the router's view lets the page go
        // The destructor of the rig deletes screen too, so a pointer left standing here would be
        // deleted twice. The save must still reach the server, although its page is gone.
        r.screen = nullptr;
        break;
    case NoteLeaveWay::quit:
        // Quitting does not touch the navigator. It asks the registered saves to finish and gives
        // them at most five seconds.
        runSync(r.container().read(quitSavesProvider)->flushAll(std::chrono::seconds(5)));
        break;
    }
    r.settle();
    EXPECT_EQ(r.puts().size(), c.puts);
    if (c.way == NoteLeaveWay::back || c.way == NoteLeaveWay::systemBack) {
        EXPECT_EQ(r.navigator.location(), c.left ? QStringLiteral("/notes") : QStringLiteral("/notes/n1"));
    }
    EXPECT_EQ(r.draft().has_value(), c.draftLeft);
    // Only the two ways back can hold the user. After a route change the page is gone whatever the
    // server said, and then the draft is what keeps the text.
    const bool refused =
        c.outcome == NoteWriteOutcome::failure && (c.way == NoteLeaveWay::back || c.way == NoteLeaveWay::systemBack);
    EXPECT_EQ(refused, !c.left) << "the page stays only while its save fails";
    // The page must still exist for these steps: the refused save was one PUT, Retry makes it two,
    // and with nothing unsaved left goBack() can pop.
    if (refused && r.screen) {
        ASSERT_TRUE(r.toast());
        EXPECT_EQ(r.toast()->message(), QString::fromUtf8(NoteDetailScreen::refusedBackText)) << "says why it stays";
        EXPECT_EQ(r.toast()->action().kind(), ToastAction::Kind::retry);
        EXPECT_TRUE(r.screen->statusLine()->retryButton()->isVisible());
        // Retry is the flush; once the server takes it, Back leaves.
        r.server().outcome = test::NoteWriteOutcome::ok;
        r.toast()->action().callback()();
        r.settle();
        EXPECT_EQ(r.puts().size(), c.puts + 1);
        r.screen->goBack();
        r.settle();
        EXPECT_EQ(r.navigator.location(), QStringLiteral("/notes"));
    }
}

// The two failures differ in what remains. After Back there is one PUT, a draft and the page;
// after a route change there is one PUT and a draft, but no page. Clean rows expect no PUT at all,
// and a queued save counts as taken.
INSTANTIATE_TEST_SUITE_P(
    NoteDetail, NoteLeaving,
    ::testing::Values(
        NoteLeaveCase{"backClean", NoteLeaveWay::back, false, NoteWriteOutcome::ok, 0, true, false},
        NoteLeaveCase{"backSaves", NoteLeaveWay::back, true, NoteWriteOutcome::ok, 1, true, false},
        NoteLeaveCase{"backStaysOnAFailure", NoteLeaveWay::back, true, NoteWriteOutcome::failure, 1, false, true},
        NoteLeaveCase{"backQueuedOfflineCountsAsSaved", NoteLeaveWay::back, true, NoteWriteOutcome::queued, 1, true,
                      false},
        NoteLeaveCase{"systemBackClean", NoteLeaveWay::systemBack, false, NoteWriteOutcome::ok, 0, true, false},
        NoteLeaveCase{"systemBackSavesThenPops", NoteLeaveWay::systemBack, true, NoteWriteOutcome::ok, 1, true, false},
        NoteLeaveCase{"systemBackStaysOnAFailure", NoteLeaveWay::systemBack, true, NoteWriteOutcome::failure, 1, false,
                      true},
        NoteLeaveCase{"routeChangeSavesInTheBackground", NoteLeaveWay::routeChange, true, NoteWriteOutcome::ok, 1, true,
                      false},
        NoteLeaveCase{"routeChangeKeepsTheDraftOfAFailedSave", NoteLeaveWay::routeChange, true,
                      NoteWriteOutcome::failure, 1, true, true},
        NoteLeaveCase{"quitSaves", NoteLeaveWay::quit, true, NoteWriteOutcome::ok, 1, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoteDetailScreenLeaving, NothingLeavesBeforeTheFlushAnswers) {
    NoteScreenRig r({noteWithBody("n1", "Plan", {"Alpha"})});
    r.open();
    r.typeInBody(QStringLiteral("Typed "));
    // The PUT is recorded but not answered until held is resolved. This separates "sent" from
    // "answered": the page may go only after the second.
    r.server().hold = true;
    r.screen->goBack();
    r.settle();
    EXPECT_EQ(r.puts().size(), 1);
    EXPECT_EQ(r.navigator.location(), QStringLiteral("/notes/n1")) << "the save is still on its way";
    r.server().held.resolve();
    r.settle();
    EXPECT_EQ(r.navigator.location(), QStringLiteral("/notes"));
}

// ---- another device, a deleted note -----------------------------------------------------------------------------

class NoteConflict : public ::testing::Test {
protected:
    NoteConflict() {
        // Makes the server refuse a save whose expected_version is not its own. The fixture ends
        // with text typed but not saved, so a test can change the note on the server first and
        // then let the pause send the outdated version 1.
        r.server().checkVersions = true;
        r.open();
        r.typeInBody(QStringLiteral("Mine "));
    }
    // Null when no dialog is open; tests assert on it before they choose an answer.
    ChoiceDialog* question() { return r.topContent<ChoiceDialog>(); }

    NoteScreenRig r{{noteWithBody("n1", "Plan", {"Alpha"})}};
};

TEST_F(NoteConflict, AnotherDevicesChangeStopsSavingAndAsks) {
    r.server().editElsewhere(QStringLiteral("n1"), Json{{"title", "Theirs"}});
    r.pause();
    ASSERT_EQ(r.puts().size(), 1) << "refused with 409";
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->text(), QStringLiteral("This note changed on another device."));
    EXPECT_EQ(question()->labels(), (QStringList{"Take theirs", "Keep mine"}));
    // Typing goes on while the question is open. The text reaches the draft but not the server,
    // where it would be refused again or overwrite the other change.
    r.typeInBody(QStringLiteral("More "));
    r.pause();
    EXPECT_EQ(r.puts().size(), 1) << "nothing is saved while unanswered";
    // Tries both ways out, the page's own Back and the navigator's pop, since an open question has
    // to hold either of them.
    r.screen->goBack();
    r.navigator.pop();
    r.settle();
    EXPECT_EQ(r.navigator.location(), QStringLiteral("/notes/n1")) << "leaving waits for the answer";
    ASSERT_TRUE(r.draft());
    EXPECT_EQ(r.draft()->version, 2) << "kept on the other version, so the next opening offers it";
    EXPECT_NE(r.draft()->contentDelta.indexOf(QStringLiteral("More Mine Alpha")), -1);
}

TEST_F(NoteConflict, KeepMineSavesTheLocalTextOnTheServersVersion) {
    r.server().editElsewhere(QStringLiteral("n1"), Json{{"title", "Theirs"}});
    r.pause();
    ASSERT_NE(question(), nullptr);
    // The answer is given by its key, not by the label on the button. It leads to a second PUT
    // with expected_version 2, the server's own version, so this one is accepted and "Plan"
    // replaces "Theirs".
    question()->choose(QStringLiteral("keep_mine"));
    r.settle();
    const QList<Json> puts = r.puts();
    ASSERT_EQ(puts.size(), 2);
    EXPECT_EQ(puts[1].value("expected_version", 0), 2);
    EXPECT_EQ(puts[1].value("title", std::string()), "Plan");
    EXPECT_EQ(r.server().find(QStringLiteral("n1"))->value("title", std::string()), "Plan");
    r.screen->goBack();
    r.settle();
    EXPECT_EQ(r.navigator.location(), QStringLiteral("/notes"));
}

TEST_F(NoteConflict, TakeTheirsShowsTheirNoteAndDropsTheDraft) {
    // The server's note changes in title and body, so the checks can tell that both were taken
    // over and not just the title.
    r.server().editElsewhere(QStringLiteral("n1"),
                             Json{{"title", "Theirs"}, {"content_delta", noteBody({"Their body"}).toStdString()}});
    r.pause();
    ASSERT_NE(question(), nullptr);
    question()->choose(QStringLiteral("take_theirs"));
    r.settle();
    EXPECT_EQ(r.screen->titleField()->title(), QStringLiteral("Theirs"));
    EXPECT_EQ(r.editor().toPlainText(), QStringLiteral("Their body"));
    EXPECT_FALSE(r.draft());
    // Filling the page with their text must not look like an edit. If it did, this pause would
    // send a save that nobody typed.
    r.pause();
    EXPECT_EQ(r.puts().size(), 1) << "their text is what the server holds: nothing to save";
    r.typeInBody(QStringLiteral("Then "));
    r.pause();
    ASSERT_EQ(r.puts().size(), 2);
    EXPECT_EQ(r.puts()[1].value("expected_version", 0), 2);
}

TEST_F(NoteConflict, AVersionMovedWithoutAChangeOfTextIsSentAgain) {
    // Another device pinned it: the version moved, the text did not.
    r.server().editElsewhere(QStringLiteral("n1"), Json{{"is_pinned", true}});
    // The first PUT expects version 1 and is refused, as the pin made it 2. The server's text is
    // still the one the page started from, so there is nothing to ask, and the save is repeated
    // with 2.
    r.pause();
    EXPECT_EQ(question(), nullptr);
    const QList<Json> puts = r.puts();
    ASSERT_EQ(puts.size(), 2);
    EXPECT_EQ(puts[1].value("expected_version", 0), 2);
    EXPECT_FALSE(r.screen->session().hasUnsavedChanges());
}

// A change that the notes list already holds when the save goes (the list refreshes on every change the server
// reports): the save is based on the version the page's text came from, so only a change of text is refused.
struct NoteListedChangeCase {
    const char* name;
    // Runs after the typing and before the pause, and has to bring the list to version 2.
    std::function<void(NoteScreenRig&)> change;
    // Also tells whether unsaved changes remain, because an unanswered question leaves the typed
    // text unsaved.
    bool asks;
    qint64 expectedVersion;
};

// When the title changed elsewhere, the page's text still comes from version 1, so the save says
// 1, is refused and leads to the question. After a pin the text is the same and the save can go on
// version 2 at once. Taking the list's version in the first case would overwrite the other
// device's title without asking.
TEST(NoteConflictInTheList, OnlyAChangeOfTextAsksWhenTheListHoldsItFirst) {
    const auto refreshedAfter = [](Json fields) {
        // The fields are captured by value, because the returned function runs after
        // refreshedAfter() has ended.
        return [fields](NoteScreenRig& r) {
            r.server().editElsewhere(QStringLiteral("n1"), fields);
            runSync(r.rig->notes().silentRefresh());
            r.settle();
        };
    };
    const std::vector<NoteListedChangeCase> cases{
        {"textChangedElsewhere", refreshedAfter(Json{{"title", "Theirs"}}), true, 1},
        {"pinnedElsewhere", refreshedAfter(Json{{"is_pinned", true}}), false, 2},
        {"pinnedHere",
         [](NoteScreenRig& r) {
             r.screen->togglePin();
             r.settle();
         },
         false, 2},
    };
    for (const NoteListedChangeCase& c : cases) {
        NoteScreenRig r({noteWithBody("n1", "Plan", {"Alpha"})});
        r.server().checkVersions = true;
        r.open();
        r.typeInBody(QStringLiteral("Mine "));
        c.change(r);
        // Without version 2 in the list the case would be an ordinary conflict, found only when
        // the save is refused, and would prove nothing about the list.
        ASSERT_EQ(r.shownNoteVersion(), 2) << c.name << ": the list holds the server's copy";
        r.pause();
        const QList<Json> puts = r.puts();
        ASSERT_EQ(puts.size(), 1) << c.name << ": no refusal and resend";
        EXPECT_EQ(puts[0].value("expected_version", 0), c.expectedVersion) << c.name;
        EXPECT_EQ(r.topContent<ChoiceDialog>() != nullptr, c.asks) << c.name;
        EXPECT_EQ(r.screen->session().hasUnsavedChanges(), c.asks) << c.name;
    }
}

TEST(NoteDetailScreenGone, ADeletedNoteShowsSoAndLetsTheUserGo) {
    NoteScreenRig r({});
    // The server has no note "gone1" but a draft is still stored for it. Opening must not offer
    // that text, as there is no note to save it into.
    runSync(r.drafts->save(QStringLiteral("note"), QStringLiteral("gone1"), noteBody({"Draft"}), QString(), 1));
    r.open("gone1");
    EXPECT_EQ(r.screen->state(), NoteDetailScreen::State::gone);
    EXPECT_FALSE(r.draft("gone1")) << "the loader dropped it";
    r.screen->goBack();
    r.settle();
    EXPECT_EQ(r.navigator.location(), QStringLiteral("/notes"));
}

TEST(NoteDetailScreenGone, ASaveThatFindsTheNoteDeletedStopsSaving) {
    NoteScreenRig r({noteWithBody("n1", "Plan", {"Alpha"})});
    r.open();
    r.typeInBody(QStringLiteral("Typed "));
    r.server().notes = Json::array(); // deleted on another device
    // This Back sends the save, and the answer shows that the note is gone. The page then stays to
    // say so; it is the second goBack() that leaves.
    r.screen->goBack();
    r.settle();
    EXPECT_EQ(r.puts().size(), 1);
    EXPECT_EQ(r.screen->state(), NoteDetailScreen::State::gone);
    EXPECT_FALSE(r.draft());
    // Far longer than the autosave pause, so a save that was still planned would show up as a
    // second PUT.
    r.pause(std::chrono::seconds(10));
    EXPECT_EQ(r.puts().size(), 1) << "no save is tried again";
    r.screen->goBack();
    r.settle();
    EXPECT_EQ(r.navigator.location(), QStringLiteral("/notes"));
}

TEST(NoteDetailScreenHygiene, NoNoteTextReachesTheLog) {
    // Starts before the rig is built, so lines logged while the note is loaded are caught as well.
    test::ScopedLogCapture log;
    NoteScreenRig r({noteWithBody("n1", "Secret title", {"Secret body"})});
    r.server().checkVersions = true;
    r.open();
    r.typeInBody(QStringLiteral("Private "));
    // Two saves that go wrong are provoked, first a plain failure and then a version conflict,
    // since errors are where a note's text could slip into a message.
    r.server().outcome = NoteWriteOutcome::failure;
    r.pause();
    r.server().outcome = NoteWriteOutcome::ok;
    r.server().editElsewhere(QStringLiteral("n1"), Json{{"title", "Other secret"}});
    r.typeInBody(QStringLiteral("More "));
    r.pause();
    // Guards against an empty success: without the saves there would be no error lines to search.
    ASSERT_GE(r.puts().size(), 2);
    for (const QString& line : log.lines())
        for (const char* secret : {"Secret", "Private", "Other secret"})
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
}

// ---- the menu and its actions -----------------------------------------------------------------------------------

TEST(NoteDetailMenuSheet, BelowNineHundredTheSheetCarriesPinStarAndConnections) {
    // The two widths on either side of the limit: at 899 the bar hides its three buttons, at 900
    // it shows them.
    for (const int width : {899, 900}) {
        NoteScreenRig r({makeNote(QStringLiteral("n1"), QStringLiteral("Plan"))});
        r.open("n1", QSize(width, 700));
        const bool wide = width >= 900;
        EXPECT_EQ(r.screen->pinButton()->isVisible(), wide) << width;
        EXPECT_EQ(r.screen->favoriteSlot()->isVisible(), wide) << width;
        EXPECT_EQ(r.screen->connectionsButton()->isVisible(), wide) << width;
        EXPECT_EQ(r.screen->connectionsButton()->toolTip(), QStringLiteral("View connections"));
        r.screen->showMenu();
        r.settle();
        auto* sheet = r.topContent<NoteDetailMenu>();
        ASSERT_NE(sheet, nullptr) << width;
        QStringList expected{"Version history", "Copy note", "Attachments", "Move to\u2026", "Archive", "Delete"};
        // The three entries stand in for the hidden buttons and come first, so a narrow sheet has
        // nine entries and a wide one six.
        if (!wide)
            expected = QStringList{"Pin", "Favorite", "View connections"} + expected;
        EXPECT_EQ(sheet->menu()->labels(), expected) << width;
        sheet->choose(QStringLiteral("copy"));
        r.settle();
        EXPECT_EQ(r.clipboard->text(), QStringLiteral("# Plan")) << "a title and an empty body";
    }
}

// The app bar's button and the narrow sheet's entry both open the graph around the note.
TEST(NoteDetailMenuSheet, ViewConnectionsOpensTheGraphFromTheBarAndTheSheet) {
    for (const int width : {899, 1000}) {
        NoteScreenRig r({makeNote(QStringLiteral("n1"), QStringLiteral("Plan"))});
        r.open("n1", QSize(width, 700));
        if (width >= 900) {
            QTest::mouseClick(r.screen->connectionsButton(), Qt::LeftButton);
        } else {
            // At 899 the button in the bar is hidden, so the same action is reached through the
            // sheet; both must end at the graph's location.
            r.screen->showMenu();
            r.settle();
            auto* sheet = r.topContent<NoteDetailMenu>();
            ASSERT_NE(sheet, nullptr);
            sheet->choose(QStringLiteral("graph"));
        }
        r.settle();
        EXPECT_EQ(r.navigator.location(), QStringLiteral("/graph")) << width;
    }
}

TEST(NoteDetailMenuSheet, PinIsUnpinWithTheAccentOnceSet) {
    // Calls the function that builds the entries directly, so no page or server is needed to check
    // the wording and colours.
    const auto entries = noteDetailMenuEntries({.narrow = true, .pinned = true});
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries[0].label, QStringLiteral("Unpin"));
    EXPECT_EQ(entries[0].iconColor, accentColor);
    EXPECT_EQ(entries.last().textColor, warningRed);
}

TEST(NoteDetailActions, PinTogglesAndTheBarFollows) {
    NoteScreenRig r({makeNote(QStringLiteral("n1"), QStringLiteral("Plan"))});
    r.open();
    EXPECT_EQ(r.screen->pinButton()->accessibleName(), QStringLiteral("Pin"));
    r.screen->togglePin();
    r.settle();
    EXPECT_EQ(r.server().writeLines(), QStringList{"POST /notes/n1/pin"});
    EXPECT_EQ(r.screen->pinButton()->accessibleName(), QStringLiteral("Unpin"));
    // The first pin was accepted; the second toggle is refused. The button must come back to
    // "Unpin", the state the server still has, and the toast offers to try again.
    r.server().outcome = NoteWriteOutcome::failure;
    r.screen->togglePin();
    r.settle();
    EXPECT_EQ(r.screen->pinButton()->accessibleName(), QStringLiteral("Unpin")) << "put back";
    ASSERT_TRUE(r.toast());
    EXPECT_EQ(r.toast()->action().kind(), ToastAction::Kind::retry);
}

TEST(NoteDetailActions, CopyWritesMarkdownAndSaysSo) {
    NoteScreenRig r({noteWithBody("n1", "  Trip ", {"Pack light"})});
    r.open();
    r.screen->copyNoteText();
    // The spaces around the title are trimmed, and a blank line separates the heading from the
    // body.
    EXPECT_EQ(r.clipboard->text(), QStringLiteral("# Trip\n\nPack light"));
    ASSERT_TRUE(r.toast());
    EXPECT_EQ(r.toast()->message(), QStringLiteral("Note copied"));

    NoteScreenRig empty({makeNote(QStringLiteral("n1"))});
    empty.open();
    empty.screen->copyNoteText();
    // The clipboard was not written at all, which is different from being given an empty text:
    // that would wipe out what the user had copied before.
    EXPECT_FALSE(empty.clipboard->text());
    EXPECT_FALSE(empty.toast()) << "nothing to copy, nothing said";
}

struct NoteMoveCase {
    const char* name;
    std::optional<LocationChoice> picked;
    // Compared as text, so the order of the keys counts as well.
    const char* body; // of the move's PUT; nullptr: none
};

// The typed text goes first, on version 1, and the server's answer makes that 2. The move must
// therefore say 2; sent on the version the page was opened with, it would be refused, because
// checkVersions is on.
TEST(NoteDetailActions, MoveSendsThePickedPlaceOnTheVersionTheSavesLeft) {
    const NoteMoveCase cases[] = {
        {"dismissed", std::nullopt, nullptr},
        {"the Inbox: out of project and area", LocationChoice::inbox(),
         R"({"expected_version":2,"project_id":null,"area_id":null})"},
        {"a project", LocationChoice::project(QStringLiteral("p2")), R"({"project_id":"p2","expected_version":2})"},
        {"an area", LocationChoice::area(QStringLiteral("a2")), R"({"area_id":"a2","expected_version":2})"},
    };
    for (const NoteMoveCase& c : cases) {
        NoteScreenRig r({noteWithBody("n1", "Plan", {"Alpha"})
                             .copyWith({.areaId = QStringLiteral("a1"), .projectId = QStringLiteral("p1")})});
        r.server().checkVersions = true;
        r.picked = c.picked;
        r.open();
        r.typeInBody(QStringLiteral("Typed "));
        r.screen->runMenuChoice(QStringLiteral("move"));
        r.settle();
        EXPECT_EQ(r.movePickers, 1) << c.name;
        QStringList bodies;
        for (const Json& put : r.puts())
            bodies << QString::fromStdString(put.dump());
        // The save before the picker goes out even when the picker is dismissed, so one PUT is the
        // least; a chosen place adds the second.
        ASSERT_EQ(bodies.size(), c.body ? 2 : 1) << c.name << ": the flush first";
        if (c.body) {
            EXPECT_EQ(bodies[1], QString::fromUtf8(c.body)) << c.name;
        }
    }
}

TEST(NoteDetailActions, MoveAndHistoryOpenNothingWhileTheSaveFails) {
    NoteScreenRig r({noteWithBody("n1", "Plan", {"Alpha"})});
    // A place is ready to be picked, so a picker that opened by mistake would show in the counter.
    r.picked = LocationChoice::inbox();
    r.open();
    r.typeInBody(QStringLiteral("Typed "));
    r.server().outcome = NoteWriteOutcome::failure;
    r.screen->runMenuChoice(QStringLiteral("move"));
    r.settle();
    r.screen->runMenuChoice(QStringLiteral("version_history"));
    r.settle();
    EXPECT_EQ(r.movePickers, 0);
    EXPECT_EQ(r.versionSheets, 0);
}

TEST(NoteDetailActions, ARestoredVersionIsBoundAfreshWithoutASaveTime) {
    NoteScreenRig r({noteWithBody("n1", "Plan", {"Alpha"})});
    // Makes the history sheet answer that a version was restored, which tells the page to load the
    // note again.
    r.restoreVersion = true;
    r.open();
    r.typeInBody(QStringLiteral("Typed "));
    r.pause();
    // First proves that a save time was on show, so that its absence at the end comes from the
    // restore.
    EXPECT_NE(r.screen->statusLine()->text().indexOf(QStringLiteral("Saved")), -1);
    // What the history's restore made on the server.
    r.server().editElsewhere(QStringLiteral("n1"),
                             Json{{"title", "Restored"}, {"content_delta", noteBody({"Older body"}).toStdString()}});
    r.screen->runMenuChoice(QStringLiteral("version_history"));
    r.settle();
    EXPECT_EQ(r.versionSheets, 1);
    ASSERT_EQ(r.screen->state(), NoteDetailScreen::State::note);
    EXPECT_EQ(r.screen->titleField()->title(), QStringLiteral("Restored"));
    EXPECT_EQ(r.editor().toPlainText(), QStringLiteral("Older body"));
    EXPECT_EQ(r.screen->statusLine()->text(), QStringLiteral("2 words"));
}

TEST(NoteDetailActions, ArchiveLeavesAfterSavingAndStaysOnAFailure) {
    NoteScreenRig r({noteWithBody("n1", "Plan", {"Alpha"})});
    r.open();
    r.server().outcome = NoteWriteOutcome::failure;
    r.screen->archiveNote();
    r.settle();
    EXPECT_EQ(r.navigator.location(), QStringLiteral("/notes/n1"));
    ASSERT_TRUE(r.toast());
    EXPECT_EQ(r.toast()->action().kind(), ToastAction::Kind::retry);
    r.server().outcome = NoteWriteOutcome::ok;
    // Typed between the refused archive and its Retry, so the second attempt also has text to
    // save. The writes show the order: the archive goes again, then the PUT, and then the page
    // leaves.
    r.typeInBody(QStringLiteral("Typed "));
    r.toast()->action().callback()();
    r.settle();
    EXPECT_EQ(r.server().writeLines(),
              (QStringList{"POST /notes/n1/archive", "POST /notes/n1/archive", "PUT /notes/n1"}));
    EXPECT_EQ(r.navigator.location(), QStringLiteral("/notes"));
}

struct NoteDeleteCase {
    const char* title;
    const char* question;
};

TEST(NoteDetailActions, DeleteAsksByNameThenGoesWithoutSavingAndUndoBringsItBack) {
    const NoteDeleteCase cases[] = {
        {"Groceries", "Are you sure you want to delete \"Groceries\"?"},
        {"", "Are you sure you want to delete this untitled note?"},
    };
    for (const NoteDeleteCase& c : cases) {
        NoteScreenRig r({noteWithBody("n1", c.title, {"Alpha"})});
        r.open();
        // Leaves unsaved text behind on purpose, to show that a delete does not flush it the way
        // the other exits do.
        r.typeInBody(QStringLiteral("Unsaved "));
        r.screen->runMenuChoice(QStringLiteral("delete"));
        r.settle();
        auto* question = r.topContent<ChoiceDialog>();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->title(), QStringLiteral("Delete note"));
        EXPECT_EQ(question->text(), QString::fromUtf8(c.question));
        question->choose(QStringLiteral("delete"));
        r.settle();
        EXPECT_EQ(r.navigator.location(), QStringLiteral("/notes"));
        // Passes the 1500 ms at which the typed text would have been saved, while the Undo can
        // still be taken.
        r.pause(std::chrono::seconds(2));
        EXPECT_TRUE(r.puts().isEmpty()) << "nothing is saved into a note being deleted";
        ASSERT_TRUE(r.toast());
        EXPECT_EQ(r.toast()->message(), QStringLiteral("Note deleted"));
        r.toast()->action().callback()();
        r.settle();
        ASSERT_TRUE(r.rig->shownNote("n1"));
        // The note returns as it was last stored, with "Alpha" and without "Unsaved ", which had
        // not been saved.
        EXPECT_EQ(r.rig->shownNote("n1")->contentDelta(), noteBody({"Alpha"})) << "the same note and document";
        r.pause(std::chrono::seconds(10));
        EXPECT_TRUE(r.server().writes.isEmpty()) << "no delete and no re-create went out";
    }
}

TEST(NoteDetailActions, DeleteCancelledKeepsThePage) {
    NoteScreenRig r({noteWithBody("n1", "Plan", {"Alpha"})});
    r.open();
    r.screen->confirmAndDelete();
    r.settle();
    auto* question = r.topContent<ChoiceDialog>();
    ASSERT_NE(question, nullptr);
    // The typed text and the page are not in question here: cancelling must leave both the
    // location and the note in the list untouched.
    question->choose(QStringLiteral("cancel"));
    r.settle();
    EXPECT_EQ(r.navigator.location(), QStringLiteral("/notes/n1"));
    EXPECT_TRUE(r.rig->shownNote("n1"));
}

// ---- the mention reveal -----------------------------------------------------------------------------------------

TEST(NoteDetailMention, SelectsTheMentioningBlockThenLeavesTheCaretAtItsStart) {
    // Sixty lines do not fit a page 500 high, so block 40 can come into view only if the page
    // scrolls to it.
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("Filler line %1").arg(i);
    Json document = Json::parse(noteBody(lines).toStdString());
    // Replaces the text of block 40 with three pieces, of which the middle one is the mention and
    // takes one character. Its length is 4 + 1 + 9 = 14, the end of the selection expected below.
    document["document"]["children"][40]["data"]["delta"] =
        Json::array({Json{{"insert", "Ask "}},
                     Json{{"insert", "\xEF\xBF\xBC"},
                          {"attributes", {{"mention", {{"id", "p1"}, {"type", "person"}, {"name", "Ada"}}}}}},
                     Json{{"insert", " about it"}}});
    Note note = makeNote(QStringLiteral("n1"), QStringLiteral("Long"))
                    .copyWith({.contentDelta = QString::fromStdString(document.dump())});
    NoteScreenRig r({note});
    r.open("n1", QSize(1000, 500), QStringLiteral("p1"));
    // Before the delay there may be no selection or one elsewhere, so both are accepted; what must
    // not happen yet is a selection in block 40.
    EXPECT_FALSE(r.editor().editorState().selection().has_value() &&
                 r.editor().editorState().selection()->head.path == BlockPath{40})
        << "not before 300 ms";
    r.pause(std::chrono::milliseconds(300));
    BlockEditorView* view = r.screen->editorView()->editorView();
    EXPECT_EQ(r.editor().editorState().selection(), (EditorSelection{{{40}, 0}, {{40}, 14}}));
    // The block has to lie between the first and the last visible one, and the scroll bar must
    // have left the top.
    EXPECT_LE(view->firstVisibleBlockIndex(), 40);
    EXPECT_GE(view->lastVisibleBlockIndex(), 40);
    EXPECT_GT(view->verticalScrollBar()->value(), 0);
    // The selection is just a highlight. Afterwards it shrinks to a caret at the block's start, so
    // that typing does not replace the text that was marked.
    r.pause(std::chrono::milliseconds(1500));
    EXPECT_EQ(r.editor().editorState().selection(), EditorSelection::caret({40}, 0));
}

} // namespace
} // namespace korvella
