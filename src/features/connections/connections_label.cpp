/*
 * Paints wrapped text and reports how tall it gets at a given width. Measuring and painting build
 * the same TextBlock from the same members, so the height a layout reserves matches what is drawn.
 */
#include "features/connections/connections_label.h"

#include "shared/utils/text_painting.h"

#include <QPainter>

#include <cmath>

namespace korvella {

ConnectionsLabel::ConnectionsLabel(QString text, TextStyle style, QColor AppColors::*color, int maxLines,
                                   QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_style(std::move(style))
    , m_color(color)
    , m_maxLines(maxLines) {
    setAccessibleName(m_text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ConnectionsLabel::setText(const QString& text) {
    // An equal text stops here, which spares a layout pass and a repaint.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

int ConnectionsLabel::heightForWidth(int width) const {
    const TextBlock block{m_style, m_text, Qt::AlignLeft, m_maxLines};
    // Rounded up so the last line is not cut: 33.2 becomes 34. A width of 0 is measured as 1.
    return int(std::ceil(block.measure(std::max(1, width)).height()));
}

QSize ConnectionsLabel::sizeHint() const {
    const TextBlock block{m_style, m_text, Qt::AlignLeft, m_maxLines};
    // The preferred size is what the text takes when measured at a width of 480.
    const QSizeF size = block.measure(480);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

QSize ConnectionsLabel::minimumSizeHint() const {
    return {0, int(std::ceil(m_style.lineHeight()))};
}

void ConnectionsLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TextBlock block{m_style, m_text, Qt::AlignLeft, m_maxLines};
    block.paint(p, QRectF(rect()), AppColors::of(this).*m_color);
}

} // namespace korvella
