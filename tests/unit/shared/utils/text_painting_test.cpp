#include "shared/components/theme/text_style.h"
#include "shared/utils/text_painting.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

namespace korvella {
namespace {

// The column right of the last inked pixel of a line painted into a box `width` wide.
int inkRightEdge(const QString& text, double width) {
    QImage image(500, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        paintOneLine(p, QRectF(10, 0, width, 40), TextStyle::make(14, 400), text, Qt::black);
    }
    int right = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 200)
                right = std::max(right, x + 1);
    return right;
}

TEST(PaintOneLine, ElidesToEachBoxItIsPaintedInAndShowsMarkupAsText) {
    const QString longLine = QStringLiteral("A line of text long enough to be cut in a narrow box");
    const int wide = inkRightEdge(longLine, 480);
    const int narrow = inkRightEdge(longLine, 80);
    // The same text again at the first width: what was kept for one width is not reused for another.
    EXPECT_EQ(inkRightEdge(longLine, 480), wide);
    EXPECT_GT(wide, 10 + 200);
    EXPECT_LE(narrow, 10 + 80 + 1);
    EXPECT_GT(narrow, 10 + 20);
    // Angle brackets are characters, never a rich-text tag.
    EXPECT_GT(inkRightEdge(QStringLiteral("<b>x</b>"), 480), inkRightEdge(QStringLiteral("x"), 480) + 20);
}

} // namespace
} // namespace korvella
