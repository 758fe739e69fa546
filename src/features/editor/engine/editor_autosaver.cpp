/*
 * Saves an editor's content once edits have paused, with one save in flight at a time. A change
 * sets the pending flag and restarts a timer; the timer, a direct save or a flush enters save(),
 * which starts a run or asks the running one for another pass. A run compares the host's snapshot
 * with the last saved one, writes a draft, saves, clears the draft and reports, while its
 * coroutines hold a shared pointer to the object. The flags are plain members without a lock, so
 * calls must come from one thread.
 */
#include "features/editor/engine/editor_autosaver.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"

#include <exception>
#include <utility>

namespace korvella {

namespace {

// save() is no coroutine itself, so it needs a finished task to return when there is no run to
// join.
QCoro::Task<> autosaverNothingToWaitFor() {
    co_return;
}

void logSaveFailure(const QString& error) {
    logLine(QStringLiteral("EditorAutosaver: save failed, will retry: ") + error);
}

} // namespace

std::shared_ptr<EditorAutosaver> EditorAutosaver::create(EditorAutosaverSettings settings, TimerFactory& timers) {
    return std::make_shared<EditorAutosaver>(Private{}, std::move(settings), timers);
}

EditorAutosaver::EditorAutosaver(Private, EditorAutosaverSettings settings, TimerFactory& timers)
    : m_settings(std::move(settings)) {
    // Read from m_settings, since `settings` has been moved from. Both functions are called
    // unchecked, so the host must supply them.
    m_lastSavedSnapshot = m_settings.snapshot();
    m_lastSavedBlank = m_settings.isBlank();
    // The timer belongs to this object and never fires after it is gone, so `this` is safe here.
    m_timer = timers.createTimer([this] { save(false); });
}

void EditorAutosaver::report(EditorSaveStatus status) {
    if (!m_disposed && m_settings.onStatus) {
        m_settings.onStatus(status);
    }
}

void EditorAutosaver::markDirty() {
    if (m_disposed) {
        return;
    }
    // Also set while a save runs: the pass cleared it before writing, so an edit made meanwhile is
    // not lost. With the default 1500 ms, edits at 0 and 1000 ms lead to one save at about 2500
    // ms.
    m_pending = true;
    report(EditorSaveStatus::dirty);
    m_timer->start(m_settings.debounce);
}

void EditorAutosaver::setLastSavedSnapshot(QString snapshot, bool blank) {
    m_timer->stop();
    m_pending = false;
    m_lastSavedSnapshot = std::move(snapshot);
    m_lastSavedBlank = blank;
}

QCoro::Task<> EditorAutosaver::save(bool flush) {
    if (m_running) {
        // The running pass took its snapshot already, so it is asked for one more. The caller
        // waits on the whole run, that extra pass included.
        m_rerunRequested = true;
        if (flush) {
            m_rerunFlush = true;
        }
        return m_currentRun ? SharedCompletion::wait(m_currentRun) : autosaverNothingToWaitFor();
    }
    if (!m_pending || m_disposed) {
        return m_currentRun ? SharedCompletion::wait(m_currentRun) : autosaverNothingToWaitFor();
    }
    auto done = SharedCompletion::create();
    m_currentRun = done;
    // The loop holds `self` and completes `done` whatever happens, so the task can be dropped here.
    runSaveLoop(shared_from_this(), flush, done);
    return SharedCompletion::wait(std::move(done));
}

QCoro::Task<> EditorAutosaver::runSaveLoop(std::shared_ptr<EditorAutosaver> self, bool flush,
                                           std::shared_ptr<SharedCompletion> done) {
    try {
        co_await savePasses(self, flush);
    } catch (const CancelledError&) {
        // The save's owner went away: nothing to retry or report; what is pending stays pending.
        self->m_pending = true;
    } catch (...) {
        // A host function (snapshot, blankness) failed: keep the changes pending for the next trigger.
        self->m_pending = true;
        logSaveFailure(errorText(std::current_exception()));
        self->report(EditorSaveStatus::error);
    }
    // Reset on each way out, because an exception leaves savePasses with m_running still set and
    // later saves would only join a dead run. The waiters are released last, so they see settled
    // flags; flushRun reads m_pending right then.
    self->m_running = false;
    self->m_rerunRequested = false;
    self->m_rerunFlush = false;
    done->complete();
}

QCoro::Task<> EditorAutosaver::savePasses(std::shared_ptr<EditorAutosaver> self, bool flush) {
    while (self->m_pending) {
        const QString snapshot = self->m_settings.snapshot();
        // Content typed and then undone ends here: reported as saved without a draft or a server
        // call.
        if (snapshot == self->m_lastSavedSnapshot) {
            self->m_pending = false;
            self->report(EditorSaveStatus::saved);
            co_return;
        }
        const bool blank = self->m_settings.isBlank();
        // m_pending stays set, so a later flush can still store the blank content. When the last
        // save was blank too, nothing would be lost and the save goes on.
        if (!flush && blank && !self->m_lastSavedBlank) {
            logLine(QStringLiteral("EditorAutosaver: HELD a debounced save that would blank previously substantial "
                                   "content. Deliberate clears persist on flush/exit."));
            self->report(EditorSaveStatus::error);
            co_return;
        }
        // Set before the first co_await, so that a save() called during the draft write joins this
        // run instead of starting a second one.
        self->m_running = true;
        self->m_pending = false;
        self->report(EditorSaveStatus::saving);

        co_await guardDraftIo(self->m_settings.writeDraft);

        std::exception_ptr failure;
        try {
            co_await self->m_settings.save();
        } catch (const CancelledError&) {
            // Passes to runSaveLoop, which restores m_pending and reports no error.
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The draft is left in place and no timer is started: the next markDirty or save call
            // tries again.
            self->m_pending = true;
            logSaveFailure(errorText(failure));
            self->report(EditorSaveStatus::error);
            self->m_running = false;
            co_return;
        }
        // The snapshot taken before the write, not the present content: an edit made during the
        // save still differs and is saved later.
        self->m_lastSavedSnapshot = snapshot;
        self->m_lastSavedBlank = blank;
        co_await guardDraftIo(self->m_settings.clearDraft);
        self->report(EditorSaveStatus::saved);
        self->m_running = false;

        // A disposed host's content may be gone: no further pass reads it.
        if (!self->m_rerunRequested || self->m_disposed) {
            co_return;
        }
        self->m_rerunRequested = false;
        // The next pass may store blank content only if one of the joined requests was a flush. If
        // nothing is pending, the loop ends without another write.
        flush = std::exchange(self->m_rerunFlush, false);
    }
}

// Takes `io` by value so the function lives in the coroutine's frame while it is suspended. An
// empty function means the host keeps no draft.
QCoro::Task<> EditorAutosaver::guardDraftIo(std::function<QCoro::Task<>()> io) {
    if (!io) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await io();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logLine(QStringLiteral("EditorAutosaver: draft IO failed (non-fatal): ") + errorText(failure));
    }
}

QCoro::Task<bool> EditorAutosaver::flush() {
    return flushRun(shared_from_this());
}

QCoro::Task<bool> EditorAutosaver::flushRun(std::shared_ptr<EditorAutosaver> self) {
    self->m_timer->stop();
    // If a save is running, this joins it and asks for a flushing pass after it.
    co_await self->save(true);
    co_return !self->m_pending;
}

void EditorAutosaver::flushThen(std::function<void()> done) {
    detach(flushThenRun(shared_from_this(), std::move(done)), QStringLiteral("EditorAutosaver:"));
}

QCoro::Task<> EditorAutosaver::flushThenRun(std::shared_ptr<EditorAutosaver> self, std::function<void()> done) {
    co_await flushRun(self);
    // Disposed only after the flush, because a disposed autosaver starts no save and reports no
    // status. `self` keeps the object alive even if `done` drops the host's pointer.
    self->dispose();
    if (done) {
        done();
    }
}

void EditorAutosaver::dispose() {
    m_disposed = true;
    m_timer->stop();
}

QString autosaveRelativeTime(std::int64_t nowMicros, std::int64_t savedMicros) {
    // The divisions drop the remainder: 150 s gives "2m ago" and 7199 s gives "1h ago". A negative
    // age falls under the first limit.
    const std::int64_t seconds = (nowMicros - savedMicros) / 1'000'000;
    if (seconds < 5) {
        return QStringLiteral("just now");
    }
    if (seconds < 60) {
        return QStringLiteral("%1s ago").arg(seconds);
    }
    const std::int64_t minutes = seconds / 60;
    if (minutes < 60) {
        return QStringLiteral("%1m ago").arg(minutes);
    }
    const std::int64_t hours = minutes / 60;
    if (hours >= 24) {
        return QStringLiteral("%1d ago").arg(hours / 24);
    }
    return QStringLiteral("%1h ago").arg(hours);
}

QString autosaveIndicatorText(bool saving, const std::optional<DateTime>& savedAt, std::int64_t nowMicros) {
    if (saving) {
        return QStringLiteral("Saving…");
    }
    if (!savedAt) {
        return {};
    }
    return QStringLiteral("Saved · ") + autosaveRelativeTime(nowMicros, savedAt->microsecondsSinceEpoch());
}

} // namespace korvella
