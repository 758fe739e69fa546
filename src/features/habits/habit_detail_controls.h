#pragma once

#include "core/state/subscription.h"
#include "data/models/habit.h"

#include <QWidget>

namespace korvella {

class HabitWeekStrip;
class ProviderContainer;

// The detail page's 112 px check-in button: checking runs the check-in action, unchecking the undo of today.
QWidget* makeHabitDetailCheckInButton(ProviderContainer& container, const Habit& habit, QWidget* parent);
void setHabitDetailCheckInButtonHabit(QWidget* button, const Habit& habit);

// The week strip of the detail page, fed with the history, the skipped days of the check-in records and today;
// a day's tap logs or clears that day.
class HabitWeekStripSection : public QWidget {
    Q_OBJECT
public:
    HabitWeekStripSection(ProviderContainer& container, Habit habit, QWidget* parent = nullptr);
    void setHabit(const Habit& habit);
    HabitWeekStrip* strip() const { return m_strip; }

private:
    void apply();

    ProviderContainer& m_container;
    Habit m_habit;
    HabitWeekStrip* m_strip = nullptr;
    Subscription m_history;
    Subscription m_checkins;
    Subscription m_today;
};

} // namespace korvella
