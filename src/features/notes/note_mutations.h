#pragma once

#include "core/async/timer.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/time/clock.h"
#include "data/models/note.h"
#include "data/repositories/note_repository.h"
#include "data/writes/create_attempt.h"
#include "data/writes/optimistic_write.h"
#include "features/notes/notes_notifier.h"
#include "shared/utils/quit_saves.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

namespace korvella {

class ProviderContainer;

// "Now" of the note writes (the optimistic copies' times), replaced in tests.
extern const Provider<const Clock*> noteClockProvider;
// The timers of the note deletes that wait out their Undo window; tests give ManualTimers.
extern const Provider<TimerFactory*> noteTimersProvider;

// The note writes: each changes the loaded list (notesProvider) at once, then tells the server, then settles: the
// server's note replaces the optimistic one; a write queued offline keeps its change and completes normally; any
// other failure restores the list and reaches the caller, which reports it. Edits of today's daily note are fed
// into its state. Owned by the container: a write that resumes after its container went unwinds with a
// CancelledError.
class NoteMutations : public Notifier<std::monostate> {
public:
    // From a delete to its send: the toast's 4 s of Undo and a second more, so a press on an Undo still shown
    // always comes first.
    static constexpr std::chrono::milliseconds kUndoDeleteWindow{5000};

    std::monostate build(Ref&) override { return {}; }

    // Creates the note under an id chosen here (whatever the request carries), so a retry or a queued replay
    // cannot make a second one; it shows at the top of the list at once. The server's note, or the local one
    // when the write was queued offline; any other failure takes it out again and is thrown.
    QCoro::Task<Note> createNote(CreateNoteRequest request, std::shared_ptr<CreateAttempt> attempt = nullptr);
    // Title, document, area and project of a note. A request without expectedVersion carries the version the
    // list (or, for a note the list does not hold, today's daily note) has. The server's note; the local copy
    // when queued offline (nothing for a note the list does not hold). A 409 shows the server's copy (the old
    // one when even that cannot be loaded) and is still thrown.
    QCoro::Task<std::optional<Note>> updateNote(QString noteId, UpdateNoteRequest request);
    // As updateNote, saying too whether the write waits in the offline queue (a page's status says so).
    struct UpdateOutcome {
        std::optional<Note> note;
        bool queued = false;
    };
    QCoro::Task<UpdateOutcome> updateNoteOutcome(QString noteId, UpdateNoteRequest request);
    // Into a project, or with none out of every project and area (the Inbox): "project_id" and "area_id" go out
    // as null then. The note shows without its other place at once.
    QCoro::Task<> moveToProject(Note note, std::optional<QString> projectId);
    // Into an area; the note shows without a project at once (the request does not name the project).
    QCoro::Task<> moveToArea(Note note, QString areaId);
    // The moves' shared path: shows `copy`, sends `request`, takes the server's note (on a 409 the server's
    // current copy, or `note` when that cannot be loaded); a failure puts `note` back.
    QCoro::Task<> updateWithCopy(Note note, Note copy, UpdateNoteRequest request);
    // Flips the pin at once; the server's answer (its version too) replaces the copy. A note the list does not
    // hold is pinned on the server alone.
    QCoro::Task<> togglePin(QString noteId);
    // Marks the note archived at once (every derived list leaves it out); the server's answer replaces the copy.
    // A note the list does not hold is archived on the server alone.
    QCoro::Task<> archiveNote(QString noteId);
    // Takes the note out of the list and deletes it now; a failure puts it back where it was. A note the list does
    // not hold is deleted on the server alone.
    QCoro::Task<> deleteNote(QString noteId);
    // Gives the notes of `reordered` (a displayed list in its new order) the sort orders 0, 1000, 2000, … in the
    // loaded list at once and posts their ids in that order; a failure gives them their old sort orders back.
    QCoro::Task<> persistNoteOrder(QList<Note> reordered);
    // Takes the note back to an earlier version on the server (never queued offline): the answer replaces the
    // listed note, the note's detail is fetched again by its next reader, and today's daily note takes the
    // restored content and version when it is this note. No optimistic step, so a failure (thrown) changes
    // nothing.
    QCoro::Task<Note> restoreVersion(QString noteId, QString versionId);
    // After a version conflict of a note the list does not hold: loads it again (refreshing its cached copy) and
    // reloads today's daily note when it is that note. Never fails (logged); the list is not touched.
    QCoro::Task<> refreshAfterConflict(QString noteId);

    // The delete a user can take back: the note leaves the list at once (its place remembered) and stays out of
    // every list a refresh brings (pendingDeleteIdsProvider); the DELETE goes out only when the Undo window has
    // passed, or at once when the app quits first. undoDelete within the window puts the very same note (same
    // id, same document) back where it was and sends nothing. A DELETE refused later puts it back and shows an
    // error toast. False when a delete of that note already waits.
    bool deleteNoteWithUndo(const QString& noteId);
    // False when no delete of that note waits (already sent, or never made).
    bool undoDelete(const QString& noteId);
    // Undo of several (a bulk delete): the latest delete first, so each note lands where it was. How many came
    // back.
    int undoDeletes(const QStringList& noteIds);
    bool isDeleteWaiting(const QString& noteId) const { return m_deferredDeletes.contains(noteId); }
    // Sends every waiting delete now (the quit path); completes when all of them settled.
    QCoro::Task<> sendWaitingDeletesNow();

    // The optimistic copy of an update: title, document, area and project where the request sets them (a clear
    // flag empties its field), updatedAt `now`; everything else as loaded.
    static Note applyUpdate(const Note& note, const UpdateNoteRequest& request, const DateTime& now);

private:
    struct DeferredNoteDelete {
        QString noteId;
        std::optional<Note> note; // none for a note the list did not hold
        qsizetype index = 0;      // in the list as it was when this delete began
        quint64 sequence = 0;
        std::shared_ptr<Timer> timer;
    };

    std::shared_ptr<NoteMutations> keepAlive();
    template <class T> OptimisticWrite<T> write();
    std::shared_ptr<NotesNotifier> notes() const;
    std::shared_ptr<NoteRepository> repository() const;
    DateTime now() const;
    QCoro::Task<UpdateOutcome> updateUnlisted(QString noteId, UpdateNoteRequest request);
    QCoro::Task<> sendDeferredDelete(DeferredNoteDelete pending);
    void putBack(const DeferredNoteDelete& pending);
    void releaseQuitFlushWhenIdle();

    QHash<QString, DeferredNoteDelete> m_deferredDeletes;
    quint64 m_nextDeleteSequence = 1;
    QuitSaves::Registration m_quitFlush;
};

extern const NotifierProvider<NoteMutations> noteMutationsProvider;

// The displayed list after moving `note` to `targetIndex` (its final position, 0 … size − 1, clamped); none when
// the note is not in the list or already there.
std::optional<QList<Note>> reorderedNoteList(const Note& note, qsizetype targetIndex, const QList<Note>& displayed);
// A drag reorder inside one displayed list: nothing when the note is not there or already at `targetIndex`,
// otherwise persistNoteOrder of the reordered list.
QCoro::Task<> noteReorder(NoteMutations& mutations, Note note, qsizetype targetIndex, QList<Note> displayed);

// A view's single-note delete: deleteNoteWithUndo, then the destructive toast "Note deleted" whose Undo puts the
// note back. False (and no toast) when a delete of that note already waits.
bool deleteNoteShowingUndo(ProviderContainer& container, const QString& noteId);

} // namespace korvella
