#include "shared/components/search/pressable_control.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/accessibility/focus_ring.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace korvella {

PressableControl::PressableControl(std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent)
    , m_onPressed(std::move(onPressed)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleRole(this, QAccessible::Button);
}

void PressableControl::activate() {
    if (m_onPressed)
        m_onPressed();
}

void PressableControl::activateAt(QPoint) {
    activate();
}

void PressableControl::mousePressEvent(QMouseEvent* event) {
    if (!takesPresses()) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton && pressArea().contains(event->position())) {
        m_pressed = true;
        update();
    }
    event->accept();
}

void PressableControl::mouseReleaseEvent(QMouseEvent* event) {
    if (!takesPresses() && !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool fire =
        m_pressed && takesPresses() && event->button() == Qt::LeftButton && pressArea().contains(event->position());
    m_pressed = false;
    update();
    event->accept();
    if (fire)
        activateAt(event->globalPosition().toPoint());
}

void PressableControl::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (takesPresses() && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        activateAt(mapToGlobal(rect().center()));
        return;
    }
    QWidget::keyPressEvent(event);
}

void PressableControl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    update();
}

void PressableControl::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_keyboardFocus = false;
    update();
}

void PressableControl::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void PressableControl::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    m_pressed = false;
    update();
}

} // namespace korvella
