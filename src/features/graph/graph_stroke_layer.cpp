#include "features/graph/graph_stroke_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvella {

namespace {

// x × a / 255 on each byte of x, rounded (a from 0 to 255).
inline quint32 strokeByteMul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// Source-over of the premultiplied colour at `coverage` (0 to 255).
inline void strokeBlend(quint32& dst, quint32 premultiplied, quint32 coverage) {
    const quint32 src = strokeByteMul(premultiplied, coverage);
    dst = src + strokeByteMul(dst, 255 - (src >> 24));
}

inline quint32 strokeLerp(quint32 a, quint32 b, double t) {
    const quint32 w = quint32(std::clamp(int(std::lround(t * 255)), 0, 255));
    return strokeByteMul(a, 255 - w) + strokeByteMul(b, w);
}

// floor(v × 256) for |v| well below 2^15, without a library call.
inline int strokeFixed(double v) {
    return int(v * 256 + 8388608.0) - 8388608;
}

// One stroke along its major axis: `steep` when y is the major axis. (M0, m0) to (M1, m1) in major/minor
// coordinates with M1 > M0; `halfMinor` is half the thickness measured across the minor axis. Coordinates are
// worked in 1/256 of a pixel.
template <bool steep>
QRect strokeAlong(QImage& image, double M0, double m0, double M1, double m1, double halfMinor, double fade,
                  quint32 from, quint32 to) {
    const int majorSize = steep ? image.height() : image.width();
    const int minorSize = steep ? image.width() : image.height();
    const int first = std::max(0, int(M0 + 65536.0) - 65536);
    const int last = std::min(majorSize, -(int(-M1 + 65536.0) - 65536)); // exclusive
    if (first >= last)
        return {};
    const double slope = (m1 - m0) / (M1 - M0);
    const bool blend = from != to;
    const int weight = int(fade * 255 + 0.5);
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    int minMinor = minorSize;
    int maxMinor = -1;
    // A faint hairline (at most a fifth of full ink) takes one pixel a column, the nearest: the split between
    // two rows cannot be seen at that ink and halves the work of the many long edges of a zoomed-out view.
    if (!blend && halfMinor * 2 <= 1.5 && (from >> 24) * weight <= 255 * 51) {
        const quint32 full = strokeByteMul(from, quint32(weight));
        for (int major = first; major < last; ++major) {
            const double lo = std::max(M0, double(major));
            const double hi = std::min(M1, double(major + 1));
            const double across = m0 + slope * ((lo + hi) / 2 - M0);
            const int minor = strokeFixed(across) >> 8;
            if (minor < 0 || minor >= minorSize)
                continue;
            quint32* pixel = steep ? reinterpret_cast<quint32*>(bits + major * stride) + minor
                                   : reinterpret_cast<quint32*>(bits + minor * stride) + major;
            const quint32 src = hi - lo >= 1 ? full : strokeByteMul(from, quint32((hi - lo) * weight + 0.5));
            *pixel = src + strokeByteMul(*pixel, 255 - (src >> 24));
            minMinor = std::min(minMinor, minor);
            maxMinor = std::max(maxMinor, minor);
        }
    } else {
        for (int major = first; major < last; ++major) {
            const double lo = std::max(M0, double(major));
            const double hi = std::min(M1, double(major + 1));
            const double alongCover = hi - lo;
            if (alongCover <= 0)
                continue;
            const double centre = (lo + hi) / 2;
            const double across = m0 + slope * (centre - M0);
            const int top = strokeFixed(across - halfMinor);
            const int bottom = strokeFixed(across + halfMinor);
            const int r0 = std::max(0, top >> 8);
            const int r1 = std::min(minorSize, (bottom + 255) >> 8);
            if (r0 >= r1)
                continue;
            const quint32 colour = blend ? strokeLerp(from, to, (centre - M0) / (M1 - M0)) : from;
            const int columnWeight = alongCover >= 1 ? weight : int(alongCover * weight + 0.5);
            quint32* pixel = steep ? reinterpret_cast<quint32*>(bits + major * stride) + r0
                                   : reinterpret_cast<quint32*>(bits + r0 * stride) + major;
            for (int minor = r0; minor < r1; ++minor) {
                const int cover = std::min(bottom, (minor + 1) << 8) - std::max(top, minor << 8);
                const int c = (cover * columnWeight + 128) >> 8;
                if (c > 0)
                    strokeBlend(*pixel, colour, quint32(std::min(c, 255)));
                pixel = steep ? pixel + 1 : reinterpret_cast<quint32*>(reinterpret_cast<uchar*>(pixel) + stride);
            }
            minMinor = std::min(minMinor, r0);
            maxMinor = std::max(maxMinor, r1 - 1);
        }
    }
    if (maxMinor < minMinor)
        return {};
    return steep ? QRect(QPoint(minMinor, first), QPoint(maxMinor, last - 1))
                 : QRect(QPoint(first, minMinor), QPoint(last - 1, maxMinor));
}

} // namespace

void GraphStrokeLayer::begin(QSize size) {
    if (m_image.size() != size) {
        m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
    } else if (!m_touched.isEmpty()) {
        const qsizetype bytes = qsizetype(m_touched.width()) * 4;
        for (int y = m_touched.top(); y <= m_touched.bottom(); ++y)
            std::memset(m_image.scanLine(y) + qsizetype(m_touched.left()) * 4, 0, size_t(bytes));
    }
    m_touched = QRect();
}

void GraphStrokeLayer::stroke(QPointF a, QPointF b, double width, QRgb from, QRgb to) {
    if (!(width > 0) || m_image.isNull())
        return;
    const double thickness = std::max(width, 1.0);
    const double fade = std::min(width, 1.0);
    quint32 p0 = qPremultiply(from);
    quint32 p1 = qPremultiply(to);
    // Cut to the layer grown by the thickness, so far ends keep the coordinates small; a colour running along
    // the stroke is cut with it.
    {
        const double margin = thickness + 2;
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        double t0 = 0;
        double t1 = 1;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {a.x() + margin, m_image.width() + margin - a.x(), a.y() + margin,
                             m_image.height() + margin - a.y()};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                if (!(q[i] >= 0))
                    return;
                continue;
            }
            const double t = q[i] / p[i];
            if (p[i] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
            if (!(t0 <= t1))
                return;
        }
        if (t0 > 0 || t1 < 1) {
            if (p0 != p1) {
                const quint32 c0 = strokeLerp(p0, p1, t0);
                p1 = strokeLerp(p0, p1, t1);
                p0 = c0;
            }
            const QPointF start = a;
            a = start + QPointF(dx, dy) * t0;
            b = start + QPointF(dx, dy) * t1;
        }
    }
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double length = std::hypot(dx, dy);
    if (!(length > 0) || !std::isfinite(length))
        return;
    const double ux = dx / length * thickness / 2;
    const double uy = dy / length * thickness / 2;
    const QPointF start(a.x() - ux, a.y() - uy);
    const QPointF end(b.x() + ux, b.y() + uy);
    QRect rect;
    if (std::abs(dx) >= std::abs(dy)) {
        const double slope = dy / dx;
        const double half = thickness / 2 * std::sqrt(1 + slope * slope);
        rect = start.x() <= end.x()
                   ? strokeAlong<false>(m_image, start.x(), start.y(), end.x(), end.y(), half, fade, p0, p1)
                   : strokeAlong<false>(m_image, end.x(), end.y(), start.x(), start.y(), half, fade, p1, p0);
    } else {
        const double slope = dx / dy;
        const double half = thickness / 2 * std::sqrt(1 + slope * slope);
        rect = start.y() <= end.y()
                   ? strokeAlong<true>(m_image, start.y(), start.x(), end.y(), end.x(), half, fade, p0, p1)
                   : strokeAlong<true>(m_image, end.y(), end.x(), start.y(), start.x(), half, fade, p1, p0);
    }
    m_touched |= rect;
}

} // namespace korvella
