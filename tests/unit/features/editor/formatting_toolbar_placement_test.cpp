#include "features/editor/toolbar/formatting_toolbar_placement.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(FormattingToolbarPlacement, AboveBelowClampedAndSteady) {
    struct Case {
        const char* name;
        QList<QRectF> rects;
        qreal stackHeight;
        std::optional<qreal> stored;
        std::optional<qreal> expected;
    };
    const QRectF line(10, 200, 80, 20);
    const Case cases[] = {
        {"above the first rectangle", {line, QRectF(0, 240, 50, 20)}, 600, std::nullopt, 200 - 44 - 8},
        {"exactly at the edge stays above", {QRectF(0, 56, 10, 20)}, 600, std::nullopt, 4},
        {"no room above: below the last rectangle",
         {QRectF(0, 30, 10, 20), QRectF(0, 60, 10, 20)},
         600,
         std::nullopt,
         80 + 8},
        {"clamped to the stack's bottom", {QRectF(0, 10, 10, 580)}, 600, std::nullopt, 600 - 48},
        {"a stack lower than the toolbar keeps the top edge", {QRectF(0, 10, 10, 20)}, 30, std::nullopt, 4},
        {"within 0.5 keeps the stored top", {line}, 600, 148.5, 148.5},
        {"more than 0.5 moves", {line}, 600, 147.4, 148},
        {"no rectangles keep what was stored", {}, 600, 99.0, 99.0},
        {"no rectangles and nothing stored", {}, 600, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formattingToolbarTop(c.rects, c.stackHeight, c.stored), c.expected) << c.name;
}

} // namespace
} // namespace korvella
