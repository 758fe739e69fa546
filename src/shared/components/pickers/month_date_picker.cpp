/*
 * Computes, paints and operates a month grid. setMonth is the centre: it stores the month,
 * rebuilds the weeks, updates the month buttons and asks for a repaint, and the painting, hit
 * testing and height all read those weeks. Mouse clicks and the Enter and Space keys meet in tap,
 * which shows another month if the day needs it and calls the owner's callback as its last act. A
 * tap does not change the selected day; the owner does that with setSelectedDate. The bounds are
 * applied through isSelectable.
 */
#include "shared/components/pickers/month_date_picker.h"

#include "core/time/clock.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/components/tiles/compact_icon_button.h"
#include "shared/utils/color_utils.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

constexpr char32_t previousGlyph = 0xE15E;
constexpr char32_t currentGlyph = 0xE163;
constexpr char32_t nextGlyph = 0xE15F;
constexpr int headerHeight = 22;
constexpr int headerGap = 4;
constexpr int weekdayHeight = 15;
constexpr int weekdayGap = 2;
constexpr int rowHeight = 28;
constexpr int circle = 28;
constexpr int preferredWidth = 276;
// Thirty per column leaves the 28 wide day circle one pixel free on each side.
constexpr int narrowestWidth = 7 * 30;
constexpr double disabledOpacity = 0.38;

const char* const monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const weekdayLetters[] = {"S", "M", "T", "W", "T", "F", "S"};

// Also serves as the month test in this code: a date lies in the shown month when its first of
// month equals m_month.
Date firstOfMonth(Date date) {
    return Date::fromYmd(date.year(), date.month(), 1);
}

} // namespace

QList<MonthDatePicker::Week> MonthDatePicker::weeksOf(Date month) {
    const std::int64_t year = month.year();
    const int m = month.month();
    // Day 0 of the next month stands for the last day of this one. The code relies on fromYmd
    // carrying such values over, also for month 13 in December and month 0 in January.
    const int daysInMonth = Date::fromYmd(year, m + 1, 0).day();
    // Date numbers weekdays from Monday = 0; the grid's columns start on Sunday.
    const int leading = (Date::fromYmd(year, m, 1).weekday() + 1) % 7;
    const int previousDays = Date::fromYmd(year, m, 0).day();
    QList<Week> weeks;
    int day = 1;
    // Ends as soon as the month's days are used up, so a month that ends on a Saturday gets no
    // extra row of trailing days.
    while (day <= daysInMonth) {
        Week week;
        for (int c = 0; c < 7; ++c) {
            // `weeks` is still empty only while the first row is being filled. For March 2025,
            // with 28 days in February, the first cell is 28 - 6 + 0 + 1 = 23 February.
            if (weeks.isEmpty() && c < leading) {
                week[c] = {Date::fromYmd(year, m - 1, previousDays - leading + c + 1), CellKind::leading};
            } else if (day > daysInMonth) {
                // `day` keeps counting past the end: in a month of 31 days, 32 becomes the 1st of
                // the next month.
                week[c] = {Date::fromYmd(year, m + 1, day - daysInMonth), CellKind::trailing};
                ++day;
            } else {
                week[c] = {Date::fromYmd(year, m, day), CellKind::day};
                ++day;
            }
        }
        weeks.append(week);
    }
    return weeks;
}

// The grid starts at 22 + 4 + 15 + 2 = 43, and six rows of 28 make 211.
int MonthDatePicker::tallestHeight() {
    return headerHeight + headerGap + weekdayHeight + weekdayGap + 6 * rowHeight;
}

QString MonthDatePicker::monthTitle(Date month) {
    return QString::fromLatin1(monthNames[month.month() - 1]) + QLatin1Char(' ') + QString::number(month.year());
}

// Keeps a reference to `clock`, which must outlive the picker. Without a selected date the picker
// opens on today's month.
MonthDatePicker::MonthDatePicker(std::optional<Date> selectedDate, std::function<void(Date)> onDateSelected,
                                 const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_selected(selectedDate)
    , m_onDateSelected(std::move(onDateSelected))
    , m_clock(clock) {
    setObjectName(QStringLiteral("monthDatePicker"));
    setFocusPolicy(Qt::StrongFocus);
    // The header buttons follow the theme's secondary text colour.
    auto* previous = new CompactIconButton(
        previousGlyph, 18, QColor(), [this] { showPreviousMonth(); }, QStringLiteral("Previous month"), this);
    previous->setMirroredInRightToLeft(true);
    previous->setObjectName(QStringLiteral("previousMonth"));
    m_previous = previous;
    m_current = new CompactIconButton(
        currentGlyph, 6, QColor(), [this] { showCurrentMonth(); }, QStringLiteral("Current month"), this);
    m_current->setObjectName(QStringLiteral("currentMonth"));
    auto* next = new CompactIconButton(
        nextGlyph, 18, QColor(), [this] { showNextMonth(); }, QStringLiteral("Next month"), this);
    next->setMirroredInRightToLeft(true);
    next->setObjectName(QStringLiteral("nextMonth"));
    m_next = next;
    // Comes after the buttons are created, because setMonth enables or disables them.
    setMonth(firstOfMonth(selectedDate.value_or(today())));
}

MonthDatePicker::~MonthDatePicker() = default;

Date MonthDatePicker::today() const {
    return m_clock.today();
}

void MonthDatePicker::setSelectedDate(std::optional<Date> date) {
    // An unchanged date needs no repaint. The callback is not run for a change made here.
    if (date == m_selected)
        return;
    m_selected = date;
    update();
}

void MonthDatePicker::setBounds(std::optional<Date> firstDate, std::optional<Date> lastDate) {
    m_first = firstDate;
    m_last = lastDate;
    // Showing the same month again refreshes the buttons and the dimmed days. The shown month and
    // the selected day stay, even when they lie outside the new bounds.
    setMonth(m_month);
}

bool MonthDatePicker::canShowPreviousMonth() const {
    // The month before has a selectable day when its last day is not before the first date.
    return !m_first || m_month.addDays(-1) >= *m_first;
}

bool MonthDatePicker::canShowNextMonth() const {
    const Date next = Date::fromYmd(m_month.year(), m_month.month() + 1, 1);
    return !m_last || next <= *m_last;
}

void MonthDatePicker::showPreviousMonth() {
    // Checked here as well as through the button's enabled state, since the method can be called
    // directly.
    if (canShowPreviousMonth())
        setMonth(Date::fromYmd(m_month.year(), m_month.month() - 1, 1));
}

void MonthDatePicker::showNextMonth() {
    if (canShowNextMonth())
        setMonth(Date::fromYmd(m_month.year(), m_month.month() + 1, 1));
}

void MonthDatePicker::showCurrentMonth() {
    // Goes to today's month whatever the bounds are; days outside them are still inert there.
    setMonth(firstOfMonth(today()));
}

bool MonthDatePicker::isSelectable(Date date) const {
    // Both bounds are themselves selectable, and a missing bound leaves its side open.
    return (!m_first || date >= *m_first) && (!m_last || date <= *m_last);
}

// `month` must be the first day of its month, as canShowPreviousMonth steps back one day from it
// and other methods compare m_month with firstOfMonth.
void MonthDatePicker::setMonth(Date month) {
    // Compared before m_weeks is replaced. The height depends on the number of rows alone, so the
    // parent layout is only troubled when that changes.
    const bool rowsChange = m_weeks.isEmpty() || weeksOf(month).size() != m_weeks.size();
    m_month = month;
    m_weeks = weeksOf(month);
    // Both checks read m_month, so it has to be set before this.
    m_previous->setEnabled(canShowPreviousMonth());
    m_next->setEnabled(canShowNextMonth());
    if (rowsChange)
        updateGeometry();
    update();
}

int MonthDatePicker::gridTop() const {
    return headerHeight + headerGap + weekdayHeight + weekdayGap;
}

QSize MonthDatePicker::sizeHint() const {
    return {preferredWidth, heightForWidth(preferredWidth)};
}

QSize MonthDatePicker::minimumSizeHint() const {
    return {narrowestWidth, heightForWidth(narrowestWidth)};
}

int MonthDatePicker::heightForWidth(int) const {
    // The width plays no part: four rows give 155, five 183 and six 211.
    return gridTop() + rowHeight * int(m_weeks.size());
}

void MonthDatePicker::resizeEvent(QResizeEvent*) {
    relayout();
}

void MonthDatePicker::relayout() {
    // Previous, current, next at the trailing end; right to left, the row is mirrored.
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    // Places the buttons from the right edge inwards. At width 276 with buttons 22 wide, next
    // lands at 254, current at 232 and previous at 210; mirrored they land at 0, 22 and 44.
    int x = width();
    for (QWidget* button : {m_next, m_current, m_previous}) {
        x -= button->width();
        button->move(mirrored ? width() - x - button->width() : x, (headerHeight - button->height()) / 2);
    }
}

QRect MonthDatePicker::cellRect(Date date) const {
    const double column = width() / 7.0;
    for (int row = 0; row < m_weeks.size(); ++row)
        for (int c = 0; c < 7; ++c)
            if (m_weeks[row][c].date == date) {
                // Both edges are rounded from the same formula, so neighbouring cells meet without
                // gap or overlap. At width 276 the first cell spans 0 to 39 and the second 39 to
                // 79.
                const int left = int(std::lround(c * column));
                const int right = int(std::lround((c + 1) * column));
                return {left, gridTop() + row * rowHeight, right - left, rowHeight};
            }
    return {};
}

std::optional<MonthDatePicker::Cell> MonthDatePicker::cellAt(QPoint pos) const {
    // A point above the grid must be turned away before the division, which rounds towards zero:
    // at y = 40, (40 - 43) / 28 would be row 0. The width test prevents a division by zero.
    if (pos.y() < gridTop() || width() <= 0)
        return std::nullopt;
    const int row = (pos.y() - gridTop()) / rowHeight;
    const int column = int(pos.x() * 7.0 / width());
    if (row < 0 || row >= m_weeks.size() || column < 0 || column > 6)
        return std::nullopt;
    const Cell& cell = m_weeks[row][column];
    if (!isSelectable(cell.date))
        return std::nullopt;
    if (cell.kind == CellKind::day) {
        // Days of the shown month take taps on their circle only.
        const QRect box = cellRect(cell.date);
        const QPointF centre = QRectF(box).center();
        if (std::hypot(pos.x() - centre.x(), pos.y() - centre.y()) > circle / 2.0)
            return std::nullopt;
    }
    return cell;
}

void MonthDatePicker::mousePressEvent(QMouseEvent* event) {
    // A click on a picker that already has the focus brings no focusInEvent, so the ring is also
    // switched off here.
    m_keyboardFocus = false;
    m_pressed = event->button() == Qt::LeftButton ? cellAt(event->position().toPoint()) : std::nullopt;
    // A press that hits no selectable day is ignored, which lets Qt offer it to the parent widget.
    event->setAccepted(m_pressed.has_value());
}

void MonthDatePicker::mouseReleaseEvent(QMouseEvent* event) {
    // Takes the pressed cell into a local and clears the member at once, since tap may delete the
    // picker. Nothing may use the picker after the tap.
    const std::optional<Cell> pressed = std::exchange(m_pressed, std::nullopt);
    if (!pressed || event->button() != Qt::LeftButton)
        return;
    const std::optional<Cell> released = cellAt(event->position().toPoint());
    if (released && *released == *pressed)
        tap(*pressed);
}

void MonthDatePicker::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The ring shows for the keyboard only, not for a click.
    m_keyboardFocus = event->reason() != Qt::MouseFocusReason;
    // A focused day from an earlier visit is kept, so the keyboard goes on where it was.
    if (!m_focused) {
        // The selected day when it is shown, else today when it is, else the month's first day.
        const auto shown = [this](Date d) { return firstOfMonth(d) == m_month && isSelectable(d); };
        if (m_selected && shown(*m_selected))
            m_focused = m_selected;
        else if (shown(today()))
            m_focused = today();
        else
            m_focused = m_month;
    }
    update();
}

void MonthDatePicker::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The focus ring depends on hasFocus(), so losing the focus needs a repaint.
    update();
}

void MonthDatePicker::keyPressEvent(QKeyEvent* event) {
    if (!m_focused) {
        QWidget::keyPressEvent(event);
        return;
    }
    m_keyboardFocus = true;
    const Date at = *m_focused;
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    std::optional<Date> next;
    switch (event->key()) {
    case Qt::Key_Left:
        // Left moves to the cell on the left of the screen, which is the later day when the grid
        // runs right to left.
        next = at.addDays(mirrored ? 1 : -1);
        break;
    case Qt::Key_Right:
        next = at.addDays(mirrored ? -1 : 1);
        break;
    case Qt::Key_Up:
        next = at.addDays(-7);
        break;
    case Qt::Key_Down:
        next = at.addDays(7);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // The same day of the month before or after, or its last day when it is shorter.
        const int step = event->key() == Qt::Key_PageUp ? -1 : 1;
        // Goes through the first of the target month so that a long day cannot spill over: Page
        // Down on 31 January 2025 finds 28 days in February and lands on the 28th.
        const Date first = Date::fromYmd(at.year(), at.month() + step, 1);
        const int last = Date::fromYmd(first.year(), first.month() + 1, 0).day();
        next = Date::fromYmd(first.year(), first.month(), std::min(at.day(), last));
        break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (isSelectable(at))
            tap({at, firstOfMonth(at) == m_month ? CellKind::day : CellKind::leading});
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // A step beyond a bound leaves the focus where it is; it does not stop at the nearest
    // selectable day.
    if (!isSelectable(*next))
        return;
    m_focused = next;
    // The ring is painted only on days of the shown month, so the grid follows the focus into the
    // next one.
    if (firstOfMonth(*next) != m_month)
        setMonth(firstOfMonth(*next));
    update();
}

// `cell` must not refer into m_weeks, because setMonth replaces that list before the date is read
// again.
void MonthDatePicker::tap(const Cell& cell) {
    if (cell.kind != CellKind::day)
        setMonth(firstOfMonth(cell.date));
    m_focused = cell.date;
    // The callback may delete the picker (a popup closing on the day), so it comes last.
    if (m_onDateSelected)
        m_onDateSelected(cell.date);
}

void MonthDatePicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);

    p.setFont(TextStyle::make(12, 600, 0, 1.33).font());
    p.setPen(colors.textPrimary);
    // The title gets the width the three buttons leave, less a gap of 4.
    const int buttons = m_previous->width() + m_current->width() + m_next->width() + 4;
    const QRect title = layoutDirection() == Qt::RightToLeft
                            ? QRect(buttons, 0, width() - buttons, headerHeight)
                            : QRect(0, 0, std::max(0, width() - buttons), headerHeight);
    p.drawText(title, Qt::AlignVCenter | Qt::AlignLeading, monthTitle(m_month));

    const double column = width() / 7.0;
    p.setFont(TextStyle::make(10, 600, 0, 1.45).font());
    p.setPen(colors.textSecondary);
    const int weekdayTop = headerHeight + headerGap;
    for (int c = 0; c < 7; ++c)
        p.drawText(QRectF(c * column, weekdayTop, column, weekdayHeight), Qt::AlignCenter,
                   QString::fromLatin1(weekdayLetters[c]));

    // Read once, so that a single paint cannot mark two days as today when midnight passes.
    const Date now = today();
    const QFont regular = TextStyle::make(11, 400, 0, 1.45).font();
    const QFont medium = TextStyle::make(11, 500, 0, 1.45).font();
    const QFont strong = TextStyle::make(11, 600, 0, 1.45).font();
    for (int row = 0; row < m_weeks.size(); ++row) {
        for (int c = 0; c < 7; ++c) {
            const Cell& cell = m_weeks[row][c];
            const QRectF box(c * column, gridTop() + row * rowHeight, column, rowHeight);
            const QString number = QString::number(cell.date.day());
            const bool selectable = isSelectable(cell.date);
            if (cell.kind != CellKind::day) {
                // Neighbouring months' days are never marked.
                p.setFont(medium);
                p.setPen(withOpacity(colors.textSecondary, selectable ? 0.5 : 0.25));
                p.drawText(box, Qt::AlignCenter, number);
                continue;
            }
            const QRectF disc(box.center().x() - circle / 2.0, box.center().y() - circle / 2.0, circle, circle);
            // Tested before today, so a selected today is drawn filled and without the ring.
            const bool selected = m_selected && *m_selected == cell.date;
            const bool isToday = cell.date == now;
            if (selected) {
                p.setPen(Qt::NoPen);
                p.setBrush(accentColor);
                p.drawEllipse(disc);
                p.setFont(strong);
                p.setPen(Qt::white);
            } else if (isToday) {
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(withOpacity(accentColor, 0.5), 1.5));
                // A pen 1.5 wide reaches 0.75 to each side of its line; the inset keeps the ring
                // within the 28 wide circle.
                p.drawEllipse(disc.adjusted(0.75, 0.75, -0.75, -0.75));
                p.setFont(strong);
                p.setPen(accentColor);
            } else {
                p.setFont(regular);
                p.setPen(colors.textPrimary);
            }
            // Comes after the branches to override their pen. Only the number is dimmed; a filled
            // circle or ring stays as drawn.
            if (!selectable)
                p.setPen(withOpacity(colors.textPrimary, disabledOpacity));
            p.drawText(disc, Qt::AlignCenter, number);
            if (hasFocus() && m_keyboardFocus && m_focused == cell.date)
                paintFocusRing(p, disc.adjusted(-2, -2, 2, 2), circle / 2.0 + 2);
        }
    }
}

} // namespace korvella
