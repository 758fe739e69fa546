#pragma once

#include "core/time/clock.h"
#include "core/time/timezone_service.h"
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

// `goals` in the option's order; the progress orders rank by the fraction the cards show, which moves with the
// clock for deadline goals. Goals the option ranks equal keep to ascending id, so a rebuild never swaps them.
QList<Goal> sortGoals(QList<Goal> goals, GoalSortOption option, const Clock& clock, const TimezoneService& zone);

} // namespace korvella
