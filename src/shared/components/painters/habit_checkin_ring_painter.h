#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace korvella {

// A progress arc on a track ring, or a full disc once the habit is done.
struct HabitCheckinRingPainter {
    double progress = 0;
    QColor color;
    QColor trackColor;
    bool completed = false;
    double strokeWidth = 3;

    void paint(QPainter& painter, const QRectF& box) const;
    bool shouldRepaint(const HabitCheckinRingPainter& old) const;
};

} // namespace korvella
