#pragma once

#include "shared/components/theme/box_shadow.h"

#include <QList>
#include <QRectF>

class QImage;
class QPainter;

namespace korvella {

// Paints box shadows under rounded rectangles from pre-blurred nine-slice pixmaps cached by shape, so a card
// of any size costs a few pixmap blits per shadow instead of a blur per paint.
class ShadowPainter {
public:
    // Paints `shadows` in order under a rounded rectangle `box` of corner `radius`.
    static void paint(QPainter& painter, const QRectF& box, qreal radius, const QList<BoxShadow>& shadows);

    // The blurred nine-slice source for one shadow (exposed for tests); its middle row and column are uniform.
    static QImage sliceSource(qreal radius, const BoxShadow& shadow);

    static int cacheSize();
    static void clearCache();
};

} // namespace korvella
