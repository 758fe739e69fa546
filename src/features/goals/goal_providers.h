#pragma once

#include "core/state/provider.h"
#include "data/models/goal.h"
#include "data/repositories/goal_repository.h"

#include <QList>
#include <QString>

#include <memory>

namespace korvella {

// The goal repository over the main client, the entity cache and the connectivity service; a new one whenever
// one of them is replaced (another user signs in).
extern const Provider<std::shared_ptr<GoalRepository>> goalRepositoryProvider;

// The goals neither completed nor archived, in the goals list's order. Reads nothing yet and gives an empty list
// until the goals feature loads the goals.
extern const Provider<QList<Goal>> activeGoalsProvider;

// The title of the active goal with this id, or "Unknown goal" (a completed, archived or unloaded goal).
inline QString activeGoalTitle(const QList<Goal>& goals, const QString& goalId) {
    for (const Goal& goal : goals)
        if (goal.id() == goalId)
            return goal.title();
    return QStringLiteral("Unknown goal");
}

} // namespace korvella
