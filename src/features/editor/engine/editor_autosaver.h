#pragma once
// Debounced saving of one open editor, with a draft kept on disk while a save runs, and the text of the label that
// shows the last outcome. No Gui.

#include "core/async/shared_completion.h"
#include "core/async/timer.h"
#include "core/time/date_time.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace korvella {

enum class EditorSaveStatus { dirty, saving, saved, error };

// What the host gives its autosaver. The functions are kept by the autosaver and may still be called while a save
// it started runs after the host view is gone (the draft clear after a successful save), so they must not reach a
// view without a guard; capture what the call needs (the store, the record id) instead.
struct EditorAutosaverSettings {
    // The content to compare with what was saved last.
    std::function<QString()> snapshot;
    // The host's save to the server; it fails by throwing.
    std::function<QCoro::Task<>()> save;
    std::chrono::milliseconds debounce{1500};
    std::function<bool()> isBlank;
    std::function<void(EditorSaveStatus)> onStatus;
    std::function<QCoro::Task<>()> writeDraft;
    std::function<QCoro::Task<>()> clearDraft;
};

// Turns edits into debounced saves, one in flight at a time: requests made while a save runs join it, and a timed
// save never blanks content that was last saved non-blank (a flush does). Made through create(): a running save
// keeps the autosaver alive, so a host may drop it (after dispose) while the save is still in flight.
class EditorAutosaver final : public std::enable_shared_from_this<EditorAutosaver> {
    struct Private {};

public:
    // Takes the first snapshot and blankness as what the server holds. Timers come from `timers`, which must
    // outlive the autosaver.
    static std::shared_ptr<EditorAutosaver> create(EditorAutosaverSettings settings, TimerFactory& timers);
    EditorAutosaver(Private, EditorAutosaverSettings settings, TimerFactory& timers);
    EditorAutosaver(const EditorAutosaver&) = delete;
    EditorAutosaver& operator=(const EditorAutosaver&) = delete;

    // Records a change and (re)starts the debounce.
    void markDirty();
    // Starts a save or joins the one running; `flush` (closing the editor) may store blank content. Once disposed
    // it only joins a running save: the host's content may be gone.
    QCoro::Task<> save(bool flush = false);
    // Saves now; true when nothing is left pending afterwards.
    QCoro::Task<bool> flush();
    // Flushes, then disposes and calls `done` (hosts dispose their controller there), whatever the flush's outcome.
    void flushThen(std::function<void()> done);
    // Stops timers and status reports; a running save finishes but starts no further pass.
    void dispose();
    // The host saved `snapshot` itself (the scratch pad emptied after "Save as Note"): the debounce stops, nothing
    // is pending and the next save compares with it.
    void setLastSavedSnapshot(QString snapshot, bool blank);

    bool isPending() const { return m_pending; }
    bool isRunning() const { return m_running; }
    bool isDisposed() const { return m_disposed; }

private:
    static QCoro::Task<> runSaveLoop(std::shared_ptr<EditorAutosaver> self, bool flush,
                                     std::shared_ptr<SharedCompletion> done);
    static QCoro::Task<> savePasses(std::shared_ptr<EditorAutosaver> self, bool flush);
    static QCoro::Task<> guardDraftIo(std::function<QCoro::Task<>()> io);
    static QCoro::Task<bool> flushRun(std::shared_ptr<EditorAutosaver> self);
    static QCoro::Task<> flushThenRun(std::shared_ptr<EditorAutosaver> self, std::function<void()> done);
    void report(EditorSaveStatus status);

    EditorAutosaverSettings m_settings;
    std::unique_ptr<Timer> m_timer;
    bool m_pending = false;
    bool m_running = false;
    bool m_rerunRequested = false;
    bool m_rerunFlush = false;
    bool m_disposed = false;
    QString m_lastSavedSnapshot;
    bool m_lastSavedBlank = false;
    std::shared_ptr<SharedCompletion> m_currentRun;
};

// The age of a save for the autosave label: "just now" under 5 s (and for a time ahead of now), then whole
// seconds, minutes, hours and, from 24 h on, days ("5s ago", "1m ago", "23h ago", "1d ago").
QString autosaveRelativeTime(std::int64_t nowMicros, std::int64_t savedMicros);
// "Saving…" while saving, "Saved · " and the age once saved, empty without a saved time.
QString autosaveIndicatorText(bool saving, const std::optional<DateTime>& savedAt, std::int64_t nowMicros);

} // namespace korvella
