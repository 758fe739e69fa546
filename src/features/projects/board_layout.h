#pragma once

#include <QString>
#include <QStringList>

namespace korvella {

// The geometry rules of a project's board, free of widgets so they can be checked as tables.
namespace board {

inline constexpr int kCollapsedWidth = 44;
inline constexpr int kColumnGap = 12;
inline constexpr int kEdgeFadeWidth = 32;
inline constexpr int kAutoScrollBand = 60;
inline constexpr double kAutoScrollMaxStep = 8.0;

// The width of every column (the add-section column too) for a board `available` wide showing
// `columnCount` columns (the sections plus the one without section): up to five fit when wide (1100 and more),
// three otherwise, each 240 … 320 wide (240 … 280 below 1100); compact: the width less 24, 240 … 320.
double columnWidth(double available, int columnCount, bool compact);

// The row's insets left and right: 16, 12 when compact.
int horizontalInset(bool compact);

// One auto-scroll tick: the pointer `x` from the board's left edge of a viewport `viewportWidth` wide, scrolled to
// `offset` of at most `maxOffset`. Within 60 of an edge that can still scroll, up to 8 per tick, growing
// linearly towards the edge (a pointer past the edge counts as at it); 0 elsewhere.
double autoScrollDelta(double x, double viewportWidth, double offset, double maxOffset);

struct ScrollEdges {
    bool canScrollLeft = false;
    bool canScrollRight = false;
    friend bool operator==(const ScrollEdges&, const ScrollEdges&) = default;
};
ScrollEdges scrollEdges(double offset, double maxOffset);

// Whether the column of tasks without section leads the board: when it holds a task or there is no section.
bool unsectionedColumnFirst(int unsectionedTaskCount, int sectionCount);

} // namespace board
} // namespace korvella
