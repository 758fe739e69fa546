#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace korvella {

// A countdown arc from twelve o'clock on a faint track.
struct CountdownRingPainter {
    double progress = 0;
    QColor color;
    QColor trackColor;
    double strokeWidth = 2;

    void paint(QPainter& painter, const QRectF& box) const;
    bool shouldRepaint(const CountdownRingPainter& old) const; // colours alone never repaint
};

} // namespace korvella
