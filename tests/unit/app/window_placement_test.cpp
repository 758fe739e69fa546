/*
 * Checks where a saved window reappears when the screens may have changed since. The table drives
 * placeRestoredWindow with plain rectangles, a further test covers centredIn, and the last two go
 * through restoreWindowBounds with a real store and widget. Screen layouts are passed in as data,
 * so the results don't depend on the machine's own screens.
 */
#include "app/shell/main_window.h"
#include "app/shell/window_placement.h"
#include "core/storage/preferences_store.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Screens' areas left to windows: a 1920 x 1080 primary with a 40-pixel panel at the bottom, a larger one on its
// right, a smaller one on its left (negative coordinates) and one above it.
const QRect kPlacementPrimary(0, 0, 1920, 1040);
const QRect kPlacementRight(1920, 0, 2560, 1440);
// Covers x from -1280 to -1 and starts at y 56, so a window at y 30 has its title bar above the
// usable area.
const QRect kPlacementLeft(-1280, 56, 1280, 968);
const QRect kPlacementAbove(0, -1080, 1920, 1080);
const QSize kPlacementMinimum(400, 300);

struct PlacementCase {
    const char* name;
    QRect saved;
    // May be empty, which stands for no connected screen.
    QList<QRect> screens; // the first is the primary
    QRect expected;
};

class RestoredPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(RestoredPlacement, LiesOnAConnectedScreenOrIsCentredOnThePrimary) {
    const PlacementCase& c = GetParam();
    ScreenLayout layout;
    layout.areas = c.screens;
    // first() must not be called on an empty list; without screens the primary keeps its default
    // value.
    if (!c.screens.isEmpty())
        layout.primary = c.screens.first();
    EXPECT_EQ(placeRestoredWindow(c.saved, layout, kPlacementMinimum), c.expected) << c.name;
}

// A window stays put when enough of its title bar shows: at x -300 and 1200 wide, 900 pixels do.
// With 120 pixels on the one screen it is centred on the primary: (1920 - 800) / 2 = 560 and (1040
// - 600) / 2 = 220. The same 120 are fine when the rest of the bar lies on the next screen. Each
// side is cut to the screen separately, so 2000 x 700 becomes 1920 x 700 at y 340. The tests are
// named by index because these names contain spaces and commas, which GoogleTest doesn't allow.
INSTANTIATE_TEST_SUITE_P(
    ScreenLayouts, RestoredPlacement,
    ::testing::Values(
        PlacementCase{"one screen, where it was", {100, 80, 1200, 800}, {kPlacementPrimary}, {100, 80, 1200, 800}},
        PlacementCase{"one screen, far off it", {-5000, 20000, 1200, 800}, {kPlacementPrimary}, {360, 120, 1200, 800}},
        PlacementCase{"two screens, on the second",
                      {2200, 300, 1200, 800},
                      {kPlacementPrimary, kPlacementRight},
                      {2200, 300, 1200, 800}},
        PlacementCase{"the second screen removed", {2200, 300, 1200, 800}, {kPlacementPrimary}, {360, 120, 1200, 800}},
        PlacementCase{
            "removed, larger than the primary", {2000, 0, 2400, 1400}, {kPlacementPrimary}, {0, 0, 1920, 1040}},
        PlacementCase{"on a screen left of the primary",
                      {-1200, 100, 900, 700},
                      {kPlacementPrimary, kPlacementLeft},
                      {-1200, 100, 900, 700}},
        PlacementCase{"on a screen above the primary",
                      {200, -1000, 1000, 700},
                      {kPlacementPrimary, kPlacementAbove},
                      {200, -1000, 1000, 700}},
        PlacementCase{"title bar across two screens",
                      {1800, 200, 800, 600},
                      {kPlacementPrimary, kPlacementRight},
                      {1800, 200, 800, 600}},
        PlacementCase{"partly off the left side, most of the bar shows",
                      {-300, 100, 1200, 800},
                      {kPlacementPrimary},
                      {-300, 100, 1200, 800}},
        PlacementCase{"off the right side but 120 pixels of bar",
                      {1800, 100, 800, 600},
                      {kPlacementPrimary},
                      {560, 220, 800, 600}},
        PlacementCase{
            "bottom below the screen, bar on it", {300, 900, 800, 600}, {kPlacementPrimary}, {300, 900, 800, 600}},
        PlacementCase{"title bar below the bottom", {300, 1020, 800, 600}, {kPlacementPrimary}, {560, 220, 800, 600}},
        PlacementCase{"title bar just under the top", {300, 0, 800, 600}, {kPlacementPrimary}, {300, 0, 800, 600}},
        PlacementCase{"title bar above the top", {300, -10, 800, 600}, {kPlacementPrimary}, {560, 220, 800, 600}},
        PlacementCase{"title bar under the left screen's top panel",
                      {-1000, 30, 800, 600},
                      {kPlacementPrimary, kPlacementLeft},
                      {560, 220, 800, 600}},
        PlacementCase{
            "larger than its screen: fitted to it", {0, 0, 2500, 1400}, {kPlacementPrimary}, {0, 0, 1920, 1040}},
        PlacementCase{
            "larger than its screen and off centre", {1000, 500, 2000, 700}, {kPlacementPrimary}, {0, 340, 1920, 700}},
        PlacementCase{"no screen at all", {-5000, 20000, 1200, 800}, {}, {-5000, 20000, 1200, 800}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::to_string(info.index); });

// In the second case 1200 x 800 is cut to the area's 360 x 280, then raised to the minimum of 400
// x 300. Plain centring would give (80, 40), outside the area, so the position is held at its top
// left corner, (100, 50), and the title bar stays reachable.
TEST(RestoredPlacementCentre, KeepsTheMinimumAndTheTitleBarOnASmallScreen) {
    EXPECT_EQ(centredIn(QRect(0, 0, 1920, 1040), QSize(1200, 800), kPlacementMinimum), QRect(360, 120, 1200, 800));
    EXPECT_EQ(centredIn(QRect(100, 50, 360, 280), QSize(1200, 800), kPlacementMinimum), QRect(100, 50, 400, 300));
}

TEST(WindowBounds, RestoreRaisesTheSizeAndBringsAnOffScreenWindowBack) {
    QTemporaryDir dir;
    PreferencesStore store(dir.path());
    store.setDouble(QStringLiteral("window_width"), 120);
    store.setDouble(QStringLiteral("window_height"), 200);
    store.setDouble(QStringLiteral("window_x"), -5000);
    // Far beyond the range of int, so the stored double can't simply be cast to a coordinate.
    store.setDouble(QStringLiteral("window_y"), 1e300);
    ScreenLayout layout;
    layout.areas = {kPlacementPrimary, kPlacementRight};
    layout.primary = kPlacementPrimary;
    QWidget window;
    restoreWindowBounds(&window, &store, layout);
    // 120 x 200 is raised to 400 x 300 and then centred on the primary: (1920 - 400) / 2 = 760 and
    // (1040 - 300) / 2 = 370.
    EXPECT_EQ(window.geometry(), QRect(760, 370, 400, 300));

    store.setDouble(QStringLiteral("window_x"), 2000);
    store.setDouble(QStringLiteral("window_y"), 100);
    store.setDouble(QStringLiteral("window_width"), 1000);
    store.setDouble(QStringLiteral("window_height"), 700);
    restoreWindowBounds(&window, &store, layout);
    EXPECT_EQ(window.geometry(), QRect(2000, 100, 1000, 700)) << "on the second screen, where it was";

    // The stored values are unchanged and only the layout differs. x 2000 is now past the
    // primary's right edge at 1920, so the window is centred: (1920 - 1000) / 2 = 460 and (1040 -
    // 700) / 2 = 170.
    layout.areas = {kPlacementPrimary};
    restoreWindowBounds(&window, &store, layout);
    EXPECT_EQ(window.geometry(), QRect(460, 170, 1000, 700)) << "that screen is gone";
}

// No window_x or window_y is stored, so only the size is restored: 3000 is cut to 1920, while 900
// fits within 1040 and stays.
TEST(WindowBounds, ASizeWithoutAPositionIsNoLargerThanThePrimaryScreen) {
    QTemporaryDir dir;
    PreferencesStore store(dir.path());
    store.setDouble(QStringLiteral("window_width"), 3000);
    store.setDouble(QStringLiteral("window_height"), 900);
    ScreenLayout layout;
    layout.areas = {kPlacementPrimary};
    layout.primary = kPlacementPrimary;
    QWidget window;
    // Gives the window a known position first, so the check below can tell that the restore left
    // it alone.
    window.move(40, 30);
    restoreWindowBounds(&window, &store, layout);
    EXPECT_EQ(window.size(), QSize(1920, 900));
    EXPECT_EQ(window.pos(), QPoint(40, 30)) << "the position stays the platform's";
}

} // namespace
} // namespace korvella
