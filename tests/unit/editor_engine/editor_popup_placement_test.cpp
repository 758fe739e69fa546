/*
 * Pins the pixel positions of three editor popups in a window of a given size. Each test passes
 * plain rectangles and points to a free function and compares the result, so no state is shared.
 * Several cases sit one pixel apart on either side of a threshold.
 */
#include "features/editor/engine/editor_popup_placement.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(EditorPopupPlacement, SlashMenuGoesBelowWhenItFitsElseAbove) {
    struct Case {
        const char* name;
        QRect line;
        int height;
        QRect expected;
    };
    const QSize window(1000, 800);
    // The line at 434 ends at 454 and leaves 346 of the 800: a gap of 6 plus the full 340. One
    // pixel lower the menu flips even though its own 200 would still fit, and its top becomes 435
    // - 6 - 200 = 229.
    const Case cases[] = {
        {"below the line", QRect(100, 100, 2, 20), 340, QRect(100, 126, 300, 340)},
        {"exactly 346 under the line", QRect(100, 434, 2, 20), 340, QRect(100, 460, 300, 340)},
        {"345 under the line goes above", QRect(100, 435, 2, 20), 200, QRect(100, 229, 300, 200)},
        {"kept 8 from the left", QRect(2, 100, 2, 20), 100, QRect(8, 126, 300, 100)},
        {"kept 8 from the right", QRect(900, 100, 2, 20), 100, QRect(692, 126, 300, 100)},
        {"taller content is cut at 340", QRect(100, 100, 2, 20), 500, QRect(100, 126, 300, 340)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(slashMenuRect(window, c.line, c.height), c.expected);
    }
    const QSize low(1000, 300);
    // No line here has 346 under it. Below, the cut height is 300 - 8 - 66 = 226; above, it is 200
    // - 6 - 8 = 186.
    const Case lowCases[] = {
        {"fits above", QRect(100, 250, 2, 20), 200, QRect(100, 44, 300, 200)},
        {"more room below, cut to it", QRect(100, 40, 2, 20), 340, QRect(100, 66, 300, 226)},
        {"more room above, cut to it", QRect(100, 200, 2, 20), 340, QRect(100, 8, 300, 186)},
    };
    for (const auto& c : lowCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(slashMenuRect(low, c.line, c.height), c.expected);
    }
}

TEST(EditorPopupPlacement, MentionPopupFollowsTheCaretOrTheEditor) {
    const QSize window(1000, 800);
    const QPoint editor(40, 60);
    EXPECT_EQ(mentionPopupTopLeft(window, QRect(100, 100, 2, 20), editor), QPoint(100, 124));
    EXPECT_EQ(mentionPopupTopLeft(window, QRect(100, 436, 2, 20), editor), QPoint(100, 460));
    // The line at 436 puts the popup at 436 + 20 + 4 = 460; one pixel lower it flips above the
    // line.
    EXPECT_EQ(mentionPopupTopLeft(window, QRect(100, 437, 2, 20), editor), QPoint(100, 93));
    EXPECT_EQ(mentionPopupTopLeft(window, QRect(990, 100, 2, 20), editor), QPoint(670, 124));
    EXPECT_EQ(mentionPopupTopLeft(window, QRect(100, 300, 2, 760), editor), QPoint(100, 8)) << "top kept inside";
    EXPECT_EQ(mentionPopupTopLeft(window, std::nullopt, editor), QPoint(40, 90));
}

TEST(EditorPopupPlacement, LinkMenuGoesAboveThePointerNearTheBottom) {
    const QSize window(1000, 800);
    EXPECT_EQ(linkMenuTopLeft(window, QPoint(100, 732)), QPoint(100, 756));
    // Above the pointer the offset is 48 (733 - 48 = 685), below it 24.
    EXPECT_EQ(linkMenuTopLeft(window, QPoint(100, 733)), QPoint(100, 685));
    EXPECT_EQ(linkMenuTopLeft(window, QPoint(3, 100)), QPoint(8, 124));
    EXPECT_EQ(linkMenuTopLeft(window, QPoint(900, 100)), QPoint(632, 124));
}

} // namespace
} // namespace korvella
