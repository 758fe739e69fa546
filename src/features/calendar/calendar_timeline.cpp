/*
 * Draws one to fourteen days as hour columns under a header, an error notice and an all-day row,
 * and turns clicks into calls of the supplied actions. Provider subscriptions and a minute timer
 * lead to one rebuild, which reads tasks, events and zone, groups them by day, drops the cached
 * block pictures and repaints. The grid holds this data and the geometry; the canvas in the scroll
 * area asks it for column width and item rectangles, so painting and hit testing share the same
 * numbers. Item indexes hold only until the next rebuild.
 */
#include "features/calendar/calendar_timeline.h"

#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "core/time/device_timezone.h"
#include "core/time/timezone_service.h"
#include "features/calendar/calendar_days.h"
#include "features/calendar/calendar_event_providers.h"
#include "features/calendar/calendar_state.h"
#include "features/calendar/event_tile.h"
#include "features/calendar/meeting_notes.h"
#include "features/tasks/task_days.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace korvella {

// The now-line and the first scroll position take the hour from this clock, while the current date
// comes from todayAnchorProvider, so the two are separate sources.
extern const Provider<const Clock*> calendarClockProvider =
    Provider<const Clock*>([](Ref&) { return &Clock::system(); }, ProviderOptions{.name = "calendarClockProvider"});
// Read once, in the grid's constructor; a replacement factory has to be in place before a grid is
// built.
extern const Provider<TimerFactory*> calendarTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); }, ProviderOptions{.name = "calendarTimersProvider"});

namespace {

constexpr char32_t kTimelineWarningGlyph = 0xF4AE;
constexpr char32_t kTimelineNoteGlyph = 0xE1BF;
// Used for all-day event chips; timed event blocks take the colour of their calendar instead.
const QColor kTimelineEventDefault(0x3E, 0x57, 0x66);
const QColor kTimelineWarning(0xB0, 0x43, 0x2A);
// Shared with the canvas, so the header cells and all-day chips painted by the grid line up with
// the columns inside the scroll area.
constexpr int kTimelineLabelWidth = TimelineCanvas::kHourLabelWidth;
// Chips are stacked with a gap of 2 pixels; allDayHeight() and the painting of the row both count
// on this sum.
constexpr int kAllDayChipHeight = 22;

QColor timelinePriorityColor(TaskPriority priority) {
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
    // A task without a priority ends here and gets the accent colour.
    return accentColor;
}

// A summary that is missing or holds only spaces gets the placeholder, so a block is not left
// without a title.
QString timelineEventTitle(const GoogleCalendarEvent& event) {
    const QString summary = event.summary().value_or(QString()).trimmed();
    return summary.isEmpty() ? QStringLiteral("(No title)") : summary;
}

// Up to `lines` lines of `text` in `box`, the last cut with an ellipsis; struck through on request.
int drawTimelineText(QPainter& p, const QRectF& box, const QString& text, const QFont& font, int lines,
                     bool strike = false, const QColor& strikeColor = {}) {
    // Returns 0 for a box too small to hold text; callers multiply the result by the line height
    // to place what follows.
    if (box.width() <= 2 || box.height() <= 2)
        return 0;
    const QFontMetricsF metrics(font);
    p.setFont(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    double y = box.top();
    int shown = 0;
    QList<std::pair<QString, double>> out;
    while (shown < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        // The first line is kept even if the box is lower than the font; later lines must fit,
        // with one pixel of tolerance.
        if (y + metrics.height() > box.bottom() + 1 && shown > 0)
            break;
        QString part = text.mid(line.textStart(), line.textLength());
        ++shown;
        // A line is the last when the limit is reached or another one would not fit. With 14 pixel
        // lines in a box 28 high, 28 > 29 is false after the first line, so a second one is laid
        // out.
        const bool last = shown == lines || y + 2 * metrics.height() > box.bottom() + 1;
        // The ellipsis is applied to the rest of the whole text, not just to this line's part,
        // otherwise a part that fits the width would hide that text was cut.
        if (last && line.textStart() + line.textLength() < text.size())
            part = metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, box.width());
        // Lines are collected first and drawn after the layout has ended. Trimming drops the space
        // left at a wrap, so the strike line does not run past the visible words.
        out.append({part.trimmed(), y});
        y += metrics.height();
        if (last)
            break;
    }
    layout.endLayout();
    for (const auto& [part, top] : out) {
        const QRectF lineBox(box.left(), top, box.width(), metrics.height());
        p.drawText(lineBox, Qt::AlignLeft | Qt::AlignTop, part);
        if (strike) {
            // The strike line sits at 62% of the ascent below the line's top. The text pen is put
            // back afterwards, because the next line is drawn with it.
            const double mid = top + metrics.ascent() * 0.62;
            const QPen keep = p.pen();
            p.setPen(QPen(strikeColor.isValid() ? strikeColor : keep.color(), 1));
            p.drawLine(QPointF(box.left(), mid),
                       QPointF(box.left() + std::min(metrics.horizontalAdvance(part), box.width()), mid));
            p.setPen(keep);
        }
    }
    return int(out.size());
}

// An exception_ptr can be looked into only by rethrowing it. A null pointer or an exception not
// derived from std::exception gives an empty text, which eventsErrorText() turns into the general
// message.
QString errorTextOf(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return {};
}

} // namespace

// Pixels per hour. One day gets 60, so a minute is a pixel; two to seven days get 48, and more get
// 40, which makes the full day 1440, 1152 or 960 pixels high.
double timelineHourHeight(int days) {
    if (days <= 1)
        return 60;
    return days <= 7 ? 48 : 40;
}

// Expects 0 to 23. Midnight and noon need their own cases, since the plain rule would write "0 AM"
// and "0 PM".
QString timelineHourLabel(int hour) {
    if (hour == 0)
        return QStringLiteral("12 AM");
    if (hour < 12)
        return QString::number(hour) + QStringLiteral(" AM");
    if (hour == 12)
        return QStringLiteral("12 PM");
    return QString::number(hour - 12) + QStringLiteral(" PM");
}

// The message is chosen by looking for a word in the error text, in either case; changing the
// wording where that error is raised changes which notice appears here.
QString eventsErrorText(const QString& errorText) {
    if (errorText.toLower().contains(QStringLiteral("reconnect")))
        return QStringLiteral("Google account needs reconnection. Open Settings to reconnect.");
    return QStringLiteral("Could not load calendar events");
}

// The hour to place at the top: one before the current hour when today is among the shown days, so
// 14:20 gives 13 and 00:10 stays at 0. Otherwise 7. The end of the range is exclusive.
int timelineScrollHour(Date start, int days, Date today, int nowHour) {
    if (start <= today && today < start.addDays(days))
        return std::clamp(nowHour - 1, 0, 23);
    return 7;
}

// Sorts tasks and events into one entry per shown day. Tasks already come keyed by date, while
// events are spread over the dates they cover here.
QList<TimelineDay> timelineDays(Date start, int days, const QMap<Date, QList<Task>>& tasks,
                                const QList<GoogleCalendarEvent>& events, const TimezoneService& zone) {
    QList<TimelineDay> out;
    out.reserve(days);
    // Maps a date's epoch day to its column, so placing an event takes one lookup for each covered
    // date.
    QHash<qint64, int> indexOf;
    for (int i = 0; i < days; ++i) {
        TimelineDay day;
        day.date = start.addDays(i);
        for (const Task& task : tasks.value(day.date))
            (task.hasDueTime() ? day.timedTasks : day.allDayTasks).append(task);
        indexOf.insert(day.date.daysSinceEpoch(), i);
        out.append(std::move(day));
    }
    for (const GoogleCalendarEvent& event : events) {
        const bool allDay = isAllDay(event);
        // An event over several days is added to each covered column. Dates before or after the
        // shown range have no column and are skipped, so an event that began earlier still appears
        // on its visible days.
        for (Date covered : eventDays(event, zone)) {
            const auto at = indexOf.constFind(covered.daysSinceEpoch());
            if (at == indexOf.constEnd())
                continue;
            (allDay ? out[*at].allDayEvents : out[*at].timedEvents).append(event);
        }
    }
    // Must come after both lists are filled: the items refer to events and tasks by their index in
    // timedEvents and timedTasks, so these lists may not be reordered or changed afterwards.
    for (TimelineDay& day : out)
        day.items = dayColumnItems(day.date, day.timedEvents, day.timedTasks, zone);
    return out;
}

// ---- grid -----------------------------------------------------------------------------------------

TimelineGrid::TimelineGrid(ProviderContainer& container, Date start, int days, TimelineActions actions, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_start(start)
    , m_days(std::clamp(days, 1, 14))
    , m_actions(std::move(actions)) {
    // The day count was clamped to 1 to 14 above; columnWidth() divides by it and relies on it not
    // being zero.
    setObjectName(QStringLiteral("timelineGrid"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("timelineScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, m_scroll));
    m_scroll->setWidgetResizable(true);
    // The canvas gets the grid itself as a pointer, since its parent widget changes once it is put
    // into the scroll area.
    m_canvas = new TimelineCanvas(this);
    // The day keeps its 24 hours of height; the scroll area only widens it.
    m_canvas->setMinimumHeight(int(std::ceil(24 * hourHeight())));
    // Moves the canvas under the viewport, passes its ownership to the scroll area and switches
    // its background filling on, which is why the flag is cleared only after this call.
    m_scroll->setWidget(m_canvas);
    // The scroll area fills its widget by default; the grid paints its own background.
    m_canvas->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    const TaskDateRange taskRange{m_start, m_days};
    // The listeners ignore the value they are given; rebuild() reads the providers again. The keys
    // used here and there must be equal, or the grid would listen to one range and show another.
    m_tasks = m_container.listen(tasksForDateRangeProvider(taskRange), [this](const auto&) { rebuild(); });
    m_events = m_container.listen(googleCalendarEventsProvider(calendarDayRange(m_start, m_days)),
                                  [this](const auto&) { rebuild(); });
    m_notes = m_container.listen(eventNoteMapProvider, [this](const auto&) { rebuild(); });
    // The now-line moves each minute; the position is read from the clock at every rebuild.
    m_nowTimer = m_container.read(calendarTimersProvider)->createTimer([this] { rebuild(); }, TimerMode::Repeating);
    // The minute tick runs a full rebuild, so it also picks up a new current date and redraws the
    // blocks.
    m_nowTimer->start(std::chrono::minutes(1));
    // Fills m_zone and the day data before the first paint; paintItem() dereferences m_zone
    // without a check. It needs the scroll area and the canvas, so it stays at the end.
    rebuild();
}

TimelineGrid::~TimelineGrid() = default;

// The one place where the shown data changes. Zone and date are read first, then the day data is
// built, then the cache is dropped and the parts are placed, as each step uses the result of an
// earlier one.
void TimelineGrid::rebuild() {
    m_zone = m_container.read(timezoneServiceProvider);
    m_today = m_container.read(todayAnchorProvider);
    const TasksByDay& tasks = m_container.read(tasksForDateRangeProvider(TaskDateRange{m_start, m_days}));
    const auto& events = m_container.read(googleCalendarEventsProvider(calendarDayRange(m_start, m_days)));
    m_notice.clear();
    QList<GoogleCalendarEvent> shown;
    // A value wins over an error: events that are still held are shown without a notice. With
    // neither, as while the first load runs, the tasks appear alone.
    if (events.hasValue())
        shown = events.value();
    else if (events.hasError())
        m_notice = eventsErrorText(errorTextOf(events.error()));
    m_dayData = timelineDays(m_start, m_days, tasks, shown, *m_zone);
    // The pictures are keyed by day and item index, and after a rebuild the same index can mean
    // another item.
    m_canvas->dropCache();
    // Needs the new notice and day data, because both decide how far down the scroll area starts.
    placeParts();
    update();
    m_canvas->update();
}

// The 44 pixels are a box of 32 with 6 free above and below, as paintEvent() draws it.
int TimelineGrid::noticeHeight() const {
    return m_notice.isEmpty() ? 0 : 44;
}

// One day with an all-day entry is enough to open the row across all columns.
bool TimelineGrid::showsAllDayRow() const {
    return std::any_of(m_dayData.begin(), m_dayData.end(),
                       [](const TimelineDay& d) { return !d.allDayTasks.isEmpty() || !d.allDayEvents.isEmpty(); });
}

// The fullest day sets the height for the whole row: three chips need 3 * 24 + 6 = 78 pixels. No
// chips are folded away, so many entries push the hours down.
int TimelineGrid::allDayHeight() const {
    if (!showsAllDayRow())
        return 0;
    qsizetype most = 0;
    for (const TimelineDay& d : m_dayData)
        most = std::max(most, d.allDayTasks.size() + d.allDayEvents.size());
    return int(most) * (kAllDayChipHeight + 2) + 6;
}

// Width of one day in fractional pixels, so no remainder is left at the right edge. The viewport's
// width is used because that is what the canvas fills; before layout the widget's own width stands
// in. A widget narrower than the label strip gives 0.
double TimelineGrid::columnWidth() const {
    const int viewport = m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : width();
    return std::max(0.0, double(viewport - kTimelineLabelWidth) / m_days);
}

// Only the hours are a child widget; header, notice and all-day row are painted by the grid in the
// space left above it. That space may exceed the widget's height, hence the lower bound of 0.
void TimelineGrid::placeParts() {
    const int top = headerHeight() + noticeHeight() + allDayHeight();
    m_scroll->setGeometry(0, top, width(), std::max(0, height() - top));
}

void TimelineGrid::resizeEvent(QResizeEvent*) {
    placeParts();
    // Until the first scroll has happened, a resize queues another attempt, since an earlier one
    // may have found nothing to scroll. With `this` as context, the queued call is dropped if the
    // grid is destroyed first.
    if (!m_scrolled)
        QTimer::singleShot(0, this, [this] { scrollToStartHour(); });
}

void TimelineGrid::showEvent(QShowEvent*) {
    // After the first frame, when the scroll area knows its size.
    QTimer::singleShot(0, this, [this] { scrollToStartHour(); });
}

// Scrolls once in a grid's life to the starting hour. At 14:20 with 48 pixel hours and today
// shown, the target is 13 * 48 = 624; the scroll bar limits it to its own maximum.
void TimelineGrid::scrollToStartHour() {
    placeParts();
    const Clock* clock = m_container.read(calendarClockProvider);
    const int hour = timelineScrollHour(m_start, m_days, m_today, clock->nowLocal().wall().hour);
    const int target = int(hour * hourHeight());
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Not before the scroll view is laid out; once done, only a new grid scrolls again.
    if (m_scrolled || bar->maximum() <= 0)
        return;
    // Set before the animation starts, so that further queued calls from show and resize events
    // return early and do not start a second one or pull the user back.
    m_scrolled = true;
    if (reduceMotionOf(this)) {
        bar->setValue(target);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // The scroll bar is the context object, so the connection ends with it.
    connect(animation, &QVariantAnimation::valueChanged, bar, [bar](const QVariant& v) { bar->setValue(v.toInt()); });
    m_scrollAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QString TimelineGrid::errorNotice() const {
    return m_notice;
}

// Weekday names are English whatever the system language is. A single day has room for the full
// name, as in "Monday"; more days use "Mon".
QString TimelineGrid::weekdayText(int dayIndex) const {
    const Date d = m_start.addDays(dayIndex);
    const QDate q(int(d.year()), d.month(), d.day());
    return QLocale(QLocale::English).toString(q, m_days == 1 ? QStringLiteral("dddd") : QStringLiteral("ddd"));
}

// Used for painting as well as for the click test, so the clickable area matches the drawn cell to
// the pixel.
QRect TimelineGrid::headerCell(int dayIndex) const {
    const double w = columnWidth();
    return QRectF(kTimelineLabelWidth + dayIndex * w, 0, w, headerHeight()).toRect();
}

// The result is in canvas coordinates, counted from midnight and not from the visible top. A
// marker is placed by its start minute alone, a block by its whole segment, and the slot decides
// its share of the column. With columns 100 wide, the third day begins 200 pixels right of the
// label strip.
QRectF TimelineGrid::itemRect(int dayIndex, int item) const {
    const DayColumnItem& it = m_dayData.at(dayIndex).items.at(item);
    const double w = columnWidth();
    const BlockRect r = it.kind == DayColumnItemKind::taskMarker
                            ? markerRect(it.segment.startMinute, it.slot, w, hourHeight())
                            : blockRect(it.segment, it.slot, w, hourHeight());
    return {kTimelineLabelWidth + dayIndex * w + r.left, r.top, r.width, r.height};
}

// The column of today, or -1 if today is not shown. With the first day on the 3rd and today on the
// 5th this is 2, as long as at least three days are shown.
int TimelineGrid::nowLineDay() const {
    const std::int64_t at = m_start.daysTo(m_today);
    return at >= 0 && at < m_days ? int(at) : -1;
}

// 9:30 with 48 pixel hours gives 9.5 * 48 = 456. No value means that no shown day is today;
// paintEvent() relies on this before it uses nowLineDay() as a column.
std::optional<double> TimelineGrid::nowLineY() const {
    if (nowLineDay() < 0)
        return std::nullopt;
    const DateTime::Wall now = m_container.read(calendarClockProvider)->nowLocal().wall();
    return (now.hour * 60 + now.minute) / 60.0 * hourHeight();
}

void TimelineGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const double w = columnWidth();
    // Header: weekday over the day number, today in the accent.
    for (int i = 0; i < m_days; ++i) {
        const QRectF cell = headerCell(i);
        const Date d = m_start.addDays(i);
        const bool today = d == m_today;
        p.setFont(TextStyle::make(11, 600).font());
        p.setPen(today ? accentColor : colors.textSecondary);
        p.drawText(QRectF(cell.left(), 6, cell.width(), 16), Qt::AlignCenter,
                   QFontMetrics(p.font()).elidedText(weekdayText(i), Qt::ElideRight, int(cell.width()) - 4));
        // A circle of 28 pixels centred in the cell, starting below the weekday text, which ends
        // at 22.
        const QRectF number(cell.center().x() - 14, 24, 28, 28);
        if (today) {
            p.setPen(Qt::NoPen);
            p.setBrush(accentColor);
            p.drawEllipse(number);
        }
        p.setFont(TextStyle::make(15, 700).font());
        p.setPen(today ? QColor(Qt::white) : colors.textPrimary);
        p.drawText(number, Qt::AlignCenter, QString::number(d.day()));
    }
    // From here y walks down over the same heights that placeParts() adds up. A part added or
    // resized here has to change there too, or the scroll area covers it or leaves a gap.
    int y = headerHeight();
    p.setPen(QPen(colors.border, 1));
    // Half a pixel up keeps the line in the last row above y, where the next part, or the scroll
    // area, does not cover it.
    p.drawLine(QPointF(0, y - 0.5), QPointF(width(), y - 0.5));
    if (!m_notice.isEmpty()) {
        const QRectF box(8, y + 6, width() - 16, noticeHeight() - 12);
        p.setPen(QPen(withOpacity(kTimelineWarning, 0.3), 1));
        p.setBrush(withOpacity(kTimelineWarning, 0.1));
        p.drawRoundedRect(box, 8, 8);
        IconPainter::paint(p, QRectF(box.left() + 10, box.top(), 18, box.height()), kTimelineWarningGlyph, 18,
                           kTimelineWarning);
        p.setPen(kTimelineWarning);
        p.setFont(TextStyle::make(13, 500).font());
        // The text starts 36 pixels in, clear of the icon, and ends 10 before the edge; the 46 in
        // the elision width is the sum of both.
        p.drawText(box.adjusted(36, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(m_notice, Qt::ElideRight, int(box.width()) - 46));
        y += noticeHeight();
    }
    if (showsAllDayRow()) {
        const int h = allDayHeight();
        p.setPen(colors.textSecondary);
        p.setFont(TextStyle::make(10, 500).font());
        p.drawText(QRectF(0, y + 4, kTimelineLabelWidth - 6, kAllDayChipHeight), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("all-day"));
        for (int i = 0; i < m_days; ++i) {
            const TimelineDay& day = m_dayData.at(i);
            // The chip lambda holds this by reference and moves it down by one chip after drawing,
            // so tasks are stacked first and events follow beneath them.
            double top = y + 3;
            const auto chip = [&](const QString& text, const QColor& color) {
                const QRectF box(kTimelineLabelWidth + i * w + 2, top, w - 4, kAllDayChipHeight);
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(color, 0.15));
                p.drawRoundedRect(box, 4, 4);
                p.setBrush(color);
                p.drawRect(QRectF(box.left(), box.top(), 3, box.height()));
                p.setPen(colors.textPrimary);
                const QFont font = TextStyle::make(10, 500).font();
                const double lineHeight = QFontMetricsF(font).height();
                // Two lines are used only if the font's line height is at most 11 pixels, half of
                // the chip; otherwise one line is centred.
                const int lines = lineHeight * 2 <= box.height() ? 2 : 1;
                const double textTop = box.top() + (box.height() - lines * lineHeight) / 2;
                drawTimelineText(p, QRectF(box.left() + 7, textTop, box.width() - 10, lines * lineHeight), text, font,
                                 lines);
                top += kAllDayChipHeight + 2;
            };
            for (const Task& task : day.allDayTasks)
                chip(task.title(), accentColor);
            for (const GoogleCalendarEvent& event : day.allDayEvents)
                chip(timelineEventTitle(event), kTimelineEventDefault);
        }
        y += h;
        p.setPen(QPen(colors.border, 1));
        p.drawLine(QPointF(0, y - 0.5), QPointF(width(), y - 0.5));
    }
}

// Remembers the header cell under a left press; -1 means none. Presses on the notice or the
// all-day row lie below the header and do nothing.
void TimelineGrid::mousePressEvent(QMouseEvent* event) {
    m_pressedDay = -1;
    if (event->button() != Qt::LeftButton || event->position().y() >= headerHeight())
        return;
    for (int i = 0; i < m_days; ++i)
        if (headerCell(i).contains(event->position().toPoint()))
            m_pressedDay = i;
}

void TimelineGrid::mouseReleaseEvent(QMouseEvent* event) {
    const int day = m_pressedDay;
    m_pressedDay = -1;
    // A click counts only if the button is released in the cell where it went down, so dragging
    // away cancels it.
    if (day < 0 || !headerCell(day).contains(event->position().toPoint()))
        return;
    selectionFeedback();
    if (m_actions.showDay)
        m_actions.showDay(m_start.addDays(day));
}

// ---- canvas ---------------------------------------------------------------------------------------

TimelineCanvas::TimelineCanvas(TimelineGrid* grid)
    : QWidget(grid)
    , m_grid(grid) {
    setObjectName(QStringLiteral("timelineCanvas"));
}

// The width is only a suggestion, since the resizable scroll area stretches the canvas to its
// viewport; the height is the full day.
QSize TimelineCanvas::sizeHint() const {
    return {400, int(std::ceil(24 * m_grid->hourHeight()))};
}

// Finds the column and the half-hour slot under a point. With 48 pixel hours a slot is 24 high, so
// y = 470 gives slot 19, which is 9:30. The label strip and points past the last column or slot 47
// give no result.
std::optional<std::pair<int, int>> TimelineCanvas::slotAt(QPoint pos) const {
    const double w = m_grid->columnWidth();
    if (pos.x() < kHourLabelWidth || w <= 0 || pos.y() < 0)
        return std::nullopt;
    const int day = int((pos.x() - kHourLabelWidth) / w);
    const int slot = int(pos.y() / (m_grid->hourHeight() / 2));
    if (day >= m_grid->m_days || slot >= 48)
        return std::nullopt;
    return std::pair{day, slot};
}

std::optional<std::pair<int, int>> TimelineCanvas::itemAt(QPoint pos) const {
    // Markers above task blocks above events: the topmost drawn wins.
    const DayColumnItemKind order[] = {DayColumnItemKind::taskMarker, DayColumnItemKind::taskBlock,
                                       DayColumnItemKind::event};
    for (DayColumnItemKind kind : order)
        for (int d = 0; d < m_grid->m_dayData.size(); ++d) {
            const auto& items = m_grid->m_dayData.at(d).items;
            // Painting runs forwards through the items, so the search runs backwards: where two
            // items of one kind overlap, the one drawn later is found.
            for (int i = int(items.size()) - 1; i >= 0; --i)
                if (items.at(i).kind == kind && m_grid->itemRect(d, i).contains(pos))
                    return std::pair{d, i};
        }
    return std::nullopt;
}

// Repeats the text box and icon position of the event branch in paintItem(); padding, icon width
// and title font must stay equal in both, or clicks miss the drawn icon.
std::optional<QRectF> TimelineCanvas::noteIconRect(int dayIndex, int itemIndex) const {
    const TimelineDay& day = m_grid->m_dayData.at(dayIndex);
    const DayColumnItem& item = day.items.at(itemIndex);
    // The kind is tested first because item.index points into timedEvents only for events; for
    // tasks it is an index into timedTasks and could lie outside the event list.
    if (item.kind != DayColumnItemKind::event ||
        !m_grid->m_container.read(eventNoteMapProvider).contains(day.timedEvents.at(item.index).id()))
        return std::nullopt;
    const QRectF text = m_grid->itemRect(dayIndex, itemIndex).adjusted(7, 3, -4, -2);
    const double lineHeight = QFontMetricsF(TextStyle::make(m_grid->compact() ? 10 : 11, 600).font()).height();
    return QRectF(text.right() - 12, text.top(), 12, lineHeight);
}

void TimelineCanvas::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const AppColors& colors = AppColors::of(this);
    const double hh = m_grid->hourHeight();
    const double w = m_grid->columnWidth();
    const QRect dirty = event->rect();
    // Hour labels and lines.
    p.setFont(TextStyle::make(10, 500).font());
    const QColor line = colors.borderStrong;
    for (int h = 0; h < 24; ++h) {
        const double y = h * hh;
        if (y > dirty.bottom() + 1 || y + hh < dirty.top() - 1)
            continue;
        p.setPen(QPen(line, 1));
        p.drawLine(QPointF(kHourLabelWidth, y + 0.5), QPointF(width(), y + 0.5));
        if (h > 0) {
            p.setPen(colors.textSecondary);
            p.drawText(QRectF(0, y - 7, kHourLabelWidth - 6, 14), Qt::AlignRight | Qt::AlignVCenter,
                       timelineHourLabel(h));
        }
    }
    p.setPen(colors.textSecondary);
    // Midnight's label is set 2 pixels below the top, since one centred on its line, as the other
    // hours are, would lose its upper half.
    p.drawText(QRectF(0, 2, kHourLabelWidth - 6, 14), Qt::AlignRight | Qt::AlignVCenter, timelineHourLabel(0));
    p.setPen(QPen(line, 1));
    for (int d = 0; d < m_grid->m_days; ++d) {
        const double x = kHourLabelWidth + d * w + 0.5;
        p.drawLine(QPointF(x, dirty.top()), QPointF(x, dirty.bottom() + 1));
    }
    // Switched on only after the straight grid lines, which stay sharp without it; the rounded
    // blocks and the now-line's dot need it.
    p.setRenderHint(QPainter::Antialiasing);
    // Events, then task blocks, then markers, so each layer lies over the one before.
    const DayColumnItemKind layers[] = {DayColumnItemKind::event, DayColumnItemKind::taskBlock,
                                        DayColumnItemKind::taskMarker};
    for (DayColumnItemKind kind : layers)
        for (int d = 0; d < m_grid->m_dayData.size(); ++d) {
            const TimelineDay& day = m_grid->m_dayData.at(d);
            for (int i = 0; i < day.items.size(); ++i) {
                if (day.items.at(i).kind != kind)
                    continue;
                const QRectF box = m_grid->itemRect(d, i);
                // Blocks outside the area to repaint are skipped, so their pictures are not made
                // until they scroll into view.
                if (box.bottom() < dirty.top() || box.top() > dirty.bottom())
                    continue;
                paintCached(p, d, i, box);
            }
        }
    // Drawn last and straight onto the canvas, over the blocks and outside their cache, because it
    // moves while the blocks stay.
    if (const auto y = m_grid->nowLineY()) {
        const double x = kHourLabelWidth + m_grid->nowLineDay() * w;
        p.setPen(Qt::NoPen);
        p.setBrush(accentColor);
        p.drawRect(QRectF(x, *y - 1, w, 2));
        p.drawEllipse(QPointF(x + 1, *y), 5, 5);
    }
}

void TimelineCanvas::dropCache() {
    m_cache.clear();
}

// Each block is drawn once into a picture of its own and then copied, so scrolling costs no text layout; the
// pictures go with a new build, a new column width or a new theme.
void TimelineCanvas::paintCached(QPainter& p, int dayIndex, int itemIndex, const QRectF& box) {
    // The text colour stands in for the theme: a change of it is taken as a change of theme.
    const QRgb ink = AppColors::of(this).textPrimary.rgba();
    const double columnWidth = m_grid->columnWidth();
    const qreal ratio = devicePixelRatioF();
    // A change of width, theme or screen scale makes the stored pictures wrong together, so the
    // cache is emptied as a whole. Changed data is not noticed here; rebuild() calls dropCache()
    // for that.
    if (columnWidth != m_cacheWidth || ink != m_cacheInk || ratio != m_cacheRatio) {
        m_cache.clear();
        m_cacheWidth = columnWidth;
        m_cacheInk = ink;
        m_cacheRatio = ratio;
    }
    // Room around the box for the task block's shadow, which reaches 1 pixel to the sides and 2
    // below, and for softened edges.
    constexpr int margin = 3;
    // The picture starts on a whole pixel, and the fraction stays inside it. A box at 60.4 gets
    // the origin 57 and is drawn 3.4 into the picture, so the copy is not blurred.
    const QPoint origin(int(std::floor(box.left())) - margin, int(std::floor(box.top())) - margin);
    // The day fills the upper 32 bits and the item the lower 32, so no two items share a key.
    const quint64 key = (quint64(quint32(dayIndex)) << 32) | quint32(itemIndex);
    auto it = m_cache.find(key);
    if (it == m_cache.end()) {
        // With a left edge of 60.4 and a right edge of 160.2 the width is 161 + 3 - 57 = 107,
        // which keeps the margin on both sides.
        const QSize size(int(std::ceil(box.right())) + margin - origin.x(),
                         int(std::ceil(box.bottom())) + margin - origin.y());
        // The pixmap is sized in device pixels, and its ratio is set before painting, so the
        // drawing code goes on in logical pixels and text is sharp on scaled screens.
        QPixmap picture(size * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter pp(&picture);
        pp.setRenderHint(QPainter::Antialiasing);
        pp.translate(-origin);
        const TimelineDay& day = m_grid->m_dayData.at(dayIndex);
        paintItem(pp, day, day.items.at(itemIndex), box);
        // Painting must end before the pixmap is stored, since copying one that is still being
        // painted on costs a deep copy.
        pp.end();
        it = m_cache.insert(key, picture);
    }
    p.drawPixmap(origin, *it);
}

void TimelineCanvas::paintItem(QPainter& p, const TimelineDay& day, const DayColumnItem& item,
                               const QRectF& box) const {
    const AppColors& colors = AppColors::of(this);
    const bool compact = m_grid->compact();
    const double hh = m_grid->hourHeight();
    const double radius = compact ? 4 : 6;
    const QFont titleFont = TextStyle::make(compact ? 10 : 11, 600).font();
    const QFontMetricsF titleMetrics(titleFont);
    const TimezoneService& zone = *m_grid->m_zone;
    if (item.kind == DayColumnItemKind::event) {
        const GoogleCalendarEvent& event = day.timedEvents.at(item.index);
        const QColor color = eventColorFromHex(event.calendarColor());
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, 0.25));
        p.drawRoundedRect(box, radius, radius);
        p.setBrush(color);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(box.left(), box.top(), 3.5, box.height()), 1.5, 1.5);
        p.drawPath(bar);
        // Taken from the event's duration and not from the box. At 48 pixels an hour, 60 minutes
        // give 48 and allow two title lines, while 45 minutes give 36: one title line, but still
        // enough for the time.
        const double durationHeight = eventDurationMinutes(event) / 60.0 * hh;
        const int titleLines = durationHeight > 40 ? 2 : 1;
        QRectF text = box.adjusted(7, 3, -4, -2);
        const QHash<QString, QString>& notes = m_grid->m_container.read(eventNoteMapProvider);
        if (notes.contains(event.id())) {
            IconPainter::paint(p, QRectF(text.right() - 12, text.top(), 12, titleMetrics.height()), kTimelineNoteGlyph,
                               11, colors.textSecondary);
            // The title gives up 14 pixels, 12 for the icon and 2 of gap; noteIconRect() finds the
            // icon at the same place.
            text.setRight(text.right() - 14);
        }
        p.setPen(colors.textPrimary);
        const QRectF titleBox(text.left(), text.top(), text.width(),
                              std::min(text.height(), titleLines * titleMetrics.height()));
        // The number of lines really drawn is kept, so that the time range follows directly under
        // a title that needed one line of the two allowed.
        const int drawn = drawTimelineText(p, titleBox, timelineEventTitle(event), titleFont, titleLines,
                                           declinedByUser(event), withOpacity(colors.textPrimary, 0.6));
        // Compact columns and events no higher than 30 pixels leave the time range out.
        if (!compact && durationHeight > 30) {
            if (const auto range = eventTimeRangeText(event, zone)) {
                const QFont small = TextStyle::make(10, 500).font();
                const double used = drawn * titleMetrics.height();
                p.setPen(withOpacity(colors.textPrimary, 0.7));
                drawTimelineText(
                    p, QRectF(box.left() + 7, text.top() + used, text.width(), box.bottom() - text.top() - used),
                    *range, small, 2);
            }
        }
        return;
    }
    // What is left is a marker or a task block, and both index timedTasks.
    const Task& task = day.timedTasks.at(item.index);
    const QColor color = timelinePriorityColor(task.priority());
    const bool struck = task.completedAt().has_value();
    if (item.kind == DayColumnItemKind::taskMarker) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, 0.15));
        // A radius of half the height gives the marker fully round ends.
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(box.left(), box.top() + 3, 3, box.height() - 6), 1.5, 1.5);
        p.drawEllipse(QRectF(box.left() + 8, box.center().y() - 3, 6, 6));
        p.setPen(colors.textPrimary);
        const QFont font = TextStyle::make(10, 500).font();
        const double lh = QFontMetricsF(font).height();
        const int lines = lh * 2 <= box.height() - 2 ? 2 : 1;
        // The text starts 18 pixels in, past the bar and the dot that ends at 14, and keeps 6 free
        // on the right. One or two lines are centred on the middle of the box.
        drawTimelineText(p, QRectF(box.left() + 18, box.center().y() - lines * lh / 2, box.width() - 24, lines * lh),
                         task.title(), font, lines, struck);
        return;
    }
    // High priority and no priority get a nearly solid fill with white text; medium and low get a
    // pale fill with coloured text.
    const bool strong = task.priority() == TaskPriority::high || task.priority() == TaskPriority::none;
    // The soft shadow of the colour, one pixel down.
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(color, 0.12));
    p.drawRoundedRect(box.adjusted(-1, 0, 1, 2), radius + 1, radius + 1);
    p.setBrush(withOpacity(color, strong ? 0.85 : 0.25));
    p.drawRoundedRect(box, radius, radius);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(box.left(), box.top(), 3, box.height()), 1.5, 1.5);
    // A light block's text is its colour; on a dark theme it is lifted toward the text colour to stay readable.
    const bool darkTheme = colors.textPrimary.lightnessF() > 0.5;
    const QColor textColor = strong      ? QColor(Qt::white)
                             : darkTheme ? blendColors(color, colors.textPrimary, 0.5)
                                         : color;
    // A task without a duration counts as 0 here, which leaves one title line and no time range.
    const double durationHeight = double(task.durationMinutes().value_or(0)) / 60.0 * hh;
    const int titleLines = durationHeight > 40 ? 2 : 1;
    const QRectF text = box.adjusted(7, 3, -4, -2);
    p.setPen(textColor);
    const QRectF titleBox(text.left(), text.top(), text.width(),
                          std::min(text.height(), titleLines * titleMetrics.height()));
    const int drawn = drawTimelineText(p, titleBox, task.title(), titleFont, titleLines, struck);
    if (durationHeight > 40) {
        if (const auto range = taskTimeRangeText(task, zone)) {
            const double used = drawn * titleMetrics.height();
            p.setPen(withOpacity(textColor, 0.8));
            drawTimelineText(p, QRectF(text.left(), text.top() + used, text.width(), text.bottom() - text.top() - used),
                             *range, TextStyle::make(10, 500).font(), 2);
        }
    }
}

void TimelineCanvas::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    m_pressAt = event->position().toPoint();
}

// A press and release within 6 pixels, horizontal and vertical distance added, is a click; 4
// across and 3 down make 7 and are ignored. The first match decides: note icon, then item, then
// empty slot.
void TimelineCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    const QPoint at = event->position().toPoint();
    if ((at - m_pressAt).manhattanLength() > 6)
        return;
    const TimelineActions& actions = m_grid->m_actions;
    if (const auto hit = itemAt(at)) {
        const TimelineDay& day = m_grid->m_dayData.at(hit->first);
        const DayColumnItem& item = day.items.at(hit->second);
        if (item.kind == DayColumnItemKind::event) {
            const GoogleCalendarEvent& event = day.timedEvents.at(item.index);
            const auto icon = noteIconRect(hit->first, hit->second);
            // The icon lies inside its block, so it is tested before the block. It is widened by 4
            // pixels on each side to be easier to hit, and a hit on it does not open the event
            // even if openNote is unset.
            if (icon && icon->adjusted(-4, -4, 4, 4).contains(at)) {
                if (actions.openNote)
                    actions.openNote(m_grid->m_container.read(eventNoteMapProvider).value(event.id()));
            } else if (actions.openEvent) {
                actions.openEvent(event);
            }
        } else if (actions.openTask) {
            actions.openTask(day.timedTasks.at(item.index).id());
        }
        // A hit on an item ends here, even without a matching action, so clicking a block does not
        // create something beneath it.
        return;
    }
    // Slot 19 becomes hour 9 and minute 30; even slots start on the hour.
    if (const auto slot = slotAt(at); slot && actions.create)
        actions.create(m_grid->m_start.addDays(slot->first), slot->second / 2, 30 * (slot->second % 2));
}

void TimelineCanvas::contextMenuEvent(QContextMenuEvent* event) {
    const auto hit = itemAt(event->pos());
    if (!hit)
        return;
    const TimelineDay& day = m_grid->m_dayData.at(hit->first);
    const DayColumnItem& item = day.items.at(hit->second);
    if (item.kind != DayColumnItemKind::event)
        return;
    // A copy, captured by the callback below: a rebuild may replace the day data while the menu is
    // open, and a reference into it would then dangle.
    const GoogleCalendarEvent calendarEvent = day.timedEvents.at(item.index);
    const bool hasNote = m_grid->m_container.read(eventNoteMapProvider).contains(calendarEvent.id());
    const QList<ContextMenuEntry> entries = eventTileMenuEntries(hasNote, isRecurringEvent(calendarEvent));
    showContextMenuAt(this, event->globalPos(), entries, [this, calendarEvent](std::optional<QString> chosen) {
        const TimelineActions& actions = m_grid->m_actions;
        // An empty optional equals none of these texts, so closing the menu without a choice does
        // nothing.
        if (chosen == QStringLiteral("note") && actions.meetingNote)
            actions.meetingNote(calendarEvent);
        else if (chosen == QStringLiteral("occurrences") && actions.nextOccurrences)
            actions.nextOccurrences(calendarEvent);
        else if (chosen == QStringLiteral("external") && actions.openEvent)
            actions.openEvent(calendarEvent);
    });
}

} // namespace korvella
