#include "shared/components/sidebar/reorder_drop_slot.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/theme/app_colors.h"

#include <QPainter>

namespace korvella {

using namespace std::chrono_literals;

ReorderDropSlot::ReorderDropSlot(Accepts accepts, OnDrop onDrop, int index, double indent, QWidget* parent)
    : QWidget(parent)
    , m_accepts(std::move(accepts))
    , m_onDrop(std::move(onDrop))
    , m_index(index)
    , m_indent(indent)
    , m_fade(new AnimationController(this, 100ms)) {
    setObjectName(QStringLiteral("reorderDropSlot"));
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

bool ReorderDropSlot::acceptsDrag(const DragPayload& payload) const {
    return m_accepts && m_accepts(payload);
}

void ReorderDropSlot::dragEntered(const DragPayload&) {
    setHovering(true);
}

void ReorderDropSlot::dragLeft() {
    setHovering(false);
}

void ReorderDropSlot::dropped(const DragPayload& payload, QPoint) {
    setHovering(false);
    // The handler may rebuild the list this slot sits in; keep what it needs.
    const OnDrop onDrop = m_onDrop;
    const int index = m_index;
    if (onDrop)
        onDrop(payload, index);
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
