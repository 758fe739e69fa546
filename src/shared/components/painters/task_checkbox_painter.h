#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace korvella {

// The circular completion check-box of task rows, with a faint tick as hover preview.
struct TaskCheckboxPainter {
    double fill = 0;
    double check = 0;
    QColor ringColor;
    QColor fillColor;
    double hover = 0; // 0, or 0.4 while hovered

    void paint(QPainter& painter, const QRectF& box) const;
    bool shouldRepaint(const TaskCheckboxPainter& old) const;
};

} // namespace korvella
