/*
 * Shows a month as a grid of days with the selected date's events and tasks listed below it, both
 * inside one scroll area. MonthView listens to the calendar state, today's date and the month's
 * tasks and events; a change in any of them runs rebuild(), which pushes fresh data into both
 * children. The grid and the list hold only copies of what they draw and report clicks through
 * callbacks. A click on a day therefore changes the calendar state first, and the new selection
 * comes back through rebuild(). The free functions at the top turn models into cells, dot colors,
 * labels and sort order without touching a widget.
 */
#include "features/calendar/calendar_month_view.h"

#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/time/device_timezone.h"
#include "data/sync/sync_providers.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/calendar_time_format.h"
#include "features/calendar/event_tile.h"
#include "features/calendar/meeting_notes.h"
#include "features/tasks/task_days.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/pull_to_refresh.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QContextMenuEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {

const QString kMonthViewTag = QStringLiteral("[MonthView]");
// The same RGB as the low-priority color below, so in a cell an event's dot and a low-priority
// task's dot look alike; the event's dot is the last one.
const QColor kMonthEventDot(0x3E, 0x57, 0x66);
constexpr char32_t kMonthAddGlyph = 0xE047;
constexpr int kMonthHeaderRow = 28;
constexpr int kDayListHeading = 48;
constexpr int kDayListRow = 52;

// Sort key for the preview dots: a smaller rank comes first, and tasks without a priority come
// last. The ranks are spelled out so that the order does not depend on how the enum is declared.
int priorityRank(TaskPriority priority) {
    switch (priority) {
    case TaskPriority::high:
        return 0;
    case TaskPriority::medium:
        return 1;
    case TaskPriority::low:
        return 2;
    case TaskPriority::none:
        break;
    }
    return 3;
}

// A summary that is missing, empty or only whitespace gets the placeholder, so a row always has a
// title to draw.
QString monthEventTitle(const GoogleCalendarEvent& event) {
    const QString summary = event.summary().value_or(QString()).trimmed();
    return summary.isEmpty() ? QStringLiteral("(No title)") : summary;
}

} // namespace

// Shared by the grid's task dots and the list's task rows. A task without a priority takes the
// accent color, so it still gets a visible dot.
QColor calendarPriorityColor(TaskPriority priority) {
    switch (priority) {
    case TaskPriority::high:
        return {0xB0, 0x43, 0x2A};
    case TaskPriority::medium:
        return {0xD9, 0x9C, 0x3B};
    case TaskPriority::low:
        return {0x3E, 0x57, 0x66};
    case TaskPriority::none:
        break;
    }
    return accentColor;
}

// Builds one cell per day from monthGridDays(), in that order; MonthGrid places cells by index
// alone, so the order here decides the column and row. Days of the neighboring months are included
// with inMonth false, and they carry their own counts and dots.
QList<MonthDayCell> monthDayCells(Date focusedMonth, Date selected, Date today, const TasksByDay& tasks,
                                  const QList<DayEvents>& events) {
    QList<MonthDayCell> cells;
    cells.reserve(42);
    for (Date day : monthGridDays(focusedMonth)) {
        MonthDayCell cell;
        cell.date = day;
        cell.isToday = day == today;
        cell.isSelected = day == selected;
        // The year is compared as well, since the month number alone would also match the same
        // month of another year.
        cell.inMonth = day.year() == focusedMonth.year() && day.month() == focusedMonth.month();
        const QList<Task> dayTasks = tasks.value(day);
        cell.taskCount = int(dayTasks.size());
        cell.eventCount = int(eventsOnDay(events, day).size());
        QList<TaskPriority> priorities;
        for (const Task& task : dayTasks)
            priorities.append(task.priority());
        // The sort runs before the cut to three, so the most urgent priorities survive: none, low,
        // high, medium becomes high, medium, low, and the task without a priority gets no dot.
        // taskCount still counts all four.
        std::stable_sort(priorities.begin(), priorities.end(),
                         [](TaskPriority a, TaskPriority b) { return priorityRank(a) < priorityRank(b); });
        cell.previewPriorities = priorities.mid(0, 3);
        cells.append(cell);
    }
    return cells;
}

// A cell shows at most three dots, and an event takes one of those places however many events
// there are. Five tasks and two events give two task dots and one event dot; five tasks alone give
// three task dots.
QList<QColor> dayPreviewDotColors(const MonthDayCell& cell) {
    QList<QColor> dots;
    const int taskDots = cell.eventCount > 0 ? 2 : 3;
    for (qsizetype i = 0; i < cell.previewPriorities.size() && i < taskDots; ++i)
        dots.append(calendarPriorityColor(cell.previewPriorities.at(i)));
    if (cell.eventCount > 0)
        dots.append(kMonthEventDot);
    return dots;
}

// The due time wins over the duration. Without a due time, 45 minutes gives "45m", 60 gives "1h"
// and 90 gives "1h 30m". With neither the result is empty, and the list then draws the title
// alone.
QString taskTimeLabel(const Task& task, const TimezoneService& zone) {
    if (task.hasDueTime() && task.dueDate())
        return formatTimeShort(*task.dueDate(), zone);
    if (const auto minutes = task.durationMinutes()) {
        const qint64 m = *minutes;
        if (m < 60)
            return QString::number(m) + QLatin1Char('m');
        const qint64 h = m / 60, r = m % 60;
        return r == 0 ? QString::number(h) + QLatin1Char('h')
                      : QString::number(h) + QStringLiteral("h ") + QString::number(r) + QLatin1Char('m');
    }
    return {};
}

// An event with a start goes before one without. Two events that both lack a start compare as
// equal in either direction, which std::stable_sort needs for a valid ordering and which keeps
// their incoming order.
bool compareEventsByStartNullsLast(const GoogleCalendarEvent& a, const GoogleCalendarEvent& b) {
    const auto sa = eventStartInstant(a);
    const auto sb = eventStartInstant(b);
    if (!sa || !sb)
        return sa.has_value() && !sb.has_value();
    return sa->microsecondsSinceEpoch() < sb->microsecondsSinceEpoch();
}

// ---- grid -----------------------------------------------------------------------------------------

MonthGrid::MonthGrid(std::function<void(Date)> onSelect, std::function<void(Date)> onOpen, QWidget* parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
    , m_onOpen(std::move(onOpen)) {
    setObjectName(QStringLiteral("monthGrid"));
    // Without tracking, Qt sends move events only while a button is held, and the hover highlight
    // would not follow the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void MonthGrid::setCells(QList<MonthDayCell> cells) {
    m_cells = std::move(cells);
    update();
}

// A row is a tenth of the width, held between 44 and 64 pixels. A width of 500 gives 28 + 6 * 50 =
// 328; the result stays between 292 and 412.
int MonthGrid::heightForWidth(int width) const {
    return kMonthHeaderRow + 6 * std::clamp(width / 10, 44, 64);
}

// Derived from the actual height, not from heightForWidth(), so the six rows fill the widget
// whatever height the layout gives it.
double MonthGrid::cellHeight() const {
    return double(height() - kMonthHeaderRow) / 6;
}

// Shared by painting and hit testing, so a click lands on the cell that was drawn there. With a
// width of 716 and a height of 328, a cell is 100 by 50, and index 9 (column 2, row 1) starts at x
// 208, y 78.
QRect MonthGrid::cellRect(int index) const {
    const double w = double(width() - 16) / 7;
    return QRectF(8 + (index % 7) * w, kMonthHeaderRow + (index / 7) * cellHeight(), w, cellHeight()).toRect();
}

// Returns -1 over the weekday row, in the side margins and while no cells are set; callers must
// check for it before indexing m_cells. Should rounding make two cells overlap, the lower index
// wins.
int MonthGrid::cellAt(QPoint pos) const {
    for (int i = 0; i < m_cells.size(); ++i)
        if (cellRect(i).contains(pos))
            return i;
    return -1;
}

void MonthGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const double w = double(width() - 16) / 7;
    p.setFont(TextStyle::make(12, 700).font());
    p.setPen(colors.textSecondary);
    // Monday comes first here as fixed text, so the first cell has to be a Monday for the columns
    // to match.
    const char* initials[] = {"M", "T", "W", "T", "F", "S", "S"};
    for (int c = 0; c < 7; ++c)
        p.drawText(QRectF(8 + c * w, 0, w, kMonthHeaderRow), Qt::AlignCenter, QString::fromLatin1(initials[c]));
    const QFont number = TextStyle::make(14, 700).font();
    for (int i = 0; i < m_cells.size(); ++i) {
        const MonthDayCell& cell = m_cells.at(i);
        const QRectF box = QRectF(cellRect(i)).adjusted(2, 2, -2, -2);
        // The opacity applies to everything drawn for the cell, including its dots and the today
        // circle. It is set anew for each cell, so a faded day does not affect the next one.
        p.setOpacity(cell.inMonth ? 1.0 : 0.28);
        if (cell.isSelected || i == m_hover) {
            p.setPen(Qt::NoPen);
            // Selection takes precedence over hover, so a selected cell keeps its look under the
            // pointer.
            p.setBrush(cell.isSelected ? withOpacity(accentColor, 0.10) : withOpacity(colors.textPrimary, 0.03));
            p.drawRoundedRect(box, 10, 10);
        }
        // The 7 pixels are the 2 pixel gap plus the 5 pixel dot. Number and dots are centered as
        // one block: around a center of 100 the number starts at 86 without dots and at 82.5 with
        // them.
        const double dotsHeight = (cell.taskCount > 0 || cell.eventCount > 0) ? 7 : 0;
        const double top = box.center().y() - (28 + dotsHeight) / 2;
        const QRectF numberBox(box.center().x() - 14, top, 28, 28);
        if (cell.isToday) {
            p.setPen(Qt::NoPen);
            p.setBrush(accentColor);
            p.drawEllipse(numberBox);
        }
        p.setFont(number);
        p.setPen(cell.isToday ? QColor(Qt::white) : colors.textPrimary);
        p.drawText(numberBox, Qt::AlignCenter, QString::number(cell.date.day()));
        const QList<QColor> dots = dayPreviewDotColors(cell);
        if (!dots.isEmpty()) {
            // Dots are 5 wide with gaps of 3, so three dots take 21 pixels and the step below is
            // 8.
            const double total = dots.size() * 5 + (dots.size() - 1) * 3;
            double x = box.center().x() - total / 2;
            p.setPen(Qt::NoPen);
            for (const QColor& dot : dots) {
                p.setBrush(dot);
                p.drawRoundedRect(QRectF(x, numberBox.bottom() + 2, 5, 5), 2.5, 2.5);
                x += 8;
            }
        }
    }
    p.setOpacity(1);
}

// Selects on release. The date is passed by value, so the callback may lead to setCells()
// replacing m_cells while it runs.
void MonthGrid::mouseReleaseEvent(QMouseEvent* event) {
    const int at = cellAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || at < 0)
        return;
    selectionFeedback();
    if (m_onSelect)
        m_onSelect(m_cells.at(at).date);
}

// Qt delivers a press and a release before the double click, so the day has normally been selected
// already when it is opened. Another release follows and goes through mouseReleaseEvent() again.
void MonthGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const int at = cellAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || at < 0)
        return;
    selectionFeedback();
    if (m_onOpen)
        m_onOpen(m_cells.at(at).date);
}

void MonthGrid::mouseMoveEvent(QMouseEvent* event) {
    const int at = cellAt(event->position().toPoint());
    // Repaints only when the pointer crosses into another cell, not on each move. Leaving the
    // cells for the weekday row gives -1, which clears the highlight.
    if (at != m_hover) {
        m_hover = at;
        update();
    }
}

void MonthGrid::leaveEvent(QEvent*) {
    m_hover = -1;
    update();
}

// ---- the date's list ------------------------------------------------------------------------------

DayItemsList::DayItemsList(const TimezoneService& zone, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_zone(zone)
    , m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("dayItemsList"));
    // The fixed vertical policy makes sizeHint() the exact height, so the list does not scroll by
    // itself; the surrounding scroll area does.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Replaces the whole content. Events are sorted by start here, while tasks keep the order they are
// given in. Rows are numbered with the events first and the tasks after them, and painting and
// clicks rely on that numbering.
void DayItemsList::setItems(Date date, QList<GoogleCalendarEvent> events, QList<Task> tasks) {
    m_date = date;
    m_events = std::move(events);
    std::stable_sort(m_events.begin(), m_events.end(), compareEventsByStartNullsLast);
    m_tasks = std::move(tasks);
    // sizeHint() depends on the number of rows, so the layout must be told to ask for it again; a
    // repaint alone would keep the old height.
    updateGeometry();
    update();
}

// The English locale is fixed, so the heading does not change with the system language and matches
// the other English texts here.
QString DayItemsList::headingText() const {
    return QLocale(QLocale::English)
        .toString(QDate(int(m_date.year()), m_date.month(), m_date.day()), QStringLiteral("dddd, MMMM d"));
}

QString DayItemsList::countText() const {
    const qsizetype n = m_events.size() + m_tasks.size();
    return QString::number(n) + (n == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

QStringList DayItemsList::rowTexts() const {
    QStringList out;
    for (const GoogleCalendarEvent& event : m_events)
        out << monthEventTitle(event);
    for (const Task& task : m_tasks)
        out << task.title();
    return out;
}

// Three rows give 48 + 3 * 52 + 16 = 220. An empty list reserves 56 pixels for its notice instead
// of rows, which gives 120.
QSize DayItemsList::sizeHint() const {
    const qsizetype rows = m_events.size() + m_tasks.size();
    return {400, kDayListHeading + (rows == 0 ? 56 : int(rows) * kDayListRow) + 16};
}

// Takes the combined row number, events first. Painting, clicks and the context menu all use it,
// so a change here moves them together.
QRect DayItemsList::rowRect(int row) const {
    return {16, kDayListHeading + row * kDayListRow, width() - 32, kDayListRow};
}

QRect DayItemsList::addButtonRect() const {
    return {width() - 16 - 28, 10, 28, 28};
}

void DayItemsList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QFont heading = TextStyle::make(15, 700).font();
    p.setFont(heading);
    p.setPen(colors.textPrimary);
    const QString title = headingText();
    const int titleWidth = QFontMetrics(heading).horizontalAdvance(title);
    p.drawText(QRect(16, 10, titleWidth + 2, 28), Qt::AlignVCenter | Qt::AlignLeft, title);
    p.setFont(TextStyle::make(13, 500).font());
    p.setPen(withOpacity(colors.textPrimary, 0.6));
    // The count starts 10 pixels after the title and ends 10 pixels before the add button. In a
    // narrow widget the width would turn negative, so it stops at zero.
    p.drawText(QRect(16 + titleWidth + 10, 10, std::max(0, addButtonRect().left() - titleWidth - 36), 28),
               Qt::AlignVCenter | Qt::AlignLeft, countText());
    const QRectF add = addButtonRect();
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(accentColor, 0.10));
    p.drawEllipse(add);
    IconPainter::paint(p, add, kMonthAddGlyph, 18, accentColor);
    if (m_events.isEmpty() && m_tasks.isEmpty()) {
        p.setPen(withOpacity(colors.textSecondary, 0.6));
        p.setFont(TextStyle::make(13, 500).font());
        p.drawText(QRect(16, kDayListHeading + 12, width() - 32, 32), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Nothing scheduled"));
        return;
    }
    const qsizetype total = m_events.size() + m_tasks.size();
    const QFont titleFont = TextStyle::make(14, 600).font();
    const QFont small = TextStyle::make(12, 500).font();
    for (int row = 0; row < total; ++row) {
        const QRect box = rowRect(row);
        const bool isEvent = row < m_events.size();
        QString title, second;
        QColor dot;
        bool struck = false;
        if (isEvent) {
            const GoogleCalendarEvent& event = m_events.at(row);
            title = monthEventTitle(event);
            dot = eventColorFromHex(event.calendarColor());
            // All-day events are handled before the start instant is asked for, so they show no
            // clock time. A timed event without an end shows its start alone, and one without a
            // start leaves the second line empty.
            if (isAllDay(event))
                second = QStringLiteral("All day");
            else if (const auto start = eventStartInstant(event)) {
                second = formatTimeShort(*start, m_zone);
                if (const auto end = event.end() ? toDateTime(*event.end()) : std::nullopt)
                    second += QStringLiteral(" - ") + formatTimeShort(*end, m_zone);
            }
        } else {
            // Past the events, the row number minus the event count is the index into m_tasks:
            // with 2 events, row 3 is task 1.
            const Task& task = m_tasks.at(row - m_events.size());
            title = task.title();
            dot = calendarPriorityColor(task.priority());
            second = taskTimeLabel(task, m_zone);
            struck = task.completedAt().has_value();
        }
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QRectF(box.left() + 2, box.center().y() - 4, 8, 8));
        const int textLeft = box.left() + 20;
        // Task rows give up more space on the right so that the title ends before the completion
        // circle.
        const int textRight = isEvent ? box.right() - 4 : box.right() - 32;
        const QFontMetrics tm(titleFont);
        p.setFont(titleFont);
        p.setPen(colors.textPrimary);
        // A row with a second line starts its title near the top; a row without one centers the
        // title in its height.
        const int titleTop = second.isEmpty() ? box.center().y() - tm.height() / 2 : box.top() + 8;
        p.drawText(QRect(textLeft, titleTop, textRight - textLeft, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   tm.elidedText(title, Qt::ElideRight, textRight - textLeft));
        // The line is drawn by hand and is capped at the available width, so it does not run past
        // a title that was elided.
        if (struck)
            p.drawLine(textLeft, titleTop + tm.height() / 2,
                       textLeft + std::min(tm.horizontalAdvance(title), textRight - textLeft),
                       titleTop + tm.height() / 2);
        if (!second.isEmpty()) {
            p.setFont(small);
            p.setPen(colors.textSecondary);
            const QFontMetrics sm(small);
            p.drawText(QRect(textLeft, titleTop + tm.height() + 2, textRight - textLeft, sm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, sm.elidedText(second, Qt::ElideRight, textRight - textLeft));
        }
        if (!isEvent) {
            // The completion circle: an empty outline, the list holds open tasks.
            p.setPen(QPen(colors.borderStrong, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(box.right() - 22, box.center().y() - 9, 18, 18));
        }
        if (row + 1 < total) {
            p.setPen(QPen(colors.border, 1));
            p.drawLine(QPointF(box.left(), box.bottom() + 0.5), QPointF(box.right(), box.bottom() + 0.5));
        }
    }
}

void DayItemsList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // The add button lies in the heading, outside the rows, and is tested first so that its click
    // ends here.
    if (addButtonRect().contains(at)) {
        selectionFeedback();
        if (m_actions.addToDay)
            m_actions.addToDay(m_date);
        return;
    }
    const qsizetype total = m_events.size() + m_tasks.size();
    for (int row = 0; row < total; ++row) {
        const QRect box = rowRect(row);
        if (!box.contains(at))
            continue;
        if (row < m_events.size()) {
            if (m_actions.openEvent)
                m_actions.openEvent(m_events.at(row));
            return;
        }
        const Task& task = m_tasks.at(row - m_events.size());
        // The target for completing is the right end of the row over its full height, wider than
        // the drawn circle, which spans from 22 to 4 pixels before the edge. A click further left
        // opens the task.
        if (at.x() >= box.right() - 30) {
            selectionFeedback();
            if (m_actions.completeTask)
                m_actions.completeTask(task);
        } else if (m_actions.openTask) {
            m_actions.openTask(task.id());
        }
        return;
    }
}

// Only event rows offer a menu: the loop ends at m_events.size(), so task rows are not looked at.
void DayItemsList::contextMenuEvent(QContextMenuEvent* event) {
    for (int row = 0; row < m_events.size(); ++row) {
        if (!rowRect(row).contains(event->pos()))
            continue;
        // Copied, since the list can be refilled while the menu is open and a reference into
        // m_events would then dangle. The callback captures its own copy too.
        const GoogleCalendarEvent calendarEvent = m_events.at(row);
        const bool hasNote = m_actions.hasMeetingNote && m_actions.hasMeetingNote(calendarEvent.id());
        showContextMenuAt(this, event->globalPos(), eventTileMenuEntries(hasNote, isRecurringEvent(calendarEvent)),
                          [this, calendarEvent](std::optional<QString> chosen) {
                              // If the menu closes without a choice, the empty optional equals
                              // none of the keys and nothing happens.
                              if (chosen == QStringLiteral("note") && m_actions.meetingNote)
                                  m_actions.meetingNote(calendarEvent);
                              else if (chosen == QStringLiteral("occurrences") && m_actions.nextOccurrences)
                                  m_actions.nextOccurrences(calendarEvent);
                              else if (chosen == QStringLiteral("external") && m_actions.openLink)
                                  m_actions.openLink(calendarEvent);
                          });
        event->accept();
        return;
    }
}

// ---- month view -----------------------------------------------------------------------------------

MonthView::MonthView(ProviderContainer& container, DayItemsList::Actions actions, QWidget* parent)
    : QScrollArea(parent)
    , m_container(container) {
    setObjectName(QStringLiteral("monthView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, this));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 4, 16, 16);
    column->setSpacing(8);
    // Both callbacks only change the calendar state. The widgets are not updated here; the
    // listener below does it through rebuild().
    m_grid = new MonthGrid([this](Date d) { m_container.read(calendarProvider.notifier()).selectDate(d); },
                           [this](Date d) { m_container.read(calendarProvider.notifier()).showDay(d); }, content);
    m_list = new DayItemsList(*m_container.read(timezoneServiceProvider), std::move(actions), content);
    column->addWidget(m_grid);
    column->addWidget(m_list);
    column->addStretch(1);
    setWidget(content);
    // QScrollArea::setWidget() switches the widget's background fill on, so it has to be switched
    // off after that call, not before.
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_pull = new PullToRefresh(
        this, [this] { detach(m_container.read(globalRefreshProvider)(), kMonthViewTag); }, this);
    // These two subscriptions last as long as the view, unlike the month's pair in watchMonth().
    // The explicit rebuild() at the end fills the view for the first time and picks the first
    // month to watch.
    m_state = m_container.listen(calendarProvider, [this](const CalendarViewState&) { rebuild(); });
    m_today = m_container.listen(todayAnchorProvider, [this](const Date&) { rebuild(); });
    rebuild();
}

// Moves the task and event subscriptions to another month by assigning over the earlier pair.
// rebuild() calls this each time, so an unchanged month returns early. m_watching lets the first
// call through even if m_month already happens to equal the requested month.
void MonthView::watchMonth(Date month) {
    if (m_watching && month == m_month)
        return;
    m_watching = true;
    m_month = month;
    m_tasks = m_container.listen(calendarTasksByMonthProvider(month), [this](const TasksByDay&) { rebuild(); });
    m_events = m_container.listen(googleEventsByMonthProvider(month), [this](const auto&) { rebuild(); });
}

void MonthView::rebuild() {
    const CalendarViewState& state = m_container.read(calendarProvider);
    // Comes before the reads below, which use the m_month it sets; in the other order they would
    // show the previous month after a change of month.
    watchMonth(state.focusedMonth);
    const TasksByDay& tasks = m_container.read(calendarTasksByMonthProvider(m_month));
    const auto& events = m_container.read(googleEventsByMonthProvider(m_month));
    // While the events load or after a failure the grid shows none.
    const QList<DayEvents> grouped = events.hasValue() ? events.value() : QList<DayEvents>{};
    m_grid->setCells(monthDayCells(m_month, state.selectedDate, m_container.read(todayAnchorProvider), tasks, grouped));
    // The list takes its items from the same month's data as the grid, so a day's count in its
    // cell and its rows below come from one reading.
    m_list->setItems(state.selectedDate, eventsOnDay(grouped, state.selectedDate), tasks.value(state.selectedDate));
}

} // namespace korvella
