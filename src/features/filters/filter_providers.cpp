/*
 * Holds the user's saved filters, carries creates, edits and deletes of them to the repository,
 * and works out which tasks and notes a set of criteria matches. A mutation takes the repository
 * and the list notifier first, describes its write as a set of steps and awaits the runner; the
 * steps change the shown list through the notifier's local methods, which publish a changed copy.
 * The result providers are keyed by criteria and watch their source lists, so a change there
 * evaluates again, while zone, clock and tags are only read at that moment.
 */
#include "features/filters/filter_providers.h"

#include "core/async/cancelled_error.h"
#include "core/log/log.h"
#include "core/services/service_providers.h"
#include "core/state/provider_container.h"
#include "core/storage/storage_providers.h"
#include "core/time/clock.h"
#include "core/time/zone_provider.h"
#include "data/writes/optimistic_write.h"
#include "features/filters/filter_evaluation.h"
#include "features/notes/notes_notifier.h"
#include "features/tags/entity_tags_cache.h"
#include "features/tasks/completed_tasks.h"
#include "features/tasks/task_list_sources.h"
#include "features/tasks/task_providers.h"
#include "features/tasks/tasks_notifier.h"

#include <QSet>
#include <QUuid>

#include <algorithm>

namespace korvella {

QCoro::Task<QList<PinnedFilter>> PinnedFiltersNotifier::build(Ref& ref) {
    // The member is kept for later calls to `silentRefresh`. The local copy and `keep` hold the
    // repository and the notifier through both awaits, whatever happens to the member meanwhile.
    m_repository = ref.watch(filterRepositoryProvider);
    auto repository = m_repository;
    auto keep = shared_from_this();
    auto token = ref.cancelToken();
    auto reading = repository->readFilters(token);
    CachedListRead<PinnedFilter> read = co_await reading;
    if (!read.items.isEmpty() || !read.fromServer)
        co_return std::move(read.items);
    auto making = repository->createDefaultFilters(token);
    QList<PinnedFilter> defaults = co_await making;
    co_return defaults;
}

QCoro::Task<bool> PinnedFiltersNotifier::silentRefresh() {
    auto keep = shared_from_this();
    auto repository = m_repository;
    // No repository is held until `build` has run, so a refresh that comes earlier just reports
    // false.
    if (!repository || !mounted())
        co_return false;
    CachedListRead<PinnedFilter> read;
    try {
        auto reading = repository->readFilters(requestToken());
        read = co_await reading;
    } catch (const CancelledError&) {
        co_return false;
    } catch (const std::exception& error) {
        logError(QStringLiteral("[PinnedFiltersNotifier]"), QStringLiteral("Silent refresh failed"), error);
        co_return false;
    }
    // The cached list is what is shown already: only the server's answer takes the change in.
    if (!mounted() || !read.fromServer)
        co_return false;
    const QList<PinnedFilter>* current = state().valuePtr();
    // An equal list is still published while the state is loading or holds an error, because
    // setting data is what ends that state. In a settled state it is left alone, and the call
    // still answers true.
    if (!current || *current != read.items || state().isLoading() || state().hasError())
        setState(AsyncValue<QList<PinnedFilter>>::data(std::move(read.items)));
    co_return true;
}

QList<PinnedFilter> PinnedFiltersNotifier::currentList() const {
    if (!mounted())
        return {};
    const QList<PinnedFilter>* list = state().valuePtr();
    return list ? *list : QList<PinnedFilter>{};
}

void PinnedFiltersNotifier::appendLocal(const PinnedFilter& filter) {
    QList<PinnedFilter> next = currentList();
    if (std::any_of(next.begin(), next.end(), [&filter](const PinnedFilter& f) { return f.id() == filter.id(); })) {
        replaceLocal(filter);
        return;
    }
    next.append(filter);
    setState(AsyncValue<QList<PinnedFilter>>::data(std::move(next)));
}

void PinnedFiltersNotifier::replaceLocal(const PinnedFilter& filter) {
    QList<PinnedFilter> next = currentList();
    for (PinnedFilter& listed : next)
        if (listed.id() == filter.id())
            listed = filter;
    setState(AsyncValue<QList<PinnedFilter>>::data(std::move(next)));
}

void PinnedFiltersNotifier::removeLocal(const QString& id) {
    QList<PinnedFilter> next = currentList();
    next.removeIf([&id](const PinnedFilter& f) { return f.id() == id; });
    setState(AsyncValue<QList<PinnedFilter>>::data(std::move(next)));
}

void PinnedFiltersNotifier::insertLocal(qsizetype index, const PinnedFilter& filter) {
    QList<PinnedFilter> next = currentList();
    // A refresh may have listed the filter again while the delete was under way; inserting then
    // would show it twice.
    for (const PinnedFilter& listed : next)
        if (listed.id() == filter.id())
            return;
    // The list can have shrunk since the index was taken, and `insert` needs a position from 0 to
    // the size. With index 4 and two filters left, the clamp gives 2 and the filter goes to the
    // end.
    next.insert(std::clamp<qsizetype>(index, 0, next.size()), filter);
    setState(AsyncValue<QList<PinnedFilter>>::data(std::move(next)));
}

// `shared_from_this` yields a pointer to the base type, hence the cast. Each mutation holds the
// result in its coroutine frame, so the object stays alive while a request is under way.
std::shared_ptr<FilterMutations> FilterMutations::keepAlive() {
    return std::static_pointer_cast<FilterMutations>(shared_from_this());
}

PinnedFiltersNotifier& FilterMutations::filters() const {
    return ref().container().read(pinnedFiltersProvider.notifier());
}

// Starts from the stored fields, so what is not set here, `updatedAt` among them, stays as stored
// until the server's filter replaces this copy.
PinnedFilter FilterMutations::applyUpdate(const PinnedFilter& stored, const UpdatePinnedFilterRequest& request) {
    PinnedFilter::Fields f = stored.fields();
    f.name = request.name();
    f.criteria = request.criteria();
    if (request.color())
        f.color = request.color()->isEmpty() ? std::nullopt : request.color();
    // An empty string clears the icon as it does the colour: unset keeps a stored "star", ""
    // leaves none, "flag" replaces it.
    if (request.icon())
        f.icon = request.icon()->isEmpty() ? std::nullopt : request.icon();
    if (request.sortOrder())
        f.sortOrder = *request.sortOrder();
    return PinnedFilter(std::move(f));
}

QCoro::Task<PinnedFilter> FilterMutations::createFilter(CreatePinnedFilterRequest request,
                                                        std::shared_ptr<CreateAttempt> attempt) {
    auto self = keepAlive();
    auto repository = ref().read(filterRepositoryProvider);
    auto list = std::static_pointer_cast<PinnedFiltersNotifier>(filters().shared_from_this());
    // The id goes with the request, so a replay of a queued create lands on the same filter.
    CreateSend send = CreateSend::begin(attempt);
    const QString id = send.id;
    Json body = request.toJson();
    body["id"] = id.toStdString();
    // Comes after the id is put in the body, so that the key is asked for with the id included,
    // and before the closure below copies `idempotencyKey`.
    send.keyFor(body);
    const DateTime at = Clock::system().nowUtc();
    PinnedFilter::Fields f;
    f.id = id;
    f.name = request.name();
    f.icon = request.icon();
    f.color = request.color();
    f.criteria = request.criteria();
    f.createdAt = at;
    f.updatedAt = at;
    const PinnedFilter local(std::move(f));

    // Neither an apply nor a rollback step is set here: the list stays as it is until the write
    // succeeds or is queued, so a refused create has nothing to take back.
    OptimisticWrite<PinnedFilter> steps;
    steps.alive = [self] { return self->mounted(); };
    steps.onSuccess = [list](const PinnedFilter& created) { list->appendLocal(created); };
    steps.onQueued = [list, local] {
        list->appendLocal(local);
        return local;
    };
    steps = withCreateSend<PinnedFilter>(
        std::move(steps), send,
        [repository, request, id, key = send.idempotencyKey, token = requestToken()] {
            return repository->createFilter(request, token, id, key);
        },
        nullptr);
    auto run = runOptimisticWrite<PinnedFilter>(std::move(steps));
    PinnedFilter created = co_await run;
    co_return created;
}

QCoro::Task<PinnedFilter> FilterMutations::updateFilter(QString id, UpdatePinnedFilterRequest request) {
    auto self = keepAlive();
    auto repository = ref().read(filterRepositoryProvider);
    auto list = std::static_pointer_cast<PinnedFiltersNotifier>(filters().shared_from_this());
    std::optional<PinnedFilter> stored;
    for (const PinnedFilter& listed : list->currentList()) {
        if (listed.id() == id) {
            stored = listed;
            break;
        }
    }
    // With no listed filter there is nothing to show early or to restore, so the request goes out
    // directly and a failure reaches the caller. `replaceLocal` takes the answer in only if the
    // filter has been listed in the meantime.
    if (!stored) {
        auto put = repository->updateFilter(id, request, requestToken());
        PinnedFilter answer = co_await put;
        if (self->mounted())
            list->replaceLocal(answer);
        co_return answer;
    }
    const PinnedFilter local = applyUpdate(*stored, request);
    // For a rename from "Work" to "Home", apply lists "Home" at once, success overwrites it with
    // the server's filter and rollback lists "Work" again. All three go by id, so a filter that
    // has moved is still found and one removed meanwhile is not brought back.
    OptimisticWrite<PinnedFilter> steps;
    steps.alive = [self] { return self->mounted(); };
    steps.apply = [list, local] { list->replaceLocal(local); };
    steps.commit = [repository, id, request, token = requestToken()] {
        return repository->updateFilter(id, request, token);
    };
    steps.onSuccess = [list](const PinnedFilter& answer) { list->replaceLocal(answer); };
    steps.onQueued = [local] { return local; };
    steps.rollback = [list, old = *stored] { list->replaceLocal(old); };
    auto run = runOptimisticWrite<PinnedFilter>(std::move(steps));
    PinnedFilter answer = co_await run;
    co_return answer;
}

QCoro::Task<> FilterMutations::deleteFilter(QString id) {
    auto self = keepAlive();
    auto repository = ref().read(filterRepositoryProvider);
    auto list = std::static_pointer_cast<PinnedFiltersNotifier>(filters().shared_from_this());
    const QList<PinnedFilter> before = list->currentList();
    qsizetype index = -1;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before[i].id() == id) {
            index = i;
            break;
        }
    }
    if (index < 0)
        co_return;
    const PinnedFilter removed = before[index];
    list->removeLocal(id);
    ProviderContainer& container = ref().container();
    // The id and the criteria are cleared as a pair, or the deleted filter's criteria would stay
    // applied with no filter behind them. A rollback touches the list alone, so the restored
    // filter comes back unselected.
    if (container.read(activePinnedFilterIdProvider) == std::optional<QString>(id)) {
        container.read(activePinnedFilterIdProvider.notifier()).setState(std::nullopt);
        container.read(activeFilterProvider.notifier()).setState(std::nullopt);
    }
    OptimisticWrite<> steps;
    steps.alive = [self] { return self->mounted(); };
    steps.commit = [repository, id, token = requestToken()] { return repository->deleteFilter(id, token); };
    steps.rollback = [list, index, removed] { list->insertLocal(index, removed); };
    auto run = runOptimisticWrite<>(std::move(steps));
    co_await run;
}

namespace {

// Without a timezone service, before it is initialised or when it throws, the zone provider's
// current zone stands in, so the evaluation can go on. The service is read, not watched, so a zone
// change alone does not evaluate again.
QTimeZone filterZoneOf(Ref& ref) {
    if (TimezoneService* service = ref.read(timezoneServiceProvider)) {
        try {
            if (service->initialized())
                return service->location();
        } catch (const std::exception& error) {
            logError(QStringLiteral("[Filters]"), QStringLiteral("Zone unavailable"), error);
        }
    }
    return ZoneProvider::current()->zone();
}

QList<Task> filterTaskSource(Ref& ref, const FilterCriteria& criteria) {
    const QList<Task>* active = ref.watch(tasksProvider).valuePtr();
    QList<Task> tasks = active ? *active : QList<Task>{};
    // Returning before the next watch also means that a completed page landing does not
    // re-evaluate results limited to active tasks.
    if (criteria.completionStatus() == CompletionStatus::active)
        return tasks;
    // The active list holds few finished tasks: the completed pages loaded so far join it.
    const QList<Task>* completed = ref.watch(completedTasksProvider).valuePtr();
    if (completed && !completed->isEmpty()) {
        // A task can be in both lists, and the copy from the active list wins: active a, b and
        // completed b, c give a, b, c.
        QSet<QString> seen;
        seen.reserve(tasks.size());
        for (const Task& task : tasks)
            seen.insert(task.id());
        for (const Task& task : *completed)
            if (!seen.contains(task.id()))
                tasks.append(task);
    }
    return tasks;
}

} // namespace

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<FilterRepository>> filterRepositoryProvider =
    Provider<std::shared_ptr<FilterRepository>>([](Ref& ref) {
        return std::make_shared<FilterRepository>(ref.watch(apiClientProvider), ref.watch(entityCacheProvider),
                                                  ref.watch(connectivityServiceProvider));
    });

extern const AsyncNotifierProvider<PinnedFiltersNotifier> pinnedFiltersProvider =
    AsyncNotifierProvider<PinnedFiltersNotifier>(ProviderOptions{.name = "pinnedFiltersProvider"});

extern const StateProvider<std::optional<FilterCriteria>> activeFilterProvider =
    StateProvider<std::optional<FilterCriteria>>([](Ref&) { return std::optional<FilterCriteria>(); },
                                                 {.name = "activeFilterProvider"});

extern const StateProvider<std::optional<QString>> activePinnedFilterIdProvider = StateProvider<std::optional<QString>>(
    [](Ref&) { return std::optional<QString>(); }, {.name = "activePinnedFilterIdProvider"});

extern const NotifierProvider<FilterMutations> filterMutationsProvider =
    NotifierProvider<FilterMutations>(ProviderOptions{.name = "filterMutationsProvider"});

extern const ProviderFamily<Provider<QList<Task>>, FilterCriteria> filterResultsTasksProvider =
    Provider<QList<Task>>::family<FilterCriteria>(
        [](Ref& ref, const FilterCriteria& criteria) {
            QList<Task> tasks = filterTaskSource(ref, criteria);
            FilterEvaluationInputs inputs;
            // Both a preset and a date range are read in the user's zone; other criteria leave it
            // at the UTC default.
            const bool needsZone = criteria.dueDatePreset() || criteria.dueDateRange();
            if (needsZone)
                inputs.zone = filterZoneOf(ref);
            // Needs the zone set just above: at 23:30 UTC, a zone two hours ahead is already in
            // the next day. The clock is read once per evaluation, so midnight alone does not move
            // the window.
            if (criteria.dueDatePreset())
                inputs.days = FilterDayWindow::at(ref.read(taskClockProvider)->nowUtc(), inputs.zone);
            // Declared outside the branch because `inputs` holds only a pointer to it, which must
            // stay valid until `filterTasks` returns. When the criteria name no tags, the pointer
            // stays null and the cache is not read.
            EntityTagMap tags;
            if (!criteria.tagIds().isEmpty()) {
                tags = ref.read(entityTagsCacheProvider);
                inputs.tags = &tags;
            }
            return filterTasks(std::move(tasks), criteria, inputs);
        },
        {.autoDispose = true, .name = "filterResultsTasksProvider"});

extern const ProviderFamily<Provider<QList<Note>>, FilterCriteria> filterResultsNotesProvider =
    Provider<QList<Note>>::family<FilterCriteria>(
        [](Ref& ref, const FilterCriteria& criteria) {
            const QList<Note>* notes = ref.watch(notesProvider).valuePtr();
            const QSet<QString> archived = ref.watch(archivedProjectIdsProvider);
            EntityTagMap tags;
            const EntityTagMap* tagMap = nullptr;
            if (!criteria.tagIds().isEmpty()) {
                tags = ref.read(entityTagsCacheProvider);
                tagMap = &tags;
            }
            // Notes that are still loading or have failed, with no value held, count as an empty
            // list; the result has no loading state of its own.
            return filterNotes(notes ? *notes : QList<Note>{}, criteria, archived, tagMap);
        },
        {.autoDispose = true, .name = "filterResultsNotesProvider"});

} // namespace korvella
