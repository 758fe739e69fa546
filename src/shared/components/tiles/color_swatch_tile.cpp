#include "shared/components/tiles/color_swatch_tile.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <QPainter>

namespace korvella {

ColorSwatchTile::ColorSwatchTile(Spec spec, std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_spec(std::move(spec)) {
    setFixedSize(m_spec.diameter, m_spec.diameter);
    refreshName();
}

void ColorSwatchTile::setSelected(bool selected) {
    if (selected == m_spec.selected)
        return;
    m_spec.selected = selected;
    refreshName();
    update();
}

void ColorSwatchTile::refreshName() {
    const QString name = m_spec.color ? colorToHex(*m_spec.color) : QStringLiteral("No color");
    setAccessibleName(m_spec.selected ? name + QStringLiteral(", Selected") : name);
    setToolTip(name);
}

std::optional<QColor> ColorSwatchTile::ringColorFor(const Spec& spec, const QColor& textPrimary) {
    if (!spec.selected)
        return std::nullopt;
    if (!spec.color)
        return accentColor;
    if (spec.ringIsTextColor)
        return textPrimary;
    return spec.borderColor.value_or(QColor(Qt::white));
}

void ColorSwatchTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF circle = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(m_spec.color.value_or(colors.surfaceSunken));
    p.drawEllipse(circle);
    if (!m_spec.color)
        IconPainter::paint(p, circle, noColorGlyph, 16,
                           m_spec.glyphColor.isValid() ? m_spec.glyphColor : colors.textSecondary);
    if (const auto ring = ringColorFor(m_spec, colors.textPrimary)) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(*ring, 2));
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    if (keyboardFocus())
        paintFocusRing(p, circle, circle.width() / 2);
}

} // namespace korvella
