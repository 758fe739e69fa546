/*
 * Runs the completion of a goal from raising its achievement card to the closing toast.
 * completeGoalWithCelebration puts a card built from the goal into the celebration notifier before
 * it awaits the mutation, then adds the awarded points or takes the card down, depending on the
 * outcome. A goal with a parent never touches the notifier and reports through toasts alone. The
 * card's goal id ties a late answer to the card it belongs to.
 */
#include "features/goals/goal_celebration.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "data/models/record_codec.h"
#include "features/goals/goal_mutations.h"
#include "features/goals/goal_providers.h"
#include "features/statistics/gamification_providers.h"
#include "shared/components/overlay/toast_channel.h"

#include <exception>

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

QCoro::Task<> completeGoalWithCelebration(ProviderContainer& container, Goal goal) {
    GoalMutations& mutations = container.read(goalMutationsProvider.notifier());
    // The notifier keeps the flow's state alive; a container gone meanwhile ends it quietly.
    auto keep = mutations.shared_from_this();
    const bool topLevel = !goal.parentGoalId().has_value();
    if (topLevel)
        container.read(goalCelebrationProvider.notifier())
            .show(goalCelebrationFromGoal(goal, *container.read(goalClockProvider)));
    std::optional<XpAwardResult> award;
    std::exception_ptr failure;
    try {
        auto completing = mutations.completeGoal(goal.id());
        award = co_await completing;
    } catch (const CancelledError&) {
        // Cancellation is not treated as a failure: nothing is logged, no toast appears, and a
        // card already raised stays up.
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The container may have gone during the await, so this check has to come before every later
    // use of it, the failure branch included.
    if (!keep->mounted())
        co_return;
    if (failure) {
        logError(QStringLiteral("[GoalCelebration]"),
                 topLevel ? QStringLiteral("complete goal failed") : QStringLiteral("complete subgoal failed"),
                 failure);
        if (!topLevel) {
            showErrorToast(container, QStringLiteral("Couldn't save \u2014 goal is still active"));
            co_return;
        }
        container.read(goalCelebrationProvider.notifier()).clear();
        ProviderContainer* c = &container;
        // The retry runs after this coroutine has ended, so it holds its own copy of the goal. It
        // restarts the whole flow, which raises the card again before the new request.
        showErrorToast(container, QStringLiteral("Couldn't save \u2014 goal is still active"), [c, goal] {
            detach(completeGoalWithCelebration(*c, goal), QStringLiteral("[GoalCelebration]"));
        });
        co_return;
    }
    if (award) {
        // A completion without an award leaves the progress provider as it is and the card without
        // points.
        container.invalidate(gamificationProgressProvider);
        if (topLevel)
            container.read(goalCelebrationProvider.notifier()).addAward(goal.id(), *award);
    }
    if (!topLevel)
        showToast(container, QStringLiteral("Milestone achieved"));
}

extern const NotifierProvider<GoalCelebrationNotifier> goalCelebrationProvider =
    NotifierProvider<GoalCelebrationNotifier>(ProviderOptions{.name = "goalCelebration"});

} // namespace korvella
