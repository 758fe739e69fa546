#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRgb>
#include <QSize>

#include <functional>
#include <vector>

namespace korvella {

// Straight anti-aliased strokes in device pixels on a transparent premultiplied layer, composited source-over.
// Qt's raster engine blends every stroke's spans through its thread pool, which costs more than the drawing for
// hundreds of long thin edges; this writes the pixels directly and is blitted once.
class GraphStrokeLayer {
public:
    // A clear layer of `size` device pixels whose top left is `origin` in the strokes' coordinates; what the last
    // frame touched is cleared, the buffer reused.
    void begin(QSize size, QPoint origin = QPoint());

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
    QPointF m_origin;
};

// A frame's strokes over a device of `size` pixels, kept until the end and then drawn a band of rows at a time
// through one small layer: a layer the size of the device is cleared, written and read back from memory every
// frame, while a band stays in the cache. The strokes of a band are drawn in the order given.
class GraphStrokeBands {
public:
    void begin(QSize size);
    void stroke(QPointF a, QPointF b, double width, QRgb from, QRgb to);
    void stroke(QPointF a, QPointF b, double width, QRgb colour) { stroke(a, b, width, colour, colour); }

    // Draws the strokes; `blit` gets each band that has ink, the part with ink of its image and where that part's
    // top left goes on the device.
    void draw(const std::function<void(const QImage& band, const QRect& inked, QPoint at)>& blit);

private:
    struct Stroke {
        QPointF a;
        QPointF b;
        double width;
        QRgb from;
        QRgb to;
    };
    QSize m_size;
    std::vector<Stroke> m_strokes;
    std::vector<int> m_bandStart;
    std::vector<int> m_bandStrokes;
    GraphStrokeLayer m_layer;
};

} // namespace korvella
