/*
 * Keeps today's memory and the paged history as state and carries changes to them to the
 * repository. Ratings, hiding and removals share one path: copy the current state, show the new
 * one, send the request, and on failure put the old one back. A write queued offline counts as
 * done, and after a co_await the state is touched only while the notifier is still mounted.
 * MemoryActionsNotifier rates a memory by id in whichever of the two states exist, and passes a
 * failure on to its caller. The providers that tie these classes together are defined at the end.
 */
#include "features/memories/memory_providers.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/network/api_error.h"
#include "core/network/app_failure.h"
#include "core/network/user_scoped_providers.h"
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/tasks/task_days.h"

#include <QHash>

namespace korvella {

namespace {

const QString kLookingBackTag = QStringLiteral("[LookingBack]");

void logLookingBack(const QString& what, const std::exception_ptr& error) {
    logLine(kLookingBackTag + QLatin1Char(' ') + what + QStringLiteral(": ") + errorText(error));
}

// Rethrows the stored exception to sort it by type, so `error` must not be null. A status of 503
// gives true; 404, an ApiError without a status and other exceptions give false.
bool memoryIsServerFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& apiError) {
        return apiError.statusCode() && *apiError.statusCode() >= 500;
    } catch (...) {
        return false;
    }
}

Memory memoryWithFeedback(const Memory& memory, const std::optional<MemoryFeedback>& feedback) {
    // copyWith() keeps the fields it is not given, so taking a rating away needs the explicit
    // `cleared`.
    return feedback ? memory.copyWith({.feedback = *feedback}) : memory.copyWith({.feedback = cleared});
}

MemoriesHistoryNotifier* liveHistory(ProviderContainer& container) {
    // exists() is asked first, so a rating does not bring up a history that is not in use. The
    // provider disposes itself, so the pointer holds only until the next co_await and is fetched
    // again after it.
    return container.exists(memoriesHistoryProvider) ? &container.read(memoriesHistoryProvider.notifier()) : nullptr;
}

TodayMemoryNotifier* liveToday(ProviderContainer& container) {
    return container.exists(todayMemoryProvider) ? &container.read(todayMemoryProvider.notifier()) : nullptr;
}

} // namespace

LookingBackNotifier::LookingBackNotifier()
    : SyncedToggleNotifier(SyncedToggleSpec::preference("memory_enabled", true, "[LookingBack]")) {}

// ---- Today's memory ----

QCoro::Task<std::optional<Memory>> TodayMemoryNotifier::build(Ref& ref) {
    // A new day loads again.
    (void)ref.watch(todayAnchorProvider);
    // Watched, so switching the setting builds this again; while it is off, no request is sent.
    if (!ref.watch(memoryEnabledProvider))
        co_return std::nullopt;
    std::shared_ptr<MemoryRepository> repository = ref.watch(memoryRepositoryProvider);
    // Read and not watched: a different reporter is no reason to load the memory again.
    MemoryCrashReport report = ref.read(memoryCrashReportProvider);
    std::exception_ptr failure;
    try {
        auto loading = repository->getToday(ref.cancelToken());
        TodayMemoryResponse response = co_await loading;
        co_return response.memory();
    } catch (const CancelledError&) {
        // Cancelling is passed on before the general handler, so it is not weighed as a failure.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // The server's own failures are reported; a missing route or a bad request is not a crash.
    if (memoryIsServerFailure(failure) && report)
        report(failure, QStringLiteral("TodayMemoryNotifier.build"));
    // Reported or not, the failure still leaves build().
    std::rethrow_exception(failure);
}

// A state without a value and a loaded answer without a memory both come out as nullopt, so
// callers need one check.
std::optional<Memory> TodayMemoryNotifier::currentMemory() const {
    if (const std::optional<Memory>* memory = state().valuePtr())
        return *memory;
    return std::nullopt;
}

void TodayMemoryNotifier::showMemory(std::optional<Memory> memory) {
    setState(AsyncValue<std::optional<Memory>>::data(std::move(memory)));
}

// Changes the state only if the same memory is still shown. An answer that arrives after the
// memory was hidden or another one loaded is dropped here.
void TodayMemoryNotifier::replaceMemory(const Memory& memory) {
    const std::optional<Memory> current = currentMemory();
    if (current && current->id() == memory.id())
        showMemory(memory);
}

QCoro::Task<> TodayMemoryNotifier::markSeen() {
    // Keeps the notifier alive across the co_await; the other coroutines of these notifiers do the
    // same.
    auto self = shared_from_this();
    const std::optional<Memory> memory = currentMemory();
    if (!memory || m_seen.contains(memory->id()))
        co_return;
    // Noted before the request goes out, so a second call made while it runs sends nothing. The id
    // stays in the set after a failure too, which is only logged.
    m_seen.insert(memory->id());
    try {
        auto marking = ref().read(memoryRepositoryProvider)->markSeen(memory->id(), requestToken());
        co_await marking;
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        logLookingBack(QStringLiteral("markSeen failed"), std::current_exception());
    }
}

QCoro::Task<> TodayMemoryNotifier::setFeedback(MemoryFeedbackValue value, std::optional<MemoryFeedbackReason> reason) {
    auto self = shared_from_this();
    // The copy to go back to; it also fixes which memory is rated, whatever is shown by the time
    // the answer comes.
    const std::optional<Memory> before = currentMemory();
    if (!before)
        co_return;
    // A positive rating has no reason, so one passed along is dropped from both the state and the
    // request.
    if (value == MemoryFeedbackValue::positive)
        reason = std::nullopt;
    showMemory(before->copyWith({.feedback = MemoryFeedback({.value = value, .reason = reason})}));
    std::exception_ptr failure;
    try {
        auto sending = ref().read(memoryRepositoryProvider)->setFeedback(before->id(), value, reason, requestToken());
        const Memory answer = co_await sending;
        // The server's version takes the place of the one shown ahead. The notifier may have been
        // disposed during the wait, hence the check.
        if (mounted())
            replaceMemory(answer);
        co_return;
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!mounted())
        co_return;
    // A write queued offline stands: the replay delivers it.
    if (isOfflineQueuedError(failure))
        co_return;
    logLookingBack(QStringLiteral("setFeedback failed, reverting"), failure);
    // Goes through the id check again, so going back does not bring up a memory that is no longer
    // shown.
    replaceMemory(*before);
}

QCoro::Task<> TodayMemoryNotifier::clearFeedback() {
    auto self = shared_from_this();
    const std::optional<Memory> before = currentMemory();
    // Without a rating there is nothing to clear, so no request is sent.
    if (!before || !before->feedback())
        co_return;
    showMemory(before->copyWith({.feedback = cleared}));
    std::exception_ptr failure;
    try {
        auto sending = ref().read(memoryRepositoryProvider)->clearFeedback(before->id(), requestToken());
        const Memory answer = co_await sending;
        if (mounted())
            replaceMemory(answer);
        co_return;
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!mounted() || isOfflineQueuedError(failure))
        co_return;
    logLookingBack(QStringLiteral("clearFeedback failed, reverting"), failure);
    replaceMemory(*before);
}

// True means the date is hidden or the request is queued offline. False means that no memory was
// shown, that the notifier went away before a failure came in, or that the memory was put back.
// Unlike in setFeedback(), cancelling is thrown on to the caller, who waits for a result.
QCoro::Task<bool> TodayMemoryNotifier::hideThisDate() {
    auto self = shared_from_this();
    const std::optional<Memory> memory = currentMemory();
    if (!memory)
        co_return false;
    // Takes the memory away before the server answers; `memory` keeps the copy for a failure.
    showMemory(std::nullopt);
    std::exception_ptr failure;
    try {
        auto hiding = ref().read(memoryRepositoryProvider)->hideDate(memory->localDate(), requestToken());
        co_await hiding;
        co_return true;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!mounted())
        co_return false;
    if (isOfflineQueuedError(failure))
        co_return true;
    logLookingBack(QStringLiteral("hideThisDate failed, reverting"), failure);
    // Uses showMemory() because nothing is shown at this point: replaceMemory() would find no
    // matching id and leave it so.
    showMemory(*memory);
    co_return false;
}

// Dismisses the one memory by its id, where hideThisDate() hides its date. It gives no result: a
// failure that is neither a cancel nor queued offline is logged and the memory comes back.
QCoro::Task<> TodayMemoryNotifier::hideMemory() {
    auto self = shared_from_this();
    const std::optional<Memory> memory = currentMemory();
    if (!memory)
        co_return;
    showMemory(std::nullopt);
    std::exception_ptr failure;
    try {
        auto dismissing = ref().read(memoryRepositoryProvider)->dismiss(memory->id(), requestToken());
        co_await dismissing;
        co_return;
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!mounted() || isOfflineQueuedError(failure))
        co_return;
    logLookingBack(QStringLiteral("hideMemory failed, reverting"), failure);
    showMemory(*memory);
}

// ---- The history ----

QCoro::Task<MemoriesHistoryState> MemoriesHistoryNotifier::build(Ref& ref) {
    std::shared_ptr<MemoryRepository> repository = ref.watch(memoryRepositoryProvider);
    // No cursor asks for the first page; loadMore() continues from the one that comes with it.
    auto loading = repository->getHistory(std::nullopt, ref.cancelToken());
    const MemoryHistoryResponse page = co_await loading;
    co_return MemoriesHistoryState({.items = page.memories(), .nextCursor = page.nextCursor(), .loadingMore = false});
}

// Returns a copy, so callers can hold it across a co_await while setState() replaces the state
// underneath.
std::optional<MemoriesHistoryState> MemoriesHistoryNotifier::currentData() const {
    if (const MemoriesHistoryState* data = state().valuePtr())
        return *data;
    return std::nullopt;
}

void MemoriesHistoryNotifier::showData(MemoriesHistoryState data) {
    setState(AsyncValue<MemoriesHistoryState>::data(std::move(data)));
}

QCoro::Task<> MemoriesHistoryNotifier::refresh() {
    auto self = shared_from_this();
    // The previous list stays attached to the loading state, and to the error state below, so
    // there is still something to show.
    setState(AsyncValue<MemoriesHistoryState>::loading().withPrevious(state()));
    try {
        auto loading = ref().read(memoryRepositoryProvider)->getHistory(std::nullopt, requestToken());
        const MemoryHistoryResponse page = co_await loading;
        if (mounted())
            showData(MemoriesHistoryState(
                {.items = page.memories(), .nextCursor = page.nextCursor(), .loadingMore = false}));
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        if (mounted())
            setState(AsyncValue<MemoriesHistoryState>::error(std::current_exception()).withPrevious(state()));
    }
}

QCoro::Task<> MemoriesHistoryNotifier::loadMore() {
    auto self = shared_from_this();
    const std::optional<MemoriesHistoryState> start = currentData();
    // Stops when nothing is loaded, when a page is already on its way, or when no cursor is left,
    // which marks the end of the list.
    if (!start || start->loadingMore() || !start->nextCursor())
        co_return;
    // Set before the request, so that a second call made meanwhile stops at the check above.
    showData(start->copyWith({.loadingMore = true}));
    std::optional<MemoryHistoryResponse> page;
    std::exception_ptr failure;
    try {
        auto loading = ref().read(memoryRepositoryProvider)->getHistory(*start->nextCursor(), requestToken());
        page = co_await loading;
    } catch (const CancelledError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!mounted())
        co_return;
    // The list as it is now: a removal or rating made while the page loaded stays.
    const MemoriesHistoryState now = currentData().value_or(*start);
    if (failure) {
        logLookingBack(QStringLiteral("loadMore failed"), failure);
        // Dropping the cursor ends the paging: later calls return at once until the first page is
        // loaded again. Without this, a list that asks for more whenever its end is in view could
        // repeat the failing request over and over.
        showData(now.copyWith({.nextCursor = cleared, .loadingMore = false}));
        co_return;
    }
    // Pages can overlap when the history changes between two requests. With a and b listed, a page
    // of b and c adds only c; ids are also noted as they are added, so one repeated within the
    // page comes in once.
    QSet<QString> listed;
    for (const Memory& memory : now.items())
        listed.insert(memory.id());
    QList<Memory> items = now.items();
    for (const Memory& memory : page->memories()) {
        if (!listed.contains(memory.id())) {
            listed.insert(memory.id());
            items.append(memory);
        }
    }
    showData(MemoriesHistoryState({.items = std::move(items), .nextCursor = page->nextCursor(), .loadingMore = false}));
}

// Takes the id by value, since it is needed again after the co_await. True means deleted or queued
// offline; false means not found, put back, or failed after the notifier went away.
QCoro::Task<bool> MemoriesHistoryNotifier::remove(QString memoryId) {
    auto self = shared_from_this();
    const std::optional<MemoriesHistoryState> data = currentData();
    if (!data)
        co_return false;
    qsizetype index = -1;
    for (qsizetype i = 0; i < data->items().size(); ++i) {
        if (data->items()[i].id() == memoryId) {
            index = i;
            break;
        }
    }
    if (index < 0)
        co_return false;
    // The memory and its place are kept, so a failure can restore just this one instead of the
    // whole old list.
    const Memory removed = data->items()[index];
    QList<Memory> kept = data->items();
    kept.removeAt(index);
    // The cursor is not named here and so stays, and loadMore() can go on from where it was.
    showData(data->copyWith({.items = std::move(kept)}));
    std::exception_ptr failure;
    try {
        auto deleting = ref().read(memoryRepositoryProvider)->deleteMemory(memoryId, requestToken());
        co_await deleting;
        co_return true;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!mounted())
        co_return false;
    // Queued offline, the removal stands: the replay deletes it on the server.
    if (isOfflineQueuedError(failure))
        co_return true;
    // Read anew, because the list may have changed during the request; going back to `data` would
    // undo those changes.
    const std::optional<MemoriesHistoryState> now = currentData();
    if (now) {
        // A refresh may have brought the memory back already, and inserting it again would list it
        // twice.
        bool reappeared = false;
        for (const Memory& memory : now->items())
            reappeared = reappeared || memory.id() == memoryId;
        if (!reappeared) {
            QList<Memory> items = now->items();
            // The list may be shorter by now: a memory removed from index 5 goes to the end of a
            // list that has only 3 left.
            items.insert(std::clamp<qsizetype>(index, 0, items.size()), removed);
            showData(now->copyWith({.items = std::move(items)}));
        }
    }
    co_return false;
}

QCoro::Task<bool> MemoriesHistoryNotifier::clearAll() {
    auto self = shared_from_this();
    const std::optional<MemoriesHistoryState> data = currentData();
    if (!data)
        co_return false;
    // The cursor goes as well, so loadMore() cannot add old pages to the emptied list while the
    // request runs.
    showData(data->copyWith({.items = QList<Memory>(), .nextCursor = cleared}));
    try {
        // Never queued offline: offline it fails here and the list comes back.
        auto clearing = ref().read(memoryRepositoryProvider)->clearAll(requestToken());
        co_await clearing;
        co_return true;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
    }
    if (!mounted())
        co_return false;
    const std::optional<MemoriesHistoryState> now = currentData();
    // The old list comes back only if nothing has filled the empty one, so items from a refresh in
    // the meantime are kept.
    if (now && now->items().isEmpty())
        showData(*data);
    co_return false;
}

// An id that is not listed leaves the state as it is, so callers need not check first.
void MemoriesHistoryNotifier::replaceItem(const Memory& memory) {
    const std::optional<MemoriesHistoryState> data = currentData();
    if (!data)
        return;
    QList<Memory> items = data->items();
    for (Memory& item : items) {
        if (item.id() == memory.id()) {
            item = memory;
            // `items` is moved away here, so the loop must not go on after this; the return below
            // ends it.
            showData(data->copyWith({.items = std::move(items)}));
            return;
        }
    }
}

// ---- Actions across lists ----

QCoro::Task<> MemoryActionsNotifier::setFeedback(QString memoryId, MemoryFeedbackValue value,
                                                 std::optional<MemoryFeedbackReason> reason) {
    // The same rule as in TodayMemoryNotifier, applied before the rating is shown, sent and later
    // compared.
    if (value == MemoryFeedbackValue::positive)
        reason = std::nullopt;
    auto updating = updateFeedbackEverywhere(std::move(memoryId), MemoryFeedback({.value = value, .reason = reason}));
    co_await updating;
}

QCoro::Task<> MemoryActionsNotifier::clearFeedback(QString memoryId) {
    auto updating = updateFeedbackEverywhere(std::move(memoryId), std::nullopt);
    co_await updating;
}

// Shows a rating, or its removal when `feedback` is empty, in the history and in today's memory,
// then sends it once for both. The repository is asked even if neither state has the memory. A
// failure that is not queued offline is thrown on after the change is undone, which is how the
// history card comes to show its toast.
QCoro::Task<> MemoryActionsNotifier::updateFeedbackEverywhere(QString memoryId,
                                                              std::optional<MemoryFeedback> feedback) {
    auto self = shared_from_this();
    ProviderContainer& container = ref().container();
    // Set only if the history exists and lists the memory; the undo below relies on that, as it
    // does on `todayBefore`.
    std::optional<Memory> historyBefore;
    if (MemoriesHistoryNotifier* history = liveHistory(container)) {
        if (const auto data = history->currentData()) {
            for (const Memory& item : data->items()) {
                if (item.id() == memoryId)
                    historyBefore = item;
            }
        }
    }
    std::optional<Memory> todayBefore;
    if (TodayMemoryNotifier* today = liveToday(container)) {
        const std::optional<Memory> current = today->currentMemory();
        if (current && current->id() == memoryId)
            todayBefore = current;
    }
    // Needs no null check: nothing has suspended since the lookup above found the history, and the
    // same goes for today's memory below.
    if (historyBefore)
        liveHistory(container)->replaceItem(memoryWithFeedback(*historyBefore, feedback));
    if (todayBefore)
        liveToday(container)->replaceMemory(memoryWithFeedback(*todayBefore, feedback));

    std::shared_ptr<MemoryRepository> repository = ref().read(memoryRepositoryProvider);
    std::exception_ptr failure;
    try {
        std::optional<Memory> answer;
        // An empty `feedback` stands for taking the rating away, which is a different call; both
        // answer with the memory as the server now has it.
        if (feedback) {
            auto sending = repository->setFeedback(memoryId, feedback->value(), feedback->reason(), requestToken());
            answer = co_await sending;
        } else {
            auto sending = repository->clearFeedback(memoryId, requestToken());
            answer = co_await sending;
        }
        if (!mounted())
            co_return;
        // Looked up again, since either state may have gone or come up during the request. Each
        // replaces the memory only if it still has that id.
        if (MemoriesHistoryNotifier* history = liveHistory(container))
            history->replaceItem(*answer);
        if (TodayMemoryNotifier* today = liveToday(container))
            today->replaceMemory(*answer);
        co_return;
    } catch (const CancelledError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Once disposed, this leaves the lists alone but still lets the caller know of the failure.
    if (!mounted())
        std::rethrow_exception(failure);
    // Queued offline, the rating stands: the replay delivers it.
    if (isOfflineQueuedError(failure))
        co_return;
    // Only this rating's own change is undone: a later one made meanwhile stays.
    if (historyBefore) {
        if (MemoriesHistoryNotifier* history = liveHistory(container)) {
            if (const auto data = history->currentData()) {
                for (const Memory& item : data->items()) {
                    // Rated positive and cleared again before the first request failed, the item
                    // no longer matches the positive rating, so the old one is not put back over
                    // it.
                    if (item.id() == memoryId && item.feedback() == feedback) {
                        // The loop runs over a copy of the state, so changing the history from
                        // inside it does no harm.
                        history->replaceItem(*historyBefore);
                        break;
                    }
                }
            }
        }
    }
    if (todayBefore) {
        if (TodayMemoryNotifier* today = liveToday(container)) {
            const std::optional<Memory> current = today->currentMemory();
            // The same test as for the history, made separately because the two may have gone
            // different ways since.
            if (current && current->id() == memoryId && current->feedback() == feedback)
                today->replaceMemory(*todayBefore);
        }
    }
    // The undo is done by now, so whoever handles this finds the old rating in place.
    std::rethrow_exception(failure);
}

// Like the three methods below, it goes straight to the repository and keeps nothing: the answer
// or the failure belongs to the caller.
QCoro::Task<QList<HiddenDate>> MemoryActionsNotifier::getHiddenDates() {
    auto self = shared_from_this();
    auto loading = ref().read(memoryRepositoryProvider)->getHiddenDates(requestToken());
    co_return co_await loading;
}

QCoro::Task<QList<SuppressedItem>> MemoryActionsNotifier::getSuppressions() {
    auto self = shared_from_this();
    auto loading = ref().read(memoryRepositoryProvider)->getSuppressions(requestToken());
    co_return co_await loading;
}

// Only the server is told; today's memory and the history stay as they are until they load again.
QCoro::Task<> MemoryActionsNotifier::restoreSuppressedItem(QString entityType, QString entityId) {
    auto self = shared_from_this();
    auto restoring = ref().read(memoryRepositoryProvider)->restoreSuppressedItem(entityType, entityId, requestToken());
    co_await restoring;
}

// Does not bring today's memory back by itself, even if hideThisDate() took it away for the same
// date.
QCoro::Task<> MemoryActionsNotifier::unhideDate(QString dateKey) {
    auto self = shared_from_this();
    auto restoring = ref().read(memoryRepositoryProvider)->unhideDate(dateKey, requestToken());
    co_await restoring;
}

// Adds the setting and the two memory states to the user-scoped providers; the repository, the
// crash report and the actions are not added.
void registerMemoryProviders(ProviderContainer& container) {
    UserScopedProviders& providers = *container.read(userScopedProvidersProvider);
    providers.add(memoryEnabledProvider, QStringLiteral("memoryEnabledProvider"));
    providers.add(todayMemoryProvider, QStringLiteral("todayMemoryProvider"));
    providers.add(memoriesHistoryProvider, QStringLiteral("memoriesHistoryProvider"));
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

// A const at namespace scope is private to its source file unless marked extern, so the keyword
// lets other files link to this one. The same holds for the definitions below.
extern const Provider<std::shared_ptr<MemoryRepository>> memoryRepositoryProvider =
    Provider<std::shared_ptr<MemoryRepository>>(
        [](Ref& ref) { return std::make_shared<MemoryRepository>(ref.watch(apiClientProvider)); },
        {.autoDispose = true, .name = "memoryRepositoryProvider"});

extern const Provider<MemoryCrashReport> memoryCrashReportProvider = Provider<MemoryCrashReport>(
    [](Ref&) -> MemoryCrashReport {
        // The value is the reporting function itself; TodayMemoryNotifier::build() calls it with
        // its own name as the source.
        return [](std::exception_ptr error, const QString& source) {
            detail::reportDetachedFailure(source, std::move(error));
        };
    },
    {.name = "memoryCrashReportProvider"});

extern const NotifierProvider<LookingBackNotifier> memoryEnabledProvider =
    NotifierProvider<LookingBackNotifier>(ProviderOptions{.name = "memoryEnabledProvider"});

// Disposed when no longer used, which is why liveToday() has to ask whether it exists; the history
// below is the same.
extern const AsyncNotifierProvider<TodayMemoryNotifier> todayMemoryProvider =
    AsyncNotifierProvider<TodayMemoryNotifier>(ProviderOptions{.autoDispose = true, .name = "todayMemoryProvider"});

extern const AsyncNotifierProvider<MemoriesHistoryNotifier> memoriesHistoryProvider =
    AsyncNotifierProvider<MemoriesHistoryNotifier>(
        ProviderOptions{.autoDispose = true, .name = "memoriesHistoryProvider"});

// Has no autoDispose, unlike the two states it changes, so it does not go away together with a
// screen that showed them.
extern const NotifierProvider<MemoryActionsNotifier> memoryActionsProvider =
    NotifierProvider<MemoryActionsNotifier>(ProviderOptions{.name = "memoryActionsProvider"});

} // namespace korvella
