/*
 * Checks the hover card, the suggestion tile and the command menu item through their geometry, the
 * texts they show and the callbacks they run. The hover card's placement is compared both as a
 * free function and as the widget applies it. The tile tests share a fixture that registers the
 * fonts and moves the animation clock by hand, so a fade can be looked at halfway without waiting.
 * Pointer events are sent straight to the widgets, which keeps the real cursor out of the results.
 */
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/bundled_fonts.h"
#include "shared/components/tiles/command_menu_item.h"
#include "shared/components/tiles/entity_hover_card.h"
#include "shared/components/tiles/suggestion_tile.h"
#include "shared/utils/color_utils.h"
#include "support/manual_frame_time.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct PlacementCase {
    const char* name;
    double windowWidth;
    QPointF anchor;
    QSizeF size;
    QPointF expected;
};

TEST(EntityHoverCard, StaysInsideTheWindowAboveOrBelowItsChip) {
    // The card is 200 wide, centred on the chip and kept 8 from the window's sides. For the first
    // case the chip's centre is 400 + 30 = 430, so the left is 330, and the top is 300 - 78 = 222.
    // At the right edge 980 - 100 = 880 is pulled back to 1000 - 200 - 8 = 792. With the chip at
    // 50 the top would be -28, so the card goes below, at 50 + 20 + 8 = 78; a chip at 86 just
    // leaves the top margin of 8.
    const PlacementCase cases[] = {
        {"centredAbove", 1000, {400, 300}, {60, 20}, {330, 222}},
        {"leftEdge", 1000, {4, 300}, {60, 20}, {8, 222}},
        {"rightEdge", 1000, {950, 300}, {60, 20}, {792, 222}},
        {"belowNearTheTop", 1000, {400, 50}, {60, 20}, {330, 78}},
        {"exactlyRoomAbove", 1000, {400, 86}, {60, 20}, {330, 8}},
        // Too narrow for both margins: the right one wins.
        {"narrowWindow", 150, {20, 300}, {60, 20}, {-58, 222}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entityHoverCardPosition(c.windowWidth, c.anchor, c.size), c.expected);
        EntityHoverCard card({QStringLiteral("task"), QStringLiteral("Plan")}, Qt::red, c.anchor, c.size);
        EXPECT_EQ(card.cardPosition(c.windowWidth), c.expected);
        // The widget carries room for the shadow around the card.
        EXPECT_EQ(QPointF(card.widgetPosition(int(c.windowWidth))) + card.cardRect().topLeft(), c.expected);
        // Nothing of the widget, shadow included, lies over the chip.
        const QRectF widget(QPointF(card.widgetPosition(int(c.windowWidth))), QSizeF(card.sizeHint()));
        // QRectF does not count touching edges as an intersection, so the shadow's room may end
        // exactly where the chip begins.
        EXPECT_FALSE(widget.intersects(QRectF(c.anchor, c.size))) << widget.top() << " " << widget.bottom();
    }
}

TEST(EntityHoverCard, KeepsTheTitleOnOneWellFormedLine) {
    ASSERT_TRUE(registerBundledFonts());
    EntityHoverCard longTitle(
        {QStringLiteral("note"), QStringLiteral("Quarterly planning notes for the whole design team and more")},
        Qt::red, {}, {});
    EXPECT_EQ(longTitle.cardRect().width(), 200);
    EXPECT_TRUE(longTitle.shownTitle().endsWith(QStringLiteral("…")));
    EXPECT_FALSE(longTitle.shownTitle().contains(QLatin1Char('\n')));

    // 0xDC00 is half of a surrogate pair and no character by itself. Both the shown title and the
    // accessible name must replace it with U+FFFD.
    EntityHoverCard broken({QStringLiteral("person"), QStringLiteral("Ann") + QChar(0xDC00)}, Qt::red, {}, {});
    EXPECT_EQ(broken.shownTitle(), QStringLiteral("Ann\uFFFD"));
    EXPECT_EQ(broken.accessibleName(), QStringLiteral("Ann\uFFFD, Person"));
}

TEST(EntityHoverCard, ThePointerLeavingTheCardDismissesItOnce) {
    EntityHoverCard card({QStringLiteral("task"), QStringLiteral("Plan")}, Qt::red, {}, {});
    int dismissed = 0;
    card.setOnDismiss([&] { ++dismissed; });
    card.show();
    const QPointF inside = card.cardRect().center();
    QMouseEvent moveInside(QEvent::MouseMove, inside, card.mapToGlobal(inside), Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(&card, &moveInside);
    EXPECT_EQ(dismissed, 0);
    // Onto the shadow's room: off the card though still on the widget.
    const QPointF shadow(4, 4);
    QMouseEvent moveOut(QEvent::MouseMove, shadow, card.mapToGlobal(shadow), Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(&card, &moveOut);
    EXPECT_EQ(dismissed, 1);
    // The pointer has already left the card, so the Leave of the whole widget must not run the
    // callback a second time.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&card, &leave);
    EXPECT_EQ(dismissed, 1);
}

// The base's SetUp runs first so that the clock is under the test's control before a widget
// exists. The fonts must also be there before a tile is measured; if they fail to register, the
// ASSERT in SetUp keeps the test body from running.
class TilesTest : public testing::ManualFrameTime {
protected:
    void SetUp() override {
        ManualFrameTime::SetUp();
        ASSERT_TRUE(registerBundledFonts());
    }
    static void enter(QWidget* w) {
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(w, &e);
    }
    static void leave(QWidget* w) {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
};

TEST_F(TilesTest, ASuggestionTileHandsOverItsTextOnATapInItsBox) {
    QStringList selected;
    SuggestionTile tile({QStringLiteral("Plan my week"), 0xE646}, [&](const QString& t) { selected << t; });
    // The tile gets just the height it asks for, so its lowest 8.5 px are the gap below the box
    // and the click at height - 2 falls into it.
    tile.resize(320, tile.heightForWidth(320));
    tile.show();
    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(310, int(tile.boxRect().center().y())));
    EXPECT_EQ(selected, (QStringList{QStringLiteral("Plan my week"), QStringLiteral("Plan my week")}));
    // The gap below the box is no part of it.
    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(100, tile.height() - 2));
    EXPECT_EQ(selected.size(), 2);
    EXPECT_NEAR(tile.height() - tile.boxRect().bottom(), 8.5, 0.01);
}

TEST_F(TilesTest, ASuggestionTileTakesTheAccentUnderThePointerOver150ms) {
    SuggestionTile tile({QStringLiteral("Plan my week"), 0xE646}, [](const QString&) {});
    tile.resize(320, tile.heightForWidth(320));
    tile.show();
    const AppColors& colors = AppColors::of(&tile);
    EXPECT_EQ(tile.currentFill().alpha(), 0);
    EXPECT_EQ(tile.currentOutline(), colors.border);
    enter(&tile);
    EXPECT_TRUE(tile.hovered());
    // 75 ms is half of the 150 ms fade: the fill has begun to show and the outline has not yet
    // reached its final colour.
    advance(75);
    EXPECT_GT(tile.currentFill().alpha(), 0);
    EXPECT_NE(tile.currentOutline(), withOpacity(accentColor, 0.30));
    // 75 + 100 = 175 ms, past the end of the fade, so the exact end colours can be compared.
    advance(100);
    EXPECT_EQ(tile.currentFill(), withOpacity(accentColor, 0.05));
    EXPECT_EQ(tile.currentOutline(), withOpacity(accentColor, 0.30));
    leave(&tile);
    advance(200);
    EXPECT_EQ(tile.currentFill().alpha(), 0);
    // Long texts wrap: the tile grows instead of cutting them.
    SuggestionTile wordy({QStringLiteral("Summarise everything I wrote about the launch plan this month"), 0xE646},
                         [](const QString&) {});
    EXPECT_GT(wordy.heightForWidth(200), tile.heightForWidth(200));
}

TEST_F(TilesTest, ACommandMenuItemKeepsItsSizeWhenSelectedAndCutsLongTexts) {
    int taps = 0;
    CommandMenuItem item({QStringLiteral("Heading 1"), QStringLiteral("Big section heading"), 0xE646}, false,
                         [&] { ++taps; });
    // Taken while unselected, this height is the reference for the selected item here and for the
    // selected, cut one below. A row that grew when selected would shift the rows under it.
    const QSize plain = item.sizeHint();
    item.setSelected(true);
    EXPECT_EQ(item.sizeHint().height(), plain.height());
    item.setSelected(false);
    item.resize(120, plain.height());
    item.show();
    QTest::mouseClick(&item, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseClick(&item, Qt::LeftButton, {}, QPoint(100, plain.height() / 2));
    EXPECT_EQ(taps, 2);

    CommandMenuItem wordy({QStringLiteral("A command with a very long title indeed"),
                           QStringLiteral("And a description much longer than the menu is wide"), 0xE646},
                          true, [] {});
    // 200 px is too narrow for either text, so both must end in an ellipsis instead of wrapping
    // into a taller row.
    wordy.resize(200, wordy.sizeHint().height());
    EXPECT_TRUE(wordy.shownTitle().endsWith(QStringLiteral("…")));
    EXPECT_TRUE(wordy.shownDescription().endsWith(QStringLiteral("…")));
    EXPECT_EQ(wordy.sizeHint().height(), plain.height());
}

} // namespace
} // namespace korvella
