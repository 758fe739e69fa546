#pragma once

#include <QPointF>
#include <QRect>
#include <QSizeF>

namespace korvella {

// How a popup sits next to its anchor; every anchored popup goes through placeAnchoredPopup.
struct AnchoredPopupRule {
    // Pixels between the anchor and the popup.
    int gap = 0;
    // Kept free along every edge of the bounds (less on a window too small for it).
    int margin = 8;
    // The side tried first: below the anchor, or above it.
    bool preferAbove = false;
    // The popup's right edge at the anchor's right edge, instead of its left edge at the anchor's left edge.
    bool alignRight = false;
};

// The one placement of a popup of `preferred` size next to `anchor` (window coordinates) inside `bounds`: cut to
// the room inside the margins, on the side tried first when it fits there, flipped to the other side when it fits
// only there, else shifted up or down until it lies wholly inside (over the anchor); across, aligned to the anchor
// and shifted inside. The rectangle is always within the bounds' margins.
QRect placeAnchoredPopup(const QSize& preferred, const QRect& anchor, const QRect& bounds,
                         const AnchoredPopupRule& rule = {});

// The default rule (below, left edges aligned, no gap) with `margin`.
QRect placePopup(const QSize& size, const QRect& anchor, const QRect& bounds, int margin = 8);

// `frame` cut to the bounds' room inside `margin` and moved the least to lie there: the guard every popup's frame
// passes, whatever rule placed it.
QRect keepInsideBounds(const QRect& frame, const QRect& bounds, int margin = 8);

// Top-left corner of the 200-pixel hover card for a chip at `anchorPosition` of `anchorSize` in a window
// `windowWidth` wide: centred above the chip, kept 8 pixels inside the window, below the chip when there is no
// room above.
QPointF placeHoverCard(const QPointF& anchorPosition, const QSizeF& anchorSize, qreal windowWidth);

inline constexpr qreal hoverCardWidth = 200;

} // namespace korvella
