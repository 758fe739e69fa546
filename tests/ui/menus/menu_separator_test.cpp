#include "shared/components/menus/menu_separator.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(MenuSeparator, DrawsAnIndentedHairlineWithRoomAboveAndBelow) {
    MenuSeparator separator;
    separator.resize(100, separator.height());
    separator.show();
    EXPECT_EQ(separator.height(), 9);
    QImage image(separator.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    separator.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const auto inked = [&](int x, int y) { return qAlpha(image.pixel(x, y)) > 0; };
    EXPECT_TRUE(inked(50, 4));
    EXPECT_FALSE(inked(6, 4));  // inside the left indent
    EXPECT_FALSE(inked(93, 4)); // inside the right indent
    EXPECT_FALSE(inked(50, 1)); // the space above
    EXPECT_FALSE(inked(50, 7)); // and below
}

} // namespace
} // namespace korvella
