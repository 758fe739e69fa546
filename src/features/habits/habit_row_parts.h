#pragma once

#include "core/state/subscription.h"
#include "data/models/habit.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QTimer;

namespace korvella {

class AnimationController;
class HabitPeriodChip;
class InlineChip;
class ProviderContainer;

// What a row shows at its right end for the habit's period.
enum class HabitPeriodChipKind { dots, none, chip };
HabitPeriodChipKind habitPeriodChipKind(const Habit& habit);

// The status chip's colours: danger text on the danger colour at 12 % (over the limit), accent text on the
// accent at 12 % (a complete habit that builds), else secondary text on the surface colour.
enum class HabitChipTone { danger, neutral, accent };
HabitChipTone habitPeriodChipTone(const Habit& habit);

// The dots of a weekly or monthly yes/no habit: `filled` of `total`.
struct HabitPeriodDotCounts {
    int filled = 0;
    int total = 0;
    friend bool operator==(const HabitPeriodDotCounts&, const HabitPeriodDotCounts&) = default;
};
HabitPeriodDotCounts habitPeriodDotCounts(const Habit& habit);
// "2 of 3 this week".
QString habitPeriodDotsLabel(const Habit& habit);

// Title strike-through of the list row: a complete habit that is neither measured nor a limit.
bool habitListRowStrikesTitle(const Habit& habit);
// The due row's: a complete boolean habit that builds.
bool habitDueRowStrikesTitle(const Habit& habit);

// The flame and the current streak in the accent colour; nothing below a streak of 1. It bounces when a
// milestone of its habit arrives.
class HabitStreakBadge : public QWidget {
    Q_OBJECT
public:
    HabitStreakBadge(ProviderContainer& container, const Habit& habit, QWidget* parent = nullptr);

    void setHabit(const Habit& habit);
    bool showsStreak() const;
    QString streakText() const;
    double bounceScale() const;
    bool isBouncing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Habit m_habit;
    AnimationController* m_bounce;
    Subscription m_milestones; // last: ends before the children go
};

// m dots of 7 px, the first n filled with the accent colour, the others hollow.
class HabitPeriodDots : public QWidget {
    Q_OBJECT
public:
    static constexpr int dotSize = 7;
    static constexpr int dotGap = 4;

    explicit HabitPeriodDots(const Habit& habit, QWidget* parent = nullptr);
    void setHabit(const Habit& habit);
    HabitPeriodDotCounts counts() const { return m_counts; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HabitPeriodDotCounts m_counts;
};

// The dots, the status chip or nothing, by the habit's kind and period.
class HabitPeriodChip : public QWidget {
    Q_OBJECT
public:
    explicit HabitPeriodChip(const Habit& habit, QWidget* parent = nullptr);
    void setHabit(const Habit& habit);
    HabitPeriodChipKind kind() const { return m_kind; }
    // The chip's text, empty unless it shows the chip.
    QString text() const;
    HabitPeriodDots* dots() const { return m_dots; }
    InlineChip* chip() const { return m_chip; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyLook();

    Habit m_habit;
    HabitPeriodChipKind m_kind = HabitPeriodChipKind::none;
    HabitPeriodDots* m_dots;
    InlineChip* m_chip;
};

// The tappable middle of both habit rows: the title (two lines at most), the schedule with the streak after it,
// and the period chip at the end. A tap opens the habit; a long press is the row's to decide.
class HabitRowBody : public QWidget {
    Q_OBJECT
public:
    static constexpr int chipGap = 12;
    static constexpr int longPressMs = 500;

    HabitRowBody(ProviderContainer& container, const Habit& habit, QWidget* parent = nullptr);

    // `struck` draws a line through the title; `dimmed` gives it the secondary colour.
    void setHabit(const Habit& habit, bool struck, bool dimmed = false);
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    void setOnLongPress(std::function<void()> onLongPress) { m_onLongPress = std::move(onLongPress); }
    // Off inside a swipe row: presses go on to it, and the row reads the tap from them on their way.
    void setTakesPresses(bool takes) { m_takesPresses = takes; }

    const Habit& habit() const { return m_habit; }
    bool titleStruck() const { return m_struck; }
    bool titleDimmed() const { return m_dimmed; }
    // The title's and the schedule's lines at the body's width.
    QStringList titleLines() const;
    QStringList scheduleLines() const;
    HabitStreakBadge* badge() const { return m_badge; }
    HabitPeriodChip* chip() const { return m_chip; }
    void tap();
    void longPress();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Lines {
        QStringList title;
        QStringList schedule;
        int textWidth = 0;
    };
    Lines linesFor(int width) const;
    void place();

    Habit m_habit;
    bool m_struck = false;
    bool m_dimmed = false;
    std::function<void()> m_onTap;
    std::function<void()> m_onLongPress;
    HabitStreakBadge* m_badge;
    HabitPeriodChip* m_chip;
    QTimer* m_longPress;
    bool m_pressed = false;
    bool m_longPressed = false;
    bool m_takesPresses = true;
};

} // namespace korvella
