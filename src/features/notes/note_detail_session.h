#pragma once

#include "core/async/timer.h"
#include "core/time/clock.h"
#include "core/time/date_time.h"
#include "data/models/note.h"
#include "features/editor/engine/editor_autosaver.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "shared/utils/quit_saves.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace korvella {

class EditorDraftStore;
class NoteMutations;
class ProviderContainer;

// A save that waits for the user's answer about another device's change: nothing is sent meanwhile.
class NoteConflictPending : public std::runtime_error {
public:
    NoteConflictPending()
        : std::runtime_error("waiting for an answer about a change made on another device") {}
};

// What one open note page edits, without its widgets: the title, the body's editor, their debounced saving
// through NoteMutations::updateNote and the draft written before each save. Owned by the page; the last flush
// keeps it alive after the page went, and the quit sequence flushes it while anything is unsaved. It never holds
// the container: after a wait it reaches it only through the note writes, once they say they are still mounted.
//
// Each save is checked against the server's copy the edits build on (the note as loaded, then as each save left
// it): a 409 whose server copy still holds that text (or the text being sent) is the echo of an earlier write, and
// the save goes again with the server's version; any other 409 is a change made elsewhere, and nothing more is
// saved until the user keeps their text or takes the other one. A 404 means the note was deleted: nothing more is
// saved.
// How the last save since the page opened ended: none yet, taken by the server, kept in the offline queue to be sent
// later, or failed (the change is still pending).
enum class NoteSaveOutcome { none, saved, queued, failed };

class NoteDetailSession final : public std::enable_shared_from_this<NoteDetailSession> {
    struct Private {};

public:
    static constexpr std::chrono::milliseconds debounce{1500};
    static constexpr const char* draftKind = "note";

    // The page's side; called only while the page still has the session (close() clears them).
    struct Hooks {
        // isSaving or lastSavedAt changed.
        std::function<void()> statusChanged;
        // An ordinary save failure (neither the conflict nor the deleted note): the error toast with Retry.
        std::function<void(const std::exception_ptr&)> saveFailed;
        std::function<void()> saved;
        // Another device's change (its copy): the question.
        std::function<void(const Note&)> conflicted;
        // The server no longer has the note.
        std::function<void()> gone;
        // A draft replaced the title and the body.
        std::function<void()> draftRestored;
        // The other device's copy replaced the editor (a new controller).
        std::function<void()> rebound;
    };

    static std::shared_ptr<NoteDetailSession> create(ProviderContainer& container, QString noteId);
    NoteDetailSession(Private, ProviderContainer& container, QString noteId);
    ~NoteDetailSession();
    NoteDetailSession(const NoteDetailSession&) = delete;
    NoteDetailSession& operator=(const NoteDetailSession&) = delete;

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    const QString& noteId() const { return m_noteId; }

    // Builds the editor and the autosaver for the loaded note and offers its draft back (not awaited). A session
    // binds once; a later copy of the same note leaves what is typed alone.
    void bind(const Note& note);
    bool isBound() const { return m_bound.has_value(); }
    const std::optional<Note>& boundNote() const { return m_bound; }
    // The newest copy of the note known here: the loaded list's, else the last the server sent here, else the
    // bound one (what a move or a pin starts from, so its version is current).
    std::optional<Note> latestNote() const;

    UnifiedEditorController* editor() const { return m_editor.get(); }
    // The controller shared with the view that shows it, so it outlives that view's last use.
    std::shared_ptr<UnifiedEditorController> editorHandle() const { return m_editor; }
    EditorAutosaver* autosaver() const { return m_autosaver.get(); }

    const QString& title() const { return m_title; }
    // The user's edits: each marks the note dirty (saved after the pause).
    void titleEdited(const QString& text);
    void bodyEdited();
    bool wasEdited() const { return m_userEdited; }

    bool isSaving() const { return m_saving; }
    std::optional<DateTime> lastSavedAt() const { return m_lastSavedAt; }
    void forgetSavedTime() {
        m_lastSavedAt.reset();
        m_lastOutcome = NoteSaveOutcome::none;
    }
    NoteSaveOutcome lastSaveOutcome() const { return m_lastOutcome; }
    // A change waits for saving, or a save runs.
    bool hasUnsavedChanges() const;
    // The other device's copy while the user has not answered.
    const std::optional<Note>& conflict() const { return m_conflict; }
    bool isGone() const { return m_gone; }

    // The update a save of `editor` sends now: the title trimmed (empty clears it), the document, and the version
    // the edits build on.
    UpdateNoteRequest saveRequest(const UnifiedEditorController& editor) const;

    // Saves now, a blank note included; true when nothing is left unsaved (also without an editor).
    QCoro::Task<bool> flushPending();
    // Takes editor and autosaver out at once; the autosaver's last flush runs, then both go.
    void disposeEditor();
    // Takes them out without saving (a confirmed delete, a deleted note).
    void discardEditor();
    // The answers to the conflict: send the local text over the other one, or show the other one (the draft goes).
    void keepMine();
    void takeTheirs();
    // The page goes: no hook is called any more, and the editor goes as disposeEditor says.
    void close();
    bool isClosed() const { return m_closed; }

private:
    struct ServerText {
        QString title;
        QString document; // the editor's JSON text of the server's copy
        qint64 version = 1;
    };

    ServerText serverTextOf(const Note& note) const;
    bool holdsText(const Note& server, const UpdateNoteRequest& sent) const;
    qint64 expectedVersion() const;
    // `savedSnapshot`: what the new saver takes as saved at its start (the other device's text kept over), instead
    // of the editor's content.
    void makeAutosaver(std::optional<QString> savedSnapshot, bool savedBlank);
    std::optional<Note> listedNote() const;
    // The detail loader's copy, loaded again.
    QCoro::Task<Note> reloadedNote() const;
    void markChange();
    void onStatus(EditorSaveStatus status);
    // `queued`: the write waits in the offline queue, and `saved` is the local copy.
    void adoptSaved(const UpdateNoteRequest& sent, const std::optional<Note>& saved, bool queued);
    void saveFailedWith(const std::exception_ptr& failure);
    void enterConflict(const Note& server);
    void markGone();
    void writeConflictDraft(const Note& server);
    bool storeUsable() const;

    static QCoro::Task<> runSave(std::shared_ptr<NoteDetailSession> self,
                                 std::shared_ptr<UnifiedEditorController> editor);
    static QCoro::Task<std::optional<Note>> serverCopyAfterConflict(std::shared_ptr<NoteDetailSession> self);
    static QCoro::Task<> restoreDraft(std::weak_ptr<NoteDetailSession> weak, std::shared_ptr<EditorDraftStore> store,
                                      std::shared_ptr<UnifiedEditorController> controller, Note note);
    static QCoro::Task<> quitFlush(std::weak_ptr<NoteDetailSession> weak);

    QString m_noteId;
    std::shared_ptr<NoteMutations> m_mutations;
    std::shared_ptr<EditorDraftStore> m_drafts;
    std::shared_ptr<QuitSaves> m_quitSaves;
    TimerFactory* m_timers;
    const Clock* m_clock;
    Hooks m_hooks;

    std::optional<Note> m_bound;
    std::optional<Note> m_latest;
    ServerText m_base;
    std::shared_ptr<UnifiedEditorController> m_editor;
    std::shared_ptr<EditorAutosaver> m_autosaver;
    // The saver whose last flush runs after disposeEditor, for a quit to join.
    std::shared_ptr<EditorAutosaver> m_finalSaver;
    // What the next autosaver takes as saved at its start instead of the editor's content.
    std::optional<QString> m_seedSnapshot;
    std::optional<bool> m_seedBlank;
    QString m_title;
    bool m_userEdited = false;
    bool m_saving = false;
    std::optional<DateTime> m_lastSavedAt;
    NoteSaveOutcome m_lastOutcome = NoteSaveOutcome::none;
    std::optional<Note> m_conflict;
    bool m_gone = false;
    bool m_closed = false;
    std::uint64_t m_changeCount = 0;
    std::uint64_t m_changeCountAtSave = 0;
    QuitSaves::Registration m_quitRegistration;
};

} // namespace korvella
