#include "features/goals/goal_progress_panel.h"

namespace korvella {

GoalProgressPanel::GoalProgressPanel(ProviderContainer& container, Goal goal, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_goal(std::move(goal)) {}

void GoalProgressPanel::setGoal(const Goal& goal) {
    m_goal = goal;
    update();
}

} // namespace korvella
