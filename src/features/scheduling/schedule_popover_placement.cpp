#include "features/scheduling/schedule_popover_placement.h"

#include <algorithm>

namespace korvella {

namespace {

constexpr int neededRoom = 500;
constexpr int edgeGap = 12;
constexpr int anchorGap = 4;

} // namespace

SchedulePopoverPlacement placeSchedulePopover(QSize window, QRect anchor) {
    const int w = window.width();
    const int h = window.height();
    // QRect's bottom() is the last row inside; the anchor's bottom edge is the row after it.
    const int anchorBottom = anchor.top() + anchor.height();
    const int below = h - anchorBottom - edgeGap;
    const int above = anchor.top() - edgeGap;
    SchedulePopoverPlacement p;
    p.left = std::max(8, std::min(anchor.left(), w - (schedulePanelWidth + 8)));
    if (below >= neededRoom) {
        p.side = SchedulePopoverPlacement::Side::below;
        p.edge = anchorBottom + anchorGap;
        p.maxHeight = std::clamp(below, 0, std::max(h, 0));
    } else if (above > below && above >= neededRoom) {
        p.side = SchedulePopoverPlacement::Side::above;
        p.edge = anchor.top() - anchorGap;
        p.maxHeight = std::clamp(above, 0, std::max(h, 0));
    } else {
        p.side = SchedulePopoverPlacement::Side::centred;
        p.maxHeight = std::max(h - 16, 0);
    }
    return p;
}

QRect SchedulePopoverPlacement::frameFor(int height, QSize window) const {
    const int shown = std::min(height, maxHeight);
    switch (side) {
    case Side::below:
        return {left, edge, schedulePanelWidth, shown};
    case Side::above:
        return {left, edge - shown, schedulePanelWidth, shown};
    case Side::centred:
        break;
    }
    return {left, (window.height() - shown) / 2, schedulePanelWidth, shown};
}

} // namespace korvella
