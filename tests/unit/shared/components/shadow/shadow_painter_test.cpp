#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace korvella;

namespace {

QImage shadowOf(const QRectF& box, qreal radius, const QList<BoxShadow>& shadows, QSize size = {200, 200}) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    ShadowPainter::paint(p, box, radius, shadows);
    return img;
}

TEST(ShadowPainter, FallsBelowTheCardByItsOffsetAndFadesOut) {
    const QRectF box(50, 50, 100, 60);
    const QImage img = shadowOf(box, 16, {BoxShadow{QColor(0, 0, 0, 200), {0, 6}, 18, 0}});
    const int below = qAlpha(img.pixel(100, 112));
    const int above = qAlpha(img.pixel(100, 48));
    EXPECT_GT(below, above);
    EXPECT_GT(qAlpha(img.pixel(100, 80)), 150); // under the card: nearly the full colour
    EXPECT_EQ(qAlpha(img.pixel(5, 5)), 0);      // beyond the blur: nothing
    // Left and right fall off alike: the offset is vertical only.
    EXPECT_NEAR(qAlpha(img.pixel(45, 86)), qAlpha(img.pixel(154, 86)), 2);
}

TEST(ShadowPainter, NegativeSpreadShrinksTheShadowUnderTheCard) {
    const QRectF box(50, 50, 100, 60);
    const QImage plain = shadowOf(box, 16, {BoxShadow{QColor(0, 0, 0, 200), {0, 0}, 4, 0}});
    const QImage shrunk = shadowOf(box, 16, {BoxShadow{QColor(0, 0, 0, 200), {0, 0}, 4, -10}});
    EXPECT_GT(qAlpha(plain.pixel(52, 80)), qAlpha(shrunk.pixel(52, 80)) + 50);
}

TEST(ShadowPainter, CachesByShapeNotBySize) {
    ShadowPainter::clearCache();
    const auto& shadows = AppColors::light().cardShadow;
    shadowOf(QRectF(10, 10, 50, 40), 12, shadows);
    shadowOf(QRectF(10, 10, 150, 140), 12, shadows);
    EXPECT_EQ(ShadowPainter::cacheSize(), 2); // one slice per shadow, shared by both sizes
    shadowOf(QRectF(10, 10, 150, 140), 8, shadows);
    EXPECT_EQ(ShadowPainter::cacheSize(), 4);
}

TEST(ShadowPainter, ASmallCardIsStillShadowedAndSymmetric) {
    const QImage img = shadowOf(QRectF(90, 90, 20, 20), 8, {BoxShadow{QColor(0, 0, 0, 255), {0, 0}, 10, 0}});
    EXPECT_GT(qAlpha(img.pixel(100, 100)), 100);
    EXPECT_NEAR(qAlpha(img.pixel(85, 100)), qAlpha(img.pixel(114, 100)), 3);
    EXPECT_NEAR(qAlpha(img.pixel(100, 85)), qAlpha(img.pixel(100, 114)), 3);
}

} // namespace
