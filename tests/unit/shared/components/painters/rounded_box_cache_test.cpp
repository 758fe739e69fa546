#include "shared/components/painters/rounded_box_cache.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace korvella {
namespace {

// The largest difference of any channel between two images of one size.
int largestChannelDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

QImage paintedWith(qreal dpr, const QColor& background, const std::function<void(QPainter&)>& paint) {
    QImage image(QSize(120, 90) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(background);
    QPainter p(&image);
    paint(p);
    return image;
}

TEST(RoundedBoxCache, ACachedBoxLooksLikeTheBoxPaintedDirectly) {
    const QColor accent(0x3B, 0x6E, 0xF0);
    const RoundedBoxLook column{
        .radius = 12, .fill = QColor(0, 0, 0, 10), .outline = QColor(0, 0, 0, 40), .outlineWidth = 0.5};
    const RoundedBoxLook lit{
        .radius = 12, .fill = QColor(0x3B, 0x6E, 0xF0, 10), .outline = accent, .outlineWidth = 1.5};
    const RoundedBoxLook card{.radius = 8,
                              .fill = Qt::white,
                              .outline = QColor(0, 0, 0, 30),
                              .outlineWidth = 0.5,
                              .outlineInset = 0.25,
                              .shadow = BoxShadow{QColor(0, 0, 0, 15), QPointF(0, 1), 3, 0}};
    struct Case {
        const char* name;
        QRectF box;
        RoundedBoxLook look;
        QPointF moved; // the painter's translation
        qreal dpr;
        QColor background;
    };
    const Case cases[] = {
        {"quarter-pixel inset column", QRectF(0.75, 0.75, 98.5, 70.5), column, {}, 1, Qt::white},
        {"thick outline on a dark ground", QRectF(10.75, 5.75, 60.5, 50.5), lit, {}, 1, QColor(0x20, 0x20, 0x24)},
        {"card with its shadow", QRectF(8, 8, 90, 50), card, {}, 1, QColor(0xF4, 0xF4, 0xF2)},
        {"painter moved by whole pixels", QRectF(0.75, 0.75, 60.5, 40.5), column, QPointF(13, 21), 1, Qt::white},
        {"painter moved by a fraction", QRectF(0.75, 0.75, 60.5, 40.5), lit, QPointF(3.5, 2.25), 1, Qt::white},
        {"device pixel ratio 2", QRectF(8, 8, 90, 50), card, QPointF(2, 3), 2, Qt::white},
        {"box starting left of the origin", QRectF(-20.25, 4.75, 70, 40), lit, {}, 1, Qt::white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundedBoxCache::clearCache();
        const auto draw = [&](bool cached) {
            return paintedWith(c.dpr, c.background, [&](QPainter& p) {
                p.translate(c.moved);
                if (cached)
                    RoundedBoxCache::paint(p, c.box, c.look);
                else
                    RoundedBoxCache::paintDirect(p, c.box, c.look);
            });
        };
        const QImage direct = draw(false);
        const QImage first = draw(true);  // fills the cache
        const QImage second = draw(true); // drawn from it
        EXPECT_LE(largestChannelDifference(direct, first), 2);
        EXPECT_LE(largestChannelDifference(direct, second), 2);
    }
}

TEST(RoundedBoxCache, BoxesOfOneLookAndSizeShareAPictureAndAnUncachedBoxKeepsNone) {
    RoundedBoxCache::clearCache();
    const RoundedBoxLook look{.radius = 8, .fill = Qt::white, .outline = Qt::gray, .outlineWidth = 0.5};
    paintedWith(1, Qt::white, [&](QPainter& p) {
        RoundedBoxCache::paint(p, QRectF(0, 0, 50, 30), look);
        RoundedBoxCache::paint(p, QRectF(60, 40, 50, 30), look);
    });
    EXPECT_EQ(RoundedBoxCache::cacheSize(), 1);
    paintedWith(1, Qt::white, [&](QPainter& p) {
        RoundedBoxCache::paint(p, QRectF(0, 0, 50, 30), RoundedBoxLook{.radius = 8, .fill = Qt::red}, false);
    });
    EXPECT_EQ(RoundedBoxCache::cacheSize(), 1);
}

} // namespace
} // namespace korvella
