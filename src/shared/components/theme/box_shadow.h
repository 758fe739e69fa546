#pragma once

#include <QColor>
#include <QList>
#include <QPointF>

namespace korvella {

// One drop shadow as the palette declares it: colour, offset, blur and spread in logical pixels.
struct BoxShadow {
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;
    qreal spreadRadius = 0;

    friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

// Channel-by-channel blend of two colours, t in [0, 1].
QColor lerpColor(const QColor& a, const QColor& b, qreal t);

BoxShadow lerpShadow(const BoxShadow& a, const BoxShadow& b, qreal t);

// Pairs shadows by position; a shadow without a partner fades to transparent.
QList<BoxShadow> lerpShadows(const QList<BoxShadow>& a, const QList<BoxShadow>& b, qreal t);

} // namespace korvella
