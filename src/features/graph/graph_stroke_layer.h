#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRgb>
#include <QSize>

namespace korvella {

// Straight anti-aliased strokes in device pixels on a transparent premultiplied layer, composited source-over.
// Qt's raster engine blends every stroke's spans through its thread pool, which costs more than the drawing for
// hundreds of long thin edges; this writes the pixels directly and is blitted once.
class GraphStrokeLayer {
public:
    // A clear layer of `size` device pixels; what the last frame touched is cleared, the buffer reused.
    void begin(QSize size);

    // A stroke from a to b, `width` device pixels wide (thinner than one pixel is one pixel at that fraction of
    // the alpha), its ends squared off half a width beyond a and b. The colour runs from `from` at a to `to` at b
    // (non-premultiplied ARGB).
    void stroke(QPointF a, QPointF b, double width, QRgb from, QRgb to);
    void stroke(QPointF a, QPointF b, double width, QRgb colour) { stroke(a, b, width, colour, colour); }

    const QImage& image() const { return m_image; }
    // The pixels written since begin (empty when none).
    QRect touched() const { return m_touched; }

private:
    QImage m_image;
    QRect m_touched;
};

} // namespace korvella
