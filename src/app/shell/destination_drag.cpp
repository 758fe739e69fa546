/*
 * Shows a pixmap as a child widget of the source's window, which takes the mouse grab and keyboard
 * focus for the length of the drag. Mouse moves recentre the image and update the highlighted bar
 * item; a release goes through dropAt, and Escape through cancel. Both endings meet in finish,
 * which runs its work once and reports the end before a drop reaches its target.
 */
#include "app/shell/destination_drag.h"

#include "app/shell/bottom_bar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace korvella {

namespace {

// A QPointer, so a drag destroyed along with its window reads as null instead of dangling.
QPointer<DestinationDrag>& current() {
    static QPointer<DestinationDrag> drag;
    return drag;
}

} // namespace

DestinationDrag::DestinationDrag(QWidget* window, NavDestinationId destination, const QPixmap& image,
                                 std::function<void()> onEnd)
    : QWidget(window)
    , m_destination(destination)
    , m_image(image)
    , m_onEnd(std::move(onEnd)) {
    setObjectName(QStringLiteral("destinationDrag"));
    setFocusPolicy(Qt::StrongFocus);
    // Logical size, not pixels: a 400x80 pixmap with a device pixel ratio of 2 gives a 200x40
    // widget.
    resize(m_image.deviceIndependentSize().toSize());
}

DestinationDrag* DestinationDrag::start(QWidget* source, NavDestinationId destination, const QPixmap& image,
                                        QPoint globalPos, std::function<void()> onEnd) {
    // The earlier drag ends first, so its onEnd runs before the new widget exists.
    if (current())
        current()->cancel();
    auto* drag = new DestinationDrag(source->window(), destination, image, std::move(onEnd));
    current() = drag;
    drag->show();
    drag->raise();
    drag->grabMouse();
    drag->setFocus();
    drag->moveTo(globalPos);
    return drag;
}

DestinationDrag* DestinationDrag::active() {
    return current();
}

BottomBarItem* DestinationDrag::targetAt(QPoint globalPos) const {
    for (BottomBarItem* item : parentWidget()->findChildren<BottomBarItem*>()) {
        if (!item->isVisible())
            continue;
        // Compared in global coordinates; an item that refuses the destination is passed over and
        // the search goes on.
        if (QRect(item->mapToGlobal(QPoint(0, 0)), item->size()).contains(globalPos) && item->accepts(m_destination))
            return item;
    }
    return nullptr;
}

void DestinationDrag::setHovered(BottomBarItem* item) {
    if (m_hovered == item)
        return;
    if (m_hovered)
        m_hovered->setDropHover(false);
    m_hovered = item;
    if (item)
        item->setDropHover(true);
}

void DestinationDrag::moveTo(QPoint globalPos) {
    const QPoint local = parentWidget()->mapFromGlobal(globalPos);
    move(local - QPoint(width() / 2, height() / 2));
    setHovered(targetAt(globalPos));
}

void DestinationDrag::dropAt(QPoint globalPos) {
    if (m_finished)
        return;
    BottomBarItem* target = targetAt(globalPos);
    const NavDestinationId destination = m_destination;
    finish();
    if (target)
        target->acceptDrop(destination);
}

void DestinationDrag::cancel() {
    finish();
}

void DestinationDrag::finish() {
    if (m_finished)
        return;
    // Set before anything else, so a cancel or drop arriving from a callback below does nothing.
    m_finished = true;
    setHovered(nullptr);
    releaseMouse();
    hide();
    // Cleared before onEnd, which therefore sees no active drag.
    if (current() == this)
        current() = nullptr;
    if (m_onEnd)
        m_onEnd();
    // Deferred because finish usually runs inside this widget's own mouse or key handler.
    deleteLater();
}

void DestinationDrag::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(0.9);
    p.drawPixmap(0, 0, m_image);
}

void DestinationDrag::mouseMoveEvent(QMouseEvent* event) {
    moveTo(event->globalPosition().toPoint());
}

void DestinationDrag::mouseReleaseEvent(QMouseEvent* event) {
    dropAt(event->globalPosition().toPoint());
}

void DestinationDrag::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        cancel();
    else
        QWidget::keyPressEvent(event);
}

} // namespace korvella
