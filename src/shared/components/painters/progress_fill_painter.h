#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace korvella {

// A faint ring whose inner disc fills from the bottom up to a share of its height.
struct ProgressFillPainter {
    double progress = 0;
    QColor color;

    void paint(QPainter& painter, const QRectF& box) const;
    bool shouldRepaint(const ProgressFillPainter& old) const;
};

} // namespace korvella
