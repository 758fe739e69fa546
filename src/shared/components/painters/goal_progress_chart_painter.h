#pragma once

#include <QList>
#include <QPainter>
#include <QRectF>

namespace korvella {

// A filled line chart of progress values, oldest first, scaled to maxValue.
struct GoalProgressChartPainter {
    QList<double> values;
    double maxValue = 1;

    void paint(QPainter& painter, const QRectF& box) const;
    bool shouldRepaint(const GoalProgressChartPainter& old) const;
    // The chart's points in box coordinates; a non-positive maxValue puts every point on the bottom edge.
    QList<QPointF> points(const QSizeF& size) const;
};

} // namespace korvella
