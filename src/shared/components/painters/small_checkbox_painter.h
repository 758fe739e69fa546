#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace korvella {

// The smaller accent check-box of task-creation forms.
struct SmallCheckboxPainter {
    double fill = 0;
    double check = 0;
    double strokeWidth = 1.5;
    QColor ringColor;
    QColor fillColor{0xE2, 0x72, 0x5B};
    QColor checkColor = Qt::white;

    void paint(QPainter& painter, const QRectF& box) const;
    bool shouldRepaint(const SmallCheckboxPainter& old) const;
};

} // namespace korvella
