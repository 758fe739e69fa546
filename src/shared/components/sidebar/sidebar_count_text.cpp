#include "shared/components/sidebar/sidebar_count_text.h"

#include "shared/components/theme/app_colors.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace korvella {

SidebarCountText::SidebarCountText(int count, QColor color, QWidget* parent)
    : QWidget(parent)
    , m_count(count)
    , m_color(std::move(color)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SidebarCountText::setCount(int count) {
    if (count == m_count)
        return;
    m_count = count;
    updateGeometry();
    update();
}

void SidebarCountText::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

TextStyle SidebarCountText::style() {
    return TextStyle::make(11, 600, 0, 1.2);
}

QSizeF SidebarCountText::measure(int count) {
    const TextStyle s = style();
    return {tabularFiguresWidth(s.font(), QString::number(count)), s.lineHeight()};
}

void SidebarCountText::paint(QPainter& painter, const QRectF& box, int count, const QColor& color, bool alignRight) {
    const QFont font = style().font();
    const QString text = QString::number(count);
    const double width = tabularFiguresWidth(font, text);
    const QFontMetricsF metrics(font);
    const double x = alignRight ? box.right() - width : box.left();
    const double baseline = box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    painter.save();
    painter.setPen(color);
    drawTabularFigures(painter, QPointF(x, baseline), font, text);
    painter.restore();
}

QSize SidebarCountText::sizeHint() const {
    const QSizeF size = measure(m_count);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void SidebarCountText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p, QRectF(rect()), m_count, m_color.isValid() ? m_color : AppColors::of(this).textSecondary);
}

} // namespace korvella
