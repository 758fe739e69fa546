#pragma once

#include "core/time/date_time.h"
#include "data/models/goal.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

// The orders of the goals list, in the menu's order; stored by name.
enum class GoalSortOption {
    manual,
    progress,
    progressAsc,
    targetDate,
    targetDateDesc,
    alphabetical,
    alphabeticalDesc,
    dateCreated,
    dateCreatedAsc,
};

QString goalSortOptionName(GoalSortOption option);
std::optional<GoalSortOption> goalSortOptionFromName(const QString& name);

// How far a goal is, 0 to 1, at `now`: a completed goal 1; a deadline goal by the time passed from its start to
// its target day.
double goalProgressFraction(const Goal& goal, const DateTime& now);

// `goals` in the option's order at `now` (the progress orders move with time for deadline goals). Goals the option
// ranks equal keep to ascending id, so a rebuild never swaps them.
QList<Goal> sortGoals(QList<Goal> goals, GoalSortOption option, const DateTime& now);

} // namespace korvella
