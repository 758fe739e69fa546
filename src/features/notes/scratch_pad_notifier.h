#pragma once

#include "core/async/timer.h"
#include "core/state/future_provider.h"
#include "data/models/note.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace korvella {

// The scratch pad's text on the server changed under this window's unsaved edits (another window saved): saving
// stops until the user chooses. The local side is the note scratchPadProvider holds.
struct ScratchPadConflict {
    Note server;

    friend bool operator==(const ScratchPadConflict&, const ScratchPadConflict&) = default;
};

// The retry timer of failed saves; tests give ManualTimers.
extern const Provider<TimerFactory*> scratchPadTimersProvider;

// The user's one scratch pad, held in each window's own container: loaded once, every local edit applied at
// once and saved in the background with the expected version, one save at a time. A save answered 409 because
// this window typed during its own save takes the server's version and sends again; a 409 because another window
// saved different text is a conflict (scratchPadConflictProvider) that the user settles. A failed save is retried
// every 5 seconds, at most 3 times until one succeeds; a save queued offline counts as saved.
class ScratchPadNotifier : public AsyncNotifier<std::optional<Note>> {
public:
    static constexpr int maxRetries = 3;
    static constexpr int maxConflictTakeOvers = 3;
    static constexpr std::chrono::seconds retryDelay{5};

    // Data without a note; nothing is loaded until a view asks.
    QCoro::Task<std::optional<Note>> build(Ref& ref) override;

    bool hasNote() const { return heldNote().has_value(); }
    // The held note's texts, or none without a note.
    std::optional<QString> content() const;
    std::optional<QString> contentDelta() const;

    // Loads the note unless it is loaded already, the held note has unsaved edits or a load runs. A first load
    // shows loading, then the note or the error; a failed load while a note is held keeps it (logged).
    QCoro::Task<> fetch();
    // On window focus: without a note, as fetch; with a note that has no unsaved edits and no save or load
    // running, loads it again and takes the server's copy when it differs (another window saved). Never fails.
    QCoro::Task<> refetchIfClean();

    // A local edit: replaces the held note's texts (nothing without a note) and marks it unsaved.
    void updateLocal(QString content, QString contentDelta);
    // Empties the held note's texts (both present and empty).
    void clearLocal();

    // Saves the held note; true when the server accepted (or the offline queue took) the text held when the save
    // ended. False at once without a note, while a save runs or while a conflict waits for the user.
    QCoro::Task<bool> save();

    // The user keeps this window's text: the server's version is taken and the local text sent over it.
    QCoro::Task<bool> resolveConflictKeepMine();
    // The user takes the other window's text: the held note becomes the server's, with nothing left unsaved.
    void resolveConflictTakeTheirs();
    const std::optional<ScratchPadConflict>& conflict() const { return m_conflict; }

    bool isDirty() const { return m_isDirty; }
    bool isSaving() const { return m_isSaving; }

private:
    enum class TakeOver { adopted, conflict, failed };

    std::shared_ptr<ScratchPadNotifier> keep();
    bool current(quint64 epoch) const { return mounted() && epoch == m_epoch; }
    std::optional<Note> heldNote() const;
    void replaceLocal(QString content, QString contentDelta);
    QCoro::Task<TakeOver> takeOverServerVersion(quint64 epoch);
    void scheduleRetry();
    void retryFired(quint64 epoch);
    void setConflict(std::optional<ScratchPadConflict> conflict);

    bool m_hasFetched = false;
    bool m_isDirty = false;
    bool m_isFetching = false;
    bool m_isSaving = false;
    std::unique_ptr<Timer> m_retryTimer;
    int m_retryCount = 0;
    int m_conflictCount = 0;
    // The text the server held when this notifier last loaded or saved: a 409 whose server copy still holds it
    // is the echo of this notifier's own save, any other is another window's.
    std::optional<QString> m_lastSynced;
    std::optional<ScratchPadConflict> m_conflict;
    // Bumped by every build (sign-out makes a new one): work of an earlier build must not write into this one.
    quint64 m_epoch = 0;
};

extern const AsyncNotifierProvider<ScratchPadNotifier> scratchPadProvider;

// The conflict the scratch pad waits on, or none; follows scratchPadProvider's notifier.
extern const Provider<std::optional<ScratchPadConflict>> scratchPadConflictProvider;

} // namespace korvella
