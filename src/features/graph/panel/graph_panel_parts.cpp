/*
 * Draws the text, divider and card surface of the graph panels. One routine splits a label's text
 * into lines, and both the height given to layouts and the painting use it, so the space reserved
 * matches what is drawn. Colours are looked up from the widget's palette at each paint.
 */
#include "features/graph/panel/graph_panel_parts.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace korvella {

GraphPanelText::GraphPanelText(const QString& text, TextStyle style, QColor AppColors::*color, int maxLines,
                               QWidget* parent)
    : QLabel(text, parent)
    , m_style(std::move(style))
    , m_color(color)
    , m_maxLines(std::max(1, maxLines)) {
    setFont(m_style.font());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // sizePolicy() returns a copy, so the changed policy has to be set back. Only labels of more
    // than one line make their height depend on their width.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(m_maxLines > 1);
    setSizePolicy(policy);
}

QStringList GraphPanelText::linesFor(int width) const {
    const QFontMetricsF metrics(font());
    const QString source = text();
    if (width <= 0 || source.isEmpty())
        return {source};
    QTextLayout layout(source, font());
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text and elides it to the width. With a
        // limit of 2, the first line wraps normally and the second holds everything after it.
        if (lines.size() == m_maxLines - 1) {
            lines << metrics.elidedText(source.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << source.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

int GraphPanelText::heightForWidth(int width) const {
    const qreal line = m_style.lineHeight();
    // Rounds up once, after multiplying: three lines of 19.5 give 59, not 60.
    return int(std::ceil(line * qreal(linesFor(width).size())));
}

QSize GraphPanelText::sizeHint() const {
    const QFontMetricsF metrics(font());
    // The spare pixel keeps rounding from eliding text that just fits.
    const int natural = int(std::ceil(metrics.horizontalAdvance(text()))) + 1;
    const int width = maximumWidth() < QWIDGETSIZE_MAX ? std::min(natural, maximumWidth()) : natural;
    return {width, int(std::ceil(m_style.lineHeight()))};
}

QSize GraphPanelText::minimumSizeHint() const {
    // Zero width lets a layout squeeze the label, which then elides.
    return {0, int(std::ceil(m_style.lineHeight()))};
}

void GraphPanelText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    QColor color = AppColors::of(this).*m_color;
    // Scales the palette colour's own alpha instead of replacing it.
    color.setAlphaF(color.alphaF() * m_alpha);
    painter.setPen(color);
    const qreal line = m_style.lineHeight();
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    qreal y = 0;
    for (const QString& text : linesFor(width())) {
        painter.drawText(QRectF(0, y, width(), line),
                         int(horizontal ? horizontal : Qt::AlignLeading) | Qt::AlignVCenter, text);
        y += line;
    }
}

GraphPanelDivider::GraphPanelDivider(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GraphPanelDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::of(this).border);
}

void paintGraphCard(QPainter& painter, const QRectF& box, const QWidget* themed) {
    const AppColors& colors = AppColors::of(themed);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.surfaceRaised);
    // The half-pixel inset keeps the 1 wide border, centred on its path, inside the box.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

} // namespace korvella
