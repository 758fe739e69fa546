#include "app/shell/sidebar_footer_button.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <QPainter>

namespace korvella {

SidebarFooterButton::SidebarFooterButton(char32_t glyph, QString tooltip, std::function<void()> onPressed,
                                         QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_glyph(glyph) {
    setAccessibleName(tooltip);
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(side, side);
}

void SidebarFooterButton::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void SidebarFooterButton::setGlyph(char32_t glyph) {
    m_glyph = glyph;
    update();
}

SidebarFooterButton::Look SidebarFooterButton::lookFor(bool selected, bool hovered, const AppColors& colors) {
    if (selected)
        return {withOpacity(accentColor, 0.10), accentColor};
    if (hovered)
        return {withOpacity(accentColor, 0.08), accentColor};
    return {QColor(), colors.textSecondary};
}

void SidebarFooterButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Look look = lookFor(m_selected, hovered(), AppColors::of(this));
    const QRectF box(rect());
    if (look.fill.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(look.fill);
        p.drawRoundedRect(box, 8, 8);
    }
    if (const double angle = iconRotation(); angle != 0) {
        p.translate(box.center());
        p.rotate(angle);
        p.translate(-box.center());
    }
    IconPainter::paint(p, box, m_glyph, 20, look.icon);
    p.resetTransform();
    if (keyboardFocus())
        paintFocusRing(p, box, 8);
}

} // namespace korvella
