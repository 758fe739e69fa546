#pragma once

#include "core/state/provider.h"
#include "data/models/goal.h"

#include <QList>
#include <QString>

namespace korvella {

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
