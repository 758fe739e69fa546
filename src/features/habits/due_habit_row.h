#pragma once

#include "data/models/habit.h"

#include <QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QTimer;

namespace korvella {

class AnimationController;
class BurstOverlay;
class HabitCheckInButton;
class HabitRowBody;
class ProviderContainer;
class RouteNavigator;
class SwipeActionRow;

// A habit still due today, in the Today screen's "Habits" section. A check-in that finishes the habit bursts,
// waits, and shrinks the row away while the habit stays in the due list (its id touched); once the check-in is
// answered the row goes, or comes back when the server still expects the habit today. A swipe or a long press
// skips today where the habit can be skipped. The waits run on habitTimersProvider's timers.
class DueHabitRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int sideMargin = 20;
    static constexpr int verticalPadding = 8;
    static constexpr int burstWaitMs = 320;
    static constexpr int leaveMs = 300;

    DueHabitRow(ProviderContainer& container, RouteNavigator* navigator, const Habit& habit, QWidget* parent = nullptr);
    ~DueHabitRow() override;

    void setHabit(const Habit& habit);
    const Habit& habit() const { return m_habit; }
    bool isLeaving() const { return m_leaving; }
    // 0 at rest, 1 gone.
    double leaveProgress() const;
    HabitCheckInButton* checkInButton() const { return m_button; }
    BurstOverlay* burst() const { return m_burst; }
    HabitRowBody* body() const { return m_body; }
    SwipeActionRow* swipeRow() const { return m_swipe; }

    // What the controls do; also for tests.
    void checkIn();
    void uncheck();
    void skip();
    void open();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend QCoro::Task<> runDueHabitLeave(QPointer<DueHabitRow> row, Habit habit);
    int naturalHeight(int width) const;
    void setLeaving(bool leaving);
    void applyLeave();
    void place();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    Habit m_habit;
    bool m_leaving = false;
    QWidget* m_content;
    BurstOverlay* m_burst;
    HabitCheckInButton* m_button;
    HabitRowBody* m_body;
    SwipeActionRow* m_swipe = nullptr;
    AnimationController* m_leave;
    QTimer* m_longPress;
    QPoint m_pressPos;
    bool m_pressOnBody = false;
    bool m_moved = false;
    bool m_longPressed = false;
};

} // namespace korvella
