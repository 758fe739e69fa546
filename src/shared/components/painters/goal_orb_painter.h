#pragma once

#include <QPainter>
#include <QRectF>

namespace korvella {

// The goal-achieved orb: body, rim, check mark, landing shadow and a pulse ring.
struct GoalOrbPainter {
    double scale = 1;
    double opacity = 1;
    double pulse = 0;

    void paint(QPainter& painter, const QRectF& box) const;
    bool shouldRepaint(const GoalOrbPainter& old) const;
};

} // namespace korvella
