#include "shared/components/overlay/overlay_placement.h"

#include <algorithm>

namespace korvella {

QRect placePopup(const QSize& size, const QRect& anchor, const QRect& bounds, int margin) {
    const int minX = bounds.left() + margin;
    const int maxX = bounds.left() + bounds.width() - margin - size.width();
    const int minY = bounds.top() + margin;
    const int maxY = bounds.top() + bounds.height() - margin - size.height();

    int y = anchor.top() + anchor.height();
    const bool fitsBelow = y <= maxY;
    const int above = anchor.top() - size.height();
    if (!fitsBelow && above >= minY)
        y = above;
    // Clamp: the far edge first, then the near one, so an oversized popup keeps its top-left visible.
    const int x = std::max(minX, std::min(anchor.left(), maxX));
    y = std::max(minY, std::min(y, maxY));
    return QRect(QPoint(x, y), size);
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
