#include "shared/components/search/icon_button.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <QPainter>

namespace korvella {

IconButton::IconButton(char32_t glyph, double iconSize, QSize size, QString accessibleName,
                       std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_glyph(glyph)
    , m_iconSize(iconSize)
    , m_size(size) {
    setFixedSize(size);
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
}

void IconButton::setGlyph(char32_t glyph) {
    m_glyph = glyph;
    update();
}

void IconButton::setColor(const QColor& color) {
    m_color = color;
    update();
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.isValid() ? m_color : AppColors::of(this).textSecondary;
    const QRectF box(rect());
    if (hovered() || pressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, pressed() ? 0.16 : 0.08));
        p.drawEllipse(box);
    }
    IconPainter::paint(p, box, m_glyph, m_iconSize, color, m_mirror && layoutDirection() == Qt::RightToLeft);
    if (keyboardFocus())
        paintFocusRing(p, box, box.height() / 2);
}

} // namespace korvella
