/*
 * Draws one habit as a card and lays its check-in button, body and drag handle out by hand, with
 * no layout object. `setHabit` takes over the habit, refreshes the child widgets and then calls
 * `place`, which resizing calls as well. The taps and the drag start go through callbacks to the
 * check-in, undo, open and drag actions. `heightForWidth` and `place` subtract the same margins
 * and gaps, so a change to one must be made in the other.
 */
#include "features/habits/habit_list_row.h"

#include "core/state/provider_container.h"
#include "features/habits/habit_actions.h"
#include "features/habits/habit_checkin_button.h"
#include "features/habits/habit_drag.h"
#include "features/habits/habit_row_parts.h"
#include "shared/components/drag/row_drag_parts.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"

#include <QPainter>
#include <QPointer>

namespace korvella {

namespace {

constexpr int kHabitListRowHandleWidth = 24;
constexpr int kHabitListRowGap = 12;

} // namespace

QString habitPagePath(const QString& habitId) {
    return QStringLiteral("/habits/") + habitId;
}

// The callbacks capture the row and read `m_habit` when they run, so they act on the habit shown
// at that moment and stay right after `setHabit`.
HabitListRow::HabitListRow(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_button(new HabitCheckInButton(m_habit, HabitCheckInButton::listSize, this))
    , m_body(new HabitRowBody(container, m_habit, this))
    , m_handle(new RowDragHandle(
          {.objectName = QStringLiteral("habitDragHandle"), .iconSize = 18, .anchorAtPress = true},
          [this](QPoint at) { startHabitDrag(m_container, this, m_habit, at); }, this)) {
    setObjectName(QStringLiteral("habitListRow"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_button->setOnCheckIn([this] { checkInAction(m_container, this, m_habit); });
    m_button->setOnReset([this] { undoCheckInAction(m_container, this, m_habit); });
    m_body->setOnTap([this] { open(); });
}

void HabitListRow::setHabit(const Habit& habit, int index) {
    const bool samePlace = habit.id() == m_habit.id();
    m_habit = habit;
    m_index = index;
    if (samePlace) {
        m_button->setHabit(habit);
    } else {
        // A recycled row shows another habit: no easing from the last one's fill.
        m_button->deleteLater();
        // `deleteLater` waits for the event loop; until then the old button would still show and
        // take taps beside the new one.
        m_button->hide();
        m_button = new HabitCheckInButton(habit, HabitCheckInButton::listSize, this);
        m_button->setOnCheckIn([this] { checkInAction(m_container, this, m_habit); });
        m_button->setOnReset([this] { undoCheckInAction(m_container, this, m_habit); });
        // A child made after its parent is already visible stays hidden until it is shown.
        m_button->show();
    }
    m_body->setHabit(habit, habitListRowStrikesTitle(habit));
    setAccessibleName(habit.title());
    updateGeometry();
    // Needed even at an unchanged size, when no resize event comes: the button may be new and the
    // body may want another height.
    place();
    update();
}

QWidget* HabitListRow::dragHandle() const {
    return m_handle;
}

void HabitListRow::open() {
    if (m_navigator && !m_habit.id().isEmpty())
        m_navigator->push(habitPagePath(m_habit.id()));
}

int HabitListRow::heightForWidth(int width) const {
    // At width 400 this is 400 - 40 - 24 - 12 - 12 - 24 = 288, less the button's size.
    const int inner = width - 2 * sideMargin - 2 * padding - HabitCheckInButton::listSize - kHabitListRowGap -
                      kHabitListRowGap - kHabitListRowHandleWidth;
    const int content = std::max(HabitCheckInButton::listSize, m_body->heightForWidth(std::max(40, inner)));
    return content + 2 * padding + 2 * verticalMargin;
}

QSize HabitListRow::sizeHint() const {
    return {400, heightForWidth(400)};
}

QRect HabitListRow::cardRect() const {
    return rect().adjusted(sideMargin, verticalMargin, -sideMargin, -verticalMargin);
}

void HabitListRow::resizeEvent(QResizeEvent*) {
    place();
}

void HabitListRow::place() {
    const QRect card = cardRect().adjusted(padding, padding, -padding, -padding);
    const bool rtl = isRightToLeft();
    const int size = HabitCheckInButton::listSize;
    const int midY = card.center().y();
    // `QRect::right()` is the last pixel inside, hence the + 1: in a card from 32 to 367, x 32
    // with width 24 mirrors to 344 and ends at 367.
    const auto mirrored = [&](int x, int w) { return rtl ? card.left() + card.right() - x - w + 1 : x; };
    m_button->setGeometry(mirrored(card.left(), size), midY - size / 2 + 1, size, size);
    const int handleX = card.right() + 1 - kHabitListRowHandleWidth;
    m_handle->setGeometry(mirrored(handleX, kHabitListRowHandleWidth), midY - 14, kHabitListRowHandleWidth, 28);
    const int bodyX = card.left() + size + kHabitListRowGap;
    const int bodyW = std::max(40, handleX - kHabitListRowGap - bodyX);
    const int bodyH = std::min(card.height(), m_body->heightForWidth(bodyW));
    m_body->setGeometry(mirrored(bodyX, bodyW), midY - bodyH / 2 + 1, bodyW, bodyH);
}

void HabitListRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    p.setPen(QPen(colors.border, 1));
    p.setBrush(colors.surface);
    // The half-pixel inset centres the 1-pixel pen on whole pixels, which keeps the border sharp.
    p.drawRoundedRect(QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace korvella
