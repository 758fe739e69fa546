#include "shared/components/painters/rounded_box_cache.h"

#include "shared/components/shadow/shadow_painter.h"

#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace korvella {

namespace {

// Sizes and offsets in quarter pixels, so a box keeps its sub-pixel placement inside the cached picture.
struct RoundedBoxKey {
    int width, height, offsetX, offsetY, radius, outlineWidth, outlineInset, dpr;
    QRgb fill, outline;
    QRgb shadowColor;
    int shadowX, shadowY, shadowBlur, shadowSpread;
    friend bool operator==(const RoundedBoxKey&, const RoundedBoxKey&) = default;
    friend size_t qHash(const RoundedBoxKey& k, size_t seed = 0) {
        return qHashMulti(seed, k.width, k.height, k.offsetX, k.offsetY, k.radius, k.outlineWidth, k.outlineInset,
                          k.dpr, k.fill, k.outline, k.shadowColor, k.shadowX, k.shadowY, k.shadowBlur, k.shadowSpread);
    }
};

int roundedBoxQuarters(qreal v) {
    return int(std::lround(v * 4));
}

struct RoundedBoxStore {
    QHash<RoundedBoxKey, QPixmap> pixmaps;
    qint64 bytes = 0;
};

RoundedBoxStore& roundedBoxStore() {
    static RoundedBoxStore store;
    return store;
}

// Enough for a board's column pictures and the few card sizes in it; past it (a window resized many times) the
// cache starts over.
constexpr qint64 kRoundedBoxCacheBytes = 24LL * 1024 * 1024;

} // namespace

void RoundedBoxCache::paintDirect(QPainter& painter, const QRectF& box, const RoundedBoxLook& look) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (look.shadow)
        ShadowPainter::paint(painter, box, look.radius, {*look.shadow});
    if (look.fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.fill);
        painter.drawRoundedRect(box, look.radius, look.radius);
    }
    if (look.outline.alpha() > 0 && look.outlineWidth > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(look.outline, look.outlineWidth));
        const qreal in = look.outlineInset;
        painter.drawRoundedRect(box.adjusted(in, in, -in, -in), look.radius, look.radius);
    }
    painter.restore();
}

void RoundedBoxCache::paint(QPainter& painter, const QRectF& box, const RoundedBoxLook& look, bool cacheable) {
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const QTransform& t = painter.worldTransform();
    const bool wholeMove =
        t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
    if (!cacheable || !wholeMove || !painter.device()) {
        paintDirect(painter, box, look);
        return;
    }
    // The picture covers the box and the reach of its outline and shadow, on whole pixels.
    qreal reach = look.outlineWidth / 2 + 1;
    if (look.shadow) {
        const BoxShadow& s = *look.shadow;
        reach = std::max(reach, 2 * s.blurRadius + std::max(0.0, s.spreadRadius) + std::abs(s.offset.x()) +
                                    std::abs(s.offset.y()) + 2);
    }
    const QRect bounds = box.adjusted(-reach, -reach, reach, reach).toAlignedRect();
    const QPointF offset = box.topLeft() - QPointF(bounds.topLeft());
    const qreal dpr = painter.device()->devicePixelRatioF();
    const RoundedBoxKey key{roundedBoxQuarters(box.width()),
                            roundedBoxQuarters(box.height()),
                            roundedBoxQuarters(offset.x()),
                            roundedBoxQuarters(offset.y()),
                            roundedBoxQuarters(look.radius),
                            roundedBoxQuarters(look.outlineWidth),
                            roundedBoxQuarters(look.outlineInset),
                            roundedBoxQuarters(dpr),
                            look.fill.rgba(),
                            look.outline.rgba(),
                            look.shadow ? look.shadow->color.rgba() : 0,
                            look.shadow ? roundedBoxQuarters(look.shadow->offset.x()) : 0,
                            look.shadow ? roundedBoxQuarters(look.shadow->offset.y()) : 0,
                            look.shadow ? roundedBoxQuarters(look.shadow->blurRadius) : 0,
                            look.shadow ? roundedBoxQuarters(look.shadow->spreadRadius) : 0};
    RoundedBoxStore& store = roundedBoxStore();
    auto it = store.pixmaps.find(key);
    if (it == store.pixmaps.end()) {
        QPixmap pixmap(QSize(int(std::ceil(bounds.width() * dpr)), int(std::ceil(bounds.height() * dpr))));
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        {
            QPainter p(&pixmap);
            paintDirect(p, QRectF(offset, box.size()), look);
        }
        const qint64 size = qint64(pixmap.width()) * pixmap.height() * 4;
        if (store.bytes + size > kRoundedBoxCacheBytes) {
            store.pixmaps.clear();
            store.bytes = 0;
        }
        store.bytes += size;
        it = store.pixmaps.insert(key, pixmap);
    }
    painter.drawPixmap(bounds.topLeft(), *it);
}

int RoundedBoxCache::cacheSize() {
    return int(roundedBoxStore().pixmaps.size());
}

void RoundedBoxCache::clearCache() {
    roundedBoxStore().pixmaps.clear();
    roundedBoxStore().bytes = 0;
}

} // namespace korvella
