/*
 * Follows the add-note dialog from the row that opens it to what reaches the server, the note
 * list, the navigator and the toast. A typical test starts the rig, clicks an AddNoteButton to get
 * the dialog, fills its fields, submits, settles, and then reads the recorded writes and routes.
 * The fake server's outcome or hold flag is set before submitting and decides whether the create
 * succeeds, is queued, fails or stays pending. The last test leaves the dialog out and looks at
 * the row's hover fade.
 */
#include "features/notes/add_note_dialog.h"
#include "features/notes/note_detail_providers.h"
#include "features/quick_add/quick_add_modal_parts.h"
#include "shared/components/menus/dialog_text_button.h"
#include "support/note_server_fakes.h"
#include "support/qt_printers.h"
#include "support/run_sync.h"
#include "ui/notes/note_view_rig.h"

#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

class AddNoteDialogs : public test::NoteViewTest {
protected:
    // The button was built on the base fixture's container, navigator and window, so it is deleted
    // while they still stand. A null pointer is fine here.
    void TearDown() override {
        delete button;
        test::NoteViewTest::TearDown();
    }
    // The add-note row in the window, and the dialog it opened.
    AddNoteDialog* openFromButton() {
        // This overwrites the pointer, so a test that opens the dialog more than once has to
        // delete the earlier button first.
        button = new AddNoteButton(container(), &navigator, window.get());
        button->setGeometry(0, 0, window->width(), button->sizeHint().height());
        button->show();
        settle();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        return topContent<AddNoteDialog>();
    }
    // Sends one key event per character, so the text passes through the field's key handling,
    // which setPlainText() would skip.
    void type(QWidget* field, const QString& text) {
        field->setFocus();
        QTest::keyClicks(field, text);
        settle();
    }
    // The bodies of the note creates sent.
    QList<Json> createBodies() const {
        // Other writes are filtered out by method and path. A matching one must carry data,
        // because its body is dereferenced for the copy.
        QList<Json> out;
        for (const HttpRequest& w : rig->server.writes)
            if (w.method == QLatin1String("POST") && w.pathPart() == QLatin1String("/notes"))
                out << *w.data;
        return out;
    }

    AddNoteButton* button = nullptr;
};

TEST_F(AddNoteDialogs, AddNoteTakesOnlyATitleThatIsNotBlank) {
    start({});
    AddNoteDialog* dialog = openFromButton();
    ASSERT_TRUE(dialog);
    // Spaces and tabs alone count as blank, while "  Word  " passes because something is left
    // after trimming.
    const struct {
        const char* title;
        bool enabled;
    } cases[] = {{"", false}, {"   ", false}, {"\t ", false}, {"  Word  ", true}, {"x", true}};
    for (const auto& c : cases) {
        dialog->titleField()->setPlainText(QString::fromLatin1(c.title));
        settle();
        EXPECT_EQ(dialog->canSubmit(), c.enabled) << '"' << c.title << '"';
        EXPECT_EQ(dialog->addButton()->isEnabled(), c.enabled) << '"' << c.title << '"';
    }
    dialog->titleField()->setPlainText(QStringLiteral("   "));
    // Called directly, past the disabled button, so the dialog itself has to refuse the blank
    // title.
    dialog->submit();
    settle();
    EXPECT_TRUE(createBodies().isEmpty());
}

TEST_F(AddNoteDialogs, TheTitleGoesTrimmedAndABlankBodyAsNoContent) {
    start({});
    const struct {
        const char* title;
        const char* body;
        std::string sentTitle;
        // No value means that the content must be missing or null in the request. In the second
        // case only the outer spaces go and the inner line break stays.
        std::optional<std::string> sentContent;
    } cases[] = {
        {"  Groceries  ", "\n\n   \n", "Groceries", std::nullopt},
        {"Plan", "  first line\nsecond  ", "Plan", "first line\nsecond"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Drops the previous case's create, so that the count of 1 below belongs to this case
        // alone.
        rig->server.writes.clear();
        AddNoteDialog* dialog = openFromButton();
        ASSERT_TRUE(dialog);
        dialog->titleField()->setPlainText(QString::fromLatin1(c.title));
        dialog->bodyField()->setPlainText(QString::fromLatin1(c.body));
        dialog->submit();
        settle();
        ASSERT_EQ(createBodies().size(), 1);
        const Json body = createBodies().first();
        EXPECT_EQ(body.value("title", std::string()), c.sentTitle);
        if (c.sentContent)
            EXPECT_EQ(body.value("content", std::string()), *c.sentContent);
        else
            EXPECT_TRUE(!body.contains("content") || body["content"].is_null());
        EXPECT_TRUE(!body.contains("area_id") || body["area_id"].is_null());
        EXPECT_TRUE(!body.contains("project_id") || body["project_id"].is_null());
        // The fallback is true, so a request without is_pinned fails too: the field must be sent,
        // and as false.
        EXPECT_FALSE(body.value("is_pinned", true));
        delete button;
        // Cleared because TearDown() deletes whatever the pointer holds, which would otherwise be
        // the button just deleted.
        button = nullptr;
    }
}

TEST_F(AddNoteDialogs, ACreatedNoteIsConfirmedWithViewAndOpensAtOnce) {
    start({});
    AddNoteDialog* dialog = openFromButton();
    ASSERT_TRUE(dialog);
    type(dialog->titleField(), QStringLiteral("Fresh"));
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(topContent<AddNoteDialog>());
    ASSERT_EQ(rig->shown().size(), 1);
    const QString id = rig->shown().first().id();
    EXPECT_EQ(rig->shown().first().title(), QStringLiteral("Fresh"));
    // The route is built from the id of the note in the list, so the page opened must be that of
    // the new note.
    EXPECT_EQ(navigator.went, QStringList{QStringLiteral("push /notes/") + id});
    ASSERT_TRUE(toast());
    EXPECT_EQ(toastText(), QStringLiteral("Note created"));
    ASSERT_EQ(toast()->action().kind(), ToastAction::Kind::view);
    // Runs the toast's action by hand. A second push with the same id shows that it is bound to
    // the created note.
    toast()->action().callback()();
    ASSERT_EQ(navigator.went.size(), 2);
    EXPECT_EQ(navigator.went.last(), QStringLiteral("push /notes/") + id);
}

TEST_F(AddNoteDialogs, OfflineTheQueuedNoteStillOpensFromTheList) {
    start({});
    // With the write only queued, the dialog must still close, list the note and open it just as
    // after a successful create.
    rig->server.outcome = test::NoteWriteOutcome::queued;
    AddNoteDialog* dialog = openFromButton();
    ASSERT_TRUE(dialog);
    type(dialog->titleField(), QStringLiteral("On the train"));
    dialog->submit();
    settle();
    EXPECT_FALSE(topContent<AddNoteDialog>());
    ASSERT_EQ(rig->shown().size(), 1);
    const QString id = rig->shown().first().id();
    EXPECT_EQ(navigator.went, QStringList{QStringLiteral("push /notes/") + id});
    EXPECT_EQ(toastText(), QStringLiteral("Note created"));
    // What the note's page loads answers from the list.
    const Note loaded = runSync(container().future(noteDetailFullProvider(id)));
    EXPECT_EQ(loaded.title(), QStringLiteral("On the train"));
}

TEST_F(AddNoteDialogs, AFailedCreateShowsItsErrorAndKeepsTheText) {
    start({});
    rig->server.outcome = test::NoteWriteOutcome::failure;
    AddNoteDialog* dialog = openFromButton();
    ASSERT_TRUE(dialog);
    type(dialog->titleField(), QStringLiteral("Kept"));
    dialog->submit();
    settle();
    // The same pointer as before shows that the dialog stayed open and was not replaced by a new
    // one.
    ASSERT_EQ(topContent<AddNoteDialog>(), dialog);
    EXPECT_EQ(dialog->titleField()->text(), QStringLiteral("Kept"));
    EXPECT_FALSE(dialog->submitting());
    EXPECT_TRUE(dialog->canSubmit());
    ASSERT_TRUE(toast());
    EXPECT_EQ(toast()->tone(), ToastTone::error);
    // The text is kept and the dialog can be submitted again, so trying once more happens there
    // and not through the toast.
    EXPECT_NE(toast()->action().kind(), ToastAction::Kind::retry);
    EXPECT_TRUE(navigator.went.isEmpty());
}

TEST_F(AddNoteDialogs, WhileSubmittingTheButtonSpinsAndCancelLeavesTheCreateUnseen) {
    start({});
    // Keeps the create unanswered until held.resolve(), which leaves time to look at the
    // submitting state and to cancel during it.
    rig->server.hold = true;
    AddNoteDialog* dialog = openFromButton();
    ASSERT_TRUE(dialog);
    type(dialog->titleField(), QStringLiteral("Slow"));
    dialog->submit();
    settle();
    EXPECT_TRUE(dialog->submitting());
    EXPECT_TRUE(dialog->addButton()->submitting());
    EXPECT_FALSE(dialog->canSubmit());
    dialog->cancel();
    settle();
    EXPECT_FALSE(topContent<AddNoteDialog>());
    // The answer comes after the dialog has closed. The note still joins the list, but no page
    // opens and no confirmation appears.
    rig->server.held.resolve();
    settle();
    EXPECT_EQ(rig->shown().size(), 1);
    EXPECT_TRUE(navigator.went.isEmpty());
    EXPECT_NE(toastText(), QStringLiteral("Note created"));
}

TEST_F(AddNoteDialogs, TheTitleTakesAt255CharactersAndEnterMovesToTheBody) {
    start({});
    AddNoteDialog* dialog = openFromButton();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->titleField()->hasFocus());
    EXPECT_EQ(dialog->titleField()->placeholderText(), QStringLiteral("Note title"));
    EXPECT_EQ(dialog->bodyField()->placeholderText(), QStringLiteral("Start writing\u2026"));
    // More letters than the field takes, so typing has to stop having an effect at maxLength.
    type(dialog->titleField(), QString(300, QLatin1Char('t')));
    EXPECT_EQ(dialog->titleField()->text().size(), AddNoteTitleField::maxLength);
    // A paste is cut too, and stays one paragraph.
    dialog->titleField()->setPlainText(QString(250, QLatin1Char('p')) + QStringLiteral("\nmore lines"));
    settle();
    // The 250 letters, the line break and "more lines" come to 261 characters, so this input has
    // to be shortened as well.
    EXPECT_EQ(dialog->titleField()->text().size(), AddNoteTitleField::maxLength);
    EXPECT_FALSE(dialog->titleField()->text().contains(QLatin1Char('\n')));

    dialog->titleField()->setPlainText(QStringLiteral("Short"));
    dialog->titleField()->setFocus();
    // Return in the title must neither break the line nor submit: the text stays, the focus moves
    // on and no create is sent.
    QTest::keyClick(dialog->titleField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(dialog->titleField()->text(), QStringLiteral("Short"));
    EXPECT_TRUE(dialog->bodyField()->hasFocus());
    EXPECT_TRUE(createBodies().isEmpty());
    QTest::keyClicks(dialog->bodyField(), QStringLiteral("one"));
    // The same key in the body does insert a line break.
    QTest::keyClick(dialog->bodyField(), Qt::Key_Return);
    QTest::keyClicks(dialog->bodyField(), QStringLiteral("two"));
    EXPECT_EQ(dialog->bodyField()->toPlainText(), QStringLiteral("one\ntwo"));
}

TEST_F(AddNoteDialogs, ABodyShowsThreeLinesAndTheCardIsAtMost520Wide) {
    start({});
    // Made wider than the card's limit before the dialog opens, so that maxWidth and not the
    // window bounds the card.
    window->resize(1000, 700);
    AddNoteDialog* dialog = openFromButton();
    ASSERT_TRUE(dialog);
    const int line = QFontMetrics(dialog->bodyField()->font()).lineSpacing();
    EXPECT_GE(dialog->bodyField()->height(), 3 * line);
    EXPECT_LE(dialog->width(), AddNoteDialog::maxWidth);
    EXPECT_EQ(dialog->cancelButton()->label(), QStringLiteral("Cancel"));
    EXPECT_EQ(dialog->addButton()->label(), QStringLiteral("Add note"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(topContent<AddNoteDialog>());
    EXPECT_TRUE(navigator.went.isEmpty());
}

TEST_F(AddNoteDialogs, TheRowTurnsToTheAccentUnderThePointer) {
    start({});
    // Built here without a click because no dialog is wanted; TearDown() still deletes it.
    button = new AddNoteButton(container(), &navigator, window.get());
    button->setGeometry(0, 0, window->width(), button->sizeHint().height());
    button->show();
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_DOUBLE_EQ(button->hoverProgress(), 0.0);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), button->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(button, &enter);
    // The fade must be under way after 75 and complete after 175 in all, so its length has to lie
    // between the two.
    advance(75);
    EXPECT_GT(button->hoverProgress(), 0.0);
    EXPECT_LT(button->hoverProgress(), 1.0);
    advance(100);
    EXPECT_DOUBLE_EQ(button->hoverProgress(), 1.0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    advance(200);
    EXPECT_DOUBLE_EQ(button->hoverProgress(), 0.0);
}

} // namespace
} // namespace korvella
