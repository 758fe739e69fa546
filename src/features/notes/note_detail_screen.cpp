/*
 * Shows one note as a page that can be edited, and decides when the user may leave it. The
 * loader's result picks a spinner, an error, a "deleted" message or the note itself; a loaded note
 * is bound once to a session, which owns the editor and the saving and reports back through hooks.
 * The widgets are rebuilt around the session's current editor, and the view is deleted before that
 * editor is let go. Leaving, the graph, the history and a move first wait for pending edits to be
 * saved. Work that waits holds a guarded pointer, because the page can be deleted meanwhile.
 */
#include "features/notes/note_detail_screen.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/async/timer.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "features/connections/connections_section.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/view/block_editor_view.h"
#include "features/favorites/favorite_toggle_button.h"
#include "features/graph/graph_focus_route.h"
#include "features/notes/note_detail_menu.h"
#include "features/notes/note_detail_parts.h"
#include "features/notes/note_detail_providers.h"
#include "features/notes/note_detail_session.h"
#include "features/notes/note_detail_text.h"
#include "features/notes/note_mutations.h"
#include "features/notes/notes_notifier.h"
#include "features/tasks/task_link_refresh.h"
#include "shared/components/frames/detail_back_button.h"
#include "shared/components/hooks/entity_sheets_hooks.h"
#include "shared/components/hooks/scheduling_hooks.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/hairline_divider.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/entity_kinds.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/platform_clipboard.h"
#include "shared/utils/text_painting.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <exception>

namespace korvella {

namespace {

const QString kNoteScreenLogTag = QStringLiteral("[NoteDetailScreen]");
constexpr std::chrono::milliseconds kMentionRevealDelay{300};
constexpr std::chrono::milliseconds kMentionSelectionTime{1500};
constexpr int kNoteFooterHeight = 80;
constexpr char32_t kNoteScreenPinGlyph = 0xE4F4;         // push_pin
constexpr char32_t kNoteScreenConnectionsGlyph = 0xE33C; // hub
constexpr char32_t kNoteScreenMoreGlyph = 0xE404;        // more_vert

// A line of text centred in the page ("This note was deleted").
class NoteCentredMessage : public QWidget {
public:
    explicit NoteCentredMessage(QString text, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_text(std::move(text)) {
        setObjectName(QStringLiteral("noteDetailMessage"));
        setAccessibleName(m_text);
    }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        TextBlock block{Theme::of(this).text.bodyLarge, m_text, Qt::AlignHCenter};
        // Measured at the current width because the text may wrap. In a page 600 px high, a text
        // 24 px high starts at (600 - 24) / 2 = 288.
        const double h = block.measure(width()).height();
        block.paint(p, QRectF(0, (height() - h) / 2, width(), h), AppColors::of(this).textSecondary);
    }

private:
    QString m_text;
};

// The box is returned without a parent and belongs to nobody until the caller adds it to a layout.
// Equal stretches above and below keep the child in the middle at its own width.
QWidget* noteScreenCentred(QWidget* child) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

// The header that scrolls with the document: 8 px, the title, 4 px, the status line, 8 px, a thin line, then room
// before the first block.
class NoteDetailHeader : public QWidget {
public:
    // Adding the title and the status line to this layout makes them children of the header,
    // whatever parent they were made with, so they are deleted with it.
    NoteDetailHeader(NoteTitleField* title, NoteStatusLine* status, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("noteDetailHeader"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 8, 0, 12);
        column->setSpacing(0);
        column->addWidget(title);
        column->addSpacing(4);
        column->addWidget(status);
        column->addSpacing(8);
        column->addWidget(new HairlineDivider(0, 0, this));
    }
};

// A shared pointer rather than a reference, so a coroutine that holds it keeps the mutations alive
// while it waits, even if the page has gone. The cast is needed because shared_from_this is typed
// by a base class.
std::shared_ptr<NoteMutations> noteScreenMutations(ProviderContainer& container) {
    return std::static_pointer_cast<NoteMutations>(container.read(noteMutationsProvider.notifier()).shared_from_this());
}

QCoro::Task<> noteScreenMove(std::shared_ptr<NoteMutations> mutations, Note note, LocationChoice place) {
    // A project wins over an area: area A with project P moves to P, and area A alone moves to A.
    // With neither, moveToProject gets an empty project.
    if (place.areaId && !place.projectId) {
        auto moving = mutations->moveToArea(std::move(note), *place.areaId);
        co_await moving;
    } else {
        auto moving = mutations->moveToProject(std::move(note), place.projectId);
        co_await moving;
    }
}

// The notifier is taken by value, so the coroutine's own frame keeps it alive until the refresh
// ends.
QCoro::Task<> noteScreenRefreshList(std::shared_ptr<NotesNotifier> notes) {
    auto refreshing = notes->silentRefresh();
    co_await refreshing;
}

} // namespace

NoteDetailScreen::NoteDetailScreen(ProviderContainer& container, RouteNavigator* navigator, QString noteId,
                                   std::optional<QString> mention, std::optional<QString> mentionName, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_noteId(std::move(noteId))
    , m_mention(std::move(mention))
    , m_mentionName(std::move(mentionName))
    , m_session(NoteDetailSession::create(container, m_noteId))
    , m_root(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("noteDetailScreen"));
    // A plain QWidget takes no keyboard focus. With click focus, a click on the bare page lets
    // keyPressEvent see the keys that go back.
    setFocusPolicy(Qt::ClickFocus);
    // Remembers the look the parts are built with, so that followTheme can tell later whether the
    // page has come under another one.
    m_lookTheme = Theme::of(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    // The hooks must be in place before onLoaded at the end of the constructor, which may bind a
    // note at once.
    wireSession();
    const QString location = navigator ? navigator->location() : QString();
    // The guard is filed under the location the navigator has at this moment, or under an empty
    // one without a navigator. Whether a pop may go ahead is answered by allowsPop.
    m_popGuard = container.read(routePopGuardsProvider)->add(location, [this] { return allowsPop(); });
    QPointer<NoteDetailScreen> self(this);
    m_watches.push_back(m_container.listen(noteDetailFullProvider(m_noteId), [self](const AsyncValue<Note>&) {
        if (self)
            self->onLoaded();
    }));
    const QString id = m_noteId;
    // The selected value has three cases: pinned, not pinned, and nothing when the list is not
    // loaded or lacks this note. In the last case isPinned falls back on m_unlistedPinned.
    m_watches.push_back(
        m_container.listen(notesProvider.select([id](const AsyncValue<QList<Note>>& notes) -> std::optional<bool> {
            if (const QList<Note>* list = notes.valuePtr())
                for (const Note& note : *list)
                    if (note.id() == id)
                        return note.isPinned();
            return std::nullopt;
        }),
                           [self](const std::optional<bool>&) {
                               if (self)
                                   self->updatePin();
                           }));
    // Called by hand so the page has content from the start: a note that is already loaded is
    // bound here, and one still on its way gets the spinner.
    onLoaded();
}

NoteDetailScreen::~NoteDetailScreen() {
    // The view goes before its controller; a way out that cannot be refused (a route change, the window closing)
    // leaves the last save to run in the background, and the draft stays until it succeeds.
    dropEditorView();
    m_session->close();
}

// Connects the current session to the page. A save can end after the page was deleted, so the
// hooks check a QPointer before they touch anything. It runs again for the new session that
// refetchAfterRestore makes, since hooks belong to one session.
void NoteDetailScreen::wireSession() {
    QPointer<NoteDetailScreen> self(this);
    NoteDetailSession::Hooks hooks;
    hooks.statusChanged = [self] {
        if (self)
            self->updateStatus();
    };
    hooks.saveFailed = [self](const std::exception_ptr& error) {
        if (!self)
            return;
        // The retry button starts another flush through the page, so it does nothing once the page
        // is gone.
        showMutationErrorToast(self, error, [self] {
            if (self)
                detach(self->flushPending(), kNoteScreenLogTag);
        });
    };
    hooks.saved = [self] {
        if (self)
            invalidateEntityLinkProviders(self->m_container, QStringLiteral("note"), self->m_noteId);
    };
    hooks.conflicted = [self](const Note&) {
        if (self)
            self->askAboutConflict();
    };
    hooks.gone = [self] {
        // Not inside the save that found out: the page changes after it has unwound.
        if (self)
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->showGone();
            });
    };
    hooks.draftRestored = [self] {
        if (!self)
            return;
        // The field holds its own copy of the title and has to be told of the restored one. It may
        // be missing if the draft comes back before the body is built.
        if (self->m_titleField)
            self->m_titleField->setTitle(self->m_session->title());
        self->updateWordCount();
        showToast(self->m_container, QStringLiteral("Restored unsaved changes"), ToastTone::success);
    };
    hooks.rebound = [self] {
        if (!self)
            return;
        // Forgotten before the rebuild, because buildBody ends by copying the session's save time
        // into the new status line.
        self->m_session->forgetSavedTime();
        self->buildBody();
    };
    m_session->setHooks(std::move(hooks));
}

// ---- states -----------------------------------------------------------------------------------------------------

void NoteDetailScreen::onLoaded() {
    // While refetchAfterRestore runs, the old session is on its way out and must not be given the
    // new copy. That method calls here again when the new session is ready.
    if (m_reloading)
        return;
    if (m_session->isBound()) {
        // A later copy of the same note leaves what is typed alone.
        return;
    }
    // A deleted note stays deleted on this page, even if a late load result still carries a copy.
    if (m_state == State::gone)
        return;
    const AsyncValue<Note>& value = m_container.read(noteDetailFullProvider(m_noteId));
    // A value can hold a note and an error together; then the error is what gets shown.
    if (const Note* note = value.valuePtr(); note && !value.hasError()) {
        bindNote(*note);
        return;
    }
    if (value.hasError()) {
        showState(isNoteGoneError(value.error()) ? State::gone : State::error);
        return;
    }
    showState(State::loading);
}

// The editor view lives inside the page, so it is taken down first, which also lets go of its
// controller in the right order. Deleting a null page is harmless, so this also works before
// anything is shown.
void NoteDetailScreen::clearPage() {
    dropEditorView();
    delete m_page;
    m_page = nullptr;
}

QWidget* NoteDetailScreen::backBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("noteDetailAppBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    row->addWidget(new DetailBackButton([this] { goBack(); }, m_navigator));
    row->addStretch(1);
    return bar;
}

// Switches the page. The note page is kept if it is already up, and so are the spinner and the
// "deleted" page, so repeated calls cause no flicker. The others replace the whole page.
void NoteDetailScreen::showState(State state) {
    if (state == State::note) {
        if (m_state != State::note || !m_page)
            buildNotePage();
        m_state = state;
        return;
    }
    // The error page is the exception and is built again each time, because a second failure may
    // differ from the one on screen.
    if (state == m_state && m_page && state != State::error)
        return;
    clearPage();
    m_state = state;
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("noteDetailStatePage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    switch (state) {
    case State::loading:
        column->addWidget(noteScreenCentred(new LoadingSpinner()), 1);
        break;
    case State::error: {
        column->addWidget(backBar());
        const std::exception_ptr error = m_container.read(noteDetailFullProvider(m_noteId)).error();
        // Retry only invalidates the provider. The listener set up in the constructor then reports
        // the new load, and onLoaded changes the page.
        column->addWidget(
            new ErrorStateView(error, [this] { m_container.invalidate(noteDetailFullProvider(m_noteId)); }), 1);
        break;
    }
    case State::gone:
        column->addWidget(backBar());
        column->addWidget(new NoteCentredMessage(QStringLiteral("This note was deleted")), 1);
        break;
    // Not reached, since the note page has returned above; the case keeps the switch complete.
    case State::note:
        break;
    }
    m_page = page;
    m_root->addWidget(page);
    page->show();
}

void NoteDetailScreen::showGone() {
    // Nothing more is saved and the draft went with the note: the user may leave.
    dropEditorView();
    // Comes after the view is deleted, because the view works on a reference to the controller
    // that the session gives up here.
    m_session->discardEditor();
    showState(State::gone);
}

// Builds the frame around the editor: the bar, an empty body column and the connections panel. The
// note must be bound before, as the pin and the body are filled from it at the end.
void NoteDetailScreen::buildNotePage() {
    clearPage();
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("noteDetailPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("noteDetailAppBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    row->addWidget(new DetailBackButton([this] { goBack(); }, m_navigator));
    row->addStretch(1);
    m_pin = new IconButton(kNoteScreenPinGlyph, 22, QSize(40, 40), QStringLiteral("Pin"), [this] { togglePin(); });
    m_pin->setObjectName(QStringLiteral("noteDetailPin"));
    row->addWidget(m_pin);
    // The star that pins the note to the favourites.
    m_favoriteSlot = new FavoriteToggleButton(m_container, m_noteId, FavoriteType::note, bar);
    m_favoriteSlot->setObjectName(QStringLiteral("favoriteToggleSlot"));
    row->addWidget(m_favoriteSlot);
    m_connectionsButton = new IconButton(kNoteScreenConnectionsGlyph, 22, QSize(40, 40),
                                         QStringLiteral("View connections"), [this] { openGraph(); });
    m_connectionsButton->setObjectName(QStringLiteral("noteDetailConnections"));
    m_connectionsButton->setToolTip(QStringLiteral("View connections"));
    row->addWidget(m_connectionsButton);
    m_more =
        new IconButton(kNoteScreenMoreGlyph, 22, QSize(40, 40), QStringLiteral("More options"), [this] { showMenu(); });
    m_more->setObjectName(QStringLiteral("noteDetailMore"));
    row->addWidget(m_more);
    column->addWidget(bar);

    // The body has a column of its own, so buildBody can swap the editor or the spinner while the
    // bar and the connections panel stay as they are.
    auto* body = new QWidget(page);
    body->setObjectName(QStringLiteral("noteDetailBody"));
    m_bodyColumn = new QVBoxLayout(body);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_bodyColumn->setSpacing(0);
    column->addWidget(body, 1);
    m_connectionsPanel =
        new ConnectionsSection(m_container, m_navigator, EntityKey{QStringLiteral("note"), m_noteId}, page);
    column->addWidget(m_connectionsPanel);

    m_page = page;
    m_root->addWidget(page);
    page->show();
    // Both measures are taken before the calls below, which read them: updatePin hides the buttons
    // by m_wide, and the editor's side padding comes from m_inset.
    m_wide = isWide();
    m_inset = noteDetailTextInset(width(), isCompactWidth(this));
    updatePin();
    buildBody();
}

// Deletes the view at once rather than later, then releases the controller it was showing. The
// other order could free the controller while the view still refers to it. Safe to call when there
// is no view.
void NoteDetailScreen::dropEditorView() {
    delete m_editorView; // its header (title and status line) with it
    m_editorView = nullptr;
    m_shownEditor.reset();
}

// Gathers what the editor view needs apart from the header and footer, which buildBody adds. The
// callbacks hold a bare this, which works because the destructor deletes the view before the rest
// of the page goes.
UnifiedEditorSettings NoteDetailScreen::editorSettings() {
    const bool daily = m_session->boundNote() && m_session->boundNote()->isDailyNote();
    UnifiedEditorSettings settings;
    settings.mode = EditorMode::full;
    settings.placeholder = daily ? QStringLiteral("What's on your mind today? (@ to mention, / for commands)")
                                 : QStringLiteral("Start writing... (@ to mention, / for commands)");
    settings.enableMentions = true;
    settings.showToolbar = true;
    settings.entityType = QStringLiteral("note");
    settings.entityId = m_noteId;
    settings.padding = QMargins(m_inset, 0, m_inset, 0);
    settings.onChanged = [this] { onBodyChanged(); };
    settings.onMentionTap = [this](const MentionToken& mention) {
        // A mention whose type has no route leads to the root page.
        if (m_navigator)
            m_navigator->push(entityRoutePath(mention.type, mention.id).value_or(QStringLiteral("/")));
    };
    return settings;
}

// Puts the session's current editor into the body, replacing whatever was there. It can be called
// again whenever the session changes its editor; without one, a spinner takes the place. Before
// the first note page is built there is no column, and the call does nothing.
void NoteDetailScreen::buildBody() {
    if (!m_bodyColumn)
        return;
    dropEditorView();
    delete m_bodySpinner;
    m_bodySpinner = nullptr;
    std::shared_ptr<UnifiedEditorController> controller = m_session->editorHandle();
    if (!controller) {
        m_bodySpinner = noteScreenCentred(new LoadingSpinner());
        m_bodyColumn->addWidget(m_bodySpinner, 1);
        return;
    }
    const std::optional<Note>& bound = m_session->boundNote();
    const bool daily = bound && bound->isDailyNote();

    QWidget* body = m_bodyColumn->parentWidget();
    m_titleField = new NoteTitleField(body);
    m_titleField->setDailyNote(daily);
    m_titleField->setTitle(m_session->title());
    m_titleField->onChanged = [this](const QString& text) { onTitleChanged(text); };
    // Finishing the title moves the keyboard to the text. The view is looked up at that time
    // because it does not exist yet here.
    m_titleField->onSubmitted = [this] {
        if (m_editorView)
            m_editorView->focusEditor();
    };
    m_statusLine =
        new NoteStatusLine(*m_container.read(noteTimersProvider), *m_container.read(noteClockProvider), body);
    // daily is true only when bound holds a note, so the dereference after it is sound. Any other
    // note clears the date.
    m_statusLine->setDailyDate(daily && bound->dailyNoteDate() ? bound->dailyNoteDate() : std::nullopt);
    m_statusLine->setOnRetry([self = QPointer<NoteDetailScreen>(this)] {
        if (self)
            detach(self->flushPending(), kNoteScreenLogTag);
    });
    auto* footer = new QWidget(body);
    footer->setObjectName(QStringLiteral("noteDetailFooter"));
    footer->setFixedHeight(kNoteFooterHeight);

    UnifiedEditorSettings settings = editorSettings();
    settings.header = new NoteDetailHeader(m_titleField, m_statusLine, body);
    settings.footer = footer;
    // The page shares ownership of the controller while the view exists, so the session may drop
    // its own handle without leaving the view on a dead reference. scrollToMention also compares
    // against it.
    m_shownEditor = controller;
    m_editorView = new UnifiedEditor(*controller, std::move(settings), body);
    m_editorView->setObjectName(QStringLiteral("noteDetailEditor"));
    m_bodyColumn->addWidget(m_editorView, 1);
    m_editorView->show();
    // The new status line knows nothing yet, so the save state and the word count are handed to it
    // now instead of at the next edit.
    updateStatus();
    updateWordCount();
}

// ---- binding ----------------------------------------------------------------------------------------------------

void NoteDetailScreen::bindNote(const Note& note) {
    m_session->bind(note);
    m_unlistedPinned = note.isPinned();
    showState(State::note);
    QPointer<NoteDetailScreen> self(this);
    // A zero timer runs once control is back in the event loop, when the page is in place and can
    // take the focus.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->afterFirstFrame();
    });
    // Only a page opened from a mention gets this timer. It starts with the binding, and if the
    // view is not visible when it fires, the jump is not tried again.
    if (m_mention && !m_mention->isEmpty() && m_session->editor()) {
        m_mentionTimer = m_container.read(noteTimersProvider)->createTimer([self] {
            if (self)
                self->scrollToMention();
        });
        m_mentionTimer->start(kMentionRevealDelay);
    }
}

// Places the keyboard focus once after binding. An empty note gets it in the title, a daily note
// with text gets the caret at its end, and any other note is left without focus. If the user has
// already typed, nothing moves.
void NoteDetailScreen::afterFirstFrame() {
    const std::optional<Note>& note = m_session->boundNote();
    if (!note || !m_editorView || m_session->wasEdited())
        return;
    // A new note starts with its title; today's note with the caret after what was written last.
    if (note->title().isEmpty() && note->content().value_or(QString()).isEmpty()) {
        if (m_titleField)
            m_titleField->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!note->isDailyNote() || !m_editorView->isVisible())
        return;
    UnifiedEditorController* editor = m_session->editor();
    if (!editor)
        return;
    m_editorView->focusEditor();
    const BlockDocument& document = editor->document();
    if (document.blocks().empty())
        return;
    // Indexes start at 0, so with three blocks the last one is 2. If that block has no text to
    // stand in, the editor keeps the focus and its own caret.
    if (const auto text = noteBlockText(document, int(document.blocks().size()) - 1))
        editor->editorState().setSelection(EditorSelection::caret(text->end.path, text->end.offset));
}

// Finds the block that holds the mention, scrolls to it and selects its text. It gives up quietly
// if the editor is missing or hidden, or if the mention is no longer in the note.
void NoteDetailScreen::scrollToMention() {
    UnifiedEditorController* editor = m_session->editor();
    if (!m_mention || !editor || !m_editorView || !m_editorView->isVisible())
        return;
    const std::optional<int> index = noteMentionBlock(editor->document(), *m_mention, m_mentionName);
    if (!index)
        return;
    m_editorView->editorView()->scrollToBlock(*index);
    const auto text = noteBlockText(editor->document(), *index);
    if (!text)
        return;
    EditorState& state = editor->editorState();
    // An empty text leaves nothing to highlight, so the caret goes there directly and no timer is
    // needed to undo a selection.
    if (text->start == text->end) {
        state.setSelection(EditorSelection::caret(text->start.path, text->start.offset));
        return;
    }
    state.setSelection(EditorSelection{text->start, text->end});
    // The whole block shows as found for a moment, then the caret waits at its start.
    QPointer<NoteDetailScreen> self(this);
    const TextPosition start = text->start;
    // Held weakly so that the timer does not keep an old editor alive. If the body was rebuilt
    // within the 1.5 seconds, the controller no longer matches m_shownEditor, and the stored
    // position, which belongs to the old document, is not used.
    std::weak_ptr<UnifiedEditorController> shown = m_session->editorHandle();
    m_collapseTimer = m_container.read(noteTimersProvider)->createTimer([self, start, shown] {
        auto controller = shown.lock();
        if (!self || !controller || controller != self->m_shownEditor || !self->m_editorView ||
            !self->m_editorView->isVisible())
            return;
        controller->editorState().setSelection(EditorSelection::caret(start.path, start.offset));
    });
    m_collapseTimer->start(kMentionSelectionTime);
}

// ---- edits and the status line ----------------------------------------------------------------------------------

void NoteDetailScreen::onTitleChanged(const QString& text) {
    m_session->titleEdited(text);
}

void NoteDetailScreen::onBodyChanged() {
    m_session->bodyEdited();
    // Counted once per turn, after the keystroke: only the count's label redraws.
    if (m_wordCountDue)
        return;
    // Five changes in one turn of the event loop queue one count: the first sets the flag and the
    // other four return above.
    m_wordCountDue = true;
    QPointer<NoteDetailScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before counting, so the next change can queue a count of its own.
        self->m_wordCountDue = false;
        self->updateWordCount();
    });
}

void NoteDetailScreen::updateWordCount() {
    UnifiedEditorController* editor = m_session->editor();
    m_wordCount = editor ? noteWordCount(editor->toPlainText()) : 0;
    if (m_statusLine)
        m_statusLine->setWordCount(m_wordCount);
}

// Translates the session's last outcome for the status line. Only a queued or failed save needs a
// notice; for the others the saving flag and the save time say enough.
void NoteDetailScreen::updateStatus() {
    if (!m_statusLine)
        return;
    NoteSaveNotice notice = NoteSaveNotice::none;
    switch (m_session->lastSaveOutcome()) {
    case NoteSaveOutcome::queued:
        notice = NoteSaveNotice::queued;
        break;
    case NoteSaveOutcome::failed:
        notice = NoteSaveNotice::failed;
        break;
    case NoteSaveOutcome::none:
    case NoteSaveOutcome::saved:
        break;
    }
    m_statusLine->setSaveState(m_session->isSaving(), m_session->lastSavedAt(), notice);
}

// The copy in the loaded list wins, as it follows changes made elsewhere. m_unlistedPinned counts
// only when the list lacks the note, and an unset one means not pinned.
bool NoteDetailScreen::isPinned() const {
    if (m_container.exists(notesProvider))
        if (const QList<Note>* list = m_container.read(notesProvider).valuePtr())
            for (const Note& note : *list)
                if (note.id() == m_noteId)
                    return note.isPinned();
    return m_unlistedPinned.value_or(false);
}

// The listener on the list can call this before the note page exists, hence the check for a
// missing button. The label names what a press will do, so a pinned note reads "Unpin".
void NoteDetailScreen::updatePin() {
    if (!m_pin)
        return;
    const bool pinned = isPinned();
    m_pin->setAccessibleName(pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    m_pin->setToolTip(m_pin->accessibleName());
    m_pin->setColor(pinned ? accentColor : QColor());
    m_pin->setVisible(m_wide);
    // Below 900 the sheet carries the star and the graph, as it carries the pin.
    m_favoriteSlot->setVisible(m_wide);
    m_connectionsButton->setVisible(m_wide);
}

FavoriteToggleButton* NoteDetailScreen::favoriteSlot() const {
    return m_favoriteSlot;
}

// Measures the window, not this page: with a 280 px sidebar in a 1000 px window the page has 720
// px and still counts as wide. Before the page has a parent, window() is the page itself.
bool NoteDetailScreen::isWide() const {
    return window()->width() >= noteDetailWideWidth;
}

// Runs on each resize, so it acts only when one of the two results changes. The width class
// decides which buttons show, the inset how far the text stands from the sides.
void NoteDetailScreen::applyWidth() {
    const bool wide = isWide();
    const int inset = noteDetailTextInset(width(), isCompactWidth(this));
    if (wide != m_wide) {
        m_wide = wide;
        updatePin();
    }
    if (inset != m_inset) {
        m_inset = inset;
        if (m_editorView) {
            // Starts from the settings in use and changes the padding alone, so the header, the
            // footer and the callbacks stay and the view is not rebuilt.
            UnifiedEditorSettings settings = m_editorView->settings();
            settings.padding = QMargins(m_inset, 0, m_inset, 0);
            m_editorView->setSettings(std::move(settings));
        }
    }
}

// ---- leaving ----------------------------------------------------------------------------------------------------

QCoro::Task<bool> NoteDetailScreen::flushPending() {
    return m_session->flushPending();
}

// Answers the router's question whether this page may be popped. Without a bound note on screen,
// or with everything saved, it may. With unsaved edits the pop is refused and goBack follows in
// the next turn: it saves, leaveNow sets m_allowPop and pops again, and this time the first check
// lets it through.
bool NoteDetailScreen::allowsPop() {
    if (m_allowPop || m_state != State::note)
        return true;
    if (m_session->conflict()) {
        // Leaving waits for the answer; the question is asked again if it was put away.
        QPointer<NoteDetailScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->askAboutConflict();
        });
        return false;
    }
    if (!m_session->hasUnsavedChanges())
        return true;
    // Not from inside the router's pop: the save may finish at once and pop again.
    QPointer<NoteDetailScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->goBack();
    });
    return false;
}

// Leaves without asking again. The flag is set before the pop because the pop consults allowsPop.
// The page may be deleted as a result, so callers do nothing with it afterwards.
void NoteDetailScreen::leaveNow() {
    m_allowPop = true;
    if (!m_navigator)
        return;
    if (m_navigator->canPop())
        m_navigator->pop();
    else
        m_navigator->go(QStringLiteral("/"));
}

// The way out for the back button, the keys and the mouse. An open conflict has to be answered
// first, and while one attempt is still saving, further presses are dropped.
void NoteDetailScreen::goBack() {
    if (m_session->conflict()) {
        askAboutConflict();
        return;
    }
    if (m_leaving)
        return;
    detach(goBackRun(this), kNoteScreenLogTag);
}

// Saves, then leaves if that worked. The pointer must be valid on entry and is checked again after
// the wait, since a route change can delete the page while the save runs.
QCoro::Task<> NoteDetailScreen::goBackRun(QPointer<NoteDetailScreen> self) {
    self->m_leaving = true;
    auto flushing = self->flushPending();
    const bool saved = co_await flushing;
    if (!self)
        co_return;
    // Lowered before the result is looked at, so a refused attempt can be repeated.
    self->m_leaving = false;
    if (saved) {
        self->leaveNow();
        co_return;
    }
    // The save itself may have found the conflict; then the question is shown in place of an error
    // message.
    if (self->m_session->conflict()) {
        self->askAboutConflict();
        co_return;
    }
    // The page stays with the text that is not saved yet, and says why in place of the save's own message.
    QPointer<NoteDetailScreen> page = self;
    showErrorToast(self->m_container, QString::fromUtf8(refusedBackText), [page] {
        if (page)
            detach(page->flushPending(), kNoteScreenLogTag);
    });
}

// Asks which version to keep, with at most one question open at a time. It does nothing if the
// conflict has been settled since the call was queued.
void NoteDetailScreen::askAboutConflict() {
    if (m_asking || !m_session->conflict())
        return;
    m_asking = true;
    QPointer<NoteDetailScreen> self(this);
    askChoice(this, QStringLiteral("Keep which version?"), QStringLiteral("This note changed on another device."),
              {{QStringLiteral("Take theirs"), QStringLiteral("take_theirs")},
               {QStringLiteral("Keep mine"), QStringLiteral("keep_mine"), std::nullopt, true}},
              [self](std::optional<QString> answer) {
                  if (!self)
                      return;
                  // Closing the dialog without a choice gives an empty answer, which matches
                  // neither branch. The conflict stays, and the next attempt to leave asks again.
                  self->m_asking = false;
                  if (answer == QStringLiteral("keep_mine"))
                      self->m_session->keepMine();
                  else if (answer == QStringLiteral("take_theirs"))
                      self->m_session->takeTheirs();
              });
}

// ---- the menu and its actions -----------------------------------------------------------------------------------

void NoteDetailScreen::showMenu() {
    if (m_state != State::note)
        return;
    NoteDetailMenuOptions options;
    options.narrow = !isWide();
    options.pinned = isPinned();
    options.favoriteAvailable = true;
    options.graphAvailable = true;
    QPointer<NoteDetailScreen> self(this);
    showNoteDetailMenu(this, options, [self](const QString& key) {
        if (self)
            self->runMenuChoice(key);
    });
}

// The state is checked again because the note can turn out to be deleted while the menu is open. A
// key that is not known here does nothing.
void NoteDetailScreen::runMenuChoice(const QString& key) {
    if (m_state != State::note)
        return;
    if (key == QLatin1String("pin"))
        togglePin();
    else if (key == QLatin1String("favorite"))
        m_favoriteSlot->toggle();
    else if (key == QLatin1String("graph"))
        openGraph();
    else if (key == QLatin1String("version_history"))
        detach(versionHistoryRun(this), kNoteScreenLogTag);
    else if (key == QLatin1String("copy"))
        copyNoteText();
    else if (key == QLatin1String("attachments"))
        showAttachments();
    else if (key == QLatin1String("move"))
        detach(moveRun(this), kNoteScreenLogTag);
    else if (key == QLatin1String("archive"))
        archiveNote();
    else if (key == QLatin1String("delete"))
        confirmAndDelete();
}

void NoteDetailScreen::togglePin() {
    selectionFeedback();
    detach(togglePinRun(this), kNoteScreenLogTag);
}

// Toggles the pin and corrects the button afterwards. Cancellation ends quietly; another failure
// is kept until the page is known to exist, and then shown with a retry that starts the whole
// toggle again.
QCoro::Task<> NoteDetailScreen::togglePinRun(QPointer<NoteDetailScreen> self) {
    auto mutations = noteScreenMutations(self->m_container);
    // Asked before the toggle, because the list may change during the wait. It decides whether the
    // page must keep track of the pin itself.
    const bool listed = self->m_container.exists(notesProvider) &&
                        self->m_container.read(notesProvider.notifier()).noteById(self->m_noteId).has_value();
    std::exception_ptr failure;
    try {
        auto toggling = mutations->togglePin(self->m_noteId);
        co_await toggling;
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showMutationErrorToast(self, failure, [self] {
            if (self)
                self->togglePin();
        });
        co_return;
    }
    // With no listed copy to read the new state from, the page flips its own: unset or false
    // becomes true, and true becomes false.
    if (!listed)
        self->m_unlistedPinned = !self->m_unlistedPinned.value_or(false);
    self->updatePin();
}

void NoteDetailScreen::openGraph() {
    detach(openGraphRun(this), kNoteScreenLogTag);
}

// Saves before opening the graph. If the save fails or the page has gone, nothing opens.
QCoro::Task<> NoteDetailScreen::openGraphRun(QPointer<NoteDetailScreen> self) {
    auto flushing = self->flushPending();
    const bool saved = co_await flushing;
    if (!self || !saved || !self->m_navigator)
        co_return;
    openGraphAroundItem(self->m_container, self->m_navigator, QStringLiteral("note"), self->m_noteId);
}

// Copies what is on screen, saved or not: the title from its field and the body as Markdown.
// Without an editor only the title is used, and an empty result leaves the clipboard untouched.
void NoteDetailScreen::copyNoteText() {
    UnifiedEditorController* editor = m_session->editor();
    const QString title = m_titleField ? m_titleField->title() : m_session->title();
    const QString text = noteCopyText(title, editor ? editor->toMarkdown() : QString());
    if (text.isEmpty())
        return;
    m_container.read(platformClipboardProvider)->setText(text);
    selectionFeedback();
    showToast(m_container, QStringLiteral("Note copied"), ToastTone::success);
}

void NoteDetailScreen::showAttachments() {
    detach(showAttachmentsSheet(m_container, this, QStringLiteral("note"), m_noteId), kNoteScreenLogTag);
}

QCoro::Task<> NoteDetailScreen::versionHistoryRun(QPointer<NoteDetailScreen> self) {
    // Saved first (a blank note too), so the history holds what is on screen; a failing save opens nothing.
    auto flushing = self->flushPending();
    const bool saved = co_await flushing;
    if (!self || !saved)
        co_return;
    auto opening = showVersionHistorySheet(self->m_container, self, QStringLiteral("note"), self->m_noteId);
    const bool restored = co_await opening;
    // Closing the sheet without restoring a version leaves the page and its editor as they are.
    if (!restored || !self)
        co_return;
    auto reloading = refetchAfterRestore(self);
    co_await reloading;
}

// Replaces the page's content after an older version was restored. The old editor is taken down,
// the list and then the loader are refreshed, and a new session binds the result. The caller has
// just checked self; after the waits it is checked again.
QCoro::Task<> NoteDetailScreen::refetchAfterRestore(QPointer<NoteDetailScreen> self) {
    // Raised before anything else, so load results that arrive during the refresh do not reach the
    // old session through onLoaded.
    self->m_reloading = true;
    self->dropEditorView();
    self->m_session->disposeEditor();
    self->buildBody(); // the progress indicator while nothing is bound
    try {
        // The loader answers from the loaded list when it holds the note, so the list takes the restored copy first.
        if (self->m_container.exists(notesProvider)) {
            auto notes = std::static_pointer_cast<NotesNotifier>(
                self->m_container.read(notesProvider.notifier()).shared_from_this());
            auto refreshing = noteScreenRefreshList(notes);
            co_await refreshing;
        }
        if (!self)
            co_return;
        self->m_container.invalidate(noteDetailFullProvider(self->m_noteId));
        auto loading = self->m_container.future(noteDetailFullProvider(self->m_noteId));
        co_await loading;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        // The error is not shown from here. The steps below still run, and onLoaded picks the page
        // that fits the provider's state.
        logError(kNoteScreenLogTag, QStringLiteral("Post-restore refetch failed"), error);
    }
    if (!self)
        co_return;
    // A session binds once: the restored note gets a fresh one, without a save time.
    self->m_session->close();
    self->m_session = NoteDetailSession::create(self->m_container, self->m_noteId);
    self->wireSession();
    // Lowered only when the new session has its hooks; onLoaded would return at once if it were
    // still set.
    self->m_reloading = false;
    // If the state still said note, showState would keep the existing page with its spinner. Going
    // back to loading makes the bound note build a new page.
    self->m_state = State::loading;
    self->onLoaded();
}

// Saves, asks for a place and moves the note there. A failed save, a closed picker or a page that
// has gone ends it without a move.
QCoro::Task<> NoteDetailScreen::moveRun(QPointer<NoteDetailScreen> self) {
    auto flushing = self->flushPending();
    const bool saved = co_await flushing;
    if (!self || !saved)
        co_return;
    auto picking = showMoveToPicker(self->m_container, self);
    const std::optional<LocationChoice> place = co_await picking;
    if (!self || !place)
        co_return;
    // The newest copy, so the move carries the version the saves left.
    const std::optional<Note> note = self->m_session->latestNote();
    if (!note)
        co_return;
    auto mutations = noteScreenMutations(self->m_container);
    // The lambda owns copies of the note and the place, and passes new copies at each call. It
    // therefore depends on neither the page nor the locals of this coroutine.
    std::function<QCoro::Task<>()> move = [mutations, note = *note, place = *place] {
        return noteScreenMove(mutations, note, place);
    };
    auto moving = runWithErrorToast(self, std::move(move));
    co_await moving;
}

void NoteDetailScreen::archiveNote() {
    detach(archiveRun(this), kNoteScreenLogTag);
}

// Archives first and leaves only on success. On failure the page stays and the message offers to
// try again; cancellation says nothing.
QCoro::Task<> NoteDetailScreen::archiveRun(QPointer<NoteDetailScreen> self) {
    auto mutations = noteScreenMutations(self->m_container);
    std::exception_ptr failure;
    try {
        auto archiving = mutations->archiveNote(self->m_noteId);
        co_await archiving;
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showMutationErrorToast(self, failure, [self] {
            if (self)
                self->archiveNote();
        });
        co_return;
    }
    // The way out saves what is still pending into the archived note.
    self->goBack();
}

void NoteDetailScreen::confirmAndDelete() {
    const std::optional<Note> note = m_session->latestNote();
    // The newest saved copy names the note in the question; without one, the session's title is
    // used.
    const QString title = note ? note->title() : m_session->title();
    QPointer<NoteDetailScreen> self(this);
    askChoice(this, QStringLiteral("Delete note"), noteDeleteQuestion(title),
              {{QStringLiteral("Cancel"), QStringLiteral("cancel")},
               {QStringLiteral("Delete"), QStringLiteral("delete"), warningRed}},
              [self](std::optional<QString> answer) {
                  // Both "Cancel" and a dialog closed without an answer end here with nothing
                  // deleted.
                  if (self && answer == QStringLiteral("delete"))
                      self->deleteConfirmed();
              });
}

void NoteDetailScreen::deleteConfirmed() {
    selectionFeedback();
    // The edits go with the note: nothing is saved into a note being deleted.
    dropEditorView();
    m_session->discardEditor();
    // Given the container and the id instead of the page, which is left on the next line.
    deleteNoteShowingUndo(m_container, m_noteId);
    leaveNow();
}

// ---- events -----------------------------------------------------------------------------------------------------

bool NoteDetailScreen::event(QEvent* event) {
    if (event->type() == ThemeChangeEvent::type())
        m_lookTheme = Theme::of(this);
    else if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        followTheme();
    return QWidget::event(event);
}

void NoteDetailScreen::followTheme() {
    // Built away from the window (as the router builds a page), the parts took the fallback look.
    const Theme& theme = Theme::of(this);
    if (m_lookTheme == theme)
        return;
    // Adopt is given the old look, so m_lookTheme is overwritten only after it. The optional holds
    // a value because the constructor sets it.
    Theme::adopt(this, *m_lookTheme);
    m_lookTheme = theme;
    update();
}

void NoteDetailScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

void NoteDetailScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::of(this).background);
}

void NoteDetailScreen::keyPressEvent(QKeyEvent* event) {
    // Alt must be the only modifier: Alt+Left goes back, while Alt+Shift+Left is passed on. Keys
    // the editor uses itself do not arrive here.
    const bool back =
        event->key() == Qt::Key_Back || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier);
    if (!back)
        return QWidget::keyPressEvent(event);
    event->accept();
    goBack();
}

void NoteDetailScreen::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::BackButton)
        return QWidget::mousePressEvent(event);
    // Accepted so that a parent does not handle the same press as well and go back twice.
    event->accept();
    goBack();
}

} // namespace korvella
