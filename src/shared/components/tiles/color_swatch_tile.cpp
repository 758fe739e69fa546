/*
 * Paints a round, pressable colour swatch, or a "no color" choice when the spec has no colour. The
 * spec drives both the accessible name and the painting, so setSelected updates the two together.
 * Palette colours are looked up on each paint, so a theme change needs only a repaint.
 */
#include "shared/components/tiles/color_swatch_tile.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <QPainter>

namespace korvella {

namespace {
constexpr char32_t kSwatchCheckGlyph = 0xE156; // check
} // namespace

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
    // Selection is spoken through the accessible name only; the tooltip stays the bare colour
    // name.
    setAccessibleName(m_spec.selected ? name + QStringLiteral(", Selected") : name);
    setToolTip(name);
}

std::optional<QColor> ColorSwatchTile::ringColorFor(const Spec& spec, const QColor& textPrimary) {
    if (!spec.selected)
        return std::nullopt;
    // The order of the tests matters: a selected "no color" tile gets the accent ring even when
    // ringIsTextColor is set.
    if (!spec.color)
        return accentColor;
    if (spec.ringIsTextColor)
        return textPrimary;
    return spec.borderColor.value_or(QColor(Qt::white));
}

QColor ColorSwatchTile::checkColorOn(const QColor& color) {
    const QColor white(Qt::white);
    const QColor ink(0x1C, 0x1A, 0x19);
    // Picks whichever of white and dark ink contrasts more with the swatch; a tie goes to white.
    return contrastRatio(white, color) >= contrastRatio(ink, color) ? white : ink;
}

void ColorSwatchTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF circle = QRectF(rect());
    // Both flags are needed for the inset and check mark, while the ring below depends on selected
    // alone.
    const bool marked = m_spec.markSelected && m_spec.selected;
    // A marked choice shrinks inside its ring, so the ring stands apart on any background.
    const QRectF disc = marked ? circle.adjusted(5, 5, -5, -5) : circle;
    p.setPen(Qt::NoPen);
    p.setBrush(m_spec.color.value_or(colors.surfaceSunken));
    p.drawEllipse(disc);
    if (!m_spec.color)
        IconPainter::paint(p, disc, noColorGlyph, marked ? 14 : 16,
                           m_spec.glyphColor.isValid() ? m_spec.glyphColor : colors.textSecondary);
    else if (marked)
        IconPainter::paint(p, disc, kSwatchCheckGlyph, 16, checkColorOn(*m_spec.color));
    if (const auto ring = ringColorFor(m_spec, colors.textPrimary)) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(*ring, 2));
        // The 2-pixel pen is centred 1 pixel in, so the ring covers the outer 2 pixels and is not
        // clipped. With the disc inset by 5, a 3-pixel gap remains.
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    if (keyboardFocus())
        paintFocusRing(p, circle, circle.width() / 2);
}

} // namespace korvella
