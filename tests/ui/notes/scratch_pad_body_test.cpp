// The scratch pad panel over a scripted pad: loading and the caret, saving and closing, another window's text on
// window focus, the conflict question, and "Save as Note" with its dialog.
#include "features/editor/engine/document_text.h"
#include "features/editor/engine/editor_autosaver.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/view/block_editor_view.h"
#include "features/editor/view/unified_editor.h"
#include "features/notes/save_note_dialog.h"
#include "features/notes/scratch_pad_body.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "support/log_capture.h"
#include "support/project_fixtures.h"
#include "support/scratch_pad_view_rig.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

using Fault = test::ScratchPadServer::Fault;

// One panel in a shown window over a pad holding `lines`; its close is counted. `open()` makes the panel, so a test
// can script the server first.
struct ScratchPadBodyRig {
    // An empty `lines` gives the server a note with no content delta at all, not an empty
    // document, so the empty-pad cases also cover a pad that was never written. With `openNow`
    // false, `body` stays null until `open()` runs, and helpers that go through `body` must not be
    // called before then.
    explicit ScratchPadBodyRig(QStringList lines = {}, bool openNow = true, QList<AreaWithProjects> areas = {},
                               QList<Project> projects = {})
        : rig(test::noteFixture(QStringLiteral("pad"), lines.join(QLatin1Char('\n')),
                                lines.isEmpty() ? std::optional<QString>() : test::editorDocumentText(lines)),
              std::move(areas), std::move(projects)) {
        if (openNow)
            open();
    }
    // Can run again after a test has deleted the first panel: the container and the server in
    // `rig` live on, so the second panel meets whatever state the first one left behind.
    void open() {
        // The window is up (and active) before the panel comes, as the overlay comes into a window in use.
        QWidget* window = rig.makeWindow();
        window->show();
        rig.settle();
        ScratchPadBodyHost host;
        // The callback captures `this`, so the rig must stay at one address for as long as the
        // panel lives.
        host.close = [this] { ++closes; };
        host.hint = QString::fromUtf8(ScratchPadBody::overlayHint);
        body = new ScratchPadBody(rig.container, std::move(host), window);
        body->resize(window->size());
        body->show();
        rig.settle();
    }

    // Gives an empty string both for an empty pad and for a pad with no controller yet. A test
    // that must tell the two apart checks `editorReady()` as well.
    QString editorText() const { return body->controller() ? body->controller()->toPlainText() : QString(); }
    // Types at the end of the last block, as a keystroke would.
    void type(const QString& text) {
        // The edit goes straight into the editor state and ignores the caret. For a pad opened
        // with "Groceries" the blocks are "Groceries" and the fresh empty one, so `last` is 1, the
        // offset is 0, and typing "eggs" gives "Groceries\neggs". A block without text has no
        // delta to measure, hence the fallback to 0.
        EditorState& state = body->controller()->editorState();
        const int last = int(state.document().blocks().size()) - 1;
        const BlockNode& block = state.document().blocks().back();
        Transaction typing;
        typing.insertText({last}, block.hasText() ? block.delta->length() : 0, text);
        typing.kind = EditKind::Typing;
        state.apply(typing);
        rig.settle();
    }
    // Moves the rig's timers by exactly the debounce, so no test waits in real time; the settle
    // after it lets the save that the timer starts reach the scripted server.
    void afterDebounce() {
        rig.timers.advance(ScratchPadBody::debounce);
        rig.settle();
    }
    // Sends the activation event by hand, so the result does not depend on a window system. It
    // does not make the window the active one for Qt, which is why the test about keyboard focus
    // calls `setActiveWindow` itself.
    void focusWindow() {
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(rig.window.get(), &activate);
        rig.settle();
    }
    Overlay* topOverlay() { return OverlayHost::of(rig.window.get())->topOverlay(); }
    // Null means either no overlay at all or one whose content is of another type, so the same
    // call serves to check that a dialog has gone.
    template <class T> T* dialog() {
        Overlay* top = topOverlay();
        return top ? qobject_cast<T*>(top->content()) : nullptr;
    }
    // Reads what the server holds, not what the editor shows. Comparing it with `editorText()`
    // tells saved text from text that is still local.
    QString storedText() { return scratchPadStoredPlainText(rig.server->pad.stored); }

    test::ScratchPadViewRig rig;
    // A plain pointer that is not cleared when a test deletes the panel. After such a delete, use
    // just `rig` and `storedText()`, or set it to null and call `open()` again.
    ScratchPadBody* body = nullptr;
    int closes = 0;
};

TEST(ScratchPadBody, OpensTheNoteWithTheCaretOnAFreshLineOrAtTheStart) {
    struct CaretCase {
        const char* name;
        QStringList lines;
        QString text;
        BlockPath caretBlock;
    };
    // The caret needs an empty last block. "Groceries", "milk" gets a third block, so the text
    // ends in a line break and the caret is at {2}; a pad that already ends in an empty line
    // reuses it at {1}, and an empty pad has its single block at {0}.
    const CaretCase cases[] = {
        {"last line has text", {"Groceries", "milk"}, "Groceries\nmilk\n", {2}},
        {"empty pad", {}, "", {0}},
        {"last line already empty", {"Groceries", ""}, "Groceries\n", {1}},
    };
    for (const CaretCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchPadBodyRig r(c.lines);
        ASSERT_TRUE(r.body->editorReady());
        // `bodyText()` is the message shown in place of the editor, so it is empty once the editor
        // is up.
        EXPECT_EQ(r.body->bodyText(), QString());
        EXPECT_EQ(r.editorText(), c.text);
        const auto& selection = r.body->controller()->editorState().selection();
        ASSERT_TRUE(selection);
        EXPECT_EQ(selection->head.path, c.caretBlock);
        EXPECT_EQ(selection->head.offset, 0);
        EXPECT_EQ(r.rig.server->pad.gets, 1);
        EXPECT_EQ(r.body->footerText(), QString::fromUtf8(ScratchPadBody::overlayHint));
    }
}

TEST(ScratchPadBody, AFailedLoadShowsTheErrorUntilAWindowFocusLoadsIt) {
    // Opening is put off because the panel asks for the note as soon as it comes up; the fault has
    // to be in the list before that request.
    ScratchPadBodyRig r({}, false);
    r.rig.server->pad.getFaults = {Fault::network};
    r.open();
    EXPECT_FALSE(r.body->editorReady());
    EXPECT_EQ(r.body->bodyText(), QStringLiteral("Could not load scratch pad"));

    // The list held a single fault, so this second request succeeds. The count of 2 below is the
    // failed load plus this one.
    r.focusWindow();
    EXPECT_TRUE(r.body->editorReady()) << "an empty pad opens too";
    EXPECT_EQ(r.body->bodyText(), QString());
    EXPECT_EQ(r.rig.server->pad.gets, 2);
}

TEST(ScratchPadBody, TypingIsSavedAfterTheDebounceAndShownAsSaved) {
    ScratchPadBodyRig r({"Groceries"});
    r.type(QStringLiteral("eggs"));
    EXPECT_TRUE(r.body->autosaver()->isPending());
    EXPECT_TRUE(r.rig.server->pad.puts.isEmpty());
    r.afterDebounce();
    // One save, not two: the fresh line added on opening and the typed text fall within the same
    // debounce and go out together.
    ASSERT_EQ(r.rig.server->pad.puts.size(), 1);
    EXPECT_EQ(r.storedText(), QStringLiteral("Groceries\neggs"));
    EXPECT_FALSE(r.body->autosaver()->isPending());
    // An exact comparison works because the time comes from the rig's own clock and not from the
    // system's.
    EXPECT_EQ(r.body->lastSavedAt(), std::optional<DateTime>(r.rig.clock.nowUtc()));
}

TEST(ScratchPadBody, EscapeAndCloseSaveWhatIsPendingBeforeClosing) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Close");
        ScratchPadBodyRig r({"Groceries"});
        r.type(QStringLiteral("milk"));
        // The held update stays unanswered until `releaseUpdate()`, which opens a gap between
        // sending and finishing. Without it the save and the close would both be over after one
        // settle, and their order could not be checked.
        r.rig.server->pad.updateFaults = {Fault::hold};
        if (escape)
            QTest::keyClick(r.body->editor()->editorView(), Qt::Key_Escape);
        else
            QTest::mouseClick(r.body->closeButton(), Qt::LeftButton);
        r.rig.settle();
        // The timers have not been advanced here, so this request comes from the close itself and
        // not from the debounce.
        ASSERT_EQ(r.rig.server->pad.puts.size(), 1) << "the flush sends at once";
        EXPECT_EQ(r.closes, 0) << "not before the save";
        r.rig.server->pad.releaseUpdate();
        r.rig.settle();
        EXPECT_EQ(r.closes, 1);
        EXPECT_EQ(r.storedText(), QStringLiteral("Groceries\nmilk"));
    }
}

TEST(ScratchPadBody, TheLastSaveGoesOutAfterThePanelIsGone) {
    ScratchPadBodyRig r({"Groceries"});
    r.type(QStringLiteral("milk"));
    // Nothing has been sent yet at this point. The save has to outlive the widget that started it,
    // so it must not reach back into the panel when the reply comes.
    delete r.body;
    r.rig.settle();
    ASSERT_EQ(r.rig.server->pad.puts.size(), 1);
    EXPECT_EQ(r.storedText(), QStringLiteral("Groceries\nmilk"));
}

TEST(ScratchPadBody, WindowFocusTakesAnotherWindowsTextOnlyWhenNothingIsUnsaved) {
    ScratchPadBodyRig r({"Groceries"});
    // The controller's address is the sign of a reload: the same pointer means that the editor was
    // left alone, and a different one that it was built anew. The next test relies on the opposite
    // result.
    const UnifiedEditorController* first = r.body->controller();

    // Same text on the server: the editor stays as it is.
    r.afterDebounce(); // the fresh line the caret went to is saved
    r.focusWindow();
    EXPECT_EQ(r.body->controller(), first);

    // Typing waits to be saved: no reload at all, whatever the other window did.
    r.type(QStringLiteral("milk"));
    r.rig.server->pad.saveElsewhere(test::editorDocumentText({"from the other window"}));
    // Counted after the typing and just before the focus, so that any further request can come
    // from nothing but the focus.
    const int gets = r.rig.server->pad.gets;
    r.focusWindow();
    EXPECT_EQ(r.rig.server->pad.gets, gets);
    EXPECT_EQ(r.editorText(), QStringLiteral("Groceries\nmilk"));
}

TEST(ScratchPadBody, WindowFocusShowsTheOtherWindowsSavedText) {
    ScratchPadBodyRig r({"Groceries"});
    // Saves the fresh line first, so that nothing is pending when the other window's text arrives.
    r.afterDebounce();
    const UnifiedEditorController* first = r.body->controller();
    r.rig.server->pad.saveElsewhere(test::editorDocumentText({"from the other window"}));
    r.focusWindow();
    EXPECT_NE(r.body->controller(), first);
    // No line break at the end: with everything saved, the reload shows the text as it is stored
    // and adds no fresh line, so there is nothing new to save either. The next test gets the line
    // break because its fresh line was still pending.
    EXPECT_EQ(r.editorText(), QStringLiteral("from the other window"));
    EXPECT_FALSE(r.body->autosaver()->isPending());
}

TEST(ScratchPadBody, TheFreshLineTheCaretWentToDoesNotHoldOffAnotherWindowsText) {
    ScratchPadBodyRig r({"Groceries"});
    // The autosaver counts the added empty line as a change, although the user has typed nothing.
    // A check of `isPending()` alone would therefore keep the old text here, and the later save
    // would meet the other window's version.
    ASSERT_TRUE(r.body->autosaver()->isPending()) << "the fresh line waits to be saved";
    r.rig.server->pad.saveElsewhere(test::editorDocumentText({"from the other window"}));
    r.focusWindow();
    EXPECT_EQ(r.editorText(), QStringLiteral("from the other window\n")) << "the caret is on a fresh line again";

    r.afterDebounce();
    // The save after the reload has to build on the version just loaded; one based on the first
    // version would be refused and raise the conflict. The stored text is compared by its start,
    // which leaves the fresh line at its end open.
    EXPECT_FALSE(r.rig.notifier().conflict());
    EXPECT_TRUE(r.storedText().startsWith(QStringLiteral("from the other window"))) << r.storedText().toStdString();
}

TEST(ScratchPadBody, OpeningAgainOverTheHeldNoteAsksTheServerToo) {
    struct Case {
        const char* name;
        QStringList lines;
        bool savedBeforeClosing; // the fresh line the caret went to was saved while open
    };
    const Case cases[] = {
        {"text, all saved", {"Groceries"}, true},
        {"text, closed before the fresh line was saved", {"Groceries"}, false},
        {"an empty pad", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchPadBodyRig r(c.lines);
        if (c.savedBeforeClosing)
            r.afterDebounce();
        // Closed, and another window writes while no panel is here.
        delete r.body;
        r.body = nullptr;
        // Lets whatever the closing panel still sends finish before the other window writes, so
        // that the other window's text is the last one on the server.
        r.rig.settle();
        r.rig.server->pad.saveElsewhere(test::editorDocumentText({"from the other window"}));
        const int gets = r.rig.server->pad.gets;

        r.open();
        // The container still holds the note from the first panel. Showing that copy without
        // asking would bring back the old text, so exactly one new request is expected.
        EXPECT_EQ(r.rig.server->pad.gets, gets + 1);
        EXPECT_EQ(r.editorText(), QStringLiteral("from the other window\n"));
        // Typing into the reopened pad and saving it shows that the panel took over the other
        // window's version as its base and not just its text.
        r.type(QStringLiteral("milk"));
        r.afterDebounce();
        EXPECT_FALSE(r.rig.notifier().conflict()) << "no question about the user's own text";
        EXPECT_FALSE(r.body->askingAboutConflict());
        EXPECT_EQ(r.storedText(), QStringLiteral("from the other window\nmilk"));
    }
}

TEST(ScratchPadBody, AConflictAsksOnceAndEachAnswerSettlesIt) {
    for (const bool keepMine : {true, false}) {
        SCOPED_TRACE(keepMine ? "Keep mine" : "Take theirs");
        ScratchPadBodyRig r({"Groceries"});
        r.afterDebounce();
        // The other window saves before the typing and no focus event follows, so this panel keeps
        // editing on top of a version the server no longer has.
        r.rig.server->pad.saveElsewhere(test::editorDocumentText({"theirs"}));
        r.type(QStringLiteral("mine"));
        r.afterDebounce(); // 409, and the server holds other text
        ASSERT_TRUE(r.rig.notifier().conflict());
        auto* question = r.dialog<ChoiceDialog>();
        ASSERT_TRUE(question);
        EXPECT_EQ(question->title(), QStringLiteral("Scratch pad conflict"));
        EXPECT_TRUE(question->text().startsWith(QStringLiteral("The scratch pad changed in another window.")));
        EXPECT_EQ(question->labels(), (QStringList{"Take theirs", "Keep mine"}));
        EXPECT_EQ(OverlayHost::of(r.rig.window.get())->openOverlays().size(), 1) << "asked once";

        // `choose` takes the id of an answer, "mine" or "theirs", and not the label on its button.
        question->choose(keepMine ? QStringLiteral("mine") : QStringLiteral("theirs"));
        r.rig.settle();
        EXPECT_FALSE(r.rig.notifier().conflict());
        if (keepMine) {
            // The answer itself sends the user's text again, this time over the other version; the
            // debounce is not advanced for it.
            EXPECT_EQ(r.storedText(), QStringLiteral("Groceries\nmine"));
            EXPECT_EQ(r.editorText(), QStringLiteral("Groceries\nmine"));
            EXPECT_FALSE(r.body->autosaver()->isPending());
        } else {
            // Taking theirs drops the local edit. The pad must also stop being dirty, or the
            // dropped text would still count as a change to save.
            EXPECT_EQ(r.editorText(), QStringLiteral("theirs"));
            EXPECT_EQ(r.storedText(), QStringLiteral("theirs"));
            EXPECT_FALSE(r.rig.notifier().isDirty());
        }
    }
}

TEST(ScratchPadBody, SaveAsNoteOpensNothingForAnEmptyPad) {
    // Blank text counts as empty: three spaces and an empty line open no dialog, just like a pad
    // without lines.
    for (const QStringList& lines : {QStringList{}, QStringList{"   ", ""}}) {
        ScratchPadBodyRig r(lines);
        r.body->saveAsNote();
        r.rig.settle();
        EXPECT_EQ(r.topOverlay(), nullptr);
    }
}

// One area with one project under it. Together with the Inbox this gives the dialog three places,
// in the order that `option` counts on.
AreaWithProjects scratchPadBodyTestArea() {
    return test::makeAreaTree("a1", "Work", {test::projectNodeJson("p1", "Launch", "a1")});
}

TEST(ScratchPadBody, SaveAsNoteCreatesTheNoteThenEmptiesThePad) {
    struct PlaceCase {
        const char* name;
        int option; // in the dialog's list: 0 Inbox, 1 the area, 2 its project
        // The ids expected in the request. For a project just the project id is sent, even though
        // the project lies under area a1.
        std::optional<QString> areaId;
        std::optional<QString> projectId;
        QString message;
    };
    const PlaceCase cases[] = {
        {"Inbox", 0, std::nullopt, std::nullopt, "Saved to Inbox: \"Groceries\""},
        {"an area", 1, "a1", std::nullopt, "Saved to Work: \"Groceries\""},
        {"a project under an area", 2, std::nullopt, "p1", "Saved to Launch: \"Groceries\""},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchPadBodyRig r({"Groceries", "milk", "eggs"}, true, {scratchPadBodyTestArea()});
        r.afterDebounce();
        r.body->saveAsNote();
        r.rig.settle();
        auto* dialog = r.dialog<SaveNoteDialog>();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->titleField()->text(), QStringLiteral("Groceries"));
        ASSERT_TRUE(dialog->optionsReady());
        // Asserted, not merely expected, since `select` below takes an index into this list.
        ASSERT_EQ(dialog->options().size(), 3);
        dialog->select(c.option);
        QTest::keyClick(dialog->titleField(), Qt::Key_Return);
        r.rig.settle();

        ASSERT_EQ(r.rig.server->creates.size(), 1);
        const CreateNoteRequest& sent = r.rig.server->creates.first();
        EXPECT_EQ(sent.title(), std::optional<QString>(QStringLiteral("Groceries")));
        // The first line became the title and is cut from the content, and the fresh line at the
        // end is gone too: "Groceries", "milk", "eggs", "" gives the title "Groceries" and the
        // content "milk\neggs".
        EXPECT_EQ(sent.content(), std::optional<QString>(QStringLiteral("milk\neggs")));
        EXPECT_EQ(sent.areaId(), c.areaId);
        EXPECT_EQ(sent.projectId(), c.projectId);
        // The document kept with the note does not repeat its title.
        const Note created = test::noteFixture(QStringLiteral("n"), std::nullopt, sent.contentDelta());
        // The note is built from the delta alone, without plain content, so the text compared here
        // can come from nowhere but the document.
        EXPECT_EQ(scratchPadStoredPlainText(created).trimmed(), QStringLiteral("milk\neggs"));

        EXPECT_EQ(r.editorText(), QString());
        // An emptied pad is stored with an empty string as its delta, which differs from having
        // none. The timers have not moved since the dialog was answered, so the emptying was sent
        // at once.
        EXPECT_EQ(r.rig.server->pad.stored.contentDelta(), std::optional<QString>(QString()));
        EXPECT_FALSE(r.body->autosaver()->isPending());
        EXPECT_EQ(r.body->statusMessage(), std::optional<QString>(c.message));
        EXPECT_FALSE(r.body->statusIsError());
        r.rig.timers.advance(ScratchPadBody::successMessageTime);
        r.rig.settle();
        EXPECT_FALSE(r.body->statusMessage());
    }
}

TEST(ScratchPadBody, AfterSaveAsNoteTheKeysGoToThePadAgain) {
    // Saved, cancelled or refused: the focus comes back into the panel, so typing goes on and Escape closes.
    enum class Ending { saved, cancelled, refused };
    for (const Ending ending : {Ending::saved, Ending::cancelled, Ending::refused}) {
        SCOPED_TRACE(int(ending));
        ScratchPadBodyRig r({"Groceries", "milk"});
        r.afterDebounce();
        if (ending == Ending::refused)
            r.rig.server->createFailures.push_back(true);
        // `focusWidget()` is null while no window of the application is active, so the window is
        // activated before the focus is followed through the dialog and back.
        QApplication::setActiveWindow(r.rig.window.get());
        QTest::mouseClick(r.body->saveAsNoteButton(), Qt::LeftButton);
        r.rig.settle();
        auto* dialog = r.dialog<SaveNoteDialog>();
        ASSERT_TRUE(dialog);
        // The key goes to whatever has the focus and not to a known field, so this also checks
        // that the dialog took the focus when it opened.
        QTest::keyClick(QApplication::focusWidget(), ending == Ending::cancelled ? Qt::Key_Escape : Qt::Key_Return);
        r.rig.settle();
        ASSERT_FALSE(r.dialog<SaveNoteDialog>());
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        EXPECT_TRUE(r.body->isAncestorOf(focused)) << focused->metaObject()->className();
        QTest::keyClick(focused, Qt::Key_Escape);
        r.rig.settle();
        // Exactly one close also shows that the Escape which cancelled the dialog did not go on to
        // the panel behind it.
        EXPECT_EQ(r.closes, 1);
    }
}

TEST(ScratchPadBody, AFailedCreateLeavesThePadAsItWas) {
    test::ScopedLogCapture log;
    ScratchPadBodyRig r({"Groceries", "milk"});
    r.afterDebounce();
    // The fresh line has been saved by now, so any put beyond this count would be the emptying of
    // the pad.
    const int puts = int(r.rig.server->pad.puts.size());
    r.rig.server->createFailures = {true};
    r.body->saveAsNote();
    r.rig.settle();
    ASSERT_TRUE(r.dialog<SaveNoteDialog>());
    r.dialog<SaveNoteDialog>()->save();
    r.rig.settle();
    EXPECT_EQ(r.editorText(), QStringLiteral("Groceries\nmilk\n"));
    EXPECT_EQ(r.rig.server->pad.puts.size(), puts) << "nothing emptied";
    EXPECT_EQ(r.body->statusMessage(), std::optional<QString>(QStringLiteral("Failed to save note")));
    EXPECT_TRUE(r.body->statusIsError());
    // The saving state has to end on a failure as well as on success.
    EXPECT_FALSE(r.body->savingAsNote());
    EXPECT_TRUE(log.containsPart(QStringLiteral("ScratchPadBody: save failed: ")));
    r.rig.timers.advance(ScratchPadBody::failureMessageTime);
    r.rig.settle();
    EXPECT_FALSE(r.body->statusMessage());
}

TEST(ScratchPadBody, AnEmptyingSaveThatFailsStaysPendingBehindTheMessage) {
    ScratchPadBodyRig r({"Groceries", "milk"});
    r.afterDebounce();
    // The fresh line is already saved, so the next update, the one this fault hits, is the
    // emptying of the pad. Creating the note is a separate request and succeeds.
    r.rig.server->pad.updateFaults = {Fault::network};
    r.body->saveAsNote();
    r.rig.settle();
    ASSERT_TRUE(r.dialog<SaveNoteDialog>());
    r.dialog<SaveNoteDialog>()->save();
    r.rig.settle();
    EXPECT_EQ(r.rig.server->creates.size(), 1);
    // The message reports on the note, which does exist now, and not on the pad. The failed
    // emptying shows in the pending state alone.
    EXPECT_EQ(r.body->statusMessage(), std::optional<QString>(QStringLiteral("Saved to Inbox: \"Groceries\"")));
    EXPECT_TRUE(r.body->autosaver()->isPending()) << "the empty pad is still to be saved";
    EXPECT_NE(r.rig.server->pad.stored.contentDelta(), std::optional<QString>(QString()));

    // Closing sends it.
    r.body->requestClose();
    r.rig.settle();
    EXPECT_EQ(r.storedText(), QString());
    EXPECT_EQ(r.closes, 1);
}

TEST(SaveNoteDialog, KeepsAnEmptyTitleOpenAndAnswersNothingOnCancel) {
    // Two levels of optional: the outer one tells whether the dialog has answered at all, the
    // inner one whether the answer was a note or a cancel.
    std::optional<std::optional<SaveNoteResult>> answered;
    SaveNoteDialog dialog(QStringLiteral("Quick Note"), QStringLiteral("Call Ann"),
                          [&answered](std::optional<SaveNoteResult> result) { answered = std::move(result); });
    EXPECT_FALSE(dialog.optionsReady());
    // Even with an empty list of places the selection falls back to the Inbox.
    dialog.setOptions({});
    EXPECT_TRUE(dialog.selection().isInbox());
    dialog.titleField()->setText(QStringLiteral("   "));
    dialog.save();
    EXPECT_FALSE(answered);
    dialog.titleField()->setText(QStringLiteral("  Call  "));
    dialog.save();
    ASSERT_TRUE(answered && *answered);
    // The title is trimmed, so "  Call  " becomes "Call", while the text is passed on as it was
    // given. The Inbox leaves the remaining fields unset.
    EXPECT_EQ(**answered, (SaveNoteResult{"Call", "Call Ann", std::nullopt, std::nullopt, std::nullopt}));
    dialog.cancel();
    EXPECT_FALSE(*answered);
}

} // namespace
} // namespace korvella
