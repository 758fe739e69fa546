/*
 * Decides when a control shows its focus ring and draws it; the two focus methods report a change
 * so that callers repaint only when needed.
 */
#include "shared/components/accessibility/focus_ring.h"

#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme_metrics.h"

#include <QFocusEvent>
#include <QPainter>

namespace korvella {

bool isKeyboardFocusReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
}

bool FocusRingState::focusIn(const QFocusEvent* event) {
    // A null event counts as pointer focus and hides the ring.
    const bool show = event && isKeyboardFocusReason(event->reason());
    const bool changed = show != m_visible;
    m_visible = show;
    return changed;
}

bool FocusRingState::focusOut() {
    const bool changed = m_visible;
    m_visible = false;
    return changed;
}

void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius) {
    const qreal w = tokens::size.focusRingWidth;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(accentColor, w));
    // The pen is centred on its path, so half its width goes inwards on each side: with width 2
    // and radius 8 the path has radius 7.
    const QRectF r = rect.adjusted(w / 2, w / 2, -w / 2, -w / 2);
    painter.drawRoundedRect(r, std::max<qreal>(0, radius - w / 2), std::max<qreal>(0, radius - w / 2));
    painter.restore();
}

} // namespace korvella
