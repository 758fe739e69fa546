#pragma once

#include "core/state/subscription.h"
#include "core/time/date.h"
#include "data/models/google_calendar.h"
#include "data/models/task.h"
#include "features/calendar/calendar_days.h"
#include "features/calendar/calendar_state.h"

#include <QColor>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

class ProviderContainer;
class PullToRefresh;
class TimezoneService;

// One date of the month grid.
struct MonthDayCell {
    Date date;
    bool isToday = false;
    bool isSelected = false;
    bool inMonth = false;
    int taskCount = 0;
    int eventCount = 0;
    QList<TaskPriority> previewPriorities; // the three highest, highest first
};

// The 42 cells of the focused month's grid from its tasks and grouped events.
QList<MonthDayCell> monthDayCells(Date focusedMonth, Date selected, Date today, const TasksByDay& tasks,
                                  const QList<DayEvents>& events);
// The cell's dots: up to three task dots (two when it has events) in their priority colours, then one event dot.
QList<QColor> dayPreviewDotColors(const MonthDayCell& cell);
QColor calendarPriorityColor(TaskPriority priority);

// A task row's second line: the due time ("9 AM"), else the duration ("45m", "2h", "1h 30m"), else empty.
QString taskTimeLabel(const Task& task, const TimezoneService& zone);

// The six-week grid of the focused month: a tap selects a date, a double tap opens it.
class MonthGrid : public QWidget {
    Q_OBJECT
public:
    MonthGrid(std::function<void(Date)> onSelect, std::function<void(Date)> onOpen, QWidget* parent = nullptr);
    void setCells(QList<MonthDayCell> cells);
    const QList<MonthDayCell>& cells() const { return m_cells; }
    // The cell of grid date `index` (0..41).
    QRect cellRect(int index) const;

    QSize sizeHint() const override { return {600, 28 + 6 * 56}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int cellAt(QPoint pos) const;
    double cellHeight() const;
    std::function<void(Date)> m_onSelect;
    std::function<void(Date)> m_onOpen;
    QList<MonthDayCell> m_cells;
    int m_hover = -1;
};

// The selected date's events and tasks under the grid: a heading with the count, then events, then tasks.
class DayItemsList : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const GoogleCalendarEvent&)> openEvent;
        std::function<void(const QString& taskId)> openTask;
        std::function<void(const Task&)> completeTask;
        std::function<void(Date)> addToDay;
        // An event row's menu: its meeting note, a series' next occurrences, its web page.
        std::function<void(const GoogleCalendarEvent&)> meetingNote;
        std::function<void(const GoogleCalendarEvent&)> nextOccurrences;
        std::function<void(const GoogleCalendarEvent&)> openLink;
        std::function<bool(const QString& eventId)> hasMeetingNote;
    };
    DayItemsList(const TimezoneService& zone, Actions actions, QWidget* parent = nullptr);
    void setItems(Date date, QList<GoogleCalendarEvent> events, QList<Task> tasks);
    QString headingText() const;
    QString countText() const;
    // Rows in order: events then tasks; each row's text.
    QStringList rowTexts() const;
    QRect rowRect(int row) const;
    QRect addButtonRect() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return sizeHint().height(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    const TimezoneService& m_zone;
    Actions m_actions;
    Date m_date;
    QList<GoogleCalendarEvent> m_events;
    QList<Task> m_tasks;
};

// Earlier start first; events without a start after every one with it.
bool compareEventsByStartNullsLast(const GoogleCalendarEvent& a, const GoogleCalendarEvent& b);

// The month view: the grid over the selected date's list, one scrolling area pulled down to refresh.
class MonthView : public QScrollArea {
    Q_OBJECT
public:
    MonthView(ProviderContainer& container, DayItemsList::Actions actions, QWidget* parent = nullptr);
    MonthGrid* grid() const { return m_grid; }
    DayItemsList* dayList() const { return m_list; }

private:
    void watchMonth(Date month);
    void rebuild();
    ProviderContainer& m_container;
    MonthGrid* m_grid;
    DayItemsList* m_list;
    Date m_month;
    bool m_watching = false;
    PullToRefresh* m_pull = nullptr;
    Subscription m_state;
    Subscription m_tasks;
    Subscription m_events;
    Subscription m_today;
};

} // namespace korvella
