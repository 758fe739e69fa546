#pragma once

#include "core/time/date.h"
#include "data/models/habit.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class AnimationController;

// One day of the week strip.
struct HabitDayState {
    Date date;
    bool isToday = false;
    double value = 0;
    bool done = false;
    bool skipped = false;
    bool notScheduled = false;
    bool beforeCreation = false;
    friend bool operator==(const HabitDayState&, const HabitDayState&) = default;
};

// The seven days from six days ago to `today`: today's figures from the record, the others from the history
// summary of their date and the skipped dates.
QList<HabitDayState> habitWeekDays(const Habit& habit, const QList<HabitDaySummary>& history,
                                   const QList<Date>& skippedDates, Date today);

// What a tap on a day does: log (an amount, or the habit's default) or clear that date.
struct HabitDayTap {
    enum class Kind { log, clear };
    Kind kind = Kind::log;
    Date date;
    std::optional<double> amount;
    friend bool operator==(const HabitDayTap&, const HabitDayTap&) = default;
};
HabitDayTap habitDayTapAction(const Habit& habit, const HabitDayState& day);

// "week-strip-2026-1-5": the key of a day's cell (numbers not filled with zeros).
QString habitWeekStripKey(Date date);
// "Mon, Jan 5 — done, tap to clear".
QString habitDayCellLabel(const HabitDayState& day);

// One day of the strip: the weekday initial over a 30 px circle. A cell with a tap action is a button.
class HabitDayCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int circleSize = 30;
    static constexpr int cellWidth = 36;
    static constexpr int cellHeight = 16 + 6 + circleSize + 2; // initial, gap, circle

    HabitDayCell(const HabitDayState& state, const Habit& habit, std::function<void()> onTap,
                 QWidget* parent = nullptr);

    // The same date's new figures: a change to done bounces.
    void setState(const HabitDayState& state, const Habit& habit, std::function<void()> onTap);
    const HabitDayState& state() const { return m_state; }
    bool isTappable() const { return bool(m_onTap); }
    // The fill of the circle (transparent when none), for tests and the gallery.
    QColor circleFill() const;
    double bounceScale() const;
    // What a press does; nothing without a tap action.
    void tap();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyAccessibility();

    HabitDayState m_state;
    Habit m_habit;
    std::function<void()> m_onTap;
    AnimationController* m_bounce;
};

// The habit page's seven days: a tap checks in or clears a day through the owner's actions, and a day whose
// action still runs takes no second tap.
class HabitWeekStrip : public QWidget {
    Q_OBJECT
public:
    using LogDay = std::function<QCoro::Task<>(Date date, std::optional<double> amount)>;
    using ClearDay = std::function<QCoro::Task<>(Date date)>;

    HabitWeekStrip(const Habit& habit, QList<HabitDaySummary> history, QList<Date> skippedDates, Date today,
                   LogDay logDay, ClearDay clearDay, QWidget* parent = nullptr);

    void setData(const Habit& habit, QList<HabitDaySummary> history, QList<Date> skippedDates, Date today);
    const QList<HabitDayState>& days() const { return m_days; }
    HabitDayCell* cell(Date date) const;
    QList<HabitDayCell*> cells() const { return m_cells; }
    bool isRunning(Date date) const { return m_running.contains(date); }
    // A tap on `date`'s cell.
    void tapDay(Date date);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend QCoro::Task<> awaitHabitDayAction(QPointer<HabitWeekStrip> strip, QCoro::Task<> action, Date date);
    void rebuildCells();
    void finishDay(Date date);
    void place();

    Habit m_habit;
    QList<HabitDaySummary> m_history;
    QList<Date> m_skipped;
    Date m_today;
    LogDay m_logDay;
    ClearDay m_clearDay;
    QList<HabitDayState> m_days;
    QList<HabitDayCell*> m_cells;
    QList<Date> m_running;
};

} // namespace korvella
