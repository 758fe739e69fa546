#include "features/graph/graph_stroke_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvella {

namespace {

// The four bytes of x spread over a 64-bit word, a byte of room above each, so one multiply scales them all.
inline quint64 strokeSpread(quint32 x) {
    return (quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL;
}

// spread × a / 255 on each byte, rounded (a from 0 to 255), packed back.
inline quint32 strokeSpreadMul(quint64 spread, quint32 a) {
    quint64 t = spread * a;
    t = ((t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8) & 0x00ff00ff00ff00ffULL;
    return quint32(t) | quint32(t >> 24);
}

// x × a / 255 on each byte of x, rounded (a from 0 to 255).
inline quint32 strokeByteMul(quint32 x, quint32 a) {
    return strokeSpreadMul(strokeSpread(x), a);
}

// Source-over of a premultiplied source.
inline void strokeOver(quint32& dst, quint32 src) {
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

// One column of a stroke: the rows from `top` to `bottom` (in 1/256 of a pixel) across the minor axis at `major`,
// each at the part of it covered; inlined by force, as the compiler would leave it a call on the hottest path.
template <bool steep>
Q_ALWAYS_INLINE void strokeColumn(uchar* bits, qsizetype stride, int minorSize, int major, int top, int bottom,
                                  quint64 colour, int columnWeight, int& minMinor, int& maxMinor) {
    const int r0 = std::max(0, top >> 8);
    const int r1 = std::min(minorSize, (bottom + 255) >> 8);
    if (r0 >= r1)
        return;
    const qsizetype next = steep ? 1 : stride / 4;
    quint32* pixel = steep ? reinterpret_cast<quint32*>(bits + major * stride) + r0
                           : reinterpret_cast<quint32*>(bits + r0 * stride) + major;
    int rowTop = r0 << 8;
    for (int minor = r0; minor < r1; ++minor, rowTop += 256, pixel += next) {
        const int cover = std::min(bottom, rowTop + 256) - std::max(top, rowTop);
        // At most 255: cover is at most 256 and the weight at most 255.
        const int c = (cover * columnWeight + 128) >> 8;
        if (c > 0)
            strokeOver(*pixel, strokeSpreadMul(colour, quint32(c)));
    }
    minMinor = std::min(minMinor, r0);
    maxMinor = std::max(maxMinor, r1 - 1);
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
            strokeOver(*pixel, src);
            minMinor = std::min(minMinor, minor);
            maxMinor = std::max(maxMinor, minor);
        }
    } else {
        const quint64 solid = strokeSpread(from);
        auto colourAt = [&](double centre) {
            return blend ? strokeSpread(strokeLerp(from, to, (centre - M0) / (M1 - M0))) : solid;
        };
        // A column the stroke covers only part of along its length, at an end.
        auto partColumn = [&](int major) {
            const double lo = std::max(M0, double(major));
            const double hi = std::min(M1, double(major + 1));
            const double alongCover = hi - lo;
            if (alongCover <= 0)
                return;
            const double centre = (lo + hi) / 2;
            const double across = m0 + slope * (centre - M0);
            strokeColumn<steep>(bits, stride, minorSize, major, strokeFixed(across - halfMinor),
                                strokeFixed(across + halfMinor), colourAt(centre),
                                alongCover >= 1 ? weight : int(alongCover * weight + 0.5), minMinor, maxMinor);
        };
        const int wholeFirst = std::max(first, -(int(-M0 + 65536.0) - 65536));
        const int wholeLast = std::min(last, int(M1 + 65536.0) - 65536); // exclusive
        if (wholeFirst >= wholeLast) {
            for (int major = first; major < last; ++major)
                partColumn(major);
        } else {
            for (int major = first; major < wholeFirst; ++major)
                partColumn(major);
            // The whole columns step the centre line in fixed point (2^-24 of a pixel): a long stroke spends its
            // time here, and the float work per column cost more than the blending.
            constexpr double kUnit = 16777216.0;
            auto fixed = [](double v) { return v >= 0 ? (long long)(v + 0.5) : -(long long)(0.5 - v); };
            long long across = fixed((m0 + slope * (wholeFirst + 0.5 - M0)) * kUnit);
            const long long step = fixed(slope * kUnit);
            const long long half = fixed(halfMinor * kUnit);
            for (int major = wholeFirst; major < wholeLast; ++major, across += step)
                strokeColumn<steep>(bits, stride, minorSize, major, int((across - half) >> 16),
                                    int((across + half) >> 16), blend ? colourAt(major + 0.5) : solid, weight, minMinor,
                                    maxMinor);
            for (int major = wholeLast; major < last; ++major)
                partColumn(major);
        }
    }
    if (maxMinor < minMinor)
        return {};
    return steep ? QRect(QPoint(minMinor, first), QPoint(maxMinor, last - 1))
                 : QRect(QPoint(first, minMinor), QPoint(last - 1, maxMinor));
}

} // namespace

void GraphStrokeLayer::begin(QSize size, QPoint origin) {
    m_origin = origin;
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
    a -= m_origin;
    b -= m_origin;
    const double thickness = std::max(width, 1.0);
    const double fade = std::min(width, 1.0);
    quint32 p0 = qPremultiply(from);
    quint32 p1 = qPremultiply(to);
    // Cut to the layer grown by the thickness, so far ends keep the coordinates small; a colour running along
    // the stroke is cut with it. Most strokes (the dashes all) lie inside and skip the divisions.
    const double margin = thickness + 2;
    const bool inside = std::min(a.x(), b.x()) >= -margin && std::max(a.x(), b.x()) <= m_image.width() + margin &&
                        std::min(a.y(), b.y()) >= -margin && std::max(a.y(), b.y()) <= m_image.height() + margin;
    if (!inside) {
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
    const double length = std::sqrt(dx * dx + dy * dy);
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
    // By hand: QRect's union is a call, and a frame makes thousands of short dashes.
    if (rect.isEmpty())
        return;
    m_touched =
        m_touched.isEmpty()
            ? rect
            : QRect(QPoint(std::min(m_touched.left(), rect.left()), std::min(m_touched.top(), rect.top())),
                    QPoint(std::max(m_touched.right(), rect.right()), std::max(m_touched.bottom(), rect.bottom())));
}

namespace {

// About 400 KB of layer a band (64 rows of 1,600): it stays in the cache, and few strokes are cut by many bands.
int strokeBandRows(int width) {
    return std::clamp(102400 / std::max(1, width), 8, 256);
}

} // namespace

void GraphStrokeBands::begin(QSize size) {
    m_size = size;
    m_strokes.clear();
}

void GraphStrokeBands::stroke(QPointF a, QPointF b, double width, QRgb from, QRgb to) {
    if (width > 0)
        m_strokes.push_back({a, b, width, from, to});
}

void GraphStrokeBands::draw(const std::function<void(const QImage&, const QRect&, QPoint)>& blit) {
    if (m_size.isEmpty() || m_strokes.empty())
        return;
    const int rows = strokeBandRows(m_size.width());
    const int bands = (m_size.height() + rows - 1) / rows;
    // Each stroke listed under every band its rows (grown by its caps and a pixel) may reach, in stroke order.
    auto bandsOf = [&](const Stroke& s) -> std::pair<int, int> {
        const double reach = std::max(s.width, 1.0) + 2;
        const double top = std::min(s.a.y(), s.b.y()) - reach;
        const double bottom = std::max(s.a.y(), s.b.y()) + reach;
        if (!(bottom >= 0 && top < m_size.height()))
            return {0, -1};
        return {int(std::max(top, 0.0)) / rows, std::min(bands - 1, int(std::min(bottom, 1e9)) / rows)};
    };
    m_bandStart.assign(size_t(bands) + 1, 0);
    for (const Stroke& s : m_strokes) {
        const auto [first, last] = bandsOf(s);
        for (int band = first; band <= last; ++band)
            ++m_bandStart[size_t(band) + 1];
    }
    for (int band = 0; band < bands; ++band)
        m_bandStart[size_t(band) + 1] += m_bandStart[size_t(band)];
    m_bandStrokes.resize(size_t(m_bandStart.back()));
    std::vector<int> fill(m_bandStart.begin(), m_bandStart.end() - 1);
    for (int i = 0; i < int(m_strokes.size()); ++i) {
        const auto [first, last] = bandsOf(m_strokes[size_t(i)]);
        for (int band = first; band <= last; ++band)
            m_bandStrokes[size_t(fill[size_t(band)]++)] = i;
    }
    for (int band = 0; band < bands; ++band) {
        const int from = m_bandStart[size_t(band)];
        const int to = m_bandStart[size_t(band) + 1];
        if (from == to)
            continue;
        const int top = band * rows;
        m_layer.begin(QSize(m_size.width(), rows), QPoint(0, top));
        for (int k = from; k < to; ++k) {
            const Stroke& s = m_strokes[size_t(m_bandStrokes[size_t(k)])];
            m_layer.stroke(s.a, s.b, s.width, s.from, s.to);
        }
        QRect inked = m_layer.touched() & QRect(0, 0, m_size.width(), m_size.height() - top);
        if (!inked.isEmpty())
            blit(m_layer.image(), inked, inked.topLeft() + QPoint(0, top));
    }
}

} // namespace korvella
