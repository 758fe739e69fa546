#pragma once

#include "shared/components/theme/box_shadow.h"

#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;

namespace korvella {

// A rounded box (its shadow, its fill, then an outline inset by `outlineInset`) drawn once into a pixmap and blitted
// after that. An antialiased fill of a tall box is split into many spans, which the raster engine hands to its thread
// pool; a blit of the same pixels is one pass. Boxes that change every frame (an animated colour) are drawn directly.
struct RoundedBoxLook {
    qreal radius = 0;
    QColor fill;
    QColor outline;
    qreal outlineWidth = 0;
    qreal outlineInset = 0;
    std::optional<BoxShadow> shadow;
    friend bool operator==(const RoundedBoxLook&, const RoundedBoxLook&) = default;
};

class RoundedBoxCache {
public:
    // Paints `look` over `box`; from the cache when `cacheable` and the painter only moves by whole pixels.
    static void paint(QPainter& painter, const QRectF& box, const RoundedBoxLook& look, bool cacheable = true);
    // The same box painted straight onto the painter (what a cached copy must match).
    static void paintDirect(QPainter& painter, const QRectF& box, const RoundedBoxLook& look);

    static int cacheSize();
    static void clearCache();
};

} // namespace korvella
