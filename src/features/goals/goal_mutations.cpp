#include "features/goals/goal_mutations.h"

#include "core/async/timers.h"
#include "core/state/provider_container.h"

#include <stdexcept>

namespace korvella {

// Placeholder bodies; the writes land next.
QCoro::Task<Goal> GoalMutations::createGoal(CreateGoalRequest) {
    throw std::logic_error("not yet");
}
QCoro::Task<std::optional<Goal>> GoalMutations::updateGoal(QString, UpdateGoalRequest) {
    co_return std::nullopt;
}
QCoro::Task<std::optional<Goal>> GoalMutations::updateProgress(QString, GoalProgressRequest) {
    co_return std::nullopt;
}
QCoro::Task<std::optional<XpAwardResult>> GoalMutations::completeGoal(QString) {
    co_return std::nullopt;
}
QCoro::Task<std::optional<Goal>> GoalMutations::uncompleteGoal(QString) {
    co_return std::nullopt;
}
QCoro::Task<> GoalMutations::deleteGoal(QString) {
    co_return;
}
QCoro::Task<> GoalMutations::reorder(QStringList) {
    co_return;
}
bool GoalMutations::deleteGoalWithUndo(const QString&) {
    return false;
}
bool GoalMutations::undoDeleteGoal(const QString&) {
    return false;
}
QCoro::Task<> GoalMutations::sendWaitingDeletesNow() {
    co_return;
}
bool deleteGoalShowingUndo(ProviderContainer&, const Goal&) {
    return false;
}

} // namespace korvella

namespace korvella {

extern const Provider<TimerFactory*> goalTimersProvider = Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

extern const NotifierProvider<GoalMutations> goalMutationsProvider =
    NotifierProvider<GoalMutations>(ProviderOptions{.name = "goalMutations"});

} // namespace korvella
