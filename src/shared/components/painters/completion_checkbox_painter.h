#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace korvella {

// The circular completion check-box of task rows, with a faint tick as hover preview.
struct CompletionCheckboxPainter {
    double fill = 0;
    double check = 0;
    double strokeWidth = 1.5;
    QColor ringColor; // the border
    QColor fillColor;
    QColor checkColor = Qt::white;
    double hover = 0; // 0, or 0.4 while hovered

    void paint(QPainter& painter, const QRectF& box) const;
    bool shouldRepaint(const CompletionCheckboxPainter& old) const;
};

} // namespace korvella
