#include "features/task_detail/task_detail_tappable.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"

#include <algorithm>

namespace korvella {

TaskDetailTappable::TaskDetailTappable(QWidget* parent)
    : PressableControl({}, parent)
    , m_hover(new AnimationController(this, std::chrono::milliseconds(120))) {
    unsetCursor(); // a hand only over a tappable one
    connect(m_hover, &AnimationController::valueChanged, this, [this] { update(); });
}

void TaskDetailTappable::tap(QPoint globalPos) {
    if (onTapAt)
        onTapAt(globalPos);
    else if (onTap)
        onTap();
}

double TaskDetailTappable::highlight() const {
    if (!isTappable())
        return 0;
    return std::max(m_hover->value(), keyboardFocus() ? 1.0 : 0.0);
}

bool TaskDetailTappable::event(QEvent* event) {
    // Handlers are members set after construction: whether it takes focus, and what it is to a screen reader,
    // follow them.
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show) {
        setFocusPolicy(isTappable() ? Qt::TabFocus : Qt::NoFocus);
        setAccessibleRole(this, isTappable() ? QAccessible::Button : QAccessible::Client);
    }
    return PressableControl::event(event);
}

void TaskDetailTappable::enterEvent(QEnterEvent* event) {
    PressableControl::enterEvent(event);
    if (isTappable()) {
        setCursor(Qt::PointingHandCursor);
        m_hover->animateTo(1);
    } else {
        unsetCursor();
    }
}

void TaskDetailTappable::leaveEvent(QEvent* event) {
    PressableControl::leaveEvent(event);
    m_hover->animateTo(0);
}

} // namespace korvella
