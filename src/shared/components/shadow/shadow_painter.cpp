/*
 * Draws each shadow by blurring a small rounded square once, caching it as a pixmap and stretching
 * its nine parts around the box. paint looks up a slice by rounded radius, blur, spread and
 * colour, and builds it through makeSource and blurAlpha on a miss. The offset and the box size
 * stay out of the key, since they change where a slice lands and not its pixels. The cache is
 * shared by the whole process and keeps its entries until clearCache.
 */
#include "shared/components/shadow/shadow_painter.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace korvella {

namespace {

// The usual conversion of a blur radius to a Gaussian sigma.
qreal sigmaFor(qreal blurRadius) {
    // Blur 8 gives 8 * 0.57735 + 0.5, about 5.12; zero or less gives 0, which blurAlpha takes as
    // no blur.
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

// Three box blurs approximate a Gaussian of `sigma`; works on the alpha channel only.
void blurAlpha(std::vector<float>& a, int w, int h, qreal sigma) {
    if (sigma <= 0)
        return;
    // Three boxes of width n have a joint variance of (n * n - 1) / 4, so n is sqrt(4 * sigma² +
    // 1) and the reach to each side is about half of it. Sigma 5.12 gives n = 10.29 and r = 5, a
    // window of 11 pixels.
    const int r = std::max(1, int(std::round(std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) / 2.0)));
    std::vector<float> tmp(a.size());
    auto pass = [&](std::vector<float>& src, std::vector<float>& dst, bool horizontal) {
        const int lines = horizontal ? h : w;
        const int len = horizontal ? w : h;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> float& { return horizontal ? src[l * w + i] : src[i * w + l]; };
            auto out = [&](int i) -> float& { return horizontal ? dst[l * w + i] : dst[i * w + l]; };
            float sum = 0;
            // The window for pixel 0 is summed in full; pixels beyond the line count as
            // transparent.
            for (int i = -r; i <= r; ++i)
                sum += (i >= 0 && i < len) ? at(i) : 0;
            for (int i = 0; i < len; ++i) {
                out(i) = sum / float(2 * r + 1);
                const int add = i + r + 1;
                const int drop = i - r;
                // Sliding the window adds the pixel that enters on the right and drops the one
                // that leaves on the left, so the cost per pixel does not grow with r.
                sum += (add < len ? at(add) : 0) - (drop >= 0 ? at(drop) : 0);
            }
        }
    };
    // Each round goes through tmp and back, so the result ends up in `a`.
    for (int k = 0; k < 3; ++k) {
        pass(a, tmp, true);
        pass(tmp, a, false);
    }
}

struct Key {
    // Lengths in quarter pixels: radius 8 and 8.1 both become 32 and share one slice.
    int radius, blur, spread;
    QRgb color;
    friend bool operator==(const Key&, const Key&) = default;
};
size_t qHash(const Key& k, size_t seed = 0) {
    return qHashMulti(seed, k.radius, k.blur, k.spread, k.color);
}

struct Slice {
    QPixmap pixmap;
    int edge = 0; // width of each corner slice in pixels
};

// Built on first use, so no pixmap container exists before the application does.
QHash<Key, Slice>& cache() {
    static QHash<Key, Slice> c;
    return c;
}

// Extent of the blur beyond the shape: three sigma covers what is visible.
int blurExtent(qreal blurRadius) {
    return int(std::ceil(sigmaFor(blurRadius) * 3));
}

QImage makeSource(qreal radius, const BoxShadow& s, int* edgeOut) {
    const qreal r = std::max<qreal>(0, radius + s.spreadRadius);
    const int extent = blurExtent(s.blurRadius);
    // The blur reaches `extent` outwards and inwards from the body's outline, so a corner needs
    // its radius plus twice that; one more pixel is spare. Radius 0 with blur 8 has extent 16,
    // which gives edge 33 and side 67.
    const int edge = int(std::ceil(r)) + 2 * extent + 1;
    const int side = 2 * edge + 1; // one uniform middle pixel
    QImage shape(side, side, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // The inset leaves room for the blur to fade out before the image ends.
        const QRectF body(extent, extent, side - 2 * extent, side - 2 * extent);
        p.drawRoundedRect(body, r, r);
    }
    std::vector<float> alpha(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            alpha[size_t(y) * side + x] = float(qAlpha(shape.pixel(x, y))) / 255.f;
    blurAlpha(alpha, side, side, sigmaFor(s.blurRadius));

    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    const QColor c = s.color.toRgb();
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // Blurred coverage scales the colour's own alpha: coverage 0.5 with alpha 26 stores
            // 13. The pixel is then premultiplied, as the image format requires.
            const float a = alpha[size_t(y) * side + x] * float(c.alphaF());
            line[x] = qPremultiply(qRgba(c.red(), c.green(), c.blue(), int(std::round(a * 255))));
        }
    }
    if (edgeOut)
        *edgeOut = edge;
    return out;
}

} // namespace

QImage ShadowPainter::sliceSource(qreal radius, const BoxShadow& shadow) {
    return makeSource(radius, shadow, nullptr);
}

void ShadowPainter::paint(QPainter& painter, const QRectF& box, qreal radius, const QList<BoxShadow>& shadows) {
    for (const BoxShadow& s : shadows) {
        if (s.color.alpha() == 0)
            continue;
        const Key key{int(std::round(radius * 4)), int(std::round(s.blurRadius * 4)),
                      int(std::round(s.spreadRadius * 4)), s.color.rgba()};
        auto it = cache().find(key);
        if (it == cache().end()) {
            Slice slice;
            slice.pixmap = QPixmap::fromImage(makeSource(radius, s, &slice.edge));
            it = cache().insert(key, slice);
        }
        const Slice& sl = *it;
        const int extent = blurExtent(s.blurRadius);
        // The shadow's shape: the box grown by the spread, moved by the offset, plus the blur's reach.
        const QRectF shape =
            box.adjusted(-s.spreadRadius, -s.spreadRadius, s.spreadRadius, s.spreadRadius).translated(s.offset);
        // A negative spread can shrink the shape to nothing: -5 on a box 10 wide leaves width 0.
        if (shape.width() <= 0 || shape.height() <= 0)
            continue;
        const QRectF outer = shape.adjusted(-extent, -extent, extent, extent);
        const qreal e = sl.edge;
        // On a small box the corners are cropped to half the outer size, so they meet instead of
        // overlapping. With edge 33, an outer width of 52 gives corners of 26 and an empty middle
        // column, which the loop skips; a width of 72 leaves a middle of 6.
        const qreal ex = std::min(e, outer.width() / 2);
        const qreal ey = std::min(e, outer.height() / 2);
        const int side = sl.pixmap.width();
        const qreal xs[4] = {outer.left(), outer.left() + ex, outer.right() - ex, outer.right()};
        const qreal ys[4] = {outer.top(), outer.top() + ey, outer.bottom() - ey, outer.bottom()};
        const qreal sx[4] = {0, ex, side - ex, qreal(side)};
        const qreal sy[4] = {0, ey, side - ey, qreal(side)};
        const qreal mid = side / 2.0;
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                const QRectF target(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
                if (target.width() <= 0 || target.height() <= 0)
                    continue;
                QRectF source(QPointF(sx[col], sy[row]), QPointF(sx[col + 1], sy[row + 1]));
                // The stretched parts sample half a pixel inside the uniform middle one, 33.25 to
                // 33.75 for side 67, so smoothing does not pull in neighbouring pixels.
                if (col == 1)
                    source.setLeft(mid - 0.25), source.setRight(mid + 0.25);
                if (row == 1)
                    source.setTop(mid - 0.25), source.setBottom(mid + 0.25);
                painter.drawPixmap(target, sl.pixmap, source);
            }
        }
    }
}

int ShadowPainter::cacheSize() {
    return int(cache().size());
}

void ShadowPainter::clearCache() {
    cache().clear();
}

} // namespace korvella
