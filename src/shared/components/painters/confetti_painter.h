#pragma once

#include <QColor>
#include <QList>
#include <QPainter>
#include <QRectF>

namespace korvella {

// One piece of confetti; positions are fractions of the box and cycles of the animation.
struct ConfettiParticle {
    double x = 0;
    QColor color;
    double width = 0;
    double height = 0;
    double phase = 0;
    double speed = 0;
    double sway = 0;
    double swayPhase = 0;
    double spin = 0;
};

// Falling, swaying, spinning confetti.
struct ConfettiPainter {
    double t = 0;
    QList<ConfettiParticle> particles;
    double opacity = 1;

    void paint(QPainter& painter, const QRectF& box) const;
    bool shouldRepaint(const ConfettiPainter& old) const;
};

} // namespace korvella
