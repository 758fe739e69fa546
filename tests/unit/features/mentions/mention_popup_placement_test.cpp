/*
 * Checks where the suggestion popup goes for a given window and field: its width, its side of the
 * field, its greatest height and its anchor point. Two smaller tests cover the rectangle of a
 * popup above the field and the short kind labels.
 */
#include "features/mentions/mention_suggestion_popup.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct PlacementCase {
    const char* name;
    QSize window;
    std::optional<QRect> field;
    int width;
    bool above;
    int maxHeight;
    QPoint anchor;
};

class MentionPopupPlacementTable : public ::testing::TestWithParam<PlacementCase> {};

// A 40-pixel field at y in a window 800 high: below = 800 - (y + 40) - 8, above = y - 8.
QRect fieldAt(int y) {
    return QRect(16, y, 300, 40);
}

TEST_P(MentionPopupPlacementTable, ChoosesTheSideAndTheHeight) {
    const PlacementCase& c = GetParam();
    const MentionPopupPlacement p = placeMentionPopup(c.window, c.field);
    EXPECT_EQ(p.width, c.width) << c.name;
    EXPECT_EQ(p.above, c.above) << c.name;
    EXPECT_EQ(p.maxHeight, c.maxHeight) << c.name;
    // Without a field there is no meaningful anchor, so only the other values are compared.
    if (c.field) {
        EXPECT_EQ(p.anchor, c.anchor) << c.name;
    }
}

// Width is the window less 32, at most 320: 340 gives 308. Height is the room on the chosen side,
// kept between 120 and 280. For the field at 408 in a height of 606, 150 are left below and 400
// above, so it goes above, capped at 280, anchored at 408 - 8 = 400. With 90 below and 60 above it
// stays below and is raised to 120.
INSTANTIATE_TEST_SUITE_P(
    Cases, MentionPopupPlacementTable,
    ::testing::Values(
        PlacementCase{"narrow window", QSize(340, 800), fieldAt(100), 308, false, 280, QPoint(16, 148)},
        PlacementCase{"wide window", QSize(400, 800), fieldAt(100), 320, false, 280, QPoint(16, 148)},
        PlacementCase{"150 below, 400 above: above", QSize(400, 606), fieldAt(408), 320, true, 280, QPoint(16, 400)},
        PlacementCase{"150 below, 100 above: below", QSize(400, 306), fieldAt(108), 320, false, 150, QPoint(16, 156)},
        PlacementCase{"90 below, 60 above: below at the least height", QSize(400, 206), fieldAt(68), 320, false, 120,
                      QPoint(16, 116)},
        PlacementCase{"not laid out: below at the most", QSize(400, 800), std::nullopt, 320, false, 280, QPoint()}));

TEST(MentionPopupPlacement, AboveSitsOnTheFieldsTopEdge) {
    const MentionPopupPlacement p = placeMentionPopup(QSize(400, 606), fieldAt(408));
    // The anchor is the popup's lower edge here: 400 less the height of 200 puts the top at 200.
    EXPECT_EQ(p.rectFor(200), QRect(16, 200, 320, 200));
}

TEST(MentionKindLabels, AreShortForTheBadge) {
    EXPECT_EQ(mentionKindShortLabel(QStringLiteral("organization")), QStringLiteral("Org"));
    EXPECT_EQ(mentionKindShortLabel(QStringLiteral("task")), QStringLiteral("Task"));
    EXPECT_EQ(mentionKindShortLabel(QStringLiteral("Task")), QStringLiteral("Link")); // exact, case-sensitive
}

} // namespace
} // namespace korvella
