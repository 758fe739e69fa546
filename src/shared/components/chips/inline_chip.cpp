/*
 * Measures and paints a one-line chip described by its Look. Its width is split into fixedWidth(),
 * for everything but the text, and textWidth(): sizeHint() adds the two, minimumSizeHint() leaves
 * the text out, and shownText() cuts the text to what the real width leaves. The measured text
 * width is cached in m_naturalWidth, so whatever changes the text or its font must set it back to
 * -1.
 */
#include "shared/components/chips/inline_chip.h"

#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {

QColor ChipColor::resolve(const QWidget* context) const {
    // A palette slot wins over the fixed colour and is looked up at each call.
    QColor c = slot ? AppColors::of(context).*slot : fixed;
    // Opacity multiplies the alpha the colour already has: 0.5 at an opacity of 0.5 ends at 0.25.
    if (opacity < 1)
        c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

InlineChip::InlineChip(QWidget* parent)
    : InlineChip(Look(), parent) {}

InlineChip::InlineChip(Look look, QWidget* parent)
    : QWidget(parent)
    , m_look(std::move(look)) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAccessibleName(m_look.text);
}

void InlineChip::setLook(Look look) {
    m_look = std::move(look);
    // Without this reset the new text would be laid out with the old one's width.
    m_naturalWidth = -1;
    setAccessibleName(m_look.text);
    updateGeometry();
    update();
}

double InlineChip::textWidth() const {
    if (m_look.text.isEmpty())
        return 0;
    // Measured once per look: every paint asks, and shaping the text again each time showed in profiles.
    if (m_naturalWidth < 0)
        m_naturalWidth = std::ceil(QFontMetricsF(m_look.style.font()).horizontalAdvance(m_look.text));
    // The cache holds the uncapped width and the limit is applied on return: 80 with a limit of 50
    // gives 50.
    return m_look.maxTextWidth > 0 ? std::min(m_naturalWidth, m_look.maxTextWidth) : m_naturalWidth;
}

void InlineChip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        m_naturalWidth = -1;
    QWidget::changeEvent(event);
}

// Everything but the text.
double InlineChip::fixedWidth() const {
    double w = m_look.padding.left() + m_look.padding.right() + m_look.trailing;
    if (m_look.dotColor)
        w += m_look.dotSize + m_look.dotGap;
    // The gap counts only when text follows: with the default sizes 11 + 2 = 13, or 11 for a lone
    // icon.
    if (m_look.glyph)
        w += m_look.iconSize + (m_look.text.isEmpty() ? 0 : m_look.iconGap);
    return w;
}

QSize InlineChip::sizeHint() const {
    // A chip without text is only as tall as its icon or dot plus padding, not a full text line.
    const double line = m_look.text.isEmpty() ? 0 : std::ceil(m_look.style.lineHeight());
    const double content =
        std::max({line, m_look.glyph ? m_look.iconSize : 0.0, m_look.dotColor ? m_look.dotSize : 0.0});
    return {int(std::ceil(fixedWidth() + textWidth())),
            int(std::ceil(content + m_look.padding.top() + m_look.padding.bottom()))};
}

// Leaving the text out lets a layout squeeze the chip until only its marks remain.
QSize InlineChip::minimumSizeHint() const {
    return {int(std::ceil(fixedWidth())), sizeHint().height()};
}

QString InlineChip::shownText() const {
    // textWidth() also fills m_naturalWidth, which is read below, so it has to run first. With 80
    // px of text, a chip 60 px wide and 20 px fixed, the room is 40.
    const double room = std::min(textWidth(), double(width()) - fixedWidth());
    if (m_look.text.isEmpty() || room <= 0)
        return {};
    if (m_look.maxTextWidth <= 0 && room >= m_naturalWidth)
        return m_look.text;
    // The half pixel keeps text that fits exactly from being cut through rounding.
    return QFontMetricsF(m_look.style.font()).elidedText(m_look.text, Qt::ElideRight, room + 0.5);
}

void InlineChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0, 0, -m_look.trailing, 0);
    if (m_look.fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_look.fill->resolve(this));
        p.drawRoundedRect(pill, m_look.radius, m_look.radius);
    }
    const QRectF inner = pill.marginsRemoved(m_look.padding);
    // x moves from dot to glyph to text; the steps must match fixedWidth(), or the text gets more
    // or less room than was measured.
    double x = inner.left();
    const double mid = inner.center().y();
    if (m_look.dotColor) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_look.dotColor->resolve(this));
        p.drawEllipse(QRectF(x, mid - m_look.dotSize / 2, m_look.dotSize, m_look.dotSize));
        x += m_look.dotSize + m_look.dotGap;
    }
    if (m_look.glyph) {
        IconPainter::paint(p, QRectF(x, mid - m_look.iconSize / 2, m_look.iconSize, m_look.iconSize), m_look.glyph,
                           m_look.iconSize, m_look.iconColor.resolve(this));
        x += m_look.iconSize + m_look.iconGap;
    }
    const QString shown = shownText();
    if (shown.isEmpty())
        return;
    p.setFont(m_look.style.font());
    p.setPen(m_look.textColor.resolve(this));
    p.drawText(QRectF(x, inner.top(), inner.right() - x + 1, inner.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

} // namespace korvella
