#pragma once

#include <QList>
#include <QRect>

namespace korvella {

// The screens a window can open on: each screen's area left to windows (without panels and docks), and the
// primary screen's. Empty without a screen.
struct ScreenLayout {
    QList<QRect> areas;
    QRect primary;
    // The connected screens as the window system reports them now.
    static ScreenLayout current();
};

// How much of a restored window's title bar must show on the screens for the window to stay where it was: all of
// its 32 pixels of height and this much of its width (all of it when the window is narrower).
inline constexpr int restoredTitleBarHeight = 32;
inline constexpr int restoredTitleBarVisibleWidth = 160;

// The window of `size` (at least `minimum`, at most the area where the area allows) centred in `area`, its top
// left corner kept inside the area.
QRect centredIn(QRect area, QSize size, QSize minimum);

// Where a window with saved bounds opens: where it was when its title bar lies on a connected screen (made no larger
// than that screen's area, and then moved inside it), else centred on the primary screen. Without any screen the
// saved bounds stand.
QRect placeRestoredWindow(QRect saved, const ScreenLayout& screens, QSize minimum);

} // namespace korvella
