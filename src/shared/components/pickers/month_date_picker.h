#pragma once

#include "core/time/date.h"

#include <QList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace korvella {

class Clock;
class PressableControl;

// The one compact month calendar: a month as a grid of weeks starting on Sunday, with buttons for the previous,
// current and next month. It marks today (a ring) and the selected day (filled), reports every tapped day and
// leaves what the day means to its owner. A tap on a day of the neighbouring months shows that month and reports
// the day. Optional bounds make the days outside them inert and stop the month buttons at them. From the keyboard
// the arrows move a focused day (Page Up and Page Down by a month) and Enter or Space reports it like a tap.
class MonthDatePicker : public QWidget {
    Q_OBJECT
public:
    enum class CellKind { leading, day, trailing };
    struct Cell {
        Date date;
        CellKind kind = CellKind::day;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    using Week = std::array<Cell, 7>;

    // The weeks shown for the month of `month` (any day of it): 4 to 6 rows; only the first starts with days of
    // the month before, only the last ends with days of the month after.
    static QList<Week> weeksOf(Date month);
    // The height of a month with six week rows.
    static int tallestHeight();
    // "Mar 2025".
    static QString monthTitle(Date month);

    MonthDatePicker(std::optional<Date> selectedDate, std::function<void(Date)> onDateSelected, const Clock& clock,
                    QWidget* parent = nullptr);
    ~MonthDatePicker() override;

    // Moves the mark only; the shown month stays.
    void setSelectedDate(std::optional<Date> date);
    std::optional<Date> selectedDate() const { return m_selected; }
    void setBounds(std::optional<Date> firstDate, std::optional<Date> lastDate);

    // The first day of the shown month.
    Date displayedMonth() const { return m_month; }
    void showPreviousMonth();
    void showNextMonth();
    void showCurrentMonth();
    bool canShowPreviousMonth() const;
    bool canShowNextMonth() const;

    bool isSelectable(Date date) const;
    // The day the keyboard is on, while the picker has focus.
    std::optional<Date> focusedDate() const { return m_focused; }
    // Where the cell of `date` is drawn, or an empty rectangle when the shown grid has no such cell.
    QRect cellRect(Date date) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setMonth(Date month);
    void relayout();
    int gridTop() const;
    std::optional<Cell> cellAt(QPoint pos) const;
    void tap(const Cell& cell);
    Date today() const;

    std::optional<Date> m_selected;
    std::function<void(Date)> m_onDateSelected;
    const Clock& m_clock;
    std::optional<Date> m_first;
    std::optional<Date> m_last;
    Date m_month;
    QList<Week> m_weeks;
    PressableControl* m_previous = nullptr;
    PressableControl* m_current = nullptr;
    PressableControl* m_next = nullptr;
    std::optional<Cell> m_pressed;
    std::optional<Date> m_focused;
    bool m_keyboardFocus = false;
};

} // namespace korvella
