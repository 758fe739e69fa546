#include "shared/components/tiles/compact_icon_button.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <QPainter>

#include <cmath>

namespace korvella {

CompactIconButton::CompactIconButton(char32_t icon, double size, QColor color, std::function<void()> onTap,
                                     const QString& accessibleName, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_icon(icon)
    , m_size(size)
    , m_color(color) {
    setFixedSize(sizeHint());
    if (!accessibleName.isEmpty()) {
        setAccessibleName(accessibleName);
        setToolTip(accessibleName);
    }
}

void CompactIconButton::setIcon(char32_t icon) {
    m_icon = icon;
    update();
}

void CompactIconButton::setColor(const QColor& color) {
    m_color = color;
    update();
}

void CompactIconButton::setMirroredInRightToLeft(bool on) {
    m_mirror = on;
    update();
}

QSize CompactIconButton::sizeHint() const {
    return {int(std::ceil(m_size + 2 * kHorizontalPadding)), int(std::ceil(m_size + 2 * kVerticalPadding))};
}

void CompactIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF glyphBox =
        QRectF(rect()).adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding);
    QColor color = m_color.isValid() ? m_color : AppColors::of(this).textSecondary;
    if (!isEnabled())
        color = withOpacity(color, color.alphaF() * 0.38);
    else if (pressed())
        color = withOpacity(color, color.alphaF() * 0.7);
    IconPainter::paint(p, glyphBox, m_icon, m_size, color, m_mirror && layoutDirection() == Qt::RightToLeft);
    if (keyboardFocus())
        paintFocusRing(p, QRectF(rect()), 4);
}

} // namespace korvella
