#pragma once

#include "core/state/subscription.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace korvella {

class GoalAchievementOverlay;
class ProviderContainer;
class GoalCelebration;

// Shows the achievement overlay over the whole of `window` while goalCelebrationProvider holds a celebration:
// above every page, sized with the window. A newer record of the same goal (the points came) updates the overlay
// in place; another goal's replaces it; an empty provider (a failed completion, a sign-out) takes it away at
// once. Dismissing it clears the provider. The card's tasks and sub-goals come from the goal's providers.
class GoalAchievementHost : public QObject {
    Q_OBJECT
public:
    GoalAchievementHost(ProviderContainer& container, QWidget* window);
    ~GoalAchievementHost() override;

    GoalAchievementOverlay* overlay() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(const GoalCelebration* celebration);
    void open(const GoalCelebration& celebration);
    void close();
    void updateContext();

    ProviderContainer& m_container;
    QPointer<QWidget> m_window;
    QPointer<GoalAchievementOverlay> m_overlay;
    QString m_goalId;
    Subscription m_celebration;
    Subscription m_tasks;
    Subscription m_subgoals;
};

} // namespace korvella
