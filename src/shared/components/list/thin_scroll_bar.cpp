/*
 * Draws a scroll bar as just a rounded, translucent thumb, leaving range, dragging and hit-testing
 * to QScrollBar and the style. The thumb's place and length along the bar come from the style, its
 * thickness and radius from the theme's metrics.
 */
#include "shared/components/list/thin_scroll_bar.h"

#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme_metrics.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace korvella {

ThinScrollBar::ThinScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(orientation == Qt::Vertical ? QStringLiteral("Vertical scroll bar")
                                                  : QStringLiteral("Horizontal scroll bar"));
}

QSize ThinScrollBar::sizeHint() const {
    // Two pixels more than the thumb, which leaves one free on either side at this size.
    const int t = int(tokens::size.scrollbarThickness) + 2;
    return orientation() == Qt::Vertical ? QSize(t, 40) : QSize(40, t);
}

void ThinScrollBar::paintEvent(QPaintEvent*) {
    // With nothing to scroll no thumb is painted, and the translucent background leaves the bar
    // invisible.
    if (maximum() <= minimum())
        return;
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // The thumb goes where the style's hit-testing expects it, so dragging it works as usual.
    QRectF thumb = style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
    const qreal t = tokens::size.scrollbarThickness;
    if (orientation() == Qt::Vertical)
        thumb = QRectF(width() - t - 1, thumb.top(), t, thumb.height());
    else
        thumb = QRectF(thumb.left(), height() - t - 1, thumb.width(), t);
    QColor color = AppColors::of(this).textPrimary;
    color.setAlphaF(0.22f);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const qreal r = tokens::size.scrollbarRadius;
    p.drawRoundedRect(thumb, r, r);
}

} // namespace korvella
