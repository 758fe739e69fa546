/*
 * Shows note changes in the loaded list before the server has answered, sends them, and settles
 * the list and the daily note by the outcome. A write fills an OptimisticWrite with its steps and
 * leaves running them to runOptimisticWrite(). Deletes with Undo go another way: the note leaves
 * the list, and its request waits in m_deferredDeletes until the timer fires, an undo takes it
 * back or quitting sends it early. keepAlive() holds the notifier through a wait but not its
 * container, which is what the mounted() checks are for.
 */
#include "features/notes/note_mutations.h"

#include "core/async/await_all.h"
#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/api_error.h"
#include "core/network/app_failure.h"
#include "core/state/provider_container.h"
#include "features/notes/daily_note_sync.h"
#include "features/notes/note_detail_providers.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/utils/pending_delete.h"

#include <QHash>

#include <algorithm>
#include <exception>
#include <vector>

namespace korvella {
namespace {

const QString kNoteMutationsSource = QStringLiteral("[NoteMutations]");

// An exception_ptr cannot be looked into, so it is thrown again to learn its type. It must not be
// null. Only an ApiError with status 409, HTTP's Conflict, counts; any other exception gives
// false.
bool isNoteVersionConflict(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        return error.statusCode() == 409;
    } catch (...) {
        return false;
    }
}

// Takes a weak pointer so that the registered quit hook does not itself keep the notifier alive.
// With the notifier gone or unmounted, nothing is sent.
QCoro::Task<> sendWaitingNoteDeletes(std::weak_ptr<NoteMutations> weak) {
    auto mutations = weak.lock();
    if (!mutations || !mutations->mounted())
        co_return;
    auto sending = mutations->sendWaitingDeletesNow();
    co_await sending;
}

// noteReorder() is a plain function, not a coroutine, and needs a finished task to return when
// there is nothing to save.
QCoro::Task<> noNoteOrderChange() {
    co_return;
}

} // namespace

// ---- the shared steps --------------------------------------------------------------------------

std::shared_ptr<NoteMutations> NoteMutations::keepAlive() {
    // Coroutines keep the result in a local `self`, so that `this` outlives their waits. The
    // notifier must already be owned by a shared_ptr, or shared_from_this() throws.
    return std::static_pointer_cast<NoteMutations>(shared_from_this());
}

// Starts a write with its liveness test filled in. The test owns the notifier, so it can still be
// asked after the caller has gone, and it answers false once the notifier is unmounted.
template <class T> OptimisticWrite<T> NoteMutations::write() {
    OptimisticWrite<T> steps;
    steps.alive = [self = keepAlive()] { return self->mounted(); };
    return steps;
}

// The step lambdas capture this owning pointer, so the list's notifier is still there when they
// run after a wait.
std::shared_ptr<NotesNotifier> NoteMutations::notes() const {
    return std::static_pointer_cast<NotesNotifier>(ref().container().read(notesProvider.notifier()).shared_from_this());
}

std::shared_ptr<NoteRepository> NoteMutations::repository() const {
    return ref().read(noteRepositoryProvider);
}

DateTime NoteMutations::now() const {
    return ref().read(noteClockProvider)->nowUtc();
}

// Foretells the note as it will look after the request. A field the request leaves out keeps its
// value, and a clear flag wins over a value because it is applied later: a note in area a1, with a
// request for project p1 and clearAreaId set, ends in p1 without an area. The version stays as it
// was until the server's answer replaces the copy.
Note NoteMutations::applyUpdate(const Note& note, const UpdateNoteRequest& request, const DateTime& now) {
    Note::Fields f = note.fields();
    if (request.title())
        f.title = *request.title();
    if (request.contentDelta())
        f.contentDelta = request.contentDelta();
    if (request.areaId())
        f.areaId = request.areaId();
    if (request.projectId())
        f.projectId = request.projectId();
    // What goes out as null shows as empty at once.
    if (request.clearAreaId())
        f.areaId.reset();
    if (request.clearProjectId())
        f.projectId.reset();
    f.updatedAt = now;
    return Note(std::move(f));
}

// ---- create and update -------------------------------------------------------------------------

QCoro::Task<Note> NoteMutations::createNote(CreateNoteRequest request, std::shared_ptr<CreateAttempt> attempt) {
    auto self = keepAlive();
    // The id is settled before anything is sent, so the placeholder, the request and the later
    // lookup all name the same note.
    CreateSend send = CreateSend::begin(attempt);
    const QString id = send.id;
    const DateTime at = now();
    Note::Fields f;
    f.id = id;
    f.title = request.title().value_or(QString());
    f.content = request.content();
    // The document is kept too: a note made offline opens from this copy, and an edit then must not start
    // from a blank page.
    f.contentDelta = request.contentDelta();
    f.areaId = request.areaId();
    f.projectId = request.projectId();
    f.isPinned = request.isPinned();
    f.googleEventId = request.googleEventId();
    // The place 0 and the version 1 hold only until the server's note takes the placeholder's
    // position.
    f.sortOrder = 0;
    f.createdAt = at;
    f.updatedAt = at;
    f.version = 1;
    const Note placeholder(std::move(f));
    auto list = notes();
    OptimisticWrite<Note> steps = write<Note>();
    steps.apply = [list, placeholder] { list->prependNote(placeholder); };
    const CreateNoteRequest sent = request.copyWith({.id = id});
    // Has to come after the id is in the request, since the key is made from the body as sent, and
    // before the lambda below copies `send.idempotencyKey`.
    send.keyFor(sent.toJson());
    // The placeholder goes by its local id before the server's note comes in, so the list never
    // holds both for longer than this step.
    steps.onSuccess = [list, id](const Note& created) {
        list->removeNote(id);
        list->prependNote(created);
    };
    // A create that was queued gives the caller the placeholder as its result.
    steps.onQueued = [placeholder] { return placeholder; };
    steps.rollback = [list, id] { list->removeNote(id); };
    steps = withCreateSend<Note>(
        std::move(steps), send,
        [repo = repository(), sent, key = send.idempotencyKey, token = requestToken()] {
            return repo->createNote(sent, token, key);
        },
        [repo = repository(), id, token = requestToken()] { return repo->getNote(id, token); });
    auto run = runOptimisticWrite<Note>(std::move(steps));
    Note created = co_await run;
    co_return created;
}

// Drops the queued flag. An empty result therefore means an edit that was queued for a note
// outside the loaded list; a queued edit of a listed note gives its local copy.
QCoro::Task<std::optional<Note>> NoteMutations::updateNote(QString noteId, UpdateNoteRequest request) {
    auto updating = updateNoteOutcome(std::move(noteId), std::move(request));
    UpdateOutcome outcome = co_await updating;
    co_return std::move(outcome.note);
}

QCoro::Task<NoteMutations::UpdateOutcome> NoteMutations::updateNoteOutcome(QString noteId, UpdateNoteRequest request) {
    auto self = keepAlive();
    auto list = notes();
    const std::optional<Note> loaded = list->noteById(noteId);
    // With no loaded note there is nothing to show early or to roll back, so the edit is sent
    // without touching the list.
    if (!loaded) {
        auto unlisted = updateUnlisted(noteId, request);
        UpdateOutcome outcome = co_await unlisted;
        co_return outcome;
    }
    // onQueued is moved away with the steps, so it reports through a shared flag that this
    // coroutine can still read at the end.
    auto queued = std::make_shared<bool>(false);
    // The caller's expected version wins; otherwise the loaded one goes out. A note loaded at
    // version 7 sends 7, so a server already at 8 can refuse the edit instead of overwriting the
    // newer text.
    const UpdateNoteRequest sent =
        request.expectedVersion() ? request : request.copyWith({.expectedVersion = loaded->version()});
    const Note copy = applyUpdate(*loaded, sent, now());
    ProviderContainer* container = &ref().container();
    OptimisticWrite<Note> steps = write<Note>();
    steps.apply = [list, copy] { list->replaceNote(copy); };
    steps.commit = [repo = repository(), noteId, sent, token = requestToken()] {
        return repo->updateNote(noteId, sent, token);
    };
    // The daily note follows every saved edit of it, whichever list shows it.
    steps.onSuccess = [list, container, noteId, sent](const Note& saved) {
        list->replaceNote(saved);
        applyEditToDailyNote(*container, noteId, sent, saved);
    };
    // No server note exists yet, so the daily note gets the edit alone, without a saved note to
    // take a version from.
    steps.onQueued = [container, noteId, sent, copy, queued] {
        *queued = true;
        applyEditToDailyNote(*container, noteId, sent, std::nullopt);
        return copy;
    };
    steps.refetch = [repo = repository(), noteId, token = requestToken()] { return repo->getNote(noteId, token); };
    // On a conflict the server's note replaces the local copy as a whole; the refused edit is not
    // merged into it.
    steps.onConflict = [list, container, noteId](const Note& server) {
        list->replaceNote(server);
        refreshDailyNoteIfCurrent(*container, noteId);
    };
    // Puts back the whole note as it was loaded, not just the fields that the request changed.
    steps.rollback = [list, before = *loaded] { list->replaceNote(before); };
    auto run = runOptimisticWrite<Note>(std::move(steps));
    Note saved = co_await run;
    co_return UpdateOutcome{std::move(saved), *queued};
}

QCoro::Task<NoteMutations::UpdateOutcome> NoteMutations::updateUnlisted(QString noteId, UpdateNoteRequest request) {
    auto self = keepAlive();
    // Without a version from the caller, the daily note lends its own if it is this very note;
    // otherwise the request goes out without one.
    if (!request.expectedVersion())
        if (const std::optional<qint64> version = dailyNoteVersionIfCurrent(ref().container(), noteId))
            request = request.copyWith({.expectedVersion = *version});
    std::optional<Note> saved;
    // co_await is not allowed inside a catch handler, so the failure is carried out of it and
    // dealt with below, where the conflict refresh can be awaited.
    std::exception_ptr failure;
    try {
        auto updating = repository()->updateNote(noteId, request, requestToken());
        saved = co_await updating;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before any look at the outcome, because each branch below uses the container.
    if (!mounted())
        throw CancelledError("note mutations disposed while a note was saved");
    if (!failure) {
        applyEditToDailyNote(ref().container(), noteId, request, saved);
        co_return UpdateOutcome{std::move(saved), false};
    }
    // A queued edit counts as done: the daily note takes it, and the caller gets the flag without
    // a note.
    if (isOfflineQueuedError(failure)) {
        applyEditToDailyNote(ref().container(), noteId, request, std::nullopt);
        co_return UpdateOutcome{std::nullopt, true};
    }
    // The refresh does not settle the conflict; the caller still gets the original error from the
    // rethrow below.
    if (isNoteVersionConflict(failure)) {
        auto refreshing = refreshAfterConflict(noteId);
        co_await refreshing;
    }
    std::rethrow_exception(failure);
}

QCoro::Task<Note> NoteMutations::restoreVersion(QString noteId, QString versionId) {
    // Nothing is shown early here, as the restored content is known only from the server's answer.
    auto self = keepAlive();
    std::optional<Note> answered;
    std::exception_ptr failure;
    try {
        auto restoring = repository()->restoreNoteVersion(noteId, std::move(versionId), requestToken());
        answered = co_await restoring;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // A flow whose container went while it waited unwinds as cancelled, whatever the server said.
    if (!mounted())
        throw CancelledError("note mutations disposed while a version was restored");
    if (failure)
        std::rethrow_exception(failure);
    // With no failure the answer is set, so it can be read without a test.
    const Note restored = *answered;
    ProviderContainer& container = ref().container();
    // A list not loaded yet brings the restored note when it loads.
    if (container.exists(notesProvider))
        notes()->replaceNote(restored);
    container.invalidate(noteDetailFullProvider(noteId));
    // Only the content goes to the daily note; the request is never sent.
    UpdateNoteRequest restoredContent({.contentDelta = restored.contentDelta()});
    applyEditToDailyNote(container, noteId, restoredContent, restored);
    co_return restored;
}

// The fetched note itself is not used; a fetch that succeeds leads to the refresh of the daily
// note. A failed one is logged and swallowed, so that the caller rethrows the conflict and not
// this second error. Cancellation still passes through.
QCoro::Task<> NoteMutations::refreshAfterConflict(QString noteId) {
    auto self = keepAlive();
    try {
        auto fetching = repository()->getNote(noteId, requestToken());
        co_await fetching;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        logError(kNoteMutationsSource, QStringLiteral("Post-conflict refresh failed"), error);
        co_return;
    }
    if (!mounted())
        co_return;
    refreshDailyNoteIfCurrent(ref().container(), noteId);
}

// ---- moves, pin, archive -----------------------------------------------------------------------

QCoro::Task<> NoteMutations::moveToProject(Note note, std::optional<QString> projectId) {
    auto self = keepAlive();
    Note::Fields f = note.fields();
    f.projectId = projectId;
    f.areaId.reset();
    f.updatedAt = now();
    const Note copy(std::move(f));
    UpdateNoteRequest::Fields r;
    // A move to p1 sends the project and the expected version and sets neither clear flag; a move
    // with no project sends no ids and sets both.
    r.projectId = projectId;
    r.expectedVersion = note.version();
    // Out of every project means into the Inbox: the area goes too, or the note would stay in it.
    r.clearProjectId = !projectId;
    r.clearAreaId = !projectId;
    const UpdateNoteRequest request(std::move(r));
    auto moving = updateWithCopy(note, copy, request);
    co_await moving;
}

// The area is required here. A move to the Inbox goes through moveToProject() without a project
// instead.
QCoro::Task<> NoteMutations::moveToArea(Note note, QString areaId) {
    auto self = keepAlive();
    Note::Fields f = note.fields();
    f.areaId = areaId;
    f.projectId.reset();
    f.updatedAt = now();
    const Note copy(std::move(f));
    UpdateNoteRequest::Fields r;
    r.areaId = areaId;
    r.expectedVersion = note.version();
    const UpdateNoteRequest request(std::move(r));
    auto moving = updateWithCopy(note, copy, request);
    co_await moving;
}

// Shared end of both moves. `note` is what a rollback puts back, `copy` what the list shows
// meanwhile and `request` what is sent, so all three must describe the same move.
QCoro::Task<> NoteMutations::updateWithCopy(Note note, Note copy, UpdateNoteRequest request) {
    auto self = keepAlive();
    auto list = notes();
    ProviderContainer* container = &ref().container();
    const QString noteId = note.id();
    OptimisticWrite<Note> steps = write<Note>();
    steps.apply = [list, copy] { list->replaceNote(copy); };
    steps.commit = [repo = repository(), noteId, request, token = requestToken()] {
        return repo->updateNote(noteId, request, token);
    };
    // The daily note takes the new version, so its next save is not refused as stale.
    steps.onSuccess = [list, container, noteId, request](const Note& saved) {
        list->replaceNote(saved);
        applyEditToDailyNote(*container, noteId, request, saved);
    };
    steps.onQueued = [copy] { return copy; };
    steps.refetch = [repo = repository(), noteId, token = requestToken()] { return repo->getNote(noteId, token); };
    // The server's note takes the copy's place, and the move is not tried again.
    steps.onConflict = [list](const Note& server) { list->replaceNote(server); };
    steps.rollback = [list, note] { list->replaceNote(note); };
    auto run = runOptimisticWrite<Note>(std::move(steps));
    co_await run;
}

QCoro::Task<> NoteMutations::togglePin(QString noteId) {
    auto self = keepAlive();
    auto list = notes();
    const std::optional<Note> loaded = list->noteById(noteId);
    ProviderContainer* container = &ref().container();
    OptimisticWrite<Note> steps = write<Note>();
    // A note outside the loaded list gets no early copy and no rollback; its request is sent all
    // the same.
    if (loaded) {
        const Note copy = loaded->copyWith({.isPinned = !loaded->isPinned(), .updatedAt = now()});
        steps.apply = [list, copy] { list->replaceNote(copy); };
        steps.onQueued = [copy] { return copy; };
        steps.rollback = [list, before = *loaded] { list->replaceNote(before); };
    }
    // The call passes neither the wanted state nor a version. The flipped copy is only a forecast,
    // and the server's answer replaces it.
    steps.commit = [repo = repository(), noteId, token = requestToken()] { return repo->togglePin(noteId, token); };
    // The server's answer carries the version the next edit must send.
    steps.onSuccess = [list, container, noteId](const Note& saved) {
        list->replaceNote(saved);
        // The empty request says that no field was edited; what the daily note needs is in
        // `saved`.
        applyEditToDailyNote(*container, noteId, UpdateNoteRequest(), saved);
    };
    auto run = runOptimisticWrite<Note>(std::move(steps));
    co_await run;
}

QCoro::Task<> NoteMutations::archiveNote(QString noteId) {
    auto self = keepAlive();
    auto list = notes();
    const std::optional<Note> loaded = list->noteById(noteId);
    ProviderContainer* container = &ref().container();
    OptimisticWrite<Note> steps = write<Note>();
    if (loaded) {
        // One reading of the clock serves both stamps, so updatedAt and archivedAt are equal.
        const DateTime at = now();
        const Note copy = loaded->copyWith({.updatedAt = at, .archivedAt = at});
        // The note stays in the loaded list with archivedAt set, unlike a deleted one, which is
        // taken out.
        steps.apply = [list, copy] { list->replaceNote(copy); };
        steps.onQueued = [copy] { return copy; };
        steps.rollback = [list, before = *loaded] { list->replaceNote(before); };
    }
    steps.commit = [repo = repository(), noteId, token = requestToken()] { return repo->archiveNote(noteId, token); };
    steps.onSuccess = [list, container, noteId](const Note& saved) {
        list->replaceNote(saved);
        applyEditToDailyNote(*container, noteId, UpdateNoteRequest(), saved);
    };
    auto run = runOptimisticWrite<Note>(std::move(steps));
    co_await run;
}

// ---- delete ------------------------------------------------------------------------------------

QCoro::Task<> NoteMutations::deleteNote(QString noteId) {
    auto self = keepAlive();
    auto list = notes();
    const std::optional<Note> loaded = list->noteById(noteId);
    // The 0 stands in only for a note that is not listed, and then no rollback is set that could
    // use it.
    const qsizetype index = list->indexOf(noteId).value_or(0);
    auto& pending = ref().container().read(pendingDeleteIdsProvider.notifier());
    auto ids = std::static_pointer_cast<PendingDeleteIds>(pending.shared_from_this());
    OptimisticWrite<void> steps = write<void>();
    if (loaded) {
        steps.apply = [list, noteId] { list->removeNote(noteId); };
        steps.rollback = [list, index, before = *loaded] { list->insertLocalAt(index, before); };
    }
    steps.commit = [repo = repository(), noteId, token = requestToken()] { return repo->deleteNote(noteId, token); };
    // A refresh while the delete is on the wire must not bring the note back.
    ids->add(noteId);
    // The catch below takes cancellation too, so the id leaves the pending set however the write
    // ends; only then does the exception go on. Without that, the id would stay marked after a
    // failed delete.
    std::exception_ptr failure;
    try {
        auto run = runOptimisticWrite<void>(std::move(steps));
        co_await run;
    } catch (...) {
        failure = std::current_exception();
    }
    if (ids->mounted())
        ids->remove(noteId);
    if (failure)
        std::rethrow_exception(failure);
}

// Takes the note out now and sends the delete when the undo window ends. A note already waiting
// gives false and keeps its running timer, so asking twice does not lengthen the window.
bool NoteMutations::deleteNoteWithUndo(const QString& noteId) {
    if (m_deferredDeletes.contains(noteId))
        return false;
    ProviderContainer& c = ref().container();
    auto list = notes();
    DeferredNoteDelete pending;
    pending.noteId = noteId;
    // Note and place are read before removeNote(), after which the list no longer has them. An
    // unlisted note leaves `note` empty, and putBack() then does nothing.
    pending.note = list->noteById(noteId);
    pending.index = list->indexOf(noteId).value_or(0);
    pending.sequence = m_nextDeleteSequence++;
    if (pending.note)
        list->removeNote(noteId);
    // The notifier owns the entry, the entry its timer and the timer this callback. An owning
    // pointer in it would close the circle, and none of them would ever be freed.
    std::weak_ptr<NoteMutations> weak = keepAlive();
    pending.timer = std::shared_ptr<Timer>(c.read(noteTimersProvider)->createTimer([weak, noteId] {
        auto me = weak.lock();
        if (!me)
            return;
        auto it = me->m_deferredDeletes.find(noteId);
        if (it == me->m_deferredDeletes.end())
            return;
        // The copy shares the timer, so erasing the entry does not destroy the timer in the middle
        // of its own callback.
        DeferredNoteDelete due = *it;
        me->m_deferredDeletes.erase(it);
        me->releaseQuitFlushWhenIdle();
        detach(me->sendDeferredDelete(std::move(due)), kNoteMutationsSource);
    }));
    pending.timer->start(kUndoDeleteWindow);
    m_deferredDeletes.insert(noteId, std::move(pending));
    c.read(pendingDeleteIdsProvider.notifier()).add(noteId);
    // One hook serves all waiting deletes: the first one adds it, and releaseQuitFlushWhenIdle()
    // drops it with the last.
    if (!m_quitFlush) {
        // Quitting inside the window sends the waiting deletes rather than dropping them.
        m_quitFlush = c.read(quitSavesProvider)->add([weak] { return sendWaitingNoteDeletes(weak); });
    }
    return true;
}

void NoteMutations::putBack(const DeferredNoteDelete& pending) {
    if (pending.note)
        notes()->insertLocalAt(pending.index, *pending.note);
}

// Works only while the delete is still waiting. The entry is erased just before its request goes
// out, so a later undo finds nothing and returns false.
bool NoteMutations::undoDelete(const QString& noteId) {
    auto it = m_deferredDeletes.find(noteId);
    if (it == m_deferredDeletes.end())
        return false;
    // Copied out first, because erase() ends both the entry and the iterator.
    DeferredNoteDelete pending = *it;
    m_deferredDeletes.erase(it);
    pending.timer->stop();
    releaseQuitFlushWhenIdle();
    ref().container().read(pendingDeleteIdsProvider.notifier()).remove(noteId);
    putBack(pending);
    return true;
}

int NoteMutations::undoDeletes(const QStringList& noteIds) {
    // Each place was taken in the list as the earlier deletes left it, so they are undone in reverse.
    QList<std::pair<quint64, QString>> waiting;
    // Ids that are no longer waiting are passed over. One given twice is collected twice but
    // counted once, since the second undoDelete() finds no entry.
    for (const QString& id : noteIds)
        if (const auto it = m_deferredDeletes.constFind(id); it != m_deferredDeletes.constEnd())
            waiting.append({it->sequence, id});
    // Latest delete first. From A, B, C, D, deleting B and then C notes place 1 for both. Putting
    // back C and then B gives A, B, C, D; the other way round would give A, C, B, D.
    std::sort(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    int restored = 0;
    for (const auto& [sequence, id] : waiting)
        restored += undoDelete(id) ? 1 : 0;
    return restored;
}

// Called wherever entries leave the map: when a timer fires, on an undo and on the early send.
// While one delete still waits, the hook stays.
void NoteMutations::releaseQuitFlushWhenIdle() {
    if (m_deferredDeletes.isEmpty())
        m_quitFlush.reset();
}

// Sends every waiting delete without letting its window run out.
QCoro::Task<> NoteMutations::sendWaitingDeletesNow() {
    auto self = keepAlive();
    QList<DeferredNoteDelete> due;
    // The timers are stopped and the map is emptied before the first request, so no delete is sent
    // twice and no undo reaches one already on its way.
    for (auto it = m_deferredDeletes.begin(); it != m_deferredDeletes.end(); ++it) {
        it->timer->stop();
        due.append(*it);
    }
    m_deferredDeletes.clear();
    releaseQuitFlushWhenIdle();
    // A QCoro task starts running when it is made, so the requests go out side by side, and
    // awaitAll() then waits for them together.
    std::vector<QCoro::Task<>> sends;
    for (DeferredNoteDelete& pending : due)
        sends.push_back(sendDeferredDelete(std::move(pending)));
    auto sending = awaitAll(std::move(sends));
    co_await sending;
}

// Has no apply step, as the note left the list when the delete began; what remains is the request
// and, if it is refused, putting the note back.
QCoro::Task<> NoteMutations::sendDeferredDelete(DeferredNoteDelete pending) {
    auto self = keepAlive();
    // A delete whose container went before its window ended is never sent.
    if (!mounted())
        co_return;
    const QString noteId = pending.noteId;
    OptimisticWrite<void> steps = write<void>();
    steps.commit = [repo = repository(), noteId, token = requestToken()] { return repo->deleteNote(noteId, token); };
    // Owns the notifier, because putBack() may be called after the wait.
    steps.rollback = [self, pending] { self->putBack(pending); };
    std::exception_ptr failure;
    try {
        auto run = runOptimisticWrite<void>(std::move(steps));
        co_await run;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!mounted())
        co_return;
    // The id leaves the pending set after success and failure alike, since the request is settled
    // either way.
    ref().container().read(pendingDeleteIdsProvider.notifier()).remove(noteId);
    if (!failure)
        co_return;
    // The toast said the note was deleted; it is back, so the user is told.
    logError(kNoteMutationsSource, QStringLiteral("deleteNote failed for ") + noteId, failure);
    showErrorToast(ToastTarget(ref().container()), QStringLiteral("Could not delete note. Please try again."));
}

// ---- order -------------------------------------------------------------------------------------

QCoro::Task<> NoteMutations::persistNoteOrder(QList<Note> reordered) {
    auto self = keepAlive();
    auto list = notes();
    QHash<QString, Note> before;
    QHash<QString, Note> renumbered;
    QStringList ids;
    for (qsizetype p = 0; p < reordered.size(); ++p) {
        const Note& note = reordered[p];
        ids.append(note.id());
        // Numbers go by position in steps of 1000: three notes get 0, 1000 and 2000.
        renumbered.insert(note.id(), note.copyWith({.sortOrder = static_cast<qint64>(p) * 1000}));
    }
    // The old numbers come from the loaded list, not from `reordered`, so a note that is not
    // loaded has nothing to give back.
    for (const Note& note : list->currentList())
        if (renumbered.contains(note.id()))
            before.insert(note.id(), note);
    // One pass over the loaded list each way; its own order does not change. The rollback gives back only the
    // old numbers of these notes, so other edits made meanwhile stay.
    const auto numbered = [](const QList<Note>& notes, const QHash<QString, Note>& by) {
        QList<Note> out = notes;
        for (Note& note : out)
            if (const auto it = by.constFind(note.id()); it != by.constEnd())
                note = *it;
        return out;
    };
    OptimisticWrite<void> steps = write<void>();
    steps.apply = [list, numbered, renumbered] { list->setNotes(numbered(list->currentList(), renumbered)); };
    steps.commit = [repo = repository(), ids, token = requestToken()] { return repo->reorderNotes(ids, token); };
    // Starts from the list as it is at that moment, so a note that left it meanwhile is not
    // brought back.
    steps.rollback = [list, numbered, before] {
        QHash<QString, Note> restore;
        for (const Note& note : list->currentList())
            if (const auto it = before.constFind(note.id()); it != before.constEnd())
                restore.insert(note.id(), note.copyWith({.sortOrder = it->sortOrder()}));
        list->setNotes(numbered(list->currentList(), restore));
    };
    auto run = runOptimisticWrite<void>(std::move(steps));
    co_await run;
}

// Gives the new order, or nothing when the note is not displayed or would stay where it is. The
// target is the place the note ends at, counted after it is taken out: in A, B, C, D, moving A to
// 2 gives B, C, A, D, and a target of 9 is held to 3 and gives B, C, D, A.
std::optional<QList<Note>> reorderedNoteList(const Note& note, qsizetype targetIndex, const QList<Note>& displayed) {
    qsizetype from = -1;
    for (qsizetype i = 0; i < displayed.size(); ++i)
        if (displayed[i].id() == note.id()) {
            from = i;
            break;
        }
    if (from < 0)
        return std::nullopt;
    // The note was found, so the list is not empty and the upper bound is at least 0, as
    // std::clamp needs.
    const qsizetype to = std::clamp<qsizetype>(targetIndex, 0, displayed.size() - 1);
    if (to == from)
        return std::nullopt;
    QList<Note> out = displayed;
    Note moved = out.takeAt(from);
    out.insert(to, std::move(moved));
    return out;
}

// The reference is used only to start the task; persistNoteOrder() then keeps the notifier alive
// itself.
QCoro::Task<> noteReorder(NoteMutations& mutations, Note note, qsizetype targetIndex, QList<Note> displayed) {
    std::optional<QList<Note>> reordered = reorderedNoteList(note, targetIndex, displayed);
    if (!reordered)
        return noNoteOrderChange();
    return mutations.persistNoteOrder(std::move(*reordered));
}

// The toast appears only for a delete that begins here. A repeated request for a waiting note
// returns false and shows no second one.
bool deleteNoteShowingUndo(ProviderContainer& container, const QString& noteId) {
    auto& mutations = container.read(noteMutationsProvider.notifier());
    if (!mutations.deleteNoteWithUndo(noteId))
        return false;
    // The toast can outlive the container: it holds the notifier weakly.
    std::weak_ptr<NoteMutations> weak = std::static_pointer_cast<NoteMutations>(mutations.shared_from_this());
    // An Undo pressed after the window has passed does nothing, as undoDelete() no longer finds
    // the entry.
    showDestructiveToast(container, QStringLiteral("Note deleted"), [weak, noteId] {
        if (auto me = weak.lock(); me && me->mounted())
            me->undoDelete(noteId);
    });
    return true;
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// A const at namespace scope is private to its source file unless declared extern, so the word is
// needed here for other files to reach these definitions.
extern const Provider<const Clock*> noteClockProvider = Provider<const Clock*>([](Ref&) { return &Clock::system(); });

extern const Provider<TimerFactory*> noteTimersProvider = Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

extern const NotifierProvider<NoteMutations> noteMutationsProvider =
    NotifierProvider<NoteMutations>(ProviderOptions{.name = "noteMutations"});

} // namespace korvella
