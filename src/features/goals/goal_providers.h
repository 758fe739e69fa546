#pragma once

#include "core/state/future_provider.h"
#include "core/state/provider.h"
#include "core/time/clock.h"
#include "data/models/goal.h"
#include "data/repositories/goal_repository.h"
#include "features/goals/goal_sort.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace korvella {

class ProviderContainer;

// The goal repository over the main client, the entity cache and the connectivity service; a new one whenever
// one of them is replaced (another user signs in).
extern const Provider<std::shared_ptr<GoalRepository>> goalRepositoryProvider;

// "Now" for the goal views (deadline progress); tests fix it.
extern const Provider<const Clock*> goalClockProvider;

// The goals list's id among the sort preferences.
QString goalsListSortId();
// List id → stored option, from the list preferences "goal_sort_<id>" (a value that names no option is skipped).
extern const Provider<QMap<QString, GoalSortOption>> goalSortPreferencesProvider;
// The stored option of a list id, else manual.
extern const ProviderFamily<Provider<GoalSortOption>, QString> goalSortProvider;
// Stores the goals list's sort (through ListPreferences: at once, then to the server).
void setGoalSortOption(ProviderContainer& container, GoalSortOption option);

// The goals neither completed nor archived, in the goals list's order.
extern const Provider<QList<Goal>> activeGoalsProvider;
// The completed goals that are not archived, the most recently completed first.
extern const Provider<QList<Goal>> completedGoalsProvider;
// A goal's sub-goals that are not archived (completed ones too), by sort order.
extern const ProviderFamily<Provider<QList<Goal>>, QString> subgoalsProvider;
// The listed goal with that id, archived and completed ones too; never asks the server.
extern const ProviderFamily<Provider<std::optional<Goal>>, QString> goalDetailProvider;
// The listed goal, else the server's copy, which then joins the list; none when that fetch fails (logged).
extern const ProviderFamily<FutureProvider<std::optional<Goal>>, QString> goalDetailFallbackProvider;
// The tasks linked to a goal and the server's count of them.
extern const ProviderFamily<FutureProvider<GoalTasksResponse>, QString> goalTasksProvider;
// A goal's progress entries as the server lists them; invalidate it to fetch again.
extern const ProviderFamily<FutureProvider<QList<GoalProgressEntry>>, QString> goalProgressHistoryProvider;

// The title of the active goal with this id, or "Unknown goal" (a completed, archived or unloaded goal).
inline QString activeGoalTitle(const QList<Goal>& goals, const QString& goalId) {
    for (const Goal& goal : goals)
        if (goal.id() == goalId)
            return goal.title();
    return QStringLiteral("Unknown goal");
}

} // namespace korvella
