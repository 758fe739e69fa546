#include "shared/components/tiles/icon_choice_tile.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_table.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <QPainter>

namespace korvella {

IconChoiceTile::IconChoiceTile(Spec spec, std::function<void()> onTap, QWidget* parent)
    : PressableControl(std::move(onTap), parent)
    , m_spec(std::move(spec)) {
    setFixedSize(m_spec.side, m_spec.side);
    refreshName();
}

void IconChoiceTile::setSelected(bool selected) {
    if (selected == m_spec.selected)
        return;
    m_spec.selected = selected;
    refreshName();
    update();
}

void IconChoiceTile::setColor(std::optional<QColor> color) {
    m_spec.color = std::move(color);
    update();
}

void IconChoiceTile::refreshName() {
    // The icon's own name, with spaces for the underscores ("folder", "work outline").
    const char* ligature = iconLigature(m_spec.glyph);
    QString name =
        ligature ? QString::fromLatin1(ligature).replace(QLatin1Char('_'), QLatin1Char(' ')) : QStringLiteral("Icon");
    setAccessibleName(m_spec.selected ? name + QStringLiteral(", Selected") : name);
}

IconChoiceTile::Look IconChoiceTile::lookFor(const Spec& spec, const QColor& sidebarColor,
                                             const QColor& secondaryText) {
    if (spec.selected) {
        const QColor tint = spec.color.value_or(accentColor);
        return {withOpacity(tint, 0.15), tint, tint};
    }
    return {sidebarColor, std::nullopt, spec.idleGlyphColor.isValid() ? spec.idleGlyphColor : secondaryText};
}

void IconChoiceTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const Look look = lookFor(m_spec, colors.surfaceSunken, colors.textSecondary);
    const QRectF box = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(look.fill);
    p.drawRoundedRect(box, 8, 8);
    if (look.border) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(*look.border, 2));
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
    }
    IconPainter::paint(p, box, m_spec.glyph, m_spec.glyphSize, look.glyph);
    if (keyboardFocus())
        paintFocusRing(p, box, 8);
}

} // namespace korvella
