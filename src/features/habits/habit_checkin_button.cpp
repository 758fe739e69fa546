/*
 * Draws the round check-in control and turns presses and keys into the owner's callbacks. The free
 * functions derive the fill, the done state and the meaning of a tap from the habit record; the
 * widget eases between two fill values and repaints on each animation step. A left press starts a
 * timer: a release before it fires is a tap, and the timer firing is a long press. Neither changes
 * the record held here, so the picture moves on only when the owner calls setHabit.
 */
#include "features/habits/habit_checkin_button.h"

#include "features/habits/habit_display.h"
#include "features/habits/habit_rules.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/painters/check_in_ring_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace korvella {

namespace {

constexpr char32_t kCheckInMarkGlyph = 0xF636;
const Curve kCheckInFillCurve = CubicBezierCurve(0.215, 0.61, 0.355, 1.0);

bool isBooleanAtLeast(const Habit& habit) {
    return habit.habitKind() == QLatin1String("boolean") && !habitIsAtMost(habit);
}

} // namespace

bool habitCheckInDone(const Habit& habit) {
    return habitIsDoneToday(habit) && !habitIsAtMost(habit);
}

double habitCheckInFill(const Habit& habit) {
    if (habitCheckInDone(habit))
        return 1;
    const double value = habitCurrentValue(habit);
    // Tested before the target: here the ring is either empty or full, and any value above 0 fills
    // it.
    if (habitIsZeroTolerance(habit))
        return value > 0 ? 1 : 0;
    // The test also keeps a zero target out of the division. With a target of 8, a value of 2
    // gives 0.25 and a value of 10 is clamped to 1. Without a target only periodComplete decides,
    // and an unset one counts as not complete.
    if (habit.periodTarget() > 0)
        return std::clamp(value / habit.periodTarget(), 0.0, 1.0);
    return habit.periodComplete().value_or(false) ? 1 : 0;
}

double habitCheckInStroke(int size) {
    return size >= 56 ? 4 : 3;
}

// The three pieces meet at their ends, so the scale does not jump: 1.1 at t = 0.4 and 0.95 at t =
// 0.7. Halfway through the middle piece, at 0.55, it is 1.1 - 0.15 * 0.5 = 1.025.
double habitBounceScale(double t) {
    t = std::clamp(t, 0.0, 1.0);
    if (t < 0.4)
        return 1.0 + 0.1 * (t / 0.4);
    if (t < 0.7)
        return 1.1 - 0.15 * ((t - 0.4) / 0.3);
    return 0.95 + 0.05 * ((t - 0.7) / 0.3);
}

HabitTapAction habitTapAction(const Habit& habit) {
    // Both conditions are needed: a measurable habit already done today still checks in again on a
    // tap, and so does a limit.
    return habitIsDoneToday(habit) && isBooleanAtLeast(habit) ? HabitTapAction::reset : HabitTapAction::checkIn;
}

bool habitLongPressResets(const Habit& habit) {
    return habit.todayValue().value_or(0.0) > 0;
}

HabitCheckInButton::HabitCheckInButton(const Habit& habit, int size, QWidget* parent)
    : QWidget(parent)
    , m_habit(habit)
    , m_size(size)
    , m_fill(new AnimationController(this, std::chrono::milliseconds(340)))
    , m_bounce(new AnimationController(this, std::chrono::milliseconds(150), std::nullopt, 1.0))
    , m_longPress(new QTimer(this)) {
    setObjectName(QStringLiteral("habitCheckInButton"));
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleRole(this, QAccessible::Button);
    // Equal start and end values make the first paint show the habit's fill at once, without
    // easing up from 0.
    m_toFill = m_fromFill = habitCheckInFill(habit);
    m_fill->setValue(1);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(longPressMs);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        // Set before the reset runs and even when longPress() declines it, so letting go after a
        // hold does not count as a tap as well.
        m_longPressed = true;
        longPress();
    });
    connect(m_fill, &AnimationController::valueChanged, this, [this] { update(); });
    connect(m_bounce, &AnimationController::valueChanged, this, [this] { update(); });
    applyAccessibility();
}

void HabitCheckInButton::setHabit(const Habit& habit) {
    const bool wasDone = habitIsDoneToday(m_habit);
    // Must be read before the record and the targets change. If an ease from 0.25 to 0.5 is drawn
    // at 0.375 when a target of 0.75 arrives, the new ease starts at 0.375 and the ring does not
    // jump.
    const double from = drawnFill();
    m_habit = habit;
    const double to = habitCheckInFill(habit);
    const bool reduce = reduceMotionOf(this);
    // A record with an unchanged fill leaves a running ease alone instead of starting it over.
    if (to != m_toFill) {
        m_fromFill = reduce ? to : from;
        m_toFill = to;
        if (reduce)
            m_fill->setValue(1);
        else
            m_fill->forward(0.0);
    }
    // Compares the old record with the new one, so only the step from not done to done bounces;
    // another check-in on a finished habit does not.
    if (!wasDone && habitIsDoneToday(habit) && !habitIsAtMost(habit) && !reduce)
        m_bounce->forward(0.0);
    applyAccessibility();
    update();
}

QColor HabitCheckInButton::ringColor() const {
    return habitIsOverLimit(m_habit) ? kHabitDangerColor : habitDisplayColor(m_habit);
}

double HabitCheckInButton::drawnFill() const {
    return m_fromFill + (m_toFill - m_fromFill) * kCheckInFillCurve(m_fill->value());
}

bool HabitCheckInButton::showsCheckMark() const {
    // The mark follows periodComplete while the filled disc follows isDone(), so the two can
    // differ; paintEvent then draws the mark in the ring's colour instead of white.
    return m_habit.periodComplete().value_or(false) && !habitIsAtMost(m_habit);
}

QString HabitCheckInButton::centreText() const {
    if (showsCheckMark())
        return {};
    if (m_habit.habitKind() == QLatin1String("measurable") || habitIsAtMost(m_habit))
        return formatHabitNumber(habitCurrentValue(m_habit));
    return {};
}

QColor HabitCheckInButton::centreTextColor() const {
    if (isDone())
        return Qt::white;
    return habitCurrentValue(m_habit) > 0 ? ringColor() : AppColors::of(this).textSecondary;
}

double HabitCheckInButton::bounceScale() const {
    return habitBounceScale(m_bounce->value());
}

bool HabitCheckInButton::isBouncing() const {
    return m_bounce->isAnimating();
}

void HabitCheckInButton::tap() {
    selectionFeedback();
    // The choice is made before the callbacks are looked at: a reset without a handler does
    // nothing and does not turn into a check-in.
    if (habitTapAction(m_habit) == HabitTapAction::reset) {
        if (m_onReset)
            m_onReset();
    } else if (m_onCheckIn) {
        m_onCheckIn();
    }
}

void HabitCheckInButton::longPress() {
    if (!habitLongPressResets(m_habit))
        return;
    lightImpactFeedback();
    if (m_onReset)
        m_onReset();
}

void HabitCheckInButton::applyAccessibility() {
    setAccessibleName(isDone() ? QStringLiteral("Completed — long-press to reset") : QStringLiteral("Check in"));
}

void HabitCheckInButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double scale = bounceScale();
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Moving the origin to the centre and back makes the bounce scale about the middle; without it
    // the ring would grow from the top-left corner.
    p.translate(centre);
    p.scale(scale, scale);
    p.translate(-centre);
    const QRectF box(0, 0, m_size, m_size);
    const AppColors& colors = AppColors::of(this);
    const QColor ring = ringColor();
    const CheckInRingPainter painter{.progress = drawnFill(),
                                     .color = ring,
                                     .trackColor = colors.border,
                                     .ringMode = !isDone(),
                                     .strokeWidth = strokeWidth()};
    painter.paint(p, box);
    if (showsCheckMark()) {
        const double mark = m_size / 2.0;
        IconPainter::paint(p, QRectF(centre.x() - mark / 2, centre.y() - mark / 2, mark, mark), kCheckInMarkGlyph, mark,
                           isDone() ? QColor(Qt::white) : ring);
        return;
    }
    const QString text = centreText();
    if (text.isEmpty())
        return;
    // The figure shrinks until it fits the inner box, 22 % in from each side.
    const QRectF inner = box.adjusted(m_size * 0.22, m_size * 0.22, -m_size * 0.22, -m_size * 0.22);
    QFont font = TextStyle::make(std::max(6.0, inner.height() * 0.8), 700).font();
    double width = tabularFiguresWidth(font, text);
    // Scales the font by the overflow: a figure 40 wide at 20 px in a box 24.64 wide (size 44)
    // gets int(20 * 24.64 / 40) = 12 px. The size stops at 6 px, and the width is measured again
    // because the text is centred by it.
    if (width > inner.width() && width > 0) {
        font.setPixelSize(std::max(6, int(font.pixelSize() * inner.width() / width)));
        width = tabularFiguresWidth(font, text);
    }
    const QFontMetricsF metrics(font);
    // Centres the line's full height, not its baseline: with an ascent of 16 and a descent of 4
    // the baseline lies 6 below the centre, leaving 10 on either side.
    const double baseline = centre.y() + (metrics.ascent() - metrics.descent()) / 2;
    p.setPen(centreTextColor());
    drawTabularFigures(p, QPointF(centre.x() - width / 2, baseline), font, text);
}

void HabitCheckInButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_longPressed = false;
    m_longPress->start();
    event->accept();
}

void HabitCheckInButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    // Without this stop a quick tap would be followed by a long press once the interval ran out.
    m_longPress->stop();
    event->accept();
    // Dragging off the control before letting go cancels the tap.
    if (!m_longPressed && rect().contains(event->position().toPoint()))
        tap();
    m_longPressed = false;
}

void HabitCheckInButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace korvella
