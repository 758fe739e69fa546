#include "app/shell/sidebar_footer_button.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QPainter>

namespace korvella {

SidebarFooterButton::SidebarFooterButton(char32_t glyph, QString tooltip, std::function<void()> onPressed,
                                         QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_glyph(glyph)
    , m_hover(new AnimationController(this, std::chrono::milliseconds(200))) {
    connect(m_hover, &AnimationController::valueChanged, this, [this] { update(); });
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

double SidebarFooterButton::hoverProgress() const {
    return m_hover->value();
}

void SidebarFooterButton::enterEvent(QEnterEvent* event) {
    PressableControl::enterEvent(event);
    if (reduceMotionOf(this))
        m_hover->setValue(1);
    else
        m_hover->animateTo(1);
}

void SidebarFooterButton::leaveEvent(QEvent* event) {
    PressableControl::leaveEvent(event);
    if (reduceMotionOf(this))
        m_hover->setValue(0);
    else
        m_hover->animateTo(0);
}

SidebarFooterButton::Look SidebarFooterButton::lookFor(bool selected, double hover, const AppColors& colors) {
    if (selected)
        return {withOpacity(accentColor, 0.10), accentColor};
    if (hover >= 1)
        return {withOpacity(accentColor, 0.08), accentColor};
    if (hover > 0)
        return {withOpacity(accentColor, 0.08 * hover), blendColors(colors.textSecondary, accentColor, hover)};
    return {QColor(), colors.textSecondary};
}

void SidebarFooterButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Look look = lookFor(m_selected, m_hover->value(), AppColors::of(this));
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
