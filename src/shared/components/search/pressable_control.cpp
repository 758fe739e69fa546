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

void PressableControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressArea().contains(event->position())) {
        m_pressed = true;
        update();
    }
    event->accept();
}

void PressableControl::mouseReleaseEvent(QMouseEvent* event) {
    const bool fire = m_pressed && event->button() == Qt::LeftButton && pressArea().contains(event->position());
    m_pressed = false;
    update();
    event->accept();
    if (fire)
        activate();
}

void PressableControl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        activate();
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
