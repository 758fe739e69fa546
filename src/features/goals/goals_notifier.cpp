/*
 * Loads the user's goals and holds the local edits of the loaded list. The first build and the
 * regular fetch allow an answer from the cache, while the silent fetch insists on the server. List
 * edits go through the base class, which owns the list state.
 */
#include "features/goals/goals_notifier.h"

#include "features/goals/goal_providers.h"
#include "features/projects/cached_list_notifier_impl.h"

#include <QHash>
#include <QScopeGuard>

namespace korvella {

// Emits the base template's members for Goal here, where the implementation header is included.
template class CachedListNotifier<Goal>;

QCoro::Task<QList<Goal>> GoalsNotifier::build(Ref& ref) {
    // Lives in the coroutine frame, so the notifier survives the wait even if its other owners let
    // go.
    auto keep = shared_from_this();
    auto repository = ref.watch(goalRepositoryProvider);
    auto reading = repository->readAllGoals(true, ref.cancelToken());
    CachedListRead<Goal> read = co_await reading;
    co_return listedIn(ref.container(), std::move(read.items));
}

QCoro::Task<bool> GoalsNotifier::silentRefresh() {
    if (m_refreshing)
        co_return false;
    auto keep = shared_from_this();
    m_refreshing = true;
    // Clears the flag on return and on an exception alike; left set, it would make later refreshes
    // answer false. It uses this object, so it must be declared after keep and run before keep is
    // released.
    const auto clearFlag = qScopeGuard([this] { m_refreshing = false; });
    auto refreshing = CachedListNotifier<Goal>::silentRefresh();
    const bool refreshed = co_await refreshing;
    co_return refreshed;
}

void GoalsNotifier::reorderGoals(const QStringList& goalIds) {
    QHash<QString, qint64> places;
    // Only the sort order changes, not the position in this list: ids b, a give b 0 and a 1. An id
    // named twice takes its last place.
    for (qsizetype i = 0; i < goalIds.size(); ++i)
        places.insert(goalIds[i], i);
    QList<Goal> next = currentList();
    for (Goal& goal : next)
        if (auto place = places.constFind(goal.id()); place != places.cend())
            goal = goal.copyWith({.sortOrder = *place});
    setList(std::move(next));
}

void GoalsNotifier::joinGoal(const Goal& goal) {
    if (!editable() || indexOf(goal.id()))
        return;
    appendLocal(goal);
}

std::optional<Goal> GoalsNotifier::goalById(const QString& goalId) const {
    for (const Goal& goal : currentList())
        if (goal.id() == goalId)
            return goal;
    return std::nullopt;
}

QCoro::Task<CachedListRead<Goal>> GoalsNotifier::fetch(std::shared_ptr<CancelToken> cancel) {
    auto repository = ref().read(goalRepositoryProvider);
    auto reading = repository->readAllGoals(true, std::move(cancel));
    CachedListRead<Goal> read = co_await reading;
    co_return read;
}

QCoro::Task<CachedListRead<Goal>> GoalsNotifier::silentFetch(std::shared_ptr<CancelToken> cancel) {
    auto repository = ref().read(goalRepositoryProvider);
    auto reading = repository->readAllGoals(false, std::move(cancel));
    CachedListRead<Goal> read = co_await reading;
    co_return read;
}

QList<Goal> GoalsNotifier::withoutTaken(QList<Goal> items, const QSet<QString>& taken) const {
    items.removeIf([&taken](const Goal& goal) { return taken.contains(goal.id()); });
    return items;
}

QList<Goal> loadedGoalsOf(const AsyncValue<QList<Goal>>& value) {
    if (value.isLoading())
        return {};
    const QList<Goal>* goals = value.valuePtr();
    return goals ? *goals : QList<Goal>{};
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const AsyncNotifierProvider<GoalsNotifier> goalsProvider =
    AsyncNotifierProvider<GoalsNotifier>(ProviderOptions{.name = "goalsProvider"});

} // namespace korvella
