#pragma once

#include <QRect>
#include <QSize>

namespace korvella {

// Where the schedule popover sits next to the control that opened it.
struct SchedulePopoverPlacement {
    enum class Side { below, above, centred };
    Side side = Side::below;
    int left = 0;
    // Below: the panel's top. Above: its bottom edge (exclusive). Centred: unused.
    int edge = 0;
    int maxHeight = 0;

    // The panel's rectangle for content `height` pixels tall (cut to the maximum height) in a window of
    // `window`.
    QRect frameFor(int height, QSize window) const;
    friend bool operator==(const SchedulePopoverPlacement&, const SchedulePopoverPlacement&) = default;
};

inline constexpr int schedulePanelWidth = 300;

// Below when 500 pixels fit there, above when more room is there and 500 fit, else centred; the left edge
// follows the anchor and stays 8 pixels inside the window.
SchedulePopoverPlacement placeSchedulePopover(QSize window, QRect anchor);

} // namespace korvella
