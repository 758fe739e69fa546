/*
 * Drives the daily note panel and the note panel inside a real window and checks three things: the
 * mode each panel is in, the text it shows, and the bodies of the PUT requests its saves produce.
 * The fixture holds the rig (server state, timers, provider container), the window and a plain
 * widget to click on when a test has to leave the panel. A test first arranges the server state,
 * then usually loads the rig, then places a panel, because the panel reads that state as it opens.
 * Edits go straight into the editor state, and an autosave is provoked by advancing the rig's
 * timers rather than by waiting.
 */
#include "core/storage/editor_draft_store.h"
#include "features/editor/autosave_indicator.h"
#include "features/editor/view/block_editor_view.h"
#include "features/editor/view/unified_editor.h"
#include "features/notes/daily_note_panel.h"
#include "features/notes/daily_note_preferences.h"
#include "features/notes/note_detail_panel.h"
#include "features/notes/note_panel_parts.h"
#include "features/notes/note_panel_session.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/icon_button.h"
#include "support/daily_note_view_rig.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using namespace std::chrono_literals;
using test::editorDocumentText;
using test::makeNote;
using test::todaysDailyNote;

// A note of the stand-in with a title and a document of `lines`.
Note panelNote(const char* id, const char* title, const QStringList& lines, std::optional<QString> content = {}) {
    // Works on a copy of the generated fields and replaces just the document and the plain
    // content, so the id and title pass through unchanged.
    Note::Fields f = makeNote(QString::fromLatin1(id), QString::fromLatin1(title), 2).fields();
    if (!lines.isEmpty())
        f.contentDelta = editorDocumentText(lines);
    // An explicit `content` wins, which lets a test make the two disagree: lines {"From the
    // document"} with content "  " give a full document beside blank content. Otherwise the
    // content is the lines joined by newlines, or absent when there are none.
    f.content = content ? content : (lines.isEmpty() ? std::nullopt : std::optional<QString>(lines.join('\n')));
    return Note(std::move(f));
}

// A panel of the detail panel in a window beside a plain widget to click on, over the signed-in rig.
class NotePanelsTest : public ::testing::Test {
protected:
    // Many expected strings below rest on these defaults: the daily note reads "Went for a run"
    // and n1 is titled "Plan" and reads "Buy milk". Changing either text means changing those
    // tests, including the deletion length in the clearing test.
    explicit NotePanelsTest(QList<Note> notes = {todaysDailyNote(QStringLiteral("Went for a run"),
                                                                 {QStringLiteral("Went for a run")}),
                                                 panelNote("n1", "Plan", {QStringLiteral("Buy milk")})})
        : rig(std::move(notes)) {
        window.resize(900, 700);
        setProviderScope(&window, rig.container());
        // Constructing the layout on the window installs it there, and place() relies on that when
        // it asks for window.layout().
        auto* row = new QHBoxLayout(&window);
        outside = new QWidget(&window);
        outside->setMinimumSize(200, 200);
        row->addWidget(outside);
        // The callback ignores its values; lastToast() reads the provider itself.
        toasts = rig.container().listen(toastProvider, [](const auto&) {});
    }
    // Runs several rounds because work finished in one can post more for the next. Deferred
    // deletes are sent explicitly, since Qt holds back deleteLater() until control returns to the
    // event loop, which does not happen inside a test body.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            rig.state.settle();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Adds the panel to the window's layout and waits for activation, which keyboard focus depends
    // on. The check is EXPECT and not ASSERT because a fatal assertion can't be used in a function
    // that returns a value. Calling it twice leaves both panels side by side in the same window.
    template <class Panel> Panel* place(Panel* panel) {
        window.layout()->addWidget(panel);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        settle();
        return panel;
    }
    DailyNotePanel* dailyPanel() { return place(new DailyNotePanel(rig.container(), &navigator, &window)); }
    NoteDetailPanel* notePanel(const char* id = "n1") {
        return place(new NoteDetailPanel(rig.container(), &navigator, QString::fromLatin1(id), &window));
    }
    // Clicks at a fixed point near the top left corner, in the widget's own coordinates, so the
    // widget must be larger than 10 by 10 pixels.
    void click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        settle();
    }
    // Inserts at offset 0 of the first block, so new text lands before the old: "First. " and then
    // "Second. " on "Buy milk" give "Second. First. Buy milk". The editor must exist, so editing
    // has to be started first.
    void typeInto(UnifiedEditorController* editor, const QString& text) {
        editor->editorState().apply(Transaction().insertText({0}, 0, text));
        settle();
    }
    // Moves the rig's timers on by 1500 ms without real waiting; the tests count on that being
    // long enough for an autosave to be sent.
    void pause() {
        rig.state.timers.advance(1500ms);
        settle();
    }
    // The bodies of the note writes sent, in order.
    QList<Json> puts() {
        // A PUT without data still adds a null Json, so the size of the list is the number of PUTs
        // sent.
        QList<Json> bodies;
        for (const HttpRequest& write : rig.state.server.writes)
            if (write.method == QLatin1String("PUT"))
                bodies << write.data.value_or(Json());
        return bodies;
    }
    // A missing key and a value that isn't a string both come back as an empty string. A test that
    // must tell "sent empty" from "not sent" has to check contains() as well.
    static QString textOf(const Json& body, const char* key) {
        const auto it = body.find(key);
        return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    }
    // The plain text of a sent document.
    static QString documentTextOf(const Json& body) {
        // Reads the document back through an editor controller, so the tests compare text and
        // don't depend on how the document is serialised.
        auto controller = UnifiedEditorController::fromContent(std::nullopt, textOf(body, "content_delta"));
        return controller->toPlainText();
    }
    std::optional<QString> lastToast() {
        const auto& toast = rig.container().read(toastProvider);
        return toast ? std::optional<QString>(toast->message()) : std::nullopt;
    }

    // Members are destroyed in reverse order, so the window and the panels it owns go before the
    // navigator they point to and the rig whose container they use. Keep the rig and the navigator
    // declared ahead of the window.
    test::DailyNoteViewRig rig;
    test::RecordingNavigator navigator;
    QWidget window;
    QWidget* outside = nullptr;
    Subscription toasts;
};

// ---- today's note in the panel

TEST_F(NotePanelsTest, DailyPanelShowsThePreviewAndEditsInPlace) {
    rig.load();
    auto* panel = dailyPanel();
    ASSERT_EQ(panel->mode(), DailyNotePanel::Mode::preview);
    EXPECT_EQ(panel->previewDocument()->toPlainText(), QStringLiteral("Went for a run"));
    // Where the first line's text starts, in the panel: it stays put when the editor takes over.
    const auto firstLineLeft = [panel](UnifiedEditor* view) {
        // The position is mapped to the panel because the preview and the editor have separate
        // viewports whose own coordinates can't be compared.
        const auto area = view->editorView()->blockArea({0});
        return area ? view->editorView()->viewport()->mapTo(panel, area->firstLine.topLeft().toPoint()).x() : -1;
    };
    // Measured before startEditing(), while the preview is still the view on show.
    const int previewLeft = firstLineLeft(panel->previewView());
    panel->startEditing();
    settle();
    EXPECT_EQ(panel->mode(), DailyNotePanel::Mode::editing);
    ASSERT_NE(panel->editorView(), nullptr);
    EXPECT_EQ(firstLineLeft(panel->editorView()), previewLeft) << "the text does not shift when editing starts";
    EXPECT_TRUE(rig.container().read(dailyNotePanelEditingProvider));
    ASSERT_NE(panel->editorView(), nullptr);
    EXPECT_EQ(panel->editorView()->effectivePlaceholder(),
              QStringLiteral("What's on your mind today? (@ to mention, / for commands)"));
    typeInto(panel->session().editor(), QStringLiteral("Then coffee. "));
    pause();
    ASSERT_EQ(puts().size(), 1);
    EXPECT_EQ(documentTextOf(puts()[0]), QStringLiteral("Then coffee. Went for a run"));
    EXPECT_EQ(panel->indicator()->text(), QStringLiteral("Saved · just now"));
}

// The status under either panel's editor says what became of the last save, never "Saved" for a write kept in the
// offline queue or refused; the next save that is taken says "Saved" again.
TEST_F(NotePanelsTest, PanelStatusSaysWhatBecameOfTheSave) {
    struct Case {
        const char* name;
        NoteWriteOutcome outcome;
        const char* status;
    };
    const Case cases[] = {
        {"taken", NoteWriteOutcome::ok, "Saved \u00B7 just now"},
        {"queued offline", NoteWriteOutcome::queued, "Saved offline \u00B7 not synced yet"},
        {"refused", NoteWriteOutcome::failure, "Couldn't save"},
    };
    rig.load();
    auto* daily = dailyPanel();
    // Editing is started by call and not by click, because a click outside a panel ends its
    // editing and both must stay open here.
    daily->startEditing();
    auto* note = notePanel();
    note->startEditing();
    settle();
    struct Panel {
        const char* name;
        UnifiedEditorController* editor;
        AutosaveIndicator* indicator;
    };
    // These pointers are taken once and used through the whole loop, which holds only while both
    // sessions keep editing.
    const Panel panels[] = {{"daily note", daily->session().editor(), daily->indicator()},
                            {"note", note->session().editor(), note->indicator()}};
    for (const Panel& panel : panels) {
        ASSERT_NE(panel.editor, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(panel.name) + ", " + c.name);
            // Set before the pause, since the write goes out while the timers advance.
            rig.state.server.outcome = c.outcome;
            typeInto(panel.editor, QStringLiteral("More. "));
            pause();
            EXPECT_EQ(panel.indicator->text(), QString::fromUtf8(c.status));
            EXPECT_TRUE(panel.indicator->isVisible());
        }
        // The cases end on a refusal, so this save shows the status recovering from "Couldn't
        // save" and leaves the server accepting writes for the next panel.
        rig.state.server.outcome = NoteWriteOutcome::ok;
        typeInto(panel.editor, QStringLiteral("Again. "));
        pause();
        EXPECT_EQ(panel.indicator->text(), QStringLiteral("Saved \u00B7 just now"));
    }
}

TEST_F(NotePanelsTest, DailyPanelStates) {
    rig.dailyByDate.clear();
    rig.load();
    auto* panel = dailyPanel();
    EXPECT_EQ(panel->mode(), DailyNotePanel::Mode::none);
    EXPECT_EQ(panel->stateText(), QStringLiteral("No daily note"));
}

TEST_F(NotePanelsTest, DailyPanelLoadingState) {
    // With the reply held, settle() can't finish the read, so the panel stays in its loading mode
    // until dailyHeld is resolved. The test subscribes to the daily note itself in place of
    // rig.load().
    rig.holdDaily = true;
    rig.daily = rig.container().listen(dailyNoteProvider, [](const auto&) {});
    auto* panel = dailyPanel();
    EXPECT_EQ(panel->mode(), DailyNotePanel::Mode::loading);
    EXPECT_EQ(panel->stateText(), QStringLiteral("Loading…"));
    rig.dailyHeld.resolve();
    settle();
    EXPECT_EQ(panel->mode(), DailyNotePanel::Mode::preview);
}

TEST_F(NotePanelsTest, DailyPanelSelectingATaskSavesAndEndsEditing) {
    rig.load();
    auto* panel = dailyPanel();
    panel->startEditing();
    settle();
    typeInto(panel->session().editor(), QStringLiteral("Pending "));
    // No pause() has run, so nothing is sent yet; the single write checked below therefore comes
    // from opening the task and not from the autosave timer.
    ASSERT_TRUE(puts().isEmpty());
    DetailPanel::openTask(rig.container(), QStringLiteral("t1"));
    settle();
    EXPECT_FALSE(rig.container().read(dailyNotePanelEditingProvider));
    EXPECT_FALSE(panel->session().editing());
    ASSERT_EQ(puts().size(), 1);
    EXPECT_EQ(documentTextOf(puts()[0]), QStringLiteral("Pending Went for a run"));
}

TEST_F(NotePanelsTest, DailyPanelAClickOutsideSavesAndEndsEditing) {
    rig.load();
    auto* panel = dailyPanel();
    panel->startEditing();
    settle();
    typeInto(panel->session().editor(), QStringLiteral("Later "));
    // Again without a pause: leaving the panel sends the pending text itself, and the preview then
    // shows the edited text.
    click(outside);
    EXPECT_EQ(panel->mode(), DailyNotePanel::Mode::preview);
    EXPECT_FALSE(rig.container().read(dailyNotePanelEditingProvider));
    ASSERT_EQ(puts().size(), 1);
    EXPECT_EQ(panel->previewDocument()->toPlainText(), QStringLiteral("Later Went for a run"));
}

TEST_F(NotePanelsTest, DailyPanelTapOnThePromptStartsEditing) {
    // Blank content and no document lines: spaces alone count as nothing written, so the panel
    // offers the prompt instead of a preview.
    rig.state.server.notes = Json::array({todaysDailyNote(QStringLiteral("  ")).toJson()});
    rig.load();
    auto* panel = dailyPanel();
    ASSERT_EQ(panel->mode(), DailyNotePanel::Mode::prompt);
    click(panel->prompt());
    EXPECT_EQ(panel->mode(), DailyNotePanel::Mode::editing);
}

TEST_F(NotePanelsTest, DailyPanelShowsADocumentWhoseContentIsBlank) {
    // The reverse of the prompt case: the content is blank but the document has text, so blank
    // content alone must not lead to the prompt.
    rig.state.server.notes =
        Json::array({todaysDailyNote(QStringLiteral(" "), {QStringLiteral("Only in the document")}).toJson()});
    rig.load();
    auto* panel = dailyPanel();
    ASSERT_EQ(panel->mode(), DailyNotePanel::Mode::preview);
    EXPECT_EQ(panel->previewDocument()->toPlainText(), QStringLiteral("Only in the document"));
}

TEST_F(NotePanelsTest, DailyPanelRestoresANewerDraft) {
    rig.load();
    auto drafts = rig.container().read(editorDraftStoreProvider);
    // The draft has to be stored before editing starts, because startEditing() is where it
    // replaces the loaded "Went for a run".
    runSync(drafts->save(QStringLiteral("note"), QStringLiteral("daily"), editorDocumentText({QStringLiteral("Draft")}),
                         std::nullopt, 4));
    auto* panel = dailyPanel();
    panel->startEditing();
    settle();
    EXPECT_EQ(panel->session().editor()->toPlainText(), QStringLiteral("Draft"));
    EXPECT_EQ(lastToast(), QStringLiteral("Restored unsaved changes"));
    // Nothing is typed after the restore, so the PUT shows that a restored draft counts as an
    // unsaved change by itself.
    pause();
    ASSERT_EQ(puts().size(), 1);
    EXPECT_EQ(documentTextOf(puts()[0]), QStringLiteral("Draft"));
}

// ---- a note in the panel

TEST_F(NotePanelsTest, NotePanelReadsThenEditsWithTheFocusInTheEditor) {
    rig.state.server.notes = Json::array({makeNote(QStringLiteral("empty")).toJson()});
    rig.load();
    auto* panel = notePanel("empty");
    ASSERT_EQ(panel->mode(), NoteDetailPanel::Mode::read);
    EXPECT_EQ(panel->titleRow(), nullptr);
    EXPECT_EQ(panel->readBody(), nullptr);
    ASSERT_NE(panel->prompt(), nullptr);
    click(panel->prompt());
    ASSERT_EQ(panel->mode(), NoteDetailPanel::Mode::edit);
    EXPECT_EQ(panel->editorView()->effectivePlaceholder(),
              QStringLiteral("Start writing… (@ to mention, / for commands)"));
    // Holds only in an active window, which place() waits for.
    EXPECT_TRUE(panel->editorView()->editorView()->hasFocus());
}

TEST_F(NotePanelsTest, NotePanelShowsTitlePinAndBody) {
    Note pinned = panelNote("n2", "Groceries", {QStringLiteral("Eggs")}).copyWith({.isPinned = true});
    rig.state.server.notes = Json::array({pinned.toJson()});
    rig.load();
    auto* panel = notePanel("n2");
    ASSERT_NE(panel->titleText(), nullptr);
    EXPECT_EQ(panel->titleText()->text(), QStringLiteral("Groceries"));
    EXPECT_NE(panel->pinMark(), nullptr);
    ASSERT_NE(panel->readDocument(), nullptr);
    EXPECT_EQ(panel->readDocument()->toPlainText(), QStringLiteral("Eggs"));
    click(panel->titleRow());
    ASSERT_EQ(panel->mode(), NoteDetailPanel::Mode::edit);
    EXPECT_EQ(panel->titleField()->text(), QStringLiteral("Groceries"));
    // The button is named after what a click would do, so a pinned note offers "Unpin" and, once
    // clicked, "Pin".
    EXPECT_EQ(panel->pinButton()->accessibleName(), QStringLiteral("Unpin"));
    click(panel->pinButton());
    EXPECT_EQ(panel->pinButton()->accessibleName(), QStringLiteral("Pin"));
}

TEST_F(NotePanelsTest, NotePanelShowsADocumentWhoseContentIsBlank) {
    rig.state.server.notes =
        Json::array({panelNote("n3", "", {QStringLiteral("From the document")}, QStringLiteral("  ")).toJson()});
    rig.load();
    auto* panel = notePanel("n3");
    ASSERT_NE(panel->readDocument(), nullptr);
    EXPECT_EQ(panel->readDocument()->toPlainText(), QStringLiteral("From the document"));
    EXPECT_EQ(panel->prompt(), nullptr);
}

// What the user cleared is saved cleared; only a whole note going blank waits for the way out.
struct ClearedCase {
    const char* name;
    bool clearTitle;
    bool clearBody;
    // When set, the autosave pause must send nothing and the write goes out on the click outside.
    bool heldUntilLeaving;
    const char* sentTitle;
    const char* sentText;
};

class NotePanelClears : public NotePanelsTest, public ::testing::WithParamInterface<ClearedCase> {};

TEST_P(NotePanelClears, SendWhatTheUserLeft) {
    const ClearedCase& c = GetParam();
    rig.load();
    auto* panel = notePanel("n1");
    panel->startEditing();
    settle();
    if (c.clearTitle) {
        panel->titleField()->selectAll();
        // A real key press on the selection counts as a user edit; QLineEdit::setText() would not
        // emit textEdited.
        QTest::keyClick(panel->titleField(), Qt::Key_Backspace);
    }
    // Eight is the length of "Buy milk", the whole text of n1's only block.
    if (c.clearBody)
        panel->session().editor()->editorState().apply(Transaction().deleteText({0}, 0, 8));
    settle();
    pause();
    if (c.heldUntilLeaving) {
        EXPECT_TRUE(puts().isEmpty());
        click(outside);
    }
    // One write in either route: from the pause for a single cleared field, from leaving when both
    // are cleared.
    ASSERT_EQ(puts().size(), 1);
    EXPECT_EQ(textOf(puts()[0], "title"), QString::fromUtf8(c.sentTitle));
    // Checked by presence because documentTextOf() can't show whether an empty text was sent or
    // the key was left out.
    EXPECT_TRUE(puts()[0].contains("content_delta"));
    EXPECT_EQ(documentTextOf(puts()[0]), QString::fromUtf8(c.sentText));
}

// The last argument turns each case's name into part of the test name, so the names must be unique
// and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fields, NotePanelClears,
                         ::testing::Values(ClearedCase{"Title", true, false, false, "", "Buy milk"},
                                           ClearedCase{"Body", false, true, false, "Plan", ""},
                                           ClearedCase{"Both", true, true, true, "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotePanelsTest, NotePanelSwitchingToATaskSavesAndCloses) {
    rig.load();
    // Selects the note first, so that opening the task below is a change of selection away from
    // this note.
    DetailPanel::openNote(rig.container(), QStringLiteral("n1"));
    auto* panel = notePanel("n1");
    panel->startEditing();
    settle();
    typeInto(panel->session().editor(), QStringLiteral("And bread. "));
    DetailPanel::openTask(rig.container(), QStringLiteral("t1"));
    settle();
    EXPECT_EQ(panel->mode(), NoteDetailPanel::Mode::read);
    ASSERT_EQ(puts().size(), 1);
    EXPECT_EQ(documentTextOf(puts()[0]), QStringLiteral("And bread. Buy milk"));
}

TEST_F(NotePanelsTest, NotePanelOpenedAgainShowsASaveMadeElsewhere) {
    rig.load();
    // Destroys the first panel outright, so the second one can't show text remembered by an
    // earlier session.
    delete notePanel("n1");
    settle();
    runSync(rig.state.mutations().updateNote(
        QStringLiteral("n1"), UpdateNoteRequest({.contentDelta = editorDocumentText({QStringLiteral("Elsewhere")})})));
    settle();
    auto* panel = notePanel("n1");
    ASSERT_NE(panel->readDocument(), nullptr);
    EXPECT_EQ(panel->readDocument()->toPlainText(), QStringLiteral("Elsewhere"));
}

// The loaded copy of the note stays as it was when the panel opened (the notes list cannot be read here), so only
// the panel's own memory of its saves keeps the second edit from starting over the old text.
TEST_F(NotePanelsTest, NotePanelEditsAgainFromWhatItSaved) {
    rig.state.server.failLists = true;
    auto* panel = notePanel("n1");
    ASSERT_EQ(panel->mode(), NoteDetailPanel::Mode::read);
    panel->startEditing();
    settle();
    typeInto(panel->session().editor(), QStringLiteral("First. "));
    pause();
    click(outside);
    // Still one write after the click outside: the pause had already saved the text, and leaving
    // with nothing new sends no second PUT.
    ASSERT_EQ(puts().size(), 1);
    EXPECT_EQ(panel->readDocument()->toPlainText(), QStringLiteral("First. Buy milk"));

    // The click goes to the viewport because that is the child of a Qt scroll area that receives
    // mouse events.
    click(panel->readBody()->editorView()->viewport());
    ASSERT_EQ(panel->mode(), NoteDetailPanel::Mode::edit);
    EXPECT_EQ(panel->session().editor()->toPlainText(), QStringLiteral("First. Buy milk"));
    typeInto(panel->session().editor(), QStringLiteral("Second. "));
    pause();
    ASSERT_EQ(puts().size(), 2);
    // Had the second edit started from the copy loaded at opening, this would read "Second. Buy
    // milk" and the first save would be lost.
    EXPECT_EQ(documentTextOf(puts()[1]), QStringLiteral("Second. First. Buy milk"));
}

TEST_F(NotePanelsTest, NotePanelLoadFailureSaysSo) {
    // Both single reads and lists fail, so the panel has neither way to obtain the note and must
    // end in its error mode.
    rig.state.server.failGets = true;
    rig.state.server.failLists = true;
    auto* panel = notePanel("missing");
    EXPECT_EQ(panel->mode(), NoteDetailPanel::Mode::error);
    EXPECT_EQ(panel->stateText(), QStringLiteral("Couldn't load note."));
}

} // namespace
} // namespace korvella
