#pragma once

#include "core/state/subscription.h"
#include "data/models/habit.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace korvella {

class HabitCheckinsSection;
class HabitHistoryGrid;
class HabitRemindersSection;
class HabitStreakStats;
class HabitTodayPanel;
class HabitWeekStripSection;
class IconButton;
class ProviderContainer;
class RouteNavigator;

// One habit on a page of its own: its name and schedule, today's check-in and the actions that correct it, the
// streak figures, the week and the half-year of activity, the reminders, the recent check-ins and its links. It
// holds no copy of its own: the page hands it each newer copy from the list, and every change goes through the
// habit actions and writes.
class HabitDetailScreen : public QWidget {
    Q_OBJECT
public:
    HabitDetailScreen(ProviderContainer& container, RouteNavigator* navigator, Habit habit, QWidget* parent = nullptr);

    void setHabit(const Habit& habit);
    const Habit& habit() const { return m_habit; }
    // What leaving the page does after an archive or a delete; by default one page back, else "/habits".
    void setLeaveHandler(std::function<void()> leave) { m_leave = std::move(leave); }

    void openEditor();
    void openMenu();
    // A menu value: "archive" or "delete".
    void runMenuChoice(const QString& value);
    void archive();
    // Asks first; only "Delete" goes on.
    void confirmDelete();
    void deleteHabit();

    HabitTodayPanel* todayPanel() const { return m_panel; }
    HabitStreakStats* streakStats() const { return m_stats; }
    HabitWeekStripSection* weekStrip() const { return m_weekStrip; }
    HabitHistoryGrid* historyGrid() const { return m_grid; }
    HabitRemindersSection* remindersSection() const { return m_reminders; }
    HabitCheckinsSection* checkinsSection() const { return m_checkins; }
    IconButton* menuButton() const { return m_menu; }
    bool showsWeekStrip() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* addBlock(QWidget* section, int gap);
    void apply();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    Habit m_habit;
    std::function<void()> m_leave;

    IconButton* m_menu = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_header = nullptr;
    HabitTodayPanel* m_panel = nullptr;
    HabitStreakStats* m_stats = nullptr;
    QWidget* m_weekBlock = nullptr;
    HabitWeekStripSection* m_weekStrip = nullptr;
    HabitHistoryGrid* m_grid = nullptr;
    HabitRemindersSection* m_reminders = nullptr;
    HabitCheckinsSection* m_checkins = nullptr;
};

// The page of "/habits/<id>": the listed habit, else the server's copy; loading, the error with its retry, "Habit
// not found", or a blank page while the habit's delete runs and once it is done. A newer copy in the list reaches
// the shown screen.
class HabitDetailPage : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, error, habit, pendingDelete, notFound };

    HabitDetailPage(ProviderContainer& container, RouteNavigator* navigator, QString habitId,
                    QWidget* parent = nullptr);

    State state() const { return m_state; }
    HabitDetailScreen* screen() const { return m_screen; }
    const QString& habitId() const { return m_habitId; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void showScreen(const Habit& habit);
    void showState(State state);
    void dropBody();
    void leave();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QString m_habitId;
    State m_state = State::loading;
    // Set once the habit left through its own menu: the page stays blank until it closes.
    bool m_left = false;
    bool m_ready = false;
    QVBoxLayout* m_root;
    QPointer<QWidget> m_body;
    QPointer<HabitDetailScreen> m_screen;
    Subscription m_listed;
    Subscription m_fallback;
    Subscription m_pending;
};

} // namespace korvella
