#include "shared/components/overlay/overlay_placement.h"

#include <algorithm>

namespace korvella {

namespace {

// The margin an axis of `length` pixels can spare: none on a window too small to keep it on both sides.
int marginFor(int length, int margin) {
    return length > 2 * margin ? margin : 0;
}

// `value` moved into [low, high]; on an empty range the low end wins, so the start stays visible.
int clampLowFirst(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

} // namespace

QRect placeAnchoredPopup(const QSize& preferred, const QRect& anchor, const QRect& bounds,
                         const AnchoredPopupRule& rule) {
    const int mx = marginFor(bounds.width(), rule.margin);
    const int my = marginFor(bounds.height(), rule.margin);
    const int minX = bounds.left() + mx;
    const int minY = bounds.top() + my;
    const int roomW = std::max(1, bounds.width() - 2 * mx);
    const int roomH = std::max(1, bounds.height() - 2 * my);
    const int w = std::clamp(preferred.width(), 1, roomW);
    const int h = std::clamp(preferred.height(), 1, roomH);
    const int maxX = minX + roomW - w;
    const int maxY = minY + roomH - h;

    // QRect's right() and bottom() are the last pixels inside; the anchor's far edges are one past them.
    const int anchorRight = anchor.left() + anchor.width();
    const int anchorBottom = anchor.top() + anchor.height();
    const int x = clampLowFirst(rule.alignRight ? anchorRight - w : anchor.left(), minX, maxX);

    const int below = anchorBottom + rule.gap;
    const int above = anchor.top() - rule.gap - h;
    const bool fitsBelow = below >= minY && below <= maxY;
    const bool fitsAbove = above >= minY && above <= maxY;
    int y;
    if (rule.preferAbove ? fitsAbove : fitsBelow)
        y = rule.preferAbove ? above : below;
    else if (rule.preferAbove ? fitsBelow : fitsAbove)
        y = rule.preferAbove ? below : above;
    else
        y = clampLowFirst(rule.preferAbove ? above : below, minY, maxY);
    return {x, y, w, h};
}

QRect placePopup(const QSize& size, const QRect& anchor, const QRect& bounds, int margin) {
    AnchoredPopupRule rule;
    rule.margin = margin;
    return placeAnchoredPopup(size, anchor, bounds, rule);
}

QRect keepInsideBounds(const QRect& frame, const QRect& bounds, int margin) {
    const int mx = marginFor(bounds.width(), margin);
    const int my = marginFor(bounds.height(), margin);
    const int roomW = std::max(1, bounds.width() - 2 * mx);
    const int roomH = std::max(1, bounds.height() - 2 * my);
    const int w = std::clamp(frame.width(), 1, roomW);
    const int h = std::clamp(frame.height(), 1, roomH);
    const int minX = bounds.left() + mx;
    const int minY = bounds.top() + my;
    return {clampLowFirst(frame.left(), minX, minX + roomW - w), clampLowFirst(frame.top(), minY, minY + roomH - h), w,
            h};
}

QPointF placeHoverCard(const QPointF& anchorPosition, const QSizeF& anchorSize, qreal windowWidth) {
    qreal left = anchorPosition.x() + anchorSize.width() / 2 - hoverCardWidth / 2;
    if (left < 8)
        left = 8;
    if (left + hoverCardWidth > windowWidth - 8)
        left = windowWidth - hoverCardWidth - 8;
    qreal top = anchorPosition.y() - 70 - 8;
    if (top < 8)
        top = anchorPosition.y() + anchorSize.height() + 8;
    return {left, top};
}

} // namespace korvella
