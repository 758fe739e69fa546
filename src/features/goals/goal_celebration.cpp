#include "features/goals/goal_celebration.h"

#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(GoalCelebration, KORVELLA_GOAL_CELEBRATION_FIELDS);

GoalCelebration goalCelebrationFromGoal(const Goal& goal, const Clock& clock) {
    return GoalCelebration({
        .goalId = goal.id(),
        .goalTitle = goal.title(),
        .goalType = goal.goalType(),
        .targetValue = goal.targetValue(),
        .unit = goal.unit(),
        .targetDate = goal.targetDate(),
        .startDate = goal.startDate().value_or(goal.createdAt()),
        .completedAt = goal.completedAt().value_or(clock.nowUtc()),
    });
}

void GoalCelebrationNotifier::addAward(const QString& goalId, const XpAwardResult& award) {
    const std::optional<GoalCelebration>& shown = state();
    if (!shown || shown->goalId() != goalId)
        return;
    setState(shown->copyWith({.xpEarned = award.xpEarned(), .leveledUp = award.leveledUp()}));
}

QCoro::Task<> completeGoalWithCelebration(ProviderContainer&, Goal) {
    co_return;
}

extern const NotifierProvider<GoalCelebrationNotifier> goalCelebrationProvider =
    NotifierProvider<GoalCelebrationNotifier>(ProviderOptions{.name = "goalCelebration"});

} // namespace korvella
