#pragma once

#include "shared/components/theme/text_style.h"

#include <QPainter>
#include <QRectF>
#include <QString>

namespace korvella {

// How a painted paragraph is laid out: wrapped to a width, at the style's line height.
struct TextBlock {
    TextStyle style;
    QString text;
    Qt::Alignment alignment = Qt::AlignLeft;
    int maxLines = 0;            // 0: no limit; the last shown line is cut with "…"
    bool tabularFigures = false; // digits in cells of equal width, so counts do not jitter
    bool strikeOut = false;      // a line through the text (a completed item)

    // The style's font, struck out when asked.
    QFont font() const;

    QSizeF measure(double width) const;
    // Draws into rect (top-aligned); returns the height used.
    double paint(QPainter& painter, const QRectF& rect, const QColor& color) const;
};

// One line of text centred vertically in `box`, cut with an ellipsis where it does not fit; `strikeOut` draws the
// font's own line through it (the line is part of the text, so it is cut with it).
void paintOneLine(QPainter& painter, const QRectF& box, const TextStyle& style, const QString& text,
                  const QColor& color, bool strikeOut = false);

// The width of text with every digit in a cell as wide as the widest digit.
double tabularFiguresWidth(const QFont& font, const QString& text);
void drawTabularFigures(QPainter& painter, const QPointF& baselineStart, const QFont& font, const QString& text);

} // namespace korvella
