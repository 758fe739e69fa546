#include "shared/components/sidebar/sidebar_add_button.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QPainter>

namespace korvella {

namespace {
constexpr char32_t sidebarAddGlyph = 0xE047;
}

SidebarAddButton::SidebarAddButton(QString tooltip, std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent) {
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(24, 24);
}

void SidebarAddButton::setOpacity(double opacity) {
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void SidebarAddButton::paintEvent(QPaintEvent*) {
    if (m_opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    const QRectF box(rect());
    if (hovered()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accentColor, 0.10));
        p.drawRoundedRect(box, 6, 6);
    }
    IconPainter::paint(p, box, sidebarAddGlyph, 16, hovered() ? accentColor : AppColors::of(this).textSecondary);
    if (keyboardFocus())
        paintFocusRing(p, box, 6);
}

AddAreaButton::AddAreaButton(std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent) {
    setObjectName(QStringLiteral("addAreaButton"));
    setAccessibleName(QStringLiteral("Add Area"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(34);
}

void AddAreaButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(8, 1, -8, -1);
    const QColor color = hovered() ? accentColor : AppColors::of(this).textSecondary;
    if (hovered()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accentColor, 0.10));
        p.drawRoundedRect(box, 8, 8);
    }
    IconPainter::paint(p, QRectF(box.left() + 8, box.top(), 20, box.height()), sidebarAddGlyph, 18, color);
    p.setPen(color);
    p.setFont(TextStyle::make(13.5, 500).font());
    p.drawText(box.adjusted(36, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Add Area"));
    if (keyboardFocus())
        paintFocusRing(p, box, 8);
}

} // namespace korvella
