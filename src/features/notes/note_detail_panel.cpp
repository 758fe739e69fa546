/*
 * Drives one note's panel through four bodies: loading, error, read and edit. Provider watches and
 * session callbacks all end in refresh(), which picks the body from the session's state, and each
 * show method returns early when its body already stands. The session holds the note, the pending
 * text and the edit controller, while the panel owns only the widgets and the read view's
 * document. Every switch runs clearBody() first, because a view must be gone before the controller
 * or document it shows. Clicks in the read view lead to startEditing(), and a press outside the
 * edit view or a change of panel content leads to stopEditing().
 */
#include "features/notes/note_detail_panel.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/editor/autosave_indicator.h"
#include "features/editor/view/unified_editor.h"
#include "features/notes/note_detail_providers.h"
#include "features/notes/note_mutations.h"
#include "features/notes/note_panel_parts.h"
#include "features/notes/note_panel_session.h"
#include "features/notes/notes_notifier.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kNotePanelPinGlyph = 0xF2D7; // push_pin
const QString kNoteDetailPanelTag = QStringLiteral("[NoteDetailPanel]");

// Takes the weak pointer by value so that it lives in the coroutine's own frame. The locked shared
// pointer then keeps the session alive across the await, even if the panel goes meanwhile; with
// the session already gone there is nothing to do.
QCoro::Task<> noteDetailPanelQuitFlush(std::weak_ptr<NotePanelSession> weak) {
    if (auto session = weak.lock())
        co_await session->flush();
}

// The read view is drawn again when what it shows changed: a save gives a new version and time.
QString noteReadViewKey(const Note& note) {
    // Version 3, updated at microsecond 5000, pinned and titled "Plan" gives "3:5000:pPlan". The
    // pin and title are in the key because the read view draws both; the body text is not, so a
    // new body is drawn only when one of these parts changes with it.
    return QString::number(note.version()) + QLatin1Char(':') +
           QString::number(note.updatedAt().microsecondsSinceEpoch()) + QLatin1Char(':') +
           (note.isPinned() ? QLatin1Char('p') : QLatin1Char('-')) + note.title();
}

// Shared by the read view's title and the edit view's field, so the title keeps its look when the
// views change places.
QFont notePanelTitleFont() {
    return TextStyle::make(16, 600, -0.1).font();
}

} // namespace

NoteDetailPanel::NoteDetailPanel(ProviderContainer& container, RouteNavigator* navigator, QString noteId,
                                 QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_noteId(std::move(noteId))
    , m_session(NotePanelSession::create(container, NotePanelSession::Kind::note))
    , m_layout(new QVBoxLayout(this)) {
    // Reads the member, because the parameter of nearly the same name has been moved from by now.
    setObjectName(QStringLiteral("note-") + m_noteId);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_session->onChanged = [this] { applySessionState(); };
    // The field exists only in the edit view. QLineEdit::setText does not emit textEdited, so a
    // restored title is not reported back to the session as typing.
    m_session->onTitleRestored = [this](const QString& title) {
        if (m_titleField) {
            m_titleField->setText(title);
            m_titleField->setCursorPosition(0);
        }
    };
    // The hook holds the session weakly, so being registered for quitting does not keep a closed
    // panel's session alive.
    m_quitSave = container.read(quitSavesProvider)->add([weak = std::weak_ptr<NotePanelSession>(m_session)] {
        return noteDetailPanelQuitFlush(weak);
    });
    // In the same step as the change, before the panel's frame replaces this view.
    m_contentWatch = container.listenSync(detailPanelContentProvider, [this](const DetailPanelContent& content) {
        // The panel still shows this very note, so an edit in progress goes on.
        if (content.kind == DetailPanelContent::Kind::note && content.id == m_noteId)
            return;
        if (m_session->editing())
            stopEditing();
    });
    // The loaded list's copy follows pins and saves made elsewhere; a list nobody loaded is not loaded for this.
    if (container.exists(notesProvider)) {
        // Adopts the list's copy only once the session has a note; bringing in the first one is
        // left to loadedChanged(). Ids are taken as unique, so the search ends at the first match.
        m_listWatch = watch(container, notesProvider, this, [this](const AsyncValue<QList<Note>>& list) {
            if (const QList<Note>* notes = list.valuePtr())
                for (const Note& note : *notes)
                    if (note.id() == m_noteId && m_session->note()) {
                        m_session->adopt(note);
                        break;
                    }
        });
    }
    // The constructor never calls refresh() itself, so a body first appears when a callback such
    // as this one runs.
    m_noteWatch =
        watch(container, noteDetailFullProvider(m_noteId), this, [this](const AsyncValue<Note>&) { loadedChanged(); });
}

NoteDetailPanel::~NoteDetailPanel() {
    // The watches are dropped first, so that no provider change calls into a panel whose views are
    // already being taken down.
    m_contentWatch = {};
    m_listWatch = {};
    m_noteWatch = {};
    // The editor view goes before its controller; the session saves what is pending, then disposes the editor.
    clearBody();
    m_session->close();
}

// Passes on the session's own result; the quit hook awaits the same flush but ignores what it
// returns.
QCoro::Task<bool> NoteDetailPanel::flush() {
    return m_session->flush();
}

// Reads the provider's current value. A value wins over an error, and while there is neither,
// m_loadFailed keeps its last setting. An error after a note was adopted does not replace the
// view, since refresh() looks at the session's note before the flag.
void NoteDetailPanel::loadedChanged() {
    const AsyncValue<Note>& value = m_container.read(noteDetailFullProvider(m_noteId));
    if (const Note* note = value.valuePtr()) {
        m_loadFailed = false;
        m_session->adopt(*note);
    } else if (value.hasError()) {
        m_loadFailed = true;
    }
    refresh();
}

void NoteDetailPanel::applySessionState() {
    // The indicator exists only in the edit view. When refresh() below builds that view anew,
    // showEdit() fills the new indicator from the same session values.
    if (m_indicator) {
        m_indicator->setSaving(m_session->saving());
        m_indicator->setLastSavedAt(m_session->lastSavedAt());
        m_indicator->setNotice(m_session->saveNotice());
    }
    updatePin();
    refresh();
}

// The order decides: editing comes before everything, then a missing note shows the error or the
// spinner, and only then the read view. Calling it often is cheap, because each show method
// returns when its body is up to date.
void NoteDetailPanel::refresh() {
    if (m_session->editing()) {
        showEdit();
        return;
    }
    if (!m_session->note()) {
        if (m_loadFailed)
            showState(Mode::error, QStringLiteral("Couldn't load note."));
        else
            showState(Mode::loading, QString());
        return;
    }
    showRead();
}

// Empties the panel but leaves m_mode, m_readKey and m_readDocument to the caller. The part
// pointers are nulled before the delete, so code that runs while the widgets are destroyed finds
// null instead of a dying widget.
void NoteDetailPanel::clearBody() {
    m_titleRow = nullptr;
    m_titleText = nullptr;
    m_pinMark = nullptr;
    m_readBody = nullptr;
    m_prompt = nullptr;
    m_titleField = nullptr;
    m_pinButton = nullptr;
    m_editor = nullptr;
    m_indicator = nullptr;
    m_outside = nullptr;
    // The editor views go before anything that owns their controllers.
    delete m_body;
    m_body = nullptr;
    m_stateText.clear();
}

void NoteDetailPanel::showState(Mode mode, const QString& text) {
    // Compares the mode and not the text, which is enough while refresh() gives each mode one
    // fixed text.
    if (m_mode == mode && m_body)
        return;
    clearBody();
    // Only after clearBody(), since the read editor was built on this document.
    m_readDocument.reset();
    m_readKey.reset();
    m_mode = mode;
    // Set after clearBody(), which empties it.
    m_stateText = text;
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    if (mode == Mode::loading) {
        column->addStretch(1);
        column->addWidget(new LoadingSpinner(20, 2, std::nullopt, holder), 0, Qt::AlignCenter);
        column->addStretch(1);
    } else {
        column->setContentsMargins(16, 16, 16, 16);
        auto* label = new NoteThemedLabel(text, NoteThemedLabel::Tone::tertiary, holder);
        label->setObjectName(QStringLiteral("notePanelState"));
        label->setFont(TextStyle::make(12, 400).font());
        column->addWidget(label);
        column->addStretch(1);
    }
    m_body = holder;
    m_layout->addWidget(m_body, 1);
    m_body->show();
}

void NoteDetailPanel::showRead() {
    // A copy, so the view is built from one state of the note even if the session takes a new one.
    const Note note = *m_session->note();
    const QString key = noteReadViewKey(note);
    // The body is checked too: after clearBody() the mode and key may still match although nothing
    // is shown.
    if (m_mode == Mode::read && m_body && m_readKey == key)
        return;
    clearBody();
    m_readDocument.reset();
    m_mode = Mode::read;
    m_readKey = key;
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("notePanelRead"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // An untitled note gets no title row and with it no pin mark; the body's top padding below
    // then makes up for the missing space.
    if (!note.title().isEmpty()) {
        m_titleRow = new QWidget(holder);
        m_titleRow->setObjectName(QStringLiteral("notePanelTitleRow"));
        m_titleRow->setCursor(Qt::PointingHandCursor);
        // The row is a plain widget, so its clicks are caught in eventFilter().
        m_titleRow->installEventFilter(this);
        auto* row = new QHBoxLayout(m_titleRow);
        row->setContentsMargins(16, 16, 16, 0);
        row->setSpacing(6);
        if (note.isPinned()) {
            m_pinMark = new IconView(kNotePanelPinGlyph, 14, m_titleRow);
            m_pinMark->setObjectName(QStringLiteral("notePanelPinMark"));
            m_pinMark->setColor(accentColor);
            m_pinMark->setAccessibleName(QStringLiteral("Pinned"));
            row->addWidget(m_pinMark, 0, Qt::AlignTop);
        }
        m_titleText = new NotePanelClampedText(notePanelTitleFont(), 2, m_titleRow);
        m_titleText->setObjectName(QStringLiteral("notePanelTitle"));
        m_titleText->setText(note.title());
        row->addWidget(m_titleText, 1);
        column->addWidget(m_titleRow);
        column->addSpacing(8);
    }
    if (noteHasText(note)) {
        // The panel keeps this document for as long as m_readBody shows it. It is separate from
        // the session's edit controller.
        m_readDocument = UnifiedEditorController::fromContent(note.content(), note.contentDelta());
        UnifiedEditorSettings settings;
        settings.mode = EditorMode::full;
        settings.readOnly = true;
        settings.shrinkWrap = false;
        settings.entityType = QStringLiteral("note");
        settings.entityId = note.id();
        // With a title the row brings the 16 on top and the column 8 more, so the body adds 0;
        // without one the body brings the 16 itself.
        settings.padding = QMargins(16, note.title().isEmpty() ? 16 : 0, 16, 80);
        m_readBody = new UnifiedEditor(*m_readDocument, std::move(settings), holder);
        m_readBody->setObjectName(QStringLiteral("notePanelReadBody"));
        m_readBody->setCursor(Qt::PointingHandCursor);
        // A click into the body (or the keyboard's way in) starts editing, after the click: the read view goes.
        startEditingFromReadOnly(m_readBody, [this] { startEditing(); });
        column->addWidget(m_readBody, 1);
    } else {
        auto* prompt =
            new NotePanelPrompt([this] { startEditing(); }, 16, NotePanelPrompt::startWritingText(), true, holder);
        m_prompt = prompt;
        column->addWidget(prompt, 1);
    }
    m_body = holder;
    m_layout->addWidget(m_body, 1);
    m_body->show();
}

void NoteDetailPanel::showEdit() {
    // A second call keeps the standing editor, so session changes while typing do not rebuild the
    // view and lose the cursor.
    if (m_mode == Mode::edit && m_editor)
        return;
    // The session owns this controller and the view only borrows it. It is checked before
    // clearBody(), so without one the current body stays.
    UnifiedEditorController* controller = m_session->editor();
    if (!controller)
        return;
    clearBody();
    m_readDocument.reset();
    m_readKey.reset();
    m_mode = Mode::edit;
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("notePanelEdit"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 16, 16, 0);
    row->setSpacing(4);
    m_titleField = new QLineEdit(holder);
    m_titleField->setObjectName(QStringLiteral("notePanelTitleField"));
    m_titleField->setFrame(false);
    m_titleField->setFont(notePanelTitleFont());
    m_titleField->setPlaceholderText(QStringLiteral("Note title"));
    m_titleField->setAccessibleName(QStringLiteral("Note title"));
    m_titleField->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = m_titleField->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_titleField->setPalette(palette);
    m_titleField->setText(m_session->title());
    // A long title shows its beginning rather than its end.
    m_titleField->setCursorPosition(0);
    // textEdited fires for the user's typing only, not for the setText calls here and in
    // onTitleRestored.
    connect(m_titleField, &QLineEdit::textEdited, this, [this](const QString& text) { m_session->titleEdited(text); });
    connect(m_titleField, &QLineEdit::returnPressed, this, [this] {
        if (m_editor)
            m_editor->focusEditor();
    });
    row->addWidget(m_titleField, 1);
    m_pinButton = new IconButton(
        kNotePanelPinGlyph, 18, QSize(32, 32), QStringLiteral("Pin"),
        [this] {
            // The pin shows at once through the list; a failure is the mutation's to undo.
            detach(m_container.read(noteMutationsProvider.notifier()).togglePin(m_noteId), kNoteDetailPanelTag);
        },
        holder);
    m_pinButton->setObjectName(QStringLiteral("notePanelPinButton"));
    row->addWidget(m_pinButton);
    column->addLayout(row);
    column->addSpacing(8);

    m_editor = new UnifiedEditor(
        *controller,
        notePanelEditorSettings(
            placeholder, m_noteId, QMargins(16, 0, 16, 0), [this] { m_session->documentEdited(); }, m_navigator),
        holder);
    m_editor->setObjectName(QStringLiteral("notePanelEditor"));
    column->addWidget(m_editor, 1);

    auto* status = new QHBoxLayout;
    status->setContentsMargins(16, 8, 16, 12);
    status->addStretch(1);
    m_indicator =
        new AutosaveIndicator(*m_container.read(noteTimersProvider), *m_container.read(noteClockProvider), holder);
    m_indicator->setObjectName(QStringLiteral("notePanelAutosave"));
    // The indicator is new with every edit view, so it starts from the session's present state;
    // later changes reach it through applySessionState().
    m_indicator->setSaving(m_session->saving());
    m_indicator->setLastSavedAt(m_session->lastSavedAt());
    m_indicator->setNotice(m_session->saveNotice());
    status->addWidget(m_indicator);
    column->addLayout(status);

    // A press anywhere else in the window ends editing.
    m_outside = new NotePanelOutsidePress(holder, [this] { stopEditing(); });
    m_body = holder;
    m_layout->addWidget(m_body, 1);
    m_body->show();
    // The button was made with the label "Pin", so an already pinned note needs this to show
    // "Unpin" and the accent.
    updatePin();
}

// Follows the session's note, not the click, so the button changes once the toggled note has been
// adopted. Outside the edit view there is no button and nothing happens.
void NoteDetailPanel::updatePin() {
    if (!m_pinButton)
        return;
    const bool pinned = m_session->note() && m_session->note()->isPinned();
    const QString label = pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin");
    m_pinButton->setAccessibleName(label);
    m_pinButton->setToolTip(label);
    m_pinButton->setColor(pinned ? accentColor : QColor());
}

// Needs a loaded note. The read view goes before the session starts, so a change the session
// reports during the call finds an empty panel and can build the edit view; the refresh() after it
// then returns early.
void NoteDetailPanel::startEditing() {
    if (m_session->editing() || !m_session->note())
        return;
    clearBody();
    m_readDocument.reset();
    m_readKey.reset();
    m_session->startEditing();
    refresh();
}

// The editor view goes first because it uses the session's controller, which the session may drop
// when editing stops. Calling it when not editing does nothing, so several triggers may call it.
void NoteDetailPanel::stopEditing() {
    if (!m_session->editing())
        return;
    clearBody();
    m_session->stopEditing();
    refresh();
}

bool NoteDetailPanel::eventFilter(QObject* watched, QEvent* event) {
    // m_titleRow is null outside the read view, so a stale event matches nothing.
    if (watched == m_titleRow && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // After the click: the row goes with the read view.
        if (!m_startQueued) {
            // Further releases before the timer runs are swallowed without queuing a second start.
            m_startQueued = true;
            // Having this as the context object cancels the call if the panel is destroyed first.
            // startEditing() checks the state again, as it may have changed by then.
            QTimer::singleShot(0, this, [this] {
                m_startQueued = false;
                startEditing();
            });
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korvella
