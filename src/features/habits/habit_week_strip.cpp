/*
 * Shows the seven days up to today as a row of round cells and turns a tap on one into logging or
 * clearing that day. setData derives the day states from the habit, its history and the skipped
 * dates and hands them to the cells, which paint from them. A tap runs from the cell to tapDay,
 * which picks the action, locks the date in m_running and awaits the owner's callback; finishDay
 * unlocks it. The tap itself changes no figures: a new look arrives with the next setData.
 */
#include "features/habits/habit_week_strip.h"

#include "core/async/detached.h"
#include "features/habits/habit_checkin_button.h"
#include "features/habits/habit_display.h"
#include "features/habits/habit_rules.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

const QString kWeekStripTag = QStringLiteral("[HabitWeekStrip]");
constexpr char32_t kDayCellMarkGlyph = 0xF636;
constexpr int kDayCellLabelHeight = 16;
constexpr int kDayCellGap = 6;

// Both weekday tables start on Monday, matching weekday(), which is 0 for Monday.
const char* const kDayInitials[] = {"M", "T", "W", "T", "F", "S", "S"};
const char* const kDayShortNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonthShortNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

Date habitCreationDay(const Habit& habit) {
    // The same local creation day the schedule counts intervals from.
    return habit.createdAt().toLocal().date();
}

} // namespace

QList<HabitDayState> habitWeekDays(const Habit& habit, const QList<HabitDaySummary>& history,
                                   const QList<Date>& skippedDates, Date today) {
    const Date created = habitCreationDay(habit);
    QList<HabitDayState> days;
    days.reserve(7);
    // Oldest first, so index 0 is six days ago and index 6 is today.
    for (int back = 6; back >= 0; --back) {
        HabitDayState day;
        day.date = today.addDays(-back);
        day.isToday = back == 0;
        if (day.isToday) {
            // Today is read from the habit and not from the history, so an optimistic change to
            // the habit shows without a new history.
            day.value = habit.todayValue().value_or(0.0);
            // A limit counts as done from the start of the period while it holds, so without the
            // second test an untouched day would show a check mark.
            day.done = habitIsDoneToday(habit) && !habitIsAtMost(habit);
            day.skipped = habit.todaySkipped().value_or(false);
        } else {
            for (const HabitDaySummary& summary : history) {
                if (habitCalendarDay(summary.day()) != day.date)
                    continue;
                day.value = summary.total();
                day.done = summary.complete();
                break;
            }
            day.skipped = skippedDates.contains(day.date);
        }
        // An unscheduled day is only drawn fainter and still takes taps; a day before creation
        // takes none.
        day.notScheduled = !habitIsScheduledOn(habit, day.date);
        day.beforeCreation = day.date < created;
        days << day;
    }
    return days;
}

HabitDayTap habitDayTapAction(const Habit& habit, const HabitDayState& day) {
    const bool measurable = habit.habitKind() == QLatin1String("measurable");
    if (day.isToday) {
        // A measured habit or a limit can always take more today, so a tap logs even when it is
        // done. Only a finished habit of another kind is cleared. No amount is given, which leaves
        // it to the log callback.
        if (!habitIsDoneToday(habit) || measurable || habitIsAtMost(habit))
            return {HabitDayTap::Kind::log, day.date, std::nullopt};
        return {HabitDayTap::Kind::clear, day.date, std::nullopt};
    }
    if (day.done || day.skipped)
        return {HabitDayTap::Kind::clear, day.date, std::nullopt};
    // A tap on an unfinished past day fills it up to the target: with 15 of 20 logged the amount
    // is 5. Other kinds, or a day with nothing missing, pass no amount.
    const double missing = habit.periodTarget() - day.value;
    return {HabitDayTap::Kind::log, day.date,
            measurable && missing > 0 ? std::optional<double>(missing) : std::nullopt};
}

// Month and day are not zero-padded, so 9 March ends in "-3-9". The key is the cell's object name
// and changes when the cell moves to another date.
QString habitWeekStripKey(Date date) {
    return QStringLiteral("week-strip-%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
}

QString habitDayCellLabel(const HabitDayState& day) {
    // The clamps keep an out-of-range weekday or month from reading past the tables.
    const QString head = QString::fromLatin1(kDayShortNames[std::clamp(day.date.weekday(), 0, 6)]) +
                         QStringLiteral(", ") +
                         QString::fromLatin1(kMonthShortNames[std::clamp(day.date.month() - 1, 0, 11)]) +
                         QStringLiteral(" ") + QString::number(day.date.day());
    // The first state that fits wins, so a skipped day with 3 logged is read out as skipped.
    if (day.beforeCreation)
        return head + QStringLiteral(" — before this habit existed");
    if (day.skipped)
        return head + QStringLiteral(" — skipped, tap to clear");
    if (day.done)
        return head + QStringLiteral(" — done, tap to clear");
    if (day.value > 0)
        return head + QStringLiteral(" — ") + formatHabitNumber(day.value) + QStringLiteral(" logged, tap to complete");
    return head + QStringLiteral(" — not done, tap to check in");
}

// ---- HabitDayCell ----------------------------------------------------------------------------------------

HabitDayCell::HabitDayCell(const HabitDayState& state, const Habit& habit, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_habit(habit)
    , m_onTap(std::move(onTap))
    , m_bounce(new AnimationController(this, std::chrono::milliseconds(150), std::nullopt, 1.0)) {
    setObjectName(habitWeekStripKey(state.date));
    connect(m_bounce, &AnimationController::valueChanged, this, [this] { update(); });
    applyAccessibility();
}

void HabitDayCell::setState(const HabitDayState& state, const Habit& habit, std::function<void()> onTap) {
    // Has to be worked out before m_state is overwritten. The dates must match because cells are
    // reused: when the day changes, a cell moves on to the next date, and finding that one done is
    // no reason to bounce.
    const bool becameDone = !m_state.done && state.done && state.date == m_state.date;
    m_state = state;
    m_habit = habit;
    m_onTap = std::move(onTap);
    setObjectName(habitWeekStripKey(state.date));
    if (becameDone && !reduceMotionOf(this))
        m_bounce->forward(0.0);
    applyAccessibility();
    update();
}

// Role, cursor and focus all follow from whether there is a tap callback, so this must run again
// whenever the state or the callback changes.
void HabitDayCell::applyAccessibility() {
    setAccessibleName(habitDayCellLabel(m_state));
    const bool tappable = bool(m_onTap);
    setAccessibleRole(this, tappable ? QAccessible::Button : QAccessible::StaticText);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(tappable ? Qt::TabFocus : Qt::NoFocus);
}

QColor HabitDayCell::circleFill() const {
    const QColor colour = habitDisplayColor(m_habit);
    if (m_state.done)
        return colour;
    if (!m_state.skipped && m_state.value > 0) {
        const double target = m_habit.periodTarget();
        // Partial progress runs from 0.18 to 0.55 opacity: half the target gives 0.18 + 0.37 * 0.5
        // = 0.365. A target of 0 takes the same middle value instead of dividing by zero.
        const double ratio = target > 0 ? std::min(1.0, m_state.value / target) : 0.5;
        return withOpacity(colour, 0.18 + 0.37 * ratio);
    }
    if (m_state.beforeCreation && !m_state.skipped)
        return Qt::transparent;
    return AppColors::of(this).surface;
}

double HabitDayCell::bounceScale() const {
    return habitBounceScale(m_bounce->value());
}

void HabitDayCell::tap() {
    if (m_onTap)
        m_onTap();
}

QSize HabitDayCell::sizeHint() const {
    return {cellWidth, cellHeight};
}

void HabitDayCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QColor colour = habitDisplayColor(m_habit);
    const bool dim = m_state.notScheduled || m_state.beforeCreation;
    p.setFont(TextStyle::make(11, m_state.isToday ? 700 : 500).font());
    p.setPen(dim ? colors.textFaint : colors.textSecondary);
    p.drawText(QRectF(0, 0, width(), kDayCellLabelHeight), Qt::AlignCenter,
               QString::fromLatin1(kDayInitials[std::clamp(m_state.date.weekday(), 0, 6)]));

    const QPointF centre(width() / 2.0, kDayCellLabelHeight + kDayCellGap + circleSize / 2.0 + 1);
    const double scale = bounceScale();
    // Moving to the centre and back makes the circle scale around its middle rather than the
    // widget's corner. The day's initial is already drawn and does not bounce.
    p.translate(centre);
    p.scale(scale, scale);
    p.translate(-centre);
    const double radius = circleSize / 2.0;
    QPen outline(Qt::NoPen);
    // Today always has a ring in the habit's colour. Other days get a border only when no progress
    // colour fills them, so done and partly done days go without.
    if (m_state.isToday) {
        outline = QPen(colour, 1.5);
    } else if (!m_state.done && !(m_state.value > 0 && !m_state.skipped)) {
        outline =
            QPen(m_state.beforeCreation && !m_state.skipped ? withOpacity(colors.border, colors.border.alphaF() * 0.5)
                                                            : colors.border,
                 1);
    }
    p.setPen(outline);
    p.setBrush(circleFill());
    // A pen is drawn half outside its path, so the radius shrinks by half its width (0.75 for the
    // 1.5 ring) and circles with and without an outline end up the same size.
    const double inset = outline.style() == Qt::NoPen ? 0 : outline.widthF() / 2;
    p.drawEllipse(centre, radius - inset, radius - inset);
    if (m_state.done) {
        IconPainter::paint(p, QRectF(centre.x() - 9, centre.y() - 9, 18, 18), kDayCellMarkGlyph, 18, Qt::white);
    } else if (m_state.skipped) {
        p.setPen(colors.textSecondary);
        p.setFont(TextStyle::make(14, 600).font());
        p.drawText(QRectF(centre.x() - radius, centre.y() - radius, circleSize, circleSize), Qt::AlignCenter,
                   QStringLiteral("–"));
    }
}

void HabitDayCell::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the cell does not count, so sliding off cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        event->accept();
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void HabitDayCell::keyPressEvent(QKeyEvent* event) {
    if (m_onTap && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- HabitWeekStrip --------------------------------------------------------------------------------------

QCoro::Task<> awaitHabitDayAction(QPointer<HabitWeekStrip> strip, QCoro::Task<> action, Date date) {
    // The strip can be deleted while the action runs. This is therefore a free function holding a
    // QPointer, which is checked after the wait, and not a member that would go on using `this`.
    try {
        co_await action;
    } catch (...) {
        // The action shows its own failure; the day takes taps again either way.
        if (strip)
            strip->finishDay(date);
        // Passed on so that the failure still reaches the detached task that awaits this one.
        throw;
    }
    if (strip)
        strip->finishDay(date);
}

HabitWeekStrip::HabitWeekStrip(const Habit& habit, QList<HabitDaySummary> history, QList<Date> skippedDates, Date today,
                               LogDay logDay, ClearDay clearDay, QWidget* parent)
    : QWidget(parent)
    , m_logDay(std::move(logDay))
    , m_clearDay(std::move(clearDay)) {
    setObjectName(QStringLiteral("habitWeekStrip"));
    setData(habit, std::move(history), std::move(skippedDates), today);
}

void HabitWeekStrip::setData(const Habit& habit, QList<HabitDaySummary> history, QList<Date> skippedDates, Date today) {
    // The days are computed from the members, so all four are stored first. m_running is left
    // alone: a date whose action is still going stays locked through a refresh.
    m_habit = habit;
    m_history = std::move(history);
    m_skipped = std::move(skippedDates);
    m_today = today;
    m_days = habitWeekDays(m_habit, m_history, m_skipped, m_today);
    rebuildCells();
}

void HabitWeekStrip::rebuildCells() {
    for (int i = 0; i < m_days.size(); ++i) {
        const HabitDayState& day = m_days[i];
        std::function<void()> onTap;
        // The callback captures the date and not the index or the state, as m_days is replaced
        // with each setData. A day before creation gets no callback and so becomes plain text.
        if (!day.beforeCreation)
            onTap = [this, date = day.date] { tapDay(date); };
        // Cells are reused by position, which keeps keyboard focus and lets setState compare the
        // old state with the new one to start the bounce.
        if (i < m_cells.size()) {
            m_cells[i]->setState(day, m_habit, std::move(onTap));
        } else {
            auto* cell = new HabitDayCell(day, m_habit, std::move(onTap), this);
            // A child added to a parent that is already visible stays hidden until it is shown.
            cell->show();
            m_cells << cell;
        }
    }
    place();
}

HabitDayCell* HabitWeekStrip::cell(Date date) const {
    // Finds nothing once the date has left the strip, for instance when the day changes during an
    // action, so callers check for null.
    for (HabitDayCell* c : m_cells)
        if (c->state().date == date)
            return c;
    return nullptr;
}

void HabitWeekStrip::tapDay(Date date) {
    // Only the same day is blocked while its action runs; other days can be tapped meanwhile.
    if (m_running.contains(date))
        return;
    const auto it =
        std::find_if(m_days.begin(), m_days.end(), [date](const HabitDayState& d) { return d.date == date; });
    if (it == m_days.end() || it->beforeCreation)
        return;
    selectionFeedback();
    const HabitDayTap action = habitDayTapAction(m_habit, *it);
    // Must come before the callback is started: an action that finishes at once calls finishDay
    // straight away, and a date added after that would stay locked.
    m_running << date;
    if (HabitDayCell* c = cell(date))
        c->update();
    if (action.kind == HabitDayTap::Kind::clear) {
        if (m_clearDay) {
            detach(awaitHabitDayAction(QPointer<HabitWeekStrip>(this), m_clearDay(date), date), kWeekStripTag);
            return;
        }
    } else if (m_logDay) {
        detach(awaitHabitDayAction(QPointer<HabitWeekStrip>(this), m_logDay(date, action.amount), date), kWeekStripTag);
        return;
    }
    // Reached only when the callback for the action is not set; the date is unlocked here because
    // no coroutine will do it.
    finishDay(date);
}

void HabitWeekStrip::finishDay(Date date) {
    m_running.removeAll(date);
    if (HabitDayCell* c = cell(date))
        c->update();
}

QSize HabitWeekStrip::sizeHint() const {
    // Seven cells with six gaps of 8 px; the minimum below drops the gaps, so the cells touch.
    return {7 * HabitDayCell::cellWidth + 6 * 8, HabitDayCell::cellHeight};
}

QSize HabitWeekStrip::minimumSizeHint() const {
    return {7 * HabitDayCell::cellWidth, sizeHint().height()};
}

void HabitWeekStrip::resizeEvent(QResizeEvent*) {
    place();
}

void HabitWeekStrip::place() {
    if (m_cells.isEmpty())
        return;
    const int cellHeight = HabitDayCell::cellHeight;
    const int n = int(m_cells.size());
    // Spreads the cells from edge to edge: at a width of 300 plus one cell, six steps of 50 put
    // the last cell flush with the far side. A single cell would divide by zero and gets a step of
    // 0.
    const double step = n > 1 ? double(width() - HabitDayCell::cellWidth) / (n - 1) : 0;
    const bool rtl = isRightToLeft();
    for (int i = 0; i < n; ++i) {
        // Right to left the order is mirrored: with seven cells, today at index 6 lands in column
        // 0.
        const int column = rtl ? n - 1 - i : i;
        // Rounding happens after multiplying, so fractions of a pixel do not add up across the
        // row.
        m_cells[i]->setGeometry(int(std::lround(column * step)), (height() - cellHeight) / 2, HabitDayCell::cellWidth,
                                cellHeight);
    }
}

} // namespace korvella
