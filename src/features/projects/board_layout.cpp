/*
 * Computes column widths, insets, edge scrolling and column order for a board as pure functions of
 * their arguments, with no state between calls.
 */
#include "features/projects/board_layout.h"

#include <algorithm>

namespace korvella::board {

double columnWidth(double available, int columnCount, bool compact) {
    if (compact)
        return std::clamp(available - 24, 240.0, 320.0);
    const bool wide = available >= 1100;
    const int visible = std::clamp(columnCount, 1, wide ? 5 : 3);
    // Example: 1232 wide with 4 columns leaves 1200 less three 12 px gaps, 1164 / 4 = 291.
    const double width = ((available - 32) - (visible - 1) * kColumnGap) / visible;
    return std::clamp(width, 240.0, wide ? 320.0 : 280.0);
}

int horizontalInset(bool compact) {
    return compact ? 12 : 16;
}

double autoScrollDelta(double x, double viewportWidth, double offset, double maxOffset) {
    x = std::clamp(x, 0.0, viewportWidth);
    // At x = 15 the step is -(1 - 15 / 60) * 8 = -6; at the edge it is -8.
    if (x < kAutoScrollBand && offset > 0)
        return -(1 - x / kAutoScrollBand) * kAutoScrollMaxStep;
    if (x > viewportWidth - kAutoScrollBand && offset < maxOffset)
        return (1 - (viewportWidth - x) / kAutoScrollBand) * kAutoScrollMaxStep;
    return 0;
}

ScrollEdges scrollEdges(double offset, double maxOffset) {
    return {.canScrollLeft = offset > 0, .canScrollRight = offset < maxOffset - 1};
}

bool unsectionedColumnFirst(int unsectionedTaskCount, int sectionCount) {
    return unsectionedTaskCount > 0 || sectionCount == 0;
}

} // namespace korvella::board
