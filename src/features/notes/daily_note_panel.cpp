#include "features/notes/daily_note_panel.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/editor/autosave_indicator.h"
#include "features/editor/view/block_editor_view.h"
#include "features/editor/view/unified_editor.h"
#include "features/notes/daily_note_notifier.h"
#include "features/notes/daily_note_preferences.h"
#include "features/notes/note_mutations.h"
#include "features/notes/note_panel_parts.h"
#include "features/notes/note_panel_session.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace korvella {

namespace {

// The window's close and the app's quit wait for what today's note still has to save.
QCoro::Task<> dailyNotePanelQuitFlush(std::weak_ptr<NotePanelSession> weak) {
    if (auto session = weak.lock())
        co_await session->flush();
}

// The preview is built again only when the note it shows changed: a save gives a new version and time.
QString dailyNotePreviewKey(const Note& note) {
    return note.id() + QLatin1Char(':') + QString::number(note.version()) + QLatin1Char(':') +
           QString::number(note.updatedAt().microsecondsSinceEpoch());
}

} // namespace

DailyNotePanel::DailyNotePanel(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_session(NotePanelSession::create(container, NotePanelSession::Kind::dailyNote))
    , m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("daily-note"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_session->onChanged = [this] { applySessionState(); };
    m_quitSave = container.read(quitSavesProvider)->add([weak = std::weak_ptr<NotePanelSession>(m_session)] {
        return dailyNotePanelQuitFlush(weak);
    });
    // In the same step as the change, before the panel's frame replaces this view: the pending save goes out and
    // the editing flag is down by then.
    m_contentWatch = container.listenSync(detailPanelContentProvider, [this](const DetailPanelContent& content) {
        if (content.kind != DetailPanelContent::Kind::todayNote && m_session->editing())
            stopEditing();
    });
    m_noteWatch =
        watch(container, dailyNoteProvider, this, [this](const AsyncValue<std::optional<Note>>&) { noteChanged(); });
    m_editingWatch = watch(container, dailyNotePanelEditingProvider, this, [this](bool) { refresh(); });
}

DailyNotePanel::~DailyNotePanel() {
    m_contentWatch = {};
    m_noteWatch = {};
    m_editingWatch = {};
    // The editor views go before their controllers; the session saves what is pending, then disposes the editor.
    clearBody();
    m_session->close();
}

QString DailyNotePanel::stateText() const {
    return m_stateText;
}

QCoro::Task<bool> DailyNotePanel::flush() {
    return m_session->flush();
}

void DailyNotePanel::setEditingFlag(bool on) {
    auto& flag = m_container.read(dailyNotePanelEditingProvider.notifier());
    if (flag.state() != on)
        flag.setState(on);
}

void DailyNotePanel::noteChanged() {
    const auto& value = m_container.read(dailyNoteProvider);
    if (const auto* held = value.valuePtr(); held && *held) {
        const Note& note = **held;
        // A new day's note while the old one is edited: what was typed goes to the old note, the panel moves on.
        if (m_session->editing() && m_session->editedNote() && m_session->editedNote()->id() != note.id())
            stopEditing();
        m_session->adopt(note);
    } else if (value.valuePtr() && !m_session->editing()) {
        m_session->forget();
    }
    refresh();
}

void DailyNotePanel::applySessionState() {
    if (m_indicator) {
        m_indicator->setSaving(m_session->saving());
        m_indicator->setLastSavedAt(m_session->lastSavedAt());
        m_indicator->setNotice(m_session->saveNotice());
    }
    refresh();
}

void DailyNotePanel::refresh() {
    const auto& value = m_container.read(dailyNoteProvider);
    if (m_session->editing()) {
        // Changes of the daily note never rebuild the editor.
        showEditor();
        return;
    }
    if (value.hasError()) {
        showState(Mode::error, QStringLiteral("Could not load daily note. Tap to retry."));
        return;
    }
    if (!value.valuePtr()) {
        showState(Mode::loading, QStringLiteral("Loading…"));
        return;
    }
    if (!*value.valuePtr() || !m_session->note()) {
        showState(Mode::none, QStringLiteral("No daily note"));
        return;
    }
    if (m_container.read(dailyNotePanelEditingProvider)) {
        m_session->startEditing();
        showEditor();
        return;
    }
    if (noteHasText(*m_session->note()))
        showPreview();
    else
        showPrompt();
}

void DailyNotePanel::clearBody() {
    // The editor views go before anything that owns their controllers.
    m_editor = nullptr;
    m_preview = nullptr;
    m_indicator = nullptr;
    m_prompt = nullptr;
    m_outside = nullptr;
    delete m_body;
    m_body = nullptr;
    m_stateText.clear();
}

void DailyNotePanel::dropEditorView() {
    if (m_mode == Mode::editing || m_editor)
        clearBody();
}

void DailyNotePanel::showState(Mode mode, const QString& text) {
    if (m_mode == mode && m_body && m_stateText == text)
        return;
    clearBody();
    m_previewDocument.reset();
    m_previewKey.reset();
    m_mode = mode;
    m_stateText = text;
    if (mode == Mode::error) {
        // The tap loads the note again.
        auto* retry = new NotePanelPrompt([this] { m_container.invalidate(dailyNoteProvider); }, 16, text, false, this);
        retry->setObjectName(QStringLiteral("dailyNoteRetry"));
        m_body = retry;
    } else {
        auto* holder = new QWidget(this);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(16, 16, 16, 16);
        auto* label = new NoteThemedLabel(text, NoteThemedLabel::Tone::tertiary, holder);
        label->setObjectName(QStringLiteral("dailyNoteState"));
        QFont font = TextStyle::make(14, 400).font();
        font.setItalic(mode == Mode::loading);
        label->setFont(font);
        column->addWidget(label);
        column->addStretch(1);
        m_body = holder;
    }
    m_layout->addWidget(m_body, 1);
    m_body->show();
}

void DailyNotePanel::showPrompt() {
    if (m_mode == Mode::prompt && m_prompt)
        return;
    clearBody();
    m_previewDocument.reset();
    m_previewKey.reset();
    m_mode = Mode::prompt;
    auto* prompt = new NotePanelPrompt([this] { startEditing(); }, 16, NotePanelPrompt::startWritingText(), true, this);
    m_prompt = prompt;
    m_body = prompt;
    m_layout->addWidget(m_body, 1);
    m_body->show();
}

void DailyNotePanel::showPreview() {
    const Note& note = *m_session->note();
    const QString key = dailyNotePreviewKey(note);
    if (m_mode == Mode::preview && m_preview && m_previewKey == key)
        return;
    clearBody();
    m_mode = Mode::preview;
    m_previewDocument = UnifiedEditorController::fromContent(note.content(), note.contentDelta());
    m_previewKey = key;
    UnifiedEditorSettings settings;
    settings.mode = EditorMode::full;
    settings.readOnly = true;
    settings.shrinkWrap = false;
    settings.entityType = QStringLiteral("note");
    settings.entityId = note.id();
    // The editor that takes over puts its block handles' gutter left of the text: the preview leaves the same
    // room, so the text stays where it is when editing starts.
    settings.padding = QMargins(16 + BlockEditorView::blockGutterWidth, 12, 16, 24);
    m_preview = new UnifiedEditor(*m_previewDocument, std::move(settings), this);
    m_preview->setObjectName(QStringLiteral("dailyNotePreview"));
    m_preview->setCursor(Qt::PointingHandCursor);
    // A click into the preview (or the keyboard's way in) starts editing, after the click: the preview goes.
    startEditingFromReadOnly(m_preview, [this] { startEditing(); });
    m_body = m_preview;
    m_layout->addWidget(m_body, 1);
    m_body->show();
}

void DailyNotePanel::showEditor() {
    if (m_mode == Mode::editing && m_editor)
        return;
    UnifiedEditorController* controller = m_session->editor();
    if (!controller)
        return;
    clearBody();
    m_previewDocument.reset();
    m_previewKey.reset();
    m_mode = Mode::editing;
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("dailyNoteEditing"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const std::optional<Note>& note = m_session->editedNote();
    m_editor = new UnifiedEditor(*controller,
                                 notePanelEditorSettings(
                                     placeholder, note ? std::optional<QString>(note->id()) : std::nullopt,
                                     QMargins(16, 12, 16, 12), [this] { m_session->documentEdited(); }, m_navigator),
                                 holder);
    m_editor->setObjectName(QStringLiteral("dailyNoteEditor"));
    column->addWidget(m_editor, 1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 4, 16, 10);
    row->addStretch(1);
    m_indicator =
        new AutosaveIndicator(*m_container.read(noteTimersProvider), *m_container.read(noteClockProvider), holder);
    m_indicator->setObjectName(QStringLiteral("dailyNoteAutosave"));
    m_indicator->setSaving(m_session->saving());
    m_indicator->setLastSavedAt(m_session->lastSavedAt());
    m_indicator->setNotice(m_session->saveNotice());
    row->addWidget(m_indicator);
    column->addLayout(row);
    // A press anywhere else in the window ends editing.
    m_outside = new NotePanelOutsidePress(holder, [this] { stopEditing(); });
    m_body = holder;
    m_layout->addWidget(m_body, 1);
    m_body->show();
}

void DailyNotePanel::startEditing() {
    if (m_session->editing() || !m_session->note())
        return;
    clearBody();
    m_previewDocument.reset();
    m_previewKey.reset();
    m_session->startEditing();
    setEditingFlag(true);
    refresh();
}

void DailyNotePanel::stopEditing() {
    // The flag is down before the session reports, so the report shows the preview, not a new editor.
    setEditingFlag(false);
    if (!m_session->editing())
        return;
    dropEditorView();
    m_session->stopEditing();
    refresh();
}

} // namespace korvella
