/*
 * Holds one note as provider state, applies local edits to it at once and sends it to the
 * repository along with the version it holds. Edits go through replaceLocal, which marks the note
 * dirty. On a 409, save lets takeOverServerVersion either adopt the server's version and send
 * again, or record a conflict that stops saving until a resolve method ends it; other failures
 * schedule a limited number of timed retries. Loads and saves record the server's text in
 * m_lastSynced, which the 409 handling compares against. They also remember m_epoch before waiting
 * and write nothing once build has bumped it.
 */
#include "features/notes/scratch_pad_notifier.h"

#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/api_error.h"
#include "core/network/app_failure.h"
#include "features/notes/note_mutations.h"
#include "features/tasks/task_providers.h"

namespace korvella {

namespace {

const QString kScratchPadNotifierTag = QStringLiteral("[ScratchPadNotifier]");

// The error's type can only be learned by throwing it again, so the pointer must hold an
// exception: rethrowing a null one is undefined behaviour. An ApiError with another status and
// every other type give false.
bool scratchPadVersionConflict(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& apiError) {
        return apiError.statusCode() == 409;
    } catch (...) {
        return false;
    }
}

} // namespace

// The coroutines below keep this pointer as `self` in their frame, so the notifier outlives their
// waits even if its container drops it meanwhile.
std::shared_ptr<ScratchPadNotifier> ScratchPadNotifier::keep() {
    return std::static_pointer_cast<ScratchPadNotifier>(shared_from_this());
}

// The flags are cleared here because work still waiting from the earlier build finds its epoch
// stale and leaves them alone. Without that, an interrupted load or save would block the new
// session's first one.
QCoro::Task<std::optional<Note>> ScratchPadNotifier::build(Ref&) {
    // A new session (sign-out invalidates this provider) starts from nothing.
    ++m_epoch;
    m_hasFetched = false;
    m_isDirty = false;
    m_isFetching = false;
    m_isSaving = false;
    m_retryTimer.reset();
    m_retryCount = 0;
    m_conflictCount = 0;
    m_lastSynced.reset();
    m_conflict.reset();
    co_return std::nullopt;
}

// Folds two cases into "no note": a state that carries no value and a value that is itself empty.
// The result is a copy, so it stays as it was when the state is replaced later.
std::optional<Note> ScratchPadNotifier::heldNote() const {
    const AsyncValue<std::optional<Note>>& shown = state();
    const std::optional<Note>* held = shown.valuePtr();
    return held ? *held : std::nullopt;
}

std::optional<QString> ScratchPadNotifier::content() const {
    const std::optional<Note> note = heldNote();
    return note ? note->content() : std::nullopt;
}

std::optional<QString> ScratchPadNotifier::contentDelta() const {
    const std::optional<Note> note = heldNote();
    return note ? note->contentDelta() : std::nullopt;
}

// An equal conflict changes nothing and notifies nobody.
void ScratchPadNotifier::setConflict(std::optional<ScratchPadConflict> conflict) {
    if (m_conflict == conflict)
        return;
    m_conflict = std::move(conflict);
    // scratchPadConflictProvider reads the conflict when the scratch pad's state moves.
    editState([](AsyncValue<std::optional<Note>>&) {});
}

QCoro::Task<> ScratchPadNotifier::fetch() {
    auto self = keep();
    if (!mounted() || m_isDirty || (m_hasFetched && hasNote()) || m_isFetching)
        co_return;
    // Taken before the wait, so a build that runs meanwhile shows up as a mismatch afterwards.
    const quint64 epoch = m_epoch;
    m_isFetching = true;
    // A held note stays on screen while it is loaded again; only an empty pad shows loading.
    if (!hasNote())
        setState(AsyncValue<std::optional<Note>>::loading());
    std::optional<Note> loaded;
    std::exception_ptr failure;
    try {
        auto getting = ref().read(noteRepositoryProvider)->getScratchPad(requestToken());
        loaded = co_await getting;
    } catch (const CancelledError&) {
        // Cancellation goes on to the caller and is not shown as an error. The flag is cleared
        // first, since every later fetch would otherwise stop at the guard above.
        if (current(epoch))
            m_isFetching = false;
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!current(epoch))
        co_return;
    m_isFetching = false;
    if (loaded) {
        setState(AsyncValue<std::optional<Note>>::data(loaded));
        m_hasFetched = true;
        m_isDirty = false;
        m_lastSynced = loaded->contentDelta();
    } else if (hasNote()) {
        logLine(QStringLiteral("ScratchPadNotifier: fetch failed (keeping stale data): ") + errorText(failure));
    } else {
        setState(AsyncValue<std::optional<Note>>::error(failure));
    }
}

QCoro::Task<> ScratchPadNotifier::refetchIfClean() {
    auto self = keep();
    if (!mounted())
        co_return;
    if (!hasNote()) {
        auto fetching = fetch();
        co_await fetching;
        co_return;
    }
    // Taking the server's copy in any of these states could overwrite text that is unsaved, on its
    // way out or waiting for the user's choice.
    if (m_isDirty || m_isSaving || m_isFetching || m_conflict)
        co_return;
    const quint64 epoch = m_epoch;
    m_isFetching = true;
    std::optional<Note> loaded;
    try {
        auto getting = ref().read(noteRepositoryProvider)->getScratchPad(requestToken());
        loaded = co_await getting;
    } catch (const CancelledError&) {
        if (current(epoch))
            m_isFetching = false;
        throw;
    } catch (const std::exception& error) {
        logError(QStringLiteral("ScratchPadNotifier:"), QStringLiteral("refetch failed (keeping stale data)"), error);
    }
    if (!current(epoch))
        co_return;
    m_isFetching = false;
    // Typing or a save that started meanwhile is newer than what the server said.
    if (!loaded || m_isDirty || m_isSaving || m_conflict)
        co_return;
    m_lastSynced = loaded->contentDelta();
    // An equal note is not set again, so the views get no change to react to.
    if (heldNote() != loaded)
        setState(AsyncValue<std::optional<Note>>::data(loaded));
}

// Marks the note dirty and changes its texts, but keeps its version: the next save still names the
// version these edits were based on. Nothing is sent from here; the caller has to call save.
void ScratchPadNotifier::replaceLocal(QString content, QString contentDelta) {
    const std::optional<Note> note = heldNote();
    if (!note || !mounted())
        return;
    m_isDirty = true;
    Note::Patch patch;
    patch.content = std::move(content);
    patch.contentDelta = std::move(contentDelta);
    patch.updatedAt = ref().read(taskClockProvider)->nowUtc();
    setState(AsyncValue<std::optional<Note>>::data(note->copyWith(std::move(patch))));
}

void ScratchPadNotifier::updateLocal(QString content, QString contentDelta) {
    replaceLocal(std::move(content), std::move(contentDelta));
}

void ScratchPadNotifier::clearLocal() {
    // Present and empty, so the save sends "" and the server's text is emptied.
    replaceLocal(QStringLiteral(""), QStringLiteral(""));
}

QCoro::Task<bool> ScratchPadNotifier::save() {
    auto self = keep();
    if (!mounted())
        co_return false;
    const std::optional<Note> held = heldNote();
    if (!held || m_isSaving || m_conflict)
        co_return false;
    const quint64 epoch = m_epoch;
    m_isSaving = true;
    // Kept to compare with the held text after the wait, which tells whether the user typed during
    // the save.
    const std::optional<QString> sent = held->contentDelta();
    UpdateNoteRequest::Fields fields;
    // An empty title is left out of the request, and the plain content is never set on it; the
    // text travels as the delta.
    if (!held->title().isEmpty())
        fields.title = held->title();
    fields.contentDelta = sent;
    fields.expectedVersion = held->version();
    const UpdateNoteRequest request(std::move(fields));

    std::optional<Note> answer;
    std::exception_ptr failure;
    try {
        auto updating = ref().read(noteRepositoryProvider)->updateNote(held->id(), request, requestToken());
        answer = co_await updating;
    } catch (const CancelledError&) {
        if (current(epoch))
            m_isSaving = false;
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!current(epoch))
        co_return false;

    bool saved = false;
    bool adopted = false;
    try {
        if (answer || isOfflineQueuedError(failure)) {
            // A write waiting in the offline queue reaches the server on replay: sending it again would only
            // queue more copies with the same, soon stale, version.
            const std::optional<Note> now = heldNote();
            // If the user typed during the save, the answer is not put in place, as it would wipe
            // the new text. Say version 4 with "a" is sent, "ab" is typed, and the answer is
            // version 5: the note keeps "ab" and version 4 and stays dirty, while m_lastSynced
            // becomes "a". The next save names version 4, and a 409 to it is settled by adopting
            // version 5.
            const bool unchanged = !now || now->contentDelta() == sent;
            if (answer && unchanged)
                setState(AsyncValue<std::optional<Note>>::data(*answer));
            if (unchanged)
                m_isDirty = false;
            m_lastSynced = answer ? answer->contentDelta() : sent;
            m_retryTimer.reset();
            m_retryCount = 0;
            m_conflictCount = 0;
            saved = true;
        } else if (scratchPadVersionConflict(failure) && m_conflictCount < maxConflictTakeOvers) {
            // Counts take-overs since the last accepted save. The first three 409s (count 0, 1 and
            // 2) get here; a fourth falls through to the timed retry, so two windows cannot keep
            // this loop going without a pause.
            ++m_conflictCount;
            auto taking = takeOverServerVersion(epoch);
            const TakeOver outcome = co_await taking;
            if (!current(epoch))
                co_return false;
            // A conflict needs neither branch: it waits for the user, so no retry is scheduled and
            // the save ends as false.
            if (outcome == TakeOver::adopted)
                adopted = true;
            else if (outcome == TakeOver::failed)
                scheduleRetry();
        } else {
            scheduleRetry();
        }
    } catch (const CancelledError&) {
        if (current(epoch))
            m_isSaving = false;
        throw;
    } catch (...) {
        if (current(epoch))
            m_isSaving = false;
        throw;
    }
    // Has to be cleared before the call below, because save returns false at once while the flag
    // is set. Until here it also covered the take-over, keeping other saves and refetches out.
    m_isSaving = false;
    // Edits made while this save ran go out now.
    if ((saved || adopted) && m_isDirty && !m_conflict) {
        auto again = save();
        const bool result = co_await again;
        co_return result;
    }
    co_return saved;
}

QCoro::Task<ScratchPadNotifier::TakeOver> ScratchPadNotifier::takeOverServerVersion(quint64 epoch) {
    auto self = keep();
    if (!heldNote())
        co_return TakeOver::failed;
    std::optional<Note> server;
    try {
        auto getting = ref().read(noteRepositoryProvider)->getScratchPad(requestToken());
        server = co_await getting;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        logError(kScratchPadNotifierTag, QStringLiteral("Adopting server version failed"), error);
        co_return TakeOver::failed;
    }
    if (!current(epoch))
        co_return TakeOver::failed;
    // Read again after the wait, so that text typed meanwhile is what gets compared and kept.
    const std::optional<Note> held = heldNote();
    if (!held)
        co_return TakeOver::failed;
    // The server holds what this notifier last saw there (only its version moved, by this notifier's own save),
    // or already holds the local text: sending the local text over it loses nothing.
    const bool ours = server->contentDelta() == m_lastSynced || server->contentDelta() == held->contentDelta();
    // With m_lastSynced "a" and local text "ab", a server text of "a" or "ab" is adopted, while
    // "x" becomes a conflict.
    if (!ours) {
        setConflict(ScratchPadConflict{*server});
        co_return TakeOver::conflict;
    }
    m_lastSynced = server->contentDelta();
    // Only the version changes; the local text stays and is still dirty, so save sends it again
    // with a version the server should accept.
    setState(AsyncValue<std::optional<Note>>::data(held->copyWith({.version = server->version()})));
    co_return TakeOver::adopted;
}

// Without a conflict this is a plain save.
QCoro::Task<bool> ScratchPadNotifier::resolveConflictKeepMine() {
    auto self = keep();
    if (!mounted())
        co_return false;
    if (m_conflict) {
        // A copy, because setConflict below destroys the stored conflict. The version must be
        // taken and the conflict cleared before save, which refuses to run while one is set.
        const Note server = m_conflict->server;
        if (const std::optional<Note> held = heldNote())
            setState(AsyncValue<std::optional<Note>>::data(held->copyWith({.version = server.version()})));
        m_lastSynced = server.contentDelta();
        setConflict(std::nullopt);
    }
    auto saving = save();
    const bool saved = co_await saving;
    co_return saved;
}

void ScratchPadNotifier::resolveConflictTakeTheirs() {
    if (!mounted() || !m_conflict)
        return;
    const Note server = m_conflict->server;
    // A pending timed retry finds nothing unsaved and sends nothing.
    m_isDirty = false;
    m_lastSynced = server.contentDelta();
    m_conflict.reset();
    // One change: the note and the ended conflict reach the views together.
    setState(AsyncValue<std::optional<Note>>::data(server));
}

// Replaces a retry that is still waiting, so at most one is pending. The count goes back to zero
// only on an accepted save or a new build.
void ScratchPadNotifier::scheduleRetry() {
    m_retryTimer.reset();
    if (m_retryCount >= maxRetries)
        return; // the next local edit saves again
    ++m_retryCount;
    // The notifier owns the timer, so a shared pointer in the callback would make the two keep
    // each other alive.
    std::weak_ptr<ScratchPadNotifier> weak = keep();
    const quint64 epoch = m_epoch;
    m_retryTimer = ref().read(scratchPadTimersProvider)->createTimer([weak, epoch] {
        if (auto notifier = weak.lock())
            notifier->retryFired(epoch);
    });
    m_retryTimer->start(retryDelay);
}

// The text may have been saved or given up since the timer started; then there is nothing to send.
void ScratchPadNotifier::retryFired(quint64 epoch) {
    if (!current(epoch) || !m_isDirty)
        return;
    detach(save(), kScratchPadNotifierTag);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<TimerFactory*> scratchPadTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

extern const AsyncNotifierProvider<ScratchPadNotifier> scratchPadProvider =
    AsyncNotifierProvider<ScratchPadNotifier>(ProviderOptions{.name = "scratchPadProvider"});

extern const Provider<std::optional<ScratchPadConflict>> scratchPadConflictProvider =
    Provider<std::optional<ScratchPadConflict>>(
        [](Ref& ref) {
            // The conflict is not part of the watched state, so this provider recomputes only when
            // that state changes. Code that sets or clears m_conflict must therefore also touch
            // the state, as setConflict does with its empty edit.
            ref.watch(scratchPadProvider);
            return ref.read(scratchPadProvider.notifier()).conflict();
        },
        {.name = "scratchPadConflictProvider"});

} // namespace korvella
