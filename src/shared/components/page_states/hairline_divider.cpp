/*
 * Paints a thin line across a widget fixed at 1 pixel high, inset at its two ends.
 */
#include "shared/components/page_states/hairline_divider.h"

#include "shared/components/theme/app_colors.h"

#include <QPainter>

namespace korvella {

HairlineDivider::HairlineDivider(double indent, double endIndent, QWidget* parent)
    : QWidget(parent)
    , m_indent(indent)
    , m_endIndent(endIndent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void HairlineDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The indent belongs to the leading edge: 16 and 0 at width 100 give 16 to 100, or 0 to 84
    // right to left.
    const double start = rtl ? m_endIndent : m_indent;
    const double end = width() - (rtl ? m_indent : m_endIndent);
    if (end <= start)
        return;
    p.fillRect(QRectF(start, 0.25, end - start, 0.5), AppColors::of(this).border);
}

} // namespace korvella
