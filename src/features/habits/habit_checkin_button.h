#pragma once

#include "data/models/habit.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QTimer;

namespace korvella {

class AnimationController;

// What the round check-in control draws for a habit, worked out from the record alone.

// Done today in the sense of the control: a habit at its target, never a limit.
bool habitCheckInDone(const Habit& habit);
// 0 … 1 of the ring that is drawn filled.
double habitCheckInFill(const Habit& habit);
// 4 from 56 px on, else 3.
double habitCheckInStroke(int size);
// The shared 150 ms bounce: 1 → 1.1 → 0.95 → 1 over 40 %, 30 % and 30 % of the run.
double habitBounceScale(double t);
// What a tap does: reset a ticked yes/no habit, otherwise check in once more.
enum class HabitTapAction { checkIn, reset };
HabitTapAction habitTapAction(const Habit& habit);
// A long press clears today only once something was logged today.
bool habitLongPressResets(const Habit& habit);

// The round check-in control of every habit row and of the habit page: a ring that fills towards the target, a
// disc once done, a check mark or the figure in the centre. It keeps no habit data of its own: the owner hands it
// the record after each change and runs the writes behind its callbacks.
class HabitCheckInButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int listSize = 44;
    static constexpr int dueRowSize = 32;
    static constexpr int detailSize = 112;
    static constexpr int longPressMs = 500;

    HabitCheckInButton(const Habit& habit, int size, QWidget* parent = nullptr);

    // A new copy of the same place's habit: the fill eases to its new value and a fresh completion bounces.
    void setHabit(const Habit& habit);
    const Habit& habit() const { return m_habit; }
    void setOnCheckIn(std::function<void()> onCheckIn) { m_onCheckIn = std::move(onCheckIn); }
    void setOnReset(std::function<void()> onReset) { m_onReset = std::move(onReset); }

    int diameter() const { return m_size; }
    bool isDone() const { return habitCheckInDone(m_habit); }
    QColor ringColor() const;
    double strokeWidth() const { return habitCheckInStroke(m_size); }
    double targetFill() const { return m_toFill; }
    // The fill drawn now, eased from the previous value.
    double drawnFill() const;
    bool showsCheckMark() const;
    // The figure in the centre, empty when none is shown.
    QString centreText() const;
    QColor centreTextColor() const;
    double bounceScale() const;
    bool isBouncing() const;

    // What a tap and a long press do; also for tests and the keyboard.
    void tap();
    void longPress();

    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyAccessibility();

    Habit m_habit;
    int m_size;
    std::function<void()> m_onCheckIn;
    std::function<void()> m_onReset;
    AnimationController* m_fill;
    AnimationController* m_bounce;
    QTimer* m_longPress;
    double m_fromFill = 0;
    double m_toFill = 0;
    bool m_pressed = false;
    bool m_longPressed = false;
};

} // namespace korvella
