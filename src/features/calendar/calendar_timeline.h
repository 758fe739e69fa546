#pragma once

#include "core/async/timer.h"
#include "core/state/provider.h"
#include "core/state/subscription.h"
#include "core/time/date.h"
#include "data/models/google_calendar.h"
#include "data/models/task.h"
#include "features/calendar/day_column_layout.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVariantAnimation;

namespace korvella {

class Clock;
class ProviderContainer;
class TimezoneService;

// The clock of the now-line and the timer that moves it; tests give a manual clock and manual timers.
extern const Provider<const Clock*> calendarClockProvider;
extern const Provider<TimerFactory*> calendarTimersProvider;

// 60 for one day, 48 for two to seven, 40 beyond.
double timelineHourHeight(int days);
// "12 AM", "1 AM" … "11 AM", "12 PM", "1 PM" … "11 PM".
QString timelineHourLabel(int hour);
// The events notice: "Google account needs reconnection. Open Settings to reconnect." when the error's text
// mentions reconnecting, else "Could not load calendar events".
QString eventsErrorText(const QString& errorText);
// The hour the grid scrolls to first: the hour before now's when today is shown (0..23), else 7.
int timelineScrollHour(Date start, int days, Date today, int nowHour);

// What a timeline's taps lead to.
struct TimelineActions {
    std::function<void(Date day, int hour, int minute)> create;
    std::function<void(const QString& taskId)> openTask;
    std::function<void(const GoogleCalendarEvent& event)> meetingNote;
    // An event block's tap: its web page.
    std::function<void(const GoogleCalendarEvent& event)> openEvent;
    // A date of the header: that date's one-day grid.
    std::function<void(Date day)> showDay;
    // The note icon of an event with a meeting note: that note's page.
    std::function<void(const QString& noteId)> openNote;
    // A recurring event's menu: the series' next occurrences.
    std::function<void(const GoogleCalendarEvent& event)> nextOccurrences;
};

// One date of the grid: its all-day items and its column's laid-out blocks.
struct TimelineDay {
    Date date;
    QList<Task> allDayTasks;
    QList<GoogleCalendarEvent> allDayEvents;
    QList<Task> timedTasks;
    QList<GoogleCalendarEvent> timedEvents;
    QList<DayColumnItem> items;
};

// The days of a grid from the range's tasks and events: tasks by their date's entry, events under every date
// they cover (read in `zone`); items laid out per date.
QList<TimelineDay> timelineDays(Date start, int days, const QMap<Date, QList<Task>>& tasks,
                                const QList<GoogleCalendarEvent>& events, const TimezoneService& zone);

class TimelineCanvas;

// The multi-day timeline: the dates' header, the events notice, the all-day row and the scrolling 24-hour grid
// of hour labels and day columns.
class TimelineGrid : public QWidget {
    Q_OBJECT
public:
    TimelineGrid(ProviderContainer& container, Date start, int days, TimelineActions actions,
                 QWidget* parent = nullptr);
    ~TimelineGrid() override;

    Date start() const { return m_start; }
    int dayCount() const { return m_days; }
    double hourHeight() const { return timelineHourHeight(m_days); }
    bool compact() const { return m_days > 3; }
    const QList<TimelineDay>& days() const { return m_dayData; }
    QScrollArea* scrollArea() const { return m_scroll; }
    TimelineCanvas* canvas() const { return m_canvas; }
    // The notice text, empty while none shows.
    QString errorNotice() const;
    bool showsAllDayRow() const;
    // Header cell texts of a date: weekday and number.
    QString weekdayText(int dayIndex) const;
    // The header cell of a date, in the grid's coordinates.
    QRect headerCell(int dayIndex) const;
    // The block of item `item` of date `dayIndex`, in the canvas's coordinates.
    QRectF itemRect(int dayIndex, int item) const;
    // The now-line's height in the canvas, none when today is not shown.
    std::optional<double> nowLineY() const;
    int nowLineDay() const;
    const TimelineActions& actions() const { return m_actions; }
    // The first scroll: to the hour before now's when today is shown, else to 7 AM; once per grid, and only
    // once the scroll view is laid out (the grid runs it after its first frame and on resizes until then).
    void scrollToStartHour();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TimelineCanvas;
    void rebuild();
    void placeParts();
    int headerHeight() const { return 56; }
    int noticeHeight() const;
    int allDayHeight() const;
    double columnWidth() const;

    ProviderContainer& m_container;
    Date m_start;
    int m_days;
    TimelineActions m_actions;
    const TimezoneService* m_zone = nullptr;
    Date m_today;
    QList<TimelineDay> m_dayData;
    QString m_notice;
    QScrollArea* m_scroll = nullptr;
    TimelineCanvas* m_canvas = nullptr;
    QPointer<QVariantAnimation> m_scrollAnimation;
    bool m_scrolled = false;
    int m_pressedDay = -1;
    std::unique_ptr<Timer> m_nowTimer;
    Subscription m_tasks;
    Subscription m_events;
    Subscription m_notes;
};

// The 24-hour part of the grid: hour labels, hour lines, blocks, markers, the now-line; taps on free slots create.
class TimelineCanvas : public QWidget {
    Q_OBJECT
public:
    explicit TimelineCanvas(TimelineGrid* grid);
    QSize sizeHint() const override;
    // The date and time of the half-hour slot under `pos`, none over the hour labels.
    std::optional<std::pair<int, int>> slotAt(QPoint pos) const;
    // The note icon of an event block with a meeting note, in the canvas's coordinates; none without a note.
    std::optional<QRectF> noteIconRect(int dayIndex, int itemIndex) const;
    // The drawn item under `pos`: (day index, item index), or none.
    std::optional<std::pair<int, int>> itemAt(QPoint pos) const;
    static constexpr int kHourLabelWidth = 48;
    // Forgets the drawn blocks (a new build of the grid).
    void dropCache();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void paintItem(QPainter& p, const TimelineDay& day, const DayColumnItem& item, const QRectF& box) const;
    void paintCached(QPainter& p, int dayIndex, int itemIndex, const QRectF& box);
    TimelineGrid* m_grid;
    QHash<quint64, QPixmap> m_cache;
    double m_cacheWidth = -1;
    QRgb m_cacheInk = 0;
    qreal m_cacheRatio = 0;
    QPoint m_pressAt;
    bool m_pressed = false;
};

} // namespace korvella
