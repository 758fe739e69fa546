/*
 * Turns secondary clicks, long presses and menu keys into calls of showContextMenu, and leaves the
 * other input to PressableControl. A left press starts a timer; if it runs out, the menu opens and
 * m_longPressed makes activateAt ignore the release that follows. Wandering off, releasing or
 * leaving the row stops the timer first.
 */
#include "shared/components/sidebar/sidebar_menu_row.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace korvella {

SidebarMenuRow::SidebarMenuRow(std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_longPress(new QTimer(this)) {
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(longPressMs);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        // Set before the menu opens, so a release that arrives while showContextMenu is still
        // running is already ignored.
        m_longPressed = true;
        showContextMenu(m_pressGlobal);
    });
}

void SidebarMenuRow::mousePressEvent(QMouseEvent* event) {
    // Clears a flag left over from a long press whose release never reached the row; otherwise
    // this press would be ignored.
    m_longPressed = false;
    if (event->button() == Qt::LeftButton) {
        m_pressGlobal = event->globalPosition().toPoint();
        m_longPress->start();
    }
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    PressableControl::mousePressEvent(event);
}

// The distance is the sum of both axes: 4 across and 4 down keeps the timer running, 5 and 4 stops
// it.
void SidebarMenuRow::mouseMoveEvent(QMouseEvent* event) {
    // A press that wanders off is a drag or a change of mind, not a long press.
    if (m_longPress->isActive() && (event->globalPosition().toPoint() - m_pressGlobal).manhattanLength() > 8)
        m_longPress->stop();
    PressableControl::mouseMoveEvent(event);
}

void SidebarMenuRow::mouseReleaseEvent(QMouseEvent* event) {
    m_longPress->stop();
    if (event->button() == Qt::RightButton) {
        event->accept();
        if (rect().contains(event->position().toPoint()))
            showContextMenu(event->globalPosition().toPoint());
        return;
    }
    PressableControl::mouseReleaseEvent(event);
    // Cleared only after the base has handled the release, because activateAt must still see it.
    m_longPressed = false;
}

void SidebarMenuRow::activateAt(QPoint globalPos) {
    // The release that ends a long press has already opened the menu.
    if (m_longPressed)
        return;
    PressableControl::activateAt(globalPos);
}

void SidebarMenuRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        showContextMenu(mapToGlobal(rect().center()));
        return;
    }
    PressableControl::keyPressEvent(event);
}

void SidebarMenuRow::enterEvent(QEnterEvent* event) {
    PressableControl::enterEvent(event);
    hoverChanged();
}

void SidebarMenuRow::leaveEvent(QEvent* event) {
    m_longPress->stop();
    PressableControl::leaveEvent(event);
    // Follows the base call so that subclasses read the new hover state.
    hoverChanged();
}

} // namespace korvella
