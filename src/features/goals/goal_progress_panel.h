#pragma once

#include "data/models/goal.h"

#include <QWidget>

namespace korvella {

class ProviderContainer;

// The goal page's progress card for every kind but "binary": the headline by kind, the bar, the percentage and,
// for money, count and percentage goals, the "Update" button that records a new value.
class GoalProgressPanel : public QWidget {
    Q_OBJECT
public:
    GoalProgressPanel(ProviderContainer& container, Goal goal, QWidget* parent = nullptr);
    // The list's newer copy of the goal.
    void setGoal(const Goal& goal);
    const Goal& goal() const { return m_goal; }

private:
    ProviderContainer& m_container;
    Goal m_goal;
};

} // namespace korvella
