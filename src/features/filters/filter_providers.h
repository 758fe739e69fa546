#pragma once

#include "core/state/future_provider.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/state/provider_family.h"
#include "data/models/note.h"
#include "data/models/pinned_filter.h"
#include "data/models/task.h"
#include "data/repositories/filter_repository.h"
#include "data/writes/create_attempt.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace korvella {

// The filter repository over the main client, the entity cache and the connectivity service.
extern const Provider<std::shared_ptr<FilterRepository>> filterRepositoryProvider;

// The user's saved filters in the server's order; a filter created here goes at the end.
class PinnedFiltersNotifier : public AsyncNotifier<QList<PinnedFilter>> {
public:
    // The server's list; an account whose list the server itself answered empty gets its default filters
    // made once. An empty list that did not come from the server (offline, nothing cached) asks for nothing.
    QCoro::Task<QList<PinnedFilter>> build(Ref& ref) override;

    // Reads the server's list again without a loading state: an equal list notifies nobody. False when no
    // server answer was read (offline, a failure, not built yet), so the change feed asks again; never throws.
    QCoro::Task<bool> silentRefresh();

    // At the end; a filter of that id listed already (a refresh brought it first) is replaced instead.
    void appendLocal(const PinnedFilter& filter);
    // Every listed filter of that id becomes `filter`; nothing changes when none has it.
    void replaceLocal(const PinnedFilter& filter);
    void removeLocal(const QString& id);
    // Puts `filter` back at `index` (clamped), unless a filter of its id is listed again already.
    void insertLocal(qsizetype index, const PinnedFilter& filter);

    // The filters loaded, or none while loading or failed.
    QList<PinnedFilter> currentList() const;

private:
    std::shared_ptr<FilterRepository> m_repository;
};

extern const AsyncNotifierProvider<PinnedFiltersNotifier> pinnedFiltersProvider;

// Criteria applied without a saved filter of their own (the editor's "Apply", a filter favourite).
extern const StateProvider<std::optional<FilterCriteria>> activeFilterProvider;
extern const StateProvider<std::optional<QString>> activePinnedFilterIdProvider;

// Creates, changes and deletes saved filters; holds no state.
class FilterMutations : public Notifier<std::monostate> {
public:
    std::monostate build(Ref&) override { return {}; }

    // The created filter, appended once the server answered. Queued offline, the local copy under the id the
    // queued request carries, appended too, so a second try cannot make a second filter.
    QCoro::Task<PinnedFilter> createFilter(CreatePinnedFilterRequest request,
                                           std::shared_ptr<CreateAttempt> attempt = nullptr);
    // The change shows at once; the server's filter (the local copy when queued offline); a refusal puts the
    // old filter back and reaches the caller.
    QCoro::Task<PinnedFilter> updateFilter(QString id, UpdatePinnedFilterRequest request);
    // Out of the list at once, the active filter cleared when it was this one; a refusal puts it back at its
    // place and reaches the caller. Nothing is sent for a filter the list lacks.
    QCoro::Task<> deleteFilter(QString id);

    // The local copy of an update: name and criteria from the request, "" clears the colour, none keeps it;
    // icon and sort order from the request when it sets them.
    static PinnedFilter applyUpdate(const PinnedFilter& stored, const UpdatePinnedFilterRequest& request);

private:
    std::shared_ptr<FilterMutations> keepAlive();
    PinnedFiltersNotifier& filters() const;
};

extern const NotifierProvider<FilterMutations> filterMutationsProvider;

// The tasks the criteria match over the active list and, for "Completed" and "All", the completed tasks
// loaded so far; list order, active first.
extern const ProviderFamily<Provider<QList<Task>>, FilterCriteria> filterResultsTasksProvider;

// The notes the criteria match, newest change first.
extern const ProviderFamily<Provider<QList<Note>>, FilterCriteria> filterResultsNotesProvider;

} // namespace korvella
