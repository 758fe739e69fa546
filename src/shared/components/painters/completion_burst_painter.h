#pragma once

#include <QColor>
#include <QList>
#include <QPainter>
#include <QRectF>

namespace korvella {

// Eight dots flying outward from the centre, shrinking and fading.
struct CompletionBurstPainter {
    double progress = 0;
    QList<double> angles;
    QColor color;

    void paint(QPainter& painter, const QRectF& box) const;
    bool shouldRepaint(const CompletionBurstPainter& old) const;
};

} // namespace korvella
