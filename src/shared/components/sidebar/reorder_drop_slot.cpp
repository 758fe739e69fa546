#include "shared/components/sidebar/reorder_drop_slot.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/theme/app_colors.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

namespace korvella {

using namespace std::chrono_literals;

ReorderDropSlot::ReorderDropSlot(QString mimeType, int index, std::function<void(const QByteArray&, int)> onAccept,
                                 double indent, QWidget* parent)
    : QWidget(parent)
    , m_mimeType(std::move(mimeType))
    , m_index(index)
    , m_onAccept(std::move(onAccept))
    , m_indent(indent)
    , m_fade(new AnimationController(this, 100ms)) {
    setAcceptDrops(true);
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_fade, &AnimationController::valueChanged, this, [this] { update(); });
}

double ReorderDropSlot::lineOpacity() const {
    return m_fade->value();
}

void ReorderDropSlot::setHovering(bool hovering) {
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_fade->animateTo(hovering ? 1.0 : 0.0);
}

void ReorderDropSlot::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData() || !event->mimeData()->hasFormat(m_mimeType))
        return event->ignore();
    setHovering(true);
    event->acceptProposedAction();
}

void ReorderDropSlot::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData() && event->mimeData()->hasFormat(m_mimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ReorderDropSlot::dragLeaveEvent(QDragLeaveEvent* event) {
    setHovering(false);
    event->accept();
}

void ReorderDropSlot::dropEvent(QDropEvent* event) {
    if (!event->mimeData() || !event->mimeData()->hasFormat(m_mimeType))
        return event->ignore();
    const QByteArray item = event->mimeData()->data(m_mimeType);
    setHovering(false);
    event->acceptProposedAction();
    if (m_onAccept)
        m_onAccept(item, m_index);
}

void ReorderDropSlot::paintEvent(QPaintEvent*) {
    const double opacity = m_fade->value();
    if (opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    const double left = m_indent + 16;
    const double right = width() - 16;
    const double cy = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(accentColor);
    p.drawEllipse(QPointF(left + 3, cy), 3.0, 3.0);
    if (right > left + 6)
        p.drawRect(QRectF(left + 6, cy - 1, right - left - 6, 2));
}

} // namespace korvella
