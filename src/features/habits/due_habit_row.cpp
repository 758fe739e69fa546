/*
 * Shows one habit that is due today, with a check-in button, a body that opens the habit and,
 * where allowed, a swipe to skip. A check-in that finishes the habit runs a coroutine that plays a
 * burst, then fades and folds the row while the check-in is under way, and brings the row back if
 * the habit is still expected afterwards. Meanwhile m_leaving blocks further check-ins, undos and
 * skips. Children are placed by hand in place(), and the row's height follows the leave animation.
 */
#include "features/habits/due_habit_row.h"

#include "core/async/detached.h"
#include "core/async/timers.h"
#include "core/state/provider_container.h"
#include "features/habits/habit_actions.h"
#include "features/habits/habit_checkin_button.h"
#include "features/habits/habit_display.h"
#include "features/habits/habit_list_row.h"
#include "features/habits/habit_milestone_listener.h"
#include "features/habits/habit_providers.h"
#include "features/habits/habit_row_parts.h"
#include "features/habits/habit_rules.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/painters/burst_overlay.h"
#include "shared/components/rows/swipe_action_row.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/utils/motion_settings.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

const QString kDueHabitRowTag = QStringLiteral("[DueHabitRow]");
constexpr char32_t kDueHabitSkipGlyph = 0xF734;
const QColor kDueHabitSkipColor(0x3E, 0x57, 0x66);
constexpr int kDueHabitButtonGap = 12;
// The burst spills past the button; the button sits in the middle of this box.
constexpr int kDueHabitBurstBox = 48;
const Curve kDueHabitHeightCurve = CubicBezierCurve(0.645, 0.045, 0.355, 1.0);

// Whether one more tick finishes the habit for today.
bool dueCheckInFinishes(const Habit& habit) {
    // A habit with an upper limit is not finished by a tick, so its row gets the plain check-in
    // without the leave animation.
    if (habitIsAtMost(habit))
        return false;
    // Tries the tick on a computed result, not on the stored habit. An expectation that cannot be
    // told counts as not expected, so the answer is then that the habit is finished.
    return !applyOptimisticCheckin(habit, 1.0).isExpectedToday().value_or(false);
}

} // namespace

// The row is a guarded pointer and the habit a copy because the coroutine goes on after its caller
// has returned, when the row may be deleted or hold another habit. The row must exist at the call,
// as the first lines use it unchecked.
QCoro::Task<> runDueHabitLeave(QPointer<DueHabitRow> row, Habit habit) {
    QPointer<ProviderContainer> container(&row->m_container);
    TimerFactory& timers = *container->read(habitTimersProvider);
    const QString id = habit.id();
    row->setLeaving(true);
    // Marks the habit as touched for the length of the run; both branches after the check-in is
    // awaited take the mark off again.
    container->read(habitsTouchedTodayProvider.notifier()).add(id);
    // The check-in runs while the row animates; it is awaited after.
    QCoro::Task<> checking = checkInActionTask(*container, QPointer<QWidget>(row.data()), habit);
    row->m_burst->burst();
    try {
        co_await sleepFor(timers, row, std::chrono::milliseconds(DueHabitRow::burstWaitMs));
        row->m_leave->forward();
        co_await sleepFor(timers, row, std::chrono::milliseconds(DueHabitRow::leaveMs));
    } catch (const CancelledError&) {
        // The row went first; the due list lets the habit go once the check-in is answered, below.
    }
    // Outside the try on purpose: even when the row has gone and the sleeps were cancelled, the
    // mark must stay until the check-in is answered.
    co_await checking;
    // The container may have been deleted during the wait, and the mark with it, so nothing is
    // left to undo.
    if (!container)
        co_return;
    if (!row) {
        container->read(habitsTouchedTodayProvider.notifier()).remove(id);
        co_return;
    }
    // Read afresh, because the local copy still holds the values from before the check-in.
    const std::optional<Habit> now = container->read(habitDetailProvider(id));
    container->read(habitsTouchedTodayProvider.notifier()).remove(id);
    if (!now || !now->isExpectedToday().value_or(false))
        co_return; // the habit leaves the due list and its row with it
    // Still expected today (the check-in did not finish it, or failed): the row comes back.
    row->m_leave->reverse();
    // m_leaving stays set until the row is back at full height, so a tap on the returning row
    // cannot start a second run.
    try {
        co_await sleepFor(timers, row, std::chrono::milliseconds(DueHabitRow::leaveMs));
    } catch (const CancelledError&) {
        co_return;
    }
    if (row)
        row->setLeaving(false);
}

DueHabitRow::DueHabitRow(ProviderContainer& container, RouteNavigator* navigator, const Habit& habit, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_habit(habit)
    , m_content(new QWidget)
    , m_button(new HabitCheckInButton(habit, HabitCheckInButton::dueRowSize))
    , m_leave(new AnimationController(this, std::chrono::milliseconds(leaveMs)))
    , m_longPress(new QTimer(this)) {
    setObjectName(QStringLiteral("dueHabitRow"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_content->setObjectName(QStringLiteral("dueHabitRowContent"));
    m_burst = new BurstOverlay(m_button, kHabitAccentColor, m_content);
    m_burst->layout()->setAlignment(m_button, Qt::AlignCenter);
    m_body = new HabitRowBody(container, habit, m_content);
    m_button->setOnCheckIn([this] { checkIn(); });
    m_button->setOnReset([this] { uncheck(); });
    m_body->setOnTap([this] { open(); });
    m_body->setOnLongPress([this] {
        if (habitCanSkip(m_habit))
            skip();
    });
    // Whether the row can be swiped is settled here for its lifetime; setHabit() does not revisit
    // it. skip() therefore checks the current habit again.
    if (habitCanSkip(habit)) {
        m_swipe = new SwipeActionRow(m_content, std::nullopt,
                                     SwipeAction{.icon = kDueHabitSkipGlyph,
                                                 .color = kDueHabitSkipColor,
                                                 .onAction = [this] { skip(); },
                                                 .label = QStringLiteral("Skip")},
                                     this);
        // The swipe row takes the presses; the tap and the long press on the body are read on their way.
        m_body->setTakesPresses(false);
        m_swipe->installEventFilter(this);
        m_longPress->setSingleShot(true);
        m_longPress->setInterval(HabitRowBody::longPressMs);
        // The flag is set before the action so that the release that follows is not taken for a
        // tap as well.
        connect(m_longPress, &QTimer::timeout, this, [this] {
            m_longPressed = true;
            m_body->longPress();
        });
    } else {
        // Without a swipe row the content sits directly in this widget and no event filter is
        // installed; the body's own tap and long press callbacks do the work.
        m_content->setParent(this);
    }
    connect(m_leave, &AnimationController::valueChanged, this, [this] { applyLeave(); });
    // Runs last, as it uses the button, the body and the animation; it also does the first
    // placement.
    setHabit(habit);
}

DueHabitRow::~DueHabitRow() = default;

void DueHabitRow::setHabit(const Habit& habit) {
    m_habit = habit;
    m_button->setHabit(habit);
    m_body->setHabit(habit, habitDueRowStrikesTitle(habit), m_leaving);
    setAccessibleName(habit.title());
    updateGeometry();
    // A new title can change the body's height, so the children are placed again even though the
    // row's width is the same.
    place();
}

double DueHabitRow::leaveProgress() const {
    return m_leave->value();
}

void DueHabitRow::setLeaving(bool leaving) {
    m_leaving = leaving;
    m_body->setHabit(m_habit, habitDueRowStrikesTitle(m_habit), leaving);
}

void DueHabitRow::checkIn() {
    if (m_leaving)
        return;
    // With reduced motion, or when more ticks are still to come, the row stays where it is and the
    // check-in runs alone.
    if (!dueCheckInFinishes(m_habit) || reduceMotionOf(this)) {
        checkInAction(m_container, this, m_habit);
        return;
    }
    detach(runDueHabitLeave(QPointer<DueHabitRow>(this), m_habit), kDueHabitRowTag);
}

void DueHabitRow::uncheck() {
    if (!m_leaving)
        undoCheckInAction(m_container, this, m_habit);
}

void DueHabitRow::skip() {
    if (!m_leaving && habitCanSkip(m_habit))
        skipAction(m_container, this, m_habit);
}

void DueHabitRow::open() {
    // Without a navigator or an id there is no page to go to, and the tap is dropped.
    if (m_navigator && !m_habit.id().isEmpty())
        m_navigator->push(habitPagePath(m_habit.id()));
}

bool DueHabitRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_swipe)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Each press starts afresh: what the last gesture left in these flags must not decide
        // about this one.
        m_pressPos = e->position().toPoint();
        m_moved = false;
        m_longPressed = false;
        // The body's geometry is in the content's coordinates, so the point is converted from the
        // swipe row first. A press on the check-in button falls outside it and starts neither a
        // tap nor a long press.
        m_pressOnBody =
            e->button() == Qt::LeftButton && m_body->geometry().contains(m_content->mapFrom(m_swipe, m_pressPos));
        if (m_pressOnBody)
            m_longPress->start();
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Horizontal and vertical travel are added: with a drag distance of 10, a move of 6 across
        // and 4 down counts. The flag stays set until the next press, so moving back does not turn
        // a drag into a tap.
        if ((e->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            m_moved = true;
            m_longPress->stop();
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        m_longPress->stop();
        const bool inside = m_swipe->rect().contains(e->position().toPoint());
        // A tap is a left press and release that began on the body, ended inside the row, did not
        // travel, did not become a long press and is not part of a swipe.
        if (m_pressOnBody && !m_moved && !m_longPressed && inside && !m_swipe->gesture().dragging() &&
            e->button() == Qt::LeftButton)
            m_body->tap();
        m_pressOnBody = false;
        break;
    }
    default:
        break;
    }
    // Nothing is swallowed: the swipe row has to see the same events to follow its own gesture.
    return false;
}

void DueHabitRow::applyLeave() {
    // At t = 0.35 the fade is halfway along its curve's input; from 0.7 on the row is fully
    // transparent while the height still shrinks.
    const double t = m_leave->value();
    // The opacity is gone over the first 70 % of the run; the height takes all of it.
    const double fade = Curves::easeOut()(std::min(1.0, t / 0.7));
    // Back at the start the effect is removed, not left at full opacity, since Qt keeps drawing a
    // widget with an effect through an extra pass.
    if (t <= 0) {
        setGraphicsEffect(nullptr);
    } else {
        // Reuses the effect from the frame before; setting a new one each time would delete and
        // rebuild it on every step.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(1.0 - fade);
    }
    updateGeometry();
    // The list is told separately, in addition to the layout notice above, that this row's height
    // has changed.
    VirtualListView::rowSizeChanged(this);
}

int DueHabitRow::naturalHeight(int width) const {
    // Must match the body width in place(): both margins, the button and the gap come off, with a
    // floor of 40. If the two differ, the title may wrap differently and the row gets the wrong
    // height.
    const int bodyWidth = std::max(40, width - 2 * sideMargin - HabitCheckInButton::dueRowSize - kDueHabitButtonGap);
    return std::max(HabitCheckInButton::dueRowSize, m_body->heightForWidth(bodyWidth)) + 2 * verticalPadding;
}

int DueHabitRow::heightForWidth(int width) const {
    // The factor falls from 1 at rest to 0 at the end of the run, where the row takes no height at
    // all.
    const double shrink = 1.0 - kDueHabitHeightCurve(m_leave->value());
    return int(std::lround(naturalHeight(width) * shrink));
}

QSize DueHabitRow::sizeHint() const {
    return {400, heightForWidth(400)};
}

void DueHabitRow::resizeEvent(QResizeEvent*) {
    place();
}

void DueHabitRow::place() {
    // Uses the full height, not the shrinking one, so the content neither moves nor wraps anew
    // during the animation.
    const int natural = naturalHeight(width());
    QWidget* outer = m_swipe ? static_cast<QWidget*>(m_swipe) : m_content;
    // The content keeps its height while the row shrinks: the row clips it from below.
    outer->setGeometry(0, 0, width(), natural);
    // The outer widget is then the swipe row, so the content inside needs its size set as well.
    if (m_swipe)
        m_content->resize(width(), natural);
    const bool rtl = isRightToLeft();
    const int size = HabitCheckInButton::dueRowSize;
    const int inset = (kDueHabitBurstBox - size) / 2;
    const int midY = natural / 2;
    // The burst box reaches past the button by the inset on each side, so it starts that much
    // before the margin and the button itself lands on the margin. A button of 40 in the box of 48
    // would give an inset of 4.
    const int burstX = rtl ? width() - sideMargin - size - inset : sideMargin - inset;
    m_burst->setGeometry(burstX, midY - kDueHabitBurstBox / 2, kDueHabitBurstBox, kDueHabitBurstBox);
    const int bodyStart = sideMargin + size + kDueHabitButtonGap;
    const int bodyWidth = std::max(40, width() - sideMargin - bodyStart);
    const int bodyHeight = m_body->heightForWidth(bodyWidth);
    // Right to left, the body is mirrored to end where the button's gap begins; its vertical
    // middle matches the button's in both directions.
    m_body->setGeometry(rtl ? width() - bodyStart - bodyWidth : bodyStart, midY - bodyHeight / 2, bodyWidth,
                        bodyHeight);
}

} // namespace korvella
