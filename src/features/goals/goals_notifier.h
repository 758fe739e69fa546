#pragma once

#include "core/state/future_provider.h"
#include "data/models/goal.h"
#include "data/repositories/goal_repository.h"
#include "features/projects/cached_list_notifier.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvella {

// Every goal of the user, archived and completed ones too, in the server's order. Its first load answers from
// the cache while offline or when the server is out of reach; a silent refresh never does, so a failed GET
// reports false and a cached copy never replaces the list shown. The list edits are the goal writes'
// optimistic steps; none touches the server or the cache.
class GoalsNotifier : public CachedListNotifier<Goal> {
public:
    QCoro::Task<QList<Goal>> build(Ref& ref) override;

    // Fetches again without a loading state, one at a time: while one runs, another call answers false at once
    // and sends nothing. An equal list notifies nobody. False when the fetch failed or could not be sent
    // (logged, state untouched).
    QCoro::Task<bool> silentRefresh();
    bool isRefreshing() const { return m_refreshing; }

    void setGoals(QList<Goal> goals) { setList(std::move(goals)); }
    // Every goal with that id becomes `goal`, in its place; a goal the list does not hold is not added.
    void replaceGoal(const Goal& goal) { replaceLocal(goal); }
    // `goal` at the top (a copy the list already holds goes first, so it is there once).
    void prependGoal(const Goal& goal) { insertLocalAt(0, goal); }
    // `goal` back at `index` (clamped), for a write that puts a goal back where it was.
    void insertGoalAt(qsizetype index, const Goal& goal) { insertLocalAt(index, goal); }
    void removeGoal(const QString& goalId) { removeLocal(goalId); }
    // The goals named take the sort orders 0 … n−1 in that order; the others keep theirs.
    void reorderGoals(const QStringList& goalIds);
    // A goal read on its own (the detail page's fetch) joins a loaded list that lacks it, so the writes find it.
    // Nothing changes while no list is loaded.
    void joinGoal(const Goal& goal);

    // The loaded goal with that id, or none.
    std::optional<Goal> goalById(const QString& goalId) const;

protected:
    QCoro::Task<CachedListRead<Goal>> fetch(std::shared_ptr<CancelToken> cancel) override;
    QCoro::Task<CachedListRead<Goal>> silentFetch(std::shared_ptr<CancelToken> cancel) override;
    QString logTag() const override { return QStringLiteral("[GoalsNotifier]"); }
    QString createPath() const override { return QStringLiteral("/goals"); }
    QList<Goal> withoutTaken(QList<Goal> items, const QSet<QString>& taken) const override;

private:
    bool m_refreshing = false;
};

extern const AsyncNotifierProvider<GoalsNotifier> goalsProvider;

// The goals of a list value: its last loaded list, also after a failed reload; none while it (re)loads, so
// another user's goals never show while a sign-in loads the list again (silent refreshes never load).
QList<Goal> loadedGoalsOf(const AsyncValue<QList<Goal>>& value);

} // namespace korvella
