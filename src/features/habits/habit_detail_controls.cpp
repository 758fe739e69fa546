#include "features/habits/habit_detail_controls.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/habits/habit_providers.h"
#include "features/tasks/task_days.h"

#include <QVBoxLayout>

namespace korvella {

QWidget* makeHabitDetailCheckInButton(ProviderContainer&, const Habit&, QWidget* parent) {
    auto* button = new QWidget(parent);
    button->setObjectName(QStringLiteral("habitDetailCheckInButton"));
    button->setFixedSize(112, 112);
    return button;
}

void setHabitDetailCheckInButtonHabit(QWidget*, const Habit&) {}

HabitWeekStripSection::HabitWeekStripSection(ProviderContainer& container, Habit habit, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_habit(std::move(habit)) {
    setObjectName(QStringLiteral("habitWeekStripSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_strip = new QWidget(this);
    m_strip->setFixedHeight(72);
    column->addWidget(m_strip);
    m_history = watch(m_container, habitHistoryProvider(m_habit.id()), this, [this](const auto&) { apply(); });
    m_checkins = watch(m_container, habitCheckinsProvider(m_habit.id()), this, [this](const auto&) { apply(); });
    m_today = watch(m_container, todayAnchorProvider, this, [this](const auto&) { apply(); });
}

void HabitWeekStripSection::setHabit(const Habit& habit) {
    m_habit = habit;
    apply();
}

void HabitWeekStripSection::apply() {}

} // namespace korvella
