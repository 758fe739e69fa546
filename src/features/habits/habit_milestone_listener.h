#pragma once

#include "core/async/timer.h"
#include "core/state/provider.h"
#include "core/state/subscription.h"
#include "features/habits/habit_milestones.h"

#include <QObject>

#include <map>
#include <memory>

class QWidget;

namespace korvella {

class ProviderContainer;

// The timers of the milestone toasts' pause; tests give ManualTimers.
extern const Provider<TimerFactory*> habitTimersProvider;

// Congratulates on a streak milestone a moment after the check-in's answer: for each milestone recorded it waits
// 1.5 s, then shows a success toast with its message and clears the provider. Each milestone keeps its own
// timer and text, so two in a row give two toasts. Gone first (the window closing), it shows nothing and the
// provider keeps its value. Takes no space; a child of the window.
class HabitMilestoneListener : public QObject {
public:
    HabitMilestoneListener(ProviderContainer& container, QWidget* window);
    ~HabitMilestoneListener() override;

private:
    void schedule(const HabitMilestone& milestone);
    void fire(quint64 timerId, const HabitMilestone& milestone);

    ProviderContainer& m_container;
    Subscription m_subscription;
    std::map<quint64, std::unique_ptr<Timer>> m_timers;
    quint64 m_nextTimerId = 0;
};

} // namespace korvella
