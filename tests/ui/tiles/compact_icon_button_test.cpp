/*
 * Checks an icon-only button from outside, by its size, the events it counts as taps and the
 * pixels it paints. The two paint tests render it into a transparent image, so whatever alpha is
 * found there was drawn by the button. compactButtonInk reduces such an image to its most opaque
 * pixel, which is compared with the theme's colour, first enabled and then disabled.
 */
#include "shared/components/theme/app_colors.h"
#include "shared/components/tiles/compact_icon_button.h"

#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(CompactIconButton, PadsTheGlyphAndTakesTapsAnywhereInThePadding) {
    int taps = 0;
    CompactIconButton button(
        0xE15F, 18, Qt::black, [&] { ++taps; }, QStringLiteral("Next month"));
    button.show();
    // The box is the 18 px glyph with 4 px at either side and 2 px above and below: 18 + 8 = 26
    // and 18 + 4 = 22. The point (25, 21) below is therefore its last pixel.
    EXPECT_EQ(button.size(), QSize(26, 22));
    for (const QPoint at : {QPoint(0, 0), QPoint(25, 21), QPoint(13, 11), QPoint(2, 20)})
        QTest::mouseClick(&button, Qt::LeftButton, {}, at);
    EXPECT_EQ(taps, 4);
    // A press that ends outside is no tap.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 4));
    EXPECT_EQ(taps, 4);
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_EQ(taps, 5);
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Next month"));
}

TEST(CompactIconButton, FractionalSizesRoundTheBoxUp) {
    CompactIconButton button(0xE15E, 13.5, Qt::black, [] {});
    // 13.5 + 8 = 21.5 becomes 22, and 13.5 + 4 = 17.5 becomes 18.
    EXPECT_EQ(button.size(), QSize(22, 18));
}

// Nothing but the glyph is drawn: the padding and the box around the glyph stay transparent, even hovered.
TEST(CompactIconButton, DrawsNoDecoration) {
    CompactIconButton button(0xE15F, 18, Qt::red, [] {});
    button.setAttribute(Qt::WA_TranslucentBackground);
    button.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&button, &enter);
    QImage shot(button.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    button.render(&shot, {}, {}, QWidget::DrawChildren);
    int drawn = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.alpha() == 0)
                continue;
            ++drawn;
            const bool inGlyphBox = x >= 4 && x < 22 && y >= 2 && y < 20;
            EXPECT_TRUE(inGlyphBox) << x << "," << y;
            EXPECT_GT(c.red(), 200) << x << "," << y;
        }
    }
    // Without this an image left blank would pass, since the loop checks only pixels that have
    // alpha.
    EXPECT_GT(drawn, 10);
}

QColor compactButtonInk(CompactIconButton& button) {
    QImage shot(button.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    button.render(&shot, {}, {}, QWidget::DrawChildren);
    // Antialiased edges are partly transparent, so the most opaque pixel is the one that shows the
    // glyph's full colour.
    QColor darkest;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (const QColor c = shot.pixelColor(x, y); !darkest.isValid() || c.alpha() > darkest.alpha())
                darkest = c;
    return darkest;
}

// Without a colour of its own the glyph takes the theme's secondary text; a disabled button is dimmed.
TEST(CompactIconButton, FollowsTheThemeAndDimsWhenDisabled) {
    CompactIconButton button(0xE15F, 18, QColor(), [] {});
    button.setAttribute(Qt::WA_TranslucentBackground);
    button.show();
    const QColor ink = compactButtonInk(button);
    const QColor secondary = AppColors::of(&button).textSecondary;
    EXPECT_EQ(ink.rgb(), secondary.rgb());
    EXPECT_GT(ink.alpha(), 240);
    button.setEnabled(false);
    // 0.38 × 255 is 96.9, so an alpha from 94 to 99 passes.
    EXPECT_NEAR(compactButtonInk(button).alpha(), 0.38 * 255, 3);
}

} // namespace
} // namespace korvella
