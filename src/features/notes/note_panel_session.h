#pragma once

#include "core/async/timer.h"
#include "core/time/clock.h"
#include "core/time/date_time.h"
#include "data/models/note.h"
#include "features/editor/engine/editor_autosaver.h"
#include "features/editor/engine/unified_editor_controller.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace korvella {

class EditorDraftStore;
class NoteMutations;
class ProviderContainer;

// Whether a note has text to show: its document's text first, its plain content otherwise (blanks are no text).
bool noteHasText(const Note& note);

// What a note panel of the detail panel (today's note, or a note opened beside a list) edits, without its view:
// the note as last loaded or saved, the editor of one editing session with its debounced saving and its draft.
// Owned by the panel's view; a pending save keeps it alive after the view went, and the editor is disposed only
// after the final save. It never holds the container: after a wait it reaches it only through the note
// mutations, once they say they are still mounted.
class NotePanelSession final : public std::enable_shared_from_this<NotePanelSession> {
    struct Private {};

public:
    // dailyNote: only the document is edited and saved (the title stays the note's); note: title and document.
    enum class Kind { dailyNote, note };
    static constexpr std::chrono::milliseconds debounce{1500};
    static constexpr const char* draftKind = "note";

    static std::shared_ptr<NotePanelSession> create(ProviderContainer& container, Kind kind);
    NotePanelSession(Private, ProviderContainer& container, Kind kind);
    ~NotePanelSession();
    NotePanelSession(const NotePanelSession&) = delete;
    NotePanelSession& operator=(const NotePanelSession&) = delete;

    Kind kind() const { return m_kind; }
    // The note as last loaded or saved: what the read view shows and the next editing session starts from.
    const std::optional<Note>& note() const { return m_note; }
    // A loaded copy arrived: taken unless it is older than the one held (a save of this panel is newer than the
    // copy loaded when the panel opened). While editing only the held copy changes, never the editor.
    void adopt(const Note& note);
    // Forgets the held note (the loader has nothing any more).
    void forget();

    bool editing() const { return m_editor != nullptr; }
    UnifiedEditorController* editor() const { return m_editor.get(); }
    // The note the editor was built from (its id is where the saves go).
    const std::optional<Note>& editedNote() const { return m_edited; }
    QString title() const { return m_title; }
    bool saving() const { return m_saving; }
    std::optional<DateTime> lastSavedAt() const { return m_lastSavedAt; }
    // How the last save ended: kept in the offline queue, or failed (the change is still pending).
    bool lastSaveQueued() const { return m_lastQueued; }
    bool lastSaveFailed() const { return m_lastFailed; }
    // What the panel's status says instead of the saved time, or nothing.
    QString saveNotice() const;
    bool restoring() const { return m_restoring; }

    // Builds the editor and its saver from the held note and offers the unsaved draft back. Does nothing without
    // a note or while editing.
    void startEditing();
    // The user's edits.
    void documentEdited();
    void titleEdited(const QString& title);
    // Takes the editor out at once; the pending save runs first, then the controller is disposed. The view must
    // have dropped its editor view before.
    void stopEditing();
    // Saves now; true when nothing is left pending.
    QCoro::Task<bool> flush();
    // The view goes: stop editing as above, and no callback reaches it any more.
    void close();

    // The request a save sends for `editor`'s document and the current title.
    UpdateNoteRequest saveRequest(const UnifiedEditorController& editor) const;

    // The state the view shows changed.
    std::function<void()> onChanged;
    // A restored draft brought a title (note panels): the view shows it in its field.
    std::function<void(const QString&)> onTitleRestored;

private:
    void changed();
    void onStatus(std::uint64_t generation, EditorSaveStatus status);
    QString snapshot(const UnifiedEditorController& editor) const;
    bool isBlank(const UnifiedEditorController& editor) const;
    void saved(const QString& noteId, const UpdateNoteRequest& request, const std::optional<Note>& answer);

    static QCoro::Task<> runSave(std::shared_ptr<NotePanelSession> self,
                                 std::shared_ptr<UnifiedEditorController> editor, Note edited);
    static QCoro::Task<> writeDraft(std::shared_ptr<EditorDraftStore> store, QString noteId, QString content,
                                    std::optional<QString> title, qint64 version);
    static QCoro::Task<> clearDraft(std::shared_ptr<EditorDraftStore> store, QString noteId);
    static QCoro::Task<> restoreDraft(std::weak_ptr<NotePanelSession> weak, std::shared_ptr<EditorDraftStore> store,
                                      std::shared_ptr<UnifiedEditorController> controller, Note note);

    Kind m_kind;
    std::shared_ptr<NoteMutations> m_mutations;
    std::shared_ptr<EditorDraftStore> m_drafts;
    TimerFactory* m_timers;
    const Clock* m_clock;

    std::optional<Note> m_note;
    std::optional<Note> m_edited;
    QString m_title;
    std::shared_ptr<UnifiedEditorController> m_editor;
    std::shared_ptr<EditorAutosaver> m_autosaver;
    std::uint64_t m_generation = 0;
    bool m_userEdited = false;
    bool m_restoring = false;
    bool m_saving = false;
    std::optional<DateTime> m_lastSavedAt;
    bool m_lastQueued = false;
    bool m_lastFailed = false;
    bool m_closed = false;
};

} // namespace korvella
