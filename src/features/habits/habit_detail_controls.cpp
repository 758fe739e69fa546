/*
 * Joins the habit page's check-in button and week strip to the habit actions and the providers.
 * Taps and day edits go out through the actions with the record held at that moment; changes come
 * back through setHabit and the watched providers, and the strip is then given all its data
 * afresh.
 */
#include "features/habits/habit_detail_controls.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/habits/habit_actions.h"
#include "features/habits/habit_checkin_button.h"
#include "features/habits/habit_providers.h"
#include "features/habits/habit_rules.h"
#include "features/habits/habit_week_strip.h"
#include "features/tasks/task_days.h"

#include <QPointer>
#include <QVBoxLayout>

namespace korvella {

// The button owns these handlers, so its raw pointer is valid whenever they run. The container is
// captured by reference and must outlive the button.
QWidget* makeHabitDetailCheckInButton(ProviderContainer& container, const Habit& habit, QWidget* parent) {
    auto* button = new HabitCheckInButton(habit, HabitCheckInButton::detailSize, parent);
    button->setObjectName(QStringLiteral("habitDetailCheckInButton"));
    // The handlers read the record the button holds then, the newest the page handed it.
    button->setOnCheckIn([&container, button] { checkInAction(container, button, button->habit()); });
    button->setOnReset([&container, button] { undoCheckInAction(container, button, button->habit()); });
    return button;
}

void setHabitDetailCheckInButtonHabit(QWidget* button, const Habit& habit) {
    // A null pointer or another kind of widget is ignored.
    if (auto* checkIn = qobject_cast<HabitCheckInButton*>(button))
        checkIn->setHabit(habit);
}

HabitWeekStripSection::HabitWeekStripSection(ProviderContainer& container, Habit habit, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_habit(std::move(habit)) {
    setObjectName(QStringLiteral("habitWeekStripSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Both callbacks read m_habit when called, so an edit after setHabit uses the newer record.
    // They return the task, which lets the strip wait for the answer.
    HabitWeekStrip::LogDay logDay = [this](Date date, std::optional<double> amount) {
        return checkInActionTask(m_container, QPointer<QWidget>(this), m_habit, amount, date);
    };
    HabitWeekStrip::ClearDay clearDay = [this](Date date) {
        return undoCheckInOnDateActionTask(m_container, QPointer<QWidget>(this), m_habit, date);
    };
    m_strip = new HabitWeekStrip(m_habit, {}, {}, m_container.read(todayAnchorProvider), std::move(logDay),
                                 std::move(clearDay), this);
    column->addWidget(m_strip);
    // The watches come after the strip is made because their callbacks run apply(), which uses
    // m_strip.
    m_history = watch(m_container, habitHistoryProvider(m_habit.id()), this, [this](const auto&) { apply(); });
    m_checkins = watch(m_container, habitCheckinsProvider(m_habit.id()), this, [this](const auto&) { apply(); });
    m_today = watch(m_container, todayAnchorProvider, this, [this](const auto&) { apply(); });
}

// Expects a record with the same id: the watches stay on the id given to the constructor, while
// apply() reads by the current one.
void HabitWeekStripSection::setHabit(const Habit& habit) {
    m_habit = habit;
    apply();
}

void HabitWeekStripSection::apply() {
    // Empty while not loaded: the strip then shows the days from the habit alone.
    const QList<HabitDaySummary> history = m_container.read(habitHistoryProvider(m_habit.id())).valueOr({});
    QList<Date> skipped;
    for (const HabitCheckin& record : m_container.read(habitCheckinsProvider(m_habit.id())).valueOr({}))
        if (record.skipped())
            skipped << habitCalendarDay(record.localDate());
    // Hands over everything on each call, so it does not matter which provider changed or loaded
    // first.
    m_strip->setData(m_habit, history, skipped, m_container.read(todayAnchorProvider));
}

} // namespace korvella
