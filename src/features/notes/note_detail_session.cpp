#include "features/notes/note_detail_session.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "core/storage/editor_draft_store.h"
#include "core/storage/storage_providers.h"
#include "data/text/mention_markup.h"
#include "features/notes/note_detail_providers.h"
#include "features/notes/note_mutations.h"
#include "features/notes/notes_notifier.h"

#include <utility>

namespace korvella {

namespace {

const QString kNoteSessionLogTag = QStringLiteral("[NoteDetailScreen]");

QCoro::Task<> noteSessionNothing() {
    co_return;
}

bool noteSessionIsConflict(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        return error.statusCode() == 409;
    } catch (...) {
        return false;
    }
}

QCoro::Task<> noteSessionDraftWrite(std::shared_ptr<EditorDraftStore> store, QString noteId, QString document,
                                    QString title, qint64 version) {
    auto saving = store->save(QString::fromLatin1(NoteDetailSession::draftKind), std::move(noteId), std::move(document),
                              std::move(title), version);
    co_await saving;
}

QCoro::Task<> noteSessionDraftClear(std::shared_ptr<EditorDraftStore> store, QString noteId) {
    auto clearing = store->clear(QString::fromLatin1(NoteDetailSession::draftKind), std::move(noteId));
    co_await clearing;
}

QCoro::Task<bool> noteSessionFlush(std::shared_ptr<EditorAutosaver> saver) {
    if (!saver)
        co_return true;
    auto flushing = saver->flush();
    co_return co_await flushing;
}

} // namespace

std::shared_ptr<NoteDetailSession> NoteDetailSession::create(ProviderContainer& container, QString noteId) {
    return std::make_shared<NoteDetailSession>(Private{}, container, std::move(noteId));
}

NoteDetailSession::NoteDetailSession(Private, ProviderContainer& container, QString noteId)
    : m_noteId(std::move(noteId))
    , m_mutations(
          std::static_pointer_cast<NoteMutations>(container.read(noteMutationsProvider.notifier()).shared_from_this()))
    , m_drafts(container.read(editorDraftStoreProvider))
    , m_quitSaves(container.read(quitSavesProvider))
    , m_timers(container.read(noteTimersProvider))
    , m_clock(container.read(noteClockProvider)) {}

NoteDetailSession::~NoteDetailSession() {
    // Normally closed by the page first; a session dropped without it still stops its saver's timer.
    if (m_autosaver)
        m_autosaver->dispose();
}

bool NoteDetailSession::storeUsable() const {
    return m_drafts && m_mutations->mounted();
}

void NoteDetailSession::bind(const Note& note) {
    if (m_bound)
        return;
    m_bound = note;
    m_latest = note;
    m_title = note.title();
    const QList<MentionToken> links = parseMentionLinks(note.content().value_or(QString()));
    m_editor = std::shared_ptr<UnifiedEditorController>(
        UnifiedEditorController::fromContent(note.content(), note.contentDelta(), links, *m_clock));
    m_base = ServerText{note.title().trimmed(), m_editor->toJsonString(), note.version()};
    makeAutosaver(std::nullopt, false);
    if (storeUsable())
        detach(restoreDraft(weak_from_this(), m_drafts, m_editor, note), kNoteSessionLogTag);
}

std::optional<Note> NoteDetailSession::listedNote() const {
    if (!m_mutations->mounted())
        return std::nullopt;
    ProviderContainer& container = m_mutations->ref().container();
    if (!container.exists(notesProvider))
        return std::nullopt;
    return container.read(notesProvider.notifier()).noteById(m_noteId);
}

QCoro::Task<Note> NoteDetailSession::reloadedNote() const {
    ProviderContainer& container = m_mutations->ref().container();
    container.invalidate(noteDetailFullProvider(m_noteId));
    return container.future(noteDetailFullProvider(m_noteId));
}

std::optional<Note> NoteDetailSession::latestNote() const {
    if (std::optional<Note> listed = listedNote())
        return listed;
    return m_latest;
}

qint64 NoteDetailSession::expectedVersion() const {
    // The version the text on the page is based on. A newer listed copy counts only while it holds that same
    // text (a pin or a move since); one with other text is another device's change, which the server refuses.
    if (const std::optional<Note> listed = listedNote(); listed && listed->version() > m_base.version) {
        const ServerText text = serverTextOf(*listed);
        if (text.title == m_base.title && text.document == m_base.document)
            return listed->version();
    }
    return m_base.version;
}

UpdateNoteRequest NoteDetailSession::saveRequest(const UnifiedEditorController& editor) const {
    UpdateNoteRequest::Fields fields;
    fields.title = m_title.trimmed();
    fields.contentDelta = editor.toJsonString();
    // Set here rather than by the write, so a conflict can be told apart from the echo of an earlier one.
    fields.expectedVersion = expectedVersion();
    return UpdateNoteRequest(std::move(fields));
}

NoteDetailSession::ServerText NoteDetailSession::serverTextOf(const Note& note) const {
    const auto built = UnifiedEditorController::fromContent(note.content(), note.contentDelta(), {}, *m_clock);
    return ServerText{note.title().trimmed(), built->toJsonString(), note.version()};
}

bool NoteDetailSession::holdsText(const Note& server, const UpdateNoteRequest& sent) const {
    const ServerText text = serverTextOf(server);
    if (text.title == m_base.title && text.document == m_base.document)
        return true;
    return text.title == sent.title().value_or(QString()) && text.document == sent.contentDelta().value_or(QString());
}

void NoteDetailSession::makeAutosaver(std::optional<QString> savedSnapshot, bool savedBlank) {
    if (savedSnapshot) {
        m_seedSnapshot = std::move(savedSnapshot);
        m_seedBlank = savedBlank;
    }
    std::weak_ptr<NoteDetailSession> weak = weak_from_this();
    auto editor = m_editor;
    EditorAutosaverSettings settings;
    settings.snapshot = [weak, editor] {
        auto self = weak.lock();
        if (!self)
            return QString();
        if (self->m_seedSnapshot)
            return *self->m_seedSnapshot;
        return self->m_title + QLatin1Char(' ') + editor->toJsonString();
    };
    settings.isBlank = [weak, editor] {
        auto self = weak.lock();
        if (self && self->m_seedBlank)
            return *self->m_seedBlank;
        return editor->isEmpty() && (!self || self->m_title.trimmed().isEmpty());
    };
    // The controller the saver was made with: its last flush runs after disposeEditor took it out of the state.
    settings.save = [weak, editor]() -> QCoro::Task<> {
        auto self = weak.lock();
        if (!self)
            return noteSessionNothing();
        return runSave(self, editor);
    };
    settings.debounce = debounce;
    settings.onStatus = [weak](EditorSaveStatus status) {
        if (auto self = weak.lock())
            self->onStatus(status);
    };
    // Written just before each save goes: the content already holds what that save sends, so it builds on the
    // version the save makes (while waiting for an answer about a conflict, on the other device's version).
    settings.writeDraft = [weak, editor]() -> QCoro::Task<> {
        auto self = weak.lock();
        if (!self || !self->storeUsable())
            return noteSessionNothing();
        const qint64 version = self->m_conflict ? self->m_conflict->version() : self->expectedVersion() + 1;
        return noteSessionDraftWrite(self->m_drafts, self->m_noteId, editor->toJsonString(), self->m_title, version);
    };
    settings.clearDraft = [weak, editor]() -> QCoro::Task<> {
        auto self = weak.lock();
        if (!self || !self->storeUsable())
            return noteSessionNothing();
        // Typed while the save ran: the draft keeps the newer text instead of going.
        if (self->m_changeCount != self->m_changeCountAtSave)
            return noteSessionDraftWrite(self->m_drafts, self->m_noteId, editor->toJsonString(), self->m_title,
                                         self->expectedVersion());
        return noteSessionDraftClear(self->m_drafts, self->m_noteId);
    };
    m_autosaver = EditorAutosaver::create(std::move(settings), *m_timers);
    m_seedSnapshot.reset();
    m_seedBlank.reset();
}

void NoteDetailSession::titleEdited(const QString& text) {
    if (text == m_title)
        return;
    m_title = text;
    markChange();
}

void NoteDetailSession::bodyEdited() {
    markChange();
}

void NoteDetailSession::markChange() {
    if (!m_autosaver || m_closed)
        return;
    m_userEdited = true;
    ++m_changeCount;
    m_autosaver->markDirty();
    if (!m_quitRegistration && m_quitSaves) {
        std::weak_ptr<NoteDetailSession> weak = weak_from_this();
        m_quitRegistration = m_quitSaves->add([weak] { return quitFlush(weak); });
    }
}

bool NoteDetailSession::hasUnsavedChanges() const {
    return m_autosaver && (m_autosaver->isPending() || m_autosaver->isRunning());
}

void NoteDetailSession::onStatus(EditorSaveStatus status) {
    if (m_closed)
        return;
    m_saving = status == EditorSaveStatus::saving;
    if (status == EditorSaveStatus::saved)
        m_lastSavedAt = m_clock->nowUtc();
    if (m_hooks.statusChanged)
        m_hooks.statusChanged();
}

QCoro::Task<> NoteDetailSession::runSave(std::shared_ptr<NoteDetailSession> self,
                                         std::shared_ptr<UnifiedEditorController> editor) {
    // Nothing goes out while the user has not answered about the other device's change.
    if (self->m_conflict)
        throw NoteConflictPending();
    if (self->m_gone)
        throw CancelledError("the note was deleted");
    auto mutations = self->m_mutations;
    if (!mutations->mounted())
        throw CancelledError("the note page's container went");
    const UpdateNoteRequest request = self->saveRequest(*editor);
    self->m_changeCountAtSave = self->m_changeCount;
    NoteMutations::UpdateOutcome saved;
    std::exception_ptr failure;
    try {
        auto updating = mutations->updateNoteOutcome(self->m_noteId, request);
        saved = co_await updating;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        self->adoptSaved(request, saved.note, saved.queued);
        co_return;
    }
    if (isNoteGoneError(failure)) {
        self->markGone();
        std::rethrow_exception(failure);
    }
    if (!noteSessionIsConflict(failure)) {
        self->saveFailedWith(failure);
        std::rethrow_exception(failure);
    }
    auto copying = serverCopyAfterConflict(self);
    const std::optional<Note> server = co_await copying;
    // No newer copy came (its fetch failed too): an ordinary failure, tried again later.
    if (!server || server->version() <= request.expectedVersion().value_or(0)) {
        self->saveFailedWith(failure);
        std::rethrow_exception(failure);
    }
    if (!self->holdsText(*server, request)) {
        self->enterConflict(*server);
        throw NoteConflictPending();
    }
    // The server holds the text this page last saw or is sending: the version moved without a change of text
    // (an earlier write whose answer was lost, a pin), so the save goes again on the server's version.
    const UpdateNoteRequest again = request.copyWith({.expectedVersion = server->version()});
    failure = nullptr;
    try {
        auto updating = mutations->updateNoteOutcome(self->m_noteId, again);
        saved = co_await updating;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (isNoteGoneError(failure))
            self->markGone();
        else
            self->saveFailedWith(failure);
        std::rethrow_exception(failure);
    }
    self->adoptSaved(again, saved.note, saved.queued);
}

QCoro::Task<std::optional<Note>> NoteDetailSession::serverCopyAfterConflict(std::shared_ptr<NoteDetailSession> self) {
    if (!self->m_mutations->mounted())
        co_return std::nullopt;
    // A listed note: the write put the server's copy into the list (or the old one back when it could not load it).
    if (std::optional<Note> listed = self->listedNote())
        co_return listed;
    try {
        auto loading = self->reloadedNote();
        Note loaded = co_await loading;
        co_return loaded;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
}

void NoteDetailSession::saveFailedWith(const std::exception_ptr& failure) {
    // Before the autosaver reports the error, so the status the page shows then says the save failed.
    m_lastOutcome = NoteSaveOutcome::failed;
    if (!m_closed && m_hooks.saveFailed)
        m_hooks.saveFailed(failure);
}

void NoteDetailSession::adoptSaved(const UpdateNoteRequest& sent, const std::optional<Note>& saved, bool queued) {
    m_lastOutcome = queued ? NoteSaveOutcome::queued : NoteSaveOutcome::saved;
    m_base.title = sent.title().value_or(QString());
    m_base.document = sent.contentDelta().value_or(QString());
    if (saved) {
        m_base.version = saved->version();
        m_latest = saved;
    }
    if (!m_closed && m_hooks.saved)
        m_hooks.saved();
}

void NoteDetailSession::enterConflict(const Note& server) {
    m_conflict = server;
    m_latest = server;
    writeConflictDraft(server);
    if (!m_closed && m_hooks.conflicted)
        m_hooks.conflicted(server);
}

void NoteDetailSession::writeConflictDraft(const Note& server) {
    UnifiedEditorController* editor = m_editor ? m_editor.get() : nullptr;
    if (!editor || !storeUsable())
        return;
    // On the other device's version, so the next opening offers it back if the page goes before an answer.
    detach(noteSessionDraftWrite(m_drafts, m_noteId, editor->toJsonString(), m_title, server.version()),
           kNoteSessionLogTag);
}

void NoteDetailSession::markGone() {
    m_gone = true;
    m_quitRegistration.reset();
    if (storeUsable())
        detach(noteSessionDraftClear(m_drafts, m_noteId), kNoteSessionLogTag);
    if (!m_closed && m_hooks.gone)
        m_hooks.gone();
}

void NoteDetailSession::keepMine() {
    if (!m_conflict)
        return;
    const Note server = *std::exchange(m_conflict, std::nullopt);
    const auto theirs = UnifiedEditorController::fromContent(server.content(), server.contentDelta(), {}, *m_clock);
    m_base = ServerText{server.title().trimmed(), theirs->toJsonString(), server.version()};
    // A saver that takes the other device's text as saved, so the local text goes out even where it matches what
    // this page saved before.
    if (m_autosaver)
        m_autosaver->dispose();
    makeAutosaver(server.title() + QLatin1Char(' ') + m_base.document,
                  theirs->isEmpty() && server.title().trimmed().isEmpty());
    markChange();
    detach(noteSessionFlush(m_autosaver), kNoteSessionLogTag);
}

void NoteDetailSession::takeTheirs() {
    if (!m_conflict)
        return;
    const Note server = *std::exchange(m_conflict, std::nullopt);
    if (m_autosaver)
        m_autosaver->dispose();
    m_autosaver.reset();
    m_quitRegistration.reset();
    m_bound = server;
    m_latest = server;
    m_title = server.title();
    m_userEdited = false;
    const QList<MentionToken> links = parseMentionLinks(server.content().value_or(QString()));
    m_editor = std::shared_ptr<UnifiedEditorController>(
        UnifiedEditorController::fromContent(server.content(), server.contentDelta(), links, *m_clock));
    m_base = ServerText{server.title().trimmed(), m_editor->toJsonString(), server.version()};
    makeAutosaver(std::nullopt, false);
    if (storeUsable())
        detach(noteSessionDraftClear(m_drafts, m_noteId), kNoteSessionLogTag);
    if (!m_closed && m_hooks.rebound)
        m_hooks.rebound();
}

QCoro::Task<bool> NoteDetailSession::flushPending() {
    return noteSessionFlush(m_autosaver);
}

void NoteDetailSession::disposeEditor() {
    auto saver = std::exchange(m_autosaver, nullptr);
    auto editor = std::exchange(m_editor, nullptr);
    if (!saver) {
        m_quitRegistration.reset();
        return;
    }
    // The flush holds the session (its title) and the controller until the pending save has finished; a quit
    // meanwhile joins it through the registration, which goes once it ended.
    m_finalSaver = saver;
    saver->flushThen([self = shared_from_this(), editor] {
        self->m_finalSaver.reset();
        self->m_quitRegistration.reset();
    });
}

void NoteDetailSession::discardEditor() {
    if (m_autosaver)
        m_autosaver->dispose();
    m_autosaver.reset();
    m_editor.reset();
    m_quitRegistration.reset();
}

void NoteDetailSession::close() {
    if (m_closed)
        return;
    m_closed = true;
    m_hooks = {};
    disposeEditor();
}

QCoro::Task<> NoteDetailSession::quitFlush(std::weak_ptr<NoteDetailSession> weak) {
    auto self = weak.lock();
    if (!self)
        co_return;
    // Before the page went: its saver; after, the final flush is running and holds the session, and a flush of
    // its saver joins it.
    auto saver = self->m_autosaver ? self->m_autosaver : self->m_finalSaver;
    if (!saver)
        co_return;
    auto flushing = saver->flush();
    co_await flushing;
}

QCoro::Task<> NoteDetailSession::restoreDraft(std::weak_ptr<NoteDetailSession> weak,
                                              std::shared_ptr<EditorDraftStore> store,
                                              std::shared_ptr<UnifiedEditorController> controller, Note note) {
    const auto agrees = [weak, controller] {
        auto s = weak.lock();
        return s && !s->m_closed && s->m_editor == controller && !s->m_userEdited && s->storeUsable();
    };
    QString restoredTitle;
    bool hasTitle = false;
    // The callbacks are named and the call made before the await: this compiler destroys a capturing lambda built
    // inside a co_await expression twice.
    std::function<bool()> shouldRestore = agrees;
    std::function<void(const Json&)> setContent = [controller](const Json& object) { controller->setContent(object); };
    std::function<void(const QString&)> onTitle = [&restoredTitle, &hasTitle](const QString& title) {
        restoredTitle = title;
        hasTitle = true;
    };
    QCoro::Task<bool> restoring =
        store->restoreInto(note.id(), QString::fromLatin1(draftKind), std::move(shouldRestore), note.updatedAt(),
                           note.version(), std::move(setContent), std::move(onTitle));
    const bool restored = co_await std::move(restoring);
    auto self = weak.lock();
    if (!self || !restored || !agrees())
        co_return;
    if (hasTitle)
        self->m_title = restoredTitle;
    // Saved like an edit after the pause, unless a way out saves it first.
    self->markChange();
    if (self->m_hooks.draftRestored)
        self->m_hooks.draftRestored();
}

} // namespace korvella
