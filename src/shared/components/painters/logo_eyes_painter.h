#pragma once

#include <QPainter>
#include <QPointF>
#include <QRectF>

namespace korvella {

// The logo's two eyes: pupils offset from the eye centres, lids closing as blink goes to 1.
struct LogoEyesPainter {
    QPointF leftPupil;
    QPointF rightPupil;
    double blink = 0;

    void paint(QPainter& painter, const QRectF& box) const;
    bool shouldRepaint(const LogoEyesPainter& old) const;
};

} // namespace korvella
