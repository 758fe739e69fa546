#include "shared/components/rows/themed_check_box.h"

#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace korvella {

namespace {
constexpr int kTextGap = 8;
constexpr double kBoxRadius = 4;
} // namespace

ThemedCheckBox::ThemedCheckBox(QWidget* parent)
    : QCheckBox(parent) {
    setCursor(Qt::PointingHandCursor);
}

QSize ThemedCheckBox::sizeHint() const {
    if (text().isEmpty())
        return {boxSize + 2, boxSize + 2};
    const QFontMetrics metrics(font());
    return {boxSize + 2 + kTextGap + metrics.horizontalAdvance(text()), std::max(boxSize + 2, metrics.height())};
}

void ThemedCheckBox::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = event->reason() != Qt::MouseFocusReason;
    QCheckBox::focusInEvent(event);
}

bool ThemedCheckBox::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void ThemedCheckBox::paintEvent(QPaintEvent*) {
    const AppColors& colors = AppColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(1.5, (height() - boxSize) / 2.0, boxSize - 1, boxSize - 1);
    const bool on = checkState() != Qt::Unchecked;
    QColor fill = on ? accentColor : colors.surface;
    QColor ring = on ? accentColor : colors.controlRing;
    if (!isEnabled()) {
        fill.setAlphaF(0.4f);
        ring.setAlphaF(0.4f);
    }
    p.setPen(QPen(ring, 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(box, kBoxRadius, kBoxRadius);
    if (checkState() == Qt::Checked) {
        QPainterPath tick;
        tick.moveTo(box.left() + box.width() * 0.25, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
        tick.lineTo(box.left() + box.width() * 0.76, box.top() + box.height() * 0.32);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else if (checkState() == Qt::PartiallyChecked) {
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(box.left() + 4.5, box.center().y()), QPointF(box.right() - 4.5, box.center().y()));
    }
    // The ring only for keyboard focus, as the kit's other controls.
    if (hasFocus() && m_keyboardFocus) {
        p.setPen(QPen(withOpacity(accentColor, 0.6), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(-2, -2, 2, 2), kBoxRadius + 2, kBoxRadius + 2);
    }
    if (!text().isEmpty()) {
        p.setPen(isEnabled() ? colors.textPrimary : colors.textTertiary);
        p.setFont(font());
        p.drawText(QRectF(boxSize + 2 + kTextGap, 0, width() - boxSize - 2 - kTextGap, height()),
                   int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, text());
    }
}

} // namespace korvella
