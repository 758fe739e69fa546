#include "shared/components/rows/themed_check_box.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The colour at the box's middle, rendered under `theme`.
QColor themedCheckBoxMiddle(ThemedCheckBox& box) {
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    box.render(&image);
    return image.pixelColor(ThemedCheckBox::boxSize / 2 - 3, box.height() / 2 - 3);
}

// In either theme the box is the theme's surface while open and the accent once ticked, by a click or by Space,
// and a click anywhere on it counts.
TEST(ThemedCheckBox, TicksByClickAndSpaceInTheThemesColours) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QWidget root;
        Theme::install(&root, dark ? Theme::dark() : Theme::light());
        auto* box = new ThemedCheckBox(&root);
        box->resize(box->sizeHint());
        root.show();
        EXPECT_EQ(themedCheckBoxMiddle(*box), AppColors::of(box).surface);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 2, box->height() - 2));
        EXPECT_TRUE(box->isChecked());
        EXPECT_EQ(themedCheckBoxMiddle(*box), accentColor);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        EXPECT_FALSE(box->isChecked());
    }
}

} // namespace
} // namespace korvella
