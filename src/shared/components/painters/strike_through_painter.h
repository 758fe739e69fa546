#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace korvella {

// A horizontal line through the middle of the box, growing from the left.
struct StrikeThroughPainter {
    double progress = 0;
    QColor color;

    void paint(QPainter& painter, const QRectF& box) const;
    bool shouldRepaint(const StrikeThroughPainter& old) const;
};

} // namespace korvella
