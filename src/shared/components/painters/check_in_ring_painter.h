#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace korvella {

// A progress arc on a track ring, or (out of ring mode) a full disc once the habit is done.
struct CheckInRingPainter {
    double progress = 0;
    QColor color;
    QColor trackColor;
    bool ringMode = true;
    double strokeWidth = 3; // 4 on buttons of 56 and more

    void paint(QPainter& painter, const QRectF& box) const;
    bool shouldRepaint(const CheckInRingPainter& old) const;
};

} // namespace korvella
