#include "features/notes/note_panel_session.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/storage/editor_draft_store.h"
#include "core/storage/storage_providers.h"
#include "features/notes/note_display.h"
#include "features/notes/note_mutations.h"
#include "shared/components/overlay/toast_channel.h"

#include <utility>

namespace korvella {

namespace {

const QString kNotePanelSessionTag = QStringLiteral("[NotePanel]");

QCoro::Task<> notePanelNothing() {
    co_return;
}

} // namespace

bool noteHasText(const Note& note) {
    return !notePreviewText(note).trimmed().isEmpty();
}

std::shared_ptr<NotePanelSession> NotePanelSession::create(ProviderContainer& container, Kind kind) {
    return std::make_shared<NotePanelSession>(Private{}, container, kind);
}

NotePanelSession::NotePanelSession(Private, ProviderContainer& container, Kind kind)
    : m_kind(kind)
    , m_mutations(
          std::static_pointer_cast<NoteMutations>(container.read(noteMutationsProvider.notifier()).shared_from_this()))
    , m_drafts(container.read(editorDraftStoreProvider))
    , m_timers(container.read(noteTimersProvider))
    , m_clock(container.read(noteClockProvider)) {}

NotePanelSession::~NotePanelSession() {
    // Normally closed by the view first; a session dropped without it still stops its saver's timer.
    if (m_autosaver)
        m_autosaver->dispose();
}

void NotePanelSession::changed() {
    if (!m_closed && onChanged)
        onChanged();
}

void NotePanelSession::adopt(const Note& note) {
    if (m_note && m_note->id() == note.id()) {
        // A copy loaded before this panel's last save must not bring the older text back.
        if (note.version() < m_note->version())
            return;
        if (note.version() == m_note->version() && note.updatedAt().isBefore(m_note->updatedAt()))
            return;
    }
    if (m_note == note)
        return;
    m_note = note;
    changed();
}

void NotePanelSession::forget() {
    if (!m_note)
        return;
    m_note.reset();
    changed();
}

QString NotePanelSession::snapshot(const UnifiedEditorController& editor) const {
    if (m_kind == Kind::dailyNote)
        return editor.toJsonString();
    return m_title + QLatin1Char(' ') + editor.toJsonString();
}

bool NotePanelSession::isBlank(const UnifiedEditorController& editor) const {
    if (m_kind == Kind::dailyNote)
        return editor.isEmpty();
    return editor.isEmpty() && m_title.trimmed().isEmpty();
}

UpdateNoteRequest NotePanelSession::saveRequest(const UnifiedEditorController& editor) const {
    UpdateNoteRequest::Fields fields;
    // What the user cleared is saved cleared: an empty title, a document without text. Only the autosaver's
    // guard holds a timed save that would blank the whole note, until a flush.
    if (m_kind == Kind::note)
        fields.title = m_title.trimmed();
    else
        fields.title = m_edited ? m_edited->title() : QString();
    fields.contentDelta = editor.toJsonString();
    return UpdateNoteRequest(std::move(fields));
}

void NotePanelSession::startEditing() {
    if (m_closed || !m_note || m_editor)
        return;
    const Note note = *m_note;
    const std::uint64_t generation = ++m_generation;
    m_edited = note;
    m_title = note.title();
    m_userEdited = false;
    m_editor = std::shared_ptr<UnifiedEditorController>(
        UnifiedEditorController::fromContent(note.content(), note.contentDelta(), {}, *m_clock));

    std::weak_ptr<NotePanelSession> weak = weak_from_this();
    auto editor = m_editor;
    const QString noteId = note.id();
    auto drafts = m_drafts;
    EditorAutosaverSettings settings;
    settings.debounce = debounce;
    // The final flush runs on a session kept alive by stopEditing, so the weak lock holds then.
    settings.snapshot = [weak, editor] {
        auto self = weak.lock();
        return self ? self->snapshot(*editor) : editor->toJsonString();
    };
    settings.isBlank = [weak, editor] {
        auto self = weak.lock();
        return self ? self->isBlank(*editor) : editor->isEmpty();
    };
    settings.save = [weak, editor, note]() -> QCoro::Task<> {
        auto self = weak.lock();
        if (!self)
            return notePanelNothing();
        return runSave(self, editor, note);
    };
    settings.onStatus = [weak, generation](EditorSaveStatus status) {
        if (auto self = weak.lock())
            self->onStatus(generation, status);
    };
    settings.writeDraft = [weak, editor, noteId, drafts]() -> QCoro::Task<> {
        auto self = weak.lock();
        if (!self || !drafts || editor->isDisposed())
            return notePanelNothing();
        std::optional<QString> title;
        if (self->m_kind == Kind::note)
            title = self->m_title;
        // Written as the save starts: the content already holds what that save sends.
        const qint64 base = self->m_note && self->m_note->id() == noteId ? self->m_note->version() : 0;
        return writeDraft(drafts, noteId, editor->toJsonString(), title, base + 1);
    };
    settings.clearDraft = [noteId, drafts]() -> QCoro::Task<> {
        if (!drafts)
            return notePanelNothing();
        return clearDraft(drafts, noteId);
    };
    m_autosaver = EditorAutosaver::create(std::move(settings), *m_timers);

    m_restoring = true;
    detach(restoreDraft(weak, m_drafts, m_editor, note), kNotePanelSessionTag);
    changed();
}

QCoro::Task<> NotePanelSession::writeDraft(std::shared_ptr<EditorDraftStore> store, QString noteId, QString content,
                                           std::optional<QString> title, qint64 version) {
    auto saving = store->save(QString::fromLatin1(draftKind), noteId, content, title, version);
    co_await std::move(saving);
}

QCoro::Task<> NotePanelSession::clearDraft(std::shared_ptr<EditorDraftStore> store, QString noteId) {
    auto clearing = store->clear(QString::fromLatin1(draftKind), noteId);
    co_await std::move(clearing);
}

QCoro::Task<> NotePanelSession::restoreDraft(std::weak_ptr<NotePanelSession> weak,
                                             std::shared_ptr<EditorDraftStore> store,
                                             std::shared_ptr<UnifiedEditorController> controller, Note note) {
    const auto bound = [weak, controller] {
        auto s = weak.lock();
        return s && !s->m_closed && s->m_editor == controller && s->m_mutations->mounted();
    };
    if (!store) {
        if (auto s = weak.lock(); s && s->m_editor == controller)
            s->m_restoring = false;
        co_return;
    }
    // A restore must not overwrite what the user typed meanwhile.
    std::function<bool()> agrees = [weak, bound] {
        auto s = weak.lock();
        return bound() && !s->m_userEdited;
    };
    QString restoredTitle;
    bool hasTitle = false;
    // Named before the await: this compiler destroys a capturing lambda built inside a co_await expression twice.
    std::function<void(const Json&)> setContent = [controller](const Json& object) { controller->setContent(object); };
    std::function<void(const QString&)> onTitle = [&restoredTitle, &hasTitle](const QString& title) {
        restoredTitle = title;
        hasTitle = true;
    };
    QCoro::Task<bool> restoring =
        store->restoreInto(note.id(), QString::fromLatin1(draftKind), std::move(agrees), note.updatedAt(),
                           note.version(), std::move(setContent), std::move(onTitle));
    const bool restored = co_await std::move(restoring);
    auto s = weak.lock();
    if (!s)
        co_return;
    if (s->m_editor == controller)
        s->m_restoring = false;
    if (!restored || !bound()) {
        s->changed();
        co_return;
    }
    if (hasTitle && s->m_kind == Kind::note) {
        s->m_title = restoredTitle;
        if (s->onTitleRestored && !s->m_closed)
            s->onTitleRestored(restoredTitle);
    }
    // The restored text is saved like a change.
    if (s->m_autosaver)
        s->m_autosaver->markDirty();
    showToast(s->m_mutations->ref().container(), QStringLiteral("Restored unsaved changes"), ToastTone::success);
    s->changed();
}

QCoro::Task<> NotePanelSession::runSave(std::shared_ptr<NotePanelSession> self,
                                        std::shared_ptr<UnifiedEditorController> editor, Note edited) {
    if (editor->isDisposed())
        co_return;
    auto mutations = self->m_mutations;
    if (!mutations->mounted())
        throw CancelledError();
    const UpdateNoteRequest request = self->saveRequest(*editor);
    NoteMutations::UpdateOutcome outcome;
    std::exception_ptr failure;
    try {
        auto updating = mutations->updateNoteOutcome(edited.id(), request);
        outcome = co_await std::move(updating);
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Before the saver reports the error, so the status it brings says the save failed.
        self->m_lastFailed = true;
        std::rethrow_exception(failure);
    }
    self->m_lastFailed = false;
    self->m_lastQueued = outcome.queued;
    self->saved(edited.id(), request, outcome.note);
}

QString NotePanelSession::saveNotice() const {
    if (m_saving)
        return {};
    if (m_lastFailed)
        return QStringLiteral("Couldn't save");
    if (m_lastQueued)
        return QStringLiteral("Saved offline \u00B7 not synced yet");
    return {};
}

void NotePanelSession::saved(const QString& noteId, const UpdateNoteRequest& request,
                             const std::optional<Note>& answer) {
    // The panel starts its read view and any later editor from what it saved last, not from the copy it opened
    // with: the server's note, or (queued offline, or a note no list holds) the held one with the change applied.
    if (answer && answer->id() == noteId) {
        if (!m_note || m_note->id() == noteId)
            m_note = *answer;
    } else if (m_note && m_note->id() == noteId) {
        m_note = NoteMutations::applyUpdate(*m_note, request, m_clock->nowUtc());
    }
    changed();
}

void NotePanelSession::onStatus(std::uint64_t generation, EditorSaveStatus status) {
    // The saver of an editing session that ended reports to nobody.
    if (m_closed || generation != m_generation || !m_editor)
        return;
    m_saving = status == EditorSaveStatus::saving;
    if (status == EditorSaveStatus::saved)
        m_lastSavedAt = m_clock->nowUtc();
    changed();
}

void NotePanelSession::documentEdited() {
    if (!m_autosaver)
        return;
    m_userEdited = true;
    m_autosaver->markDirty();
}

void NotePanelSession::titleEdited(const QString& title) {
    if (title == m_title)
        return;
    m_title = title;
    if (!m_autosaver)
        return;
    m_userEdited = true;
    m_autosaver->markDirty();
}

void NotePanelSession::stopEditing() {
    auto saver = std::exchange(m_autosaver, nullptr);
    auto editor = std::exchange(m_editor, nullptr);
    ++m_generation;
    m_saving = false;
    m_restoring = false;
    if (editor) {
        if (!saver) {
            editor->dispose();
        } else {
            // The flush holds the session (its title) and the controller until the final save has run.
            saver->flushThen([self = shared_from_this(), editor] { editor->dispose(); });
        }
    }
    changed();
}

QCoro::Task<bool> NotePanelSession::flush() {
    auto self = shared_from_this();
    auto saver = self->m_autosaver;
    if (!saver)
        co_return true;
    co_return co_await saver->flush();
}

void NotePanelSession::close() {
    if (m_closed)
        return;
    // Closed first: the flush below reports to nobody.
    m_closed = true;
    onChanged = nullptr;
    onTitleRestored = nullptr;
    stopEditing();
}

} // namespace korvella
