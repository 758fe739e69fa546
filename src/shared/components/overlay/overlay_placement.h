#pragma once

#include <QPointF>
#include <QRect>
#include <QSizeF>

namespace korvella {

// Where a popup of `size` goes next to `anchor` (window coordinates) inside `bounds`: below the anchor and
// aligned to its left edge, flipped above when it only fits there, and always kept `margin` inside the bounds
// (a popup larger than the bounds is pinned to the top-left margin).
QRect placePopup(const QSize& size, const QRect& anchor, const QRect& bounds, int margin = 8);

// Top-left corner of the 200-pixel hover card for a chip at `anchorPosition` of `anchorSize` in a window
// `windowWidth` wide: centred above the chip, kept 8 pixels inside the window, below the chip when there is no
// room above.
QPointF placeHoverCard(const QPointF& anchorPosition, const QSizeF& anchorSize, qreal windowWidth);

inline constexpr qreal hoverCardWidth = 200;

} // namespace korvella
