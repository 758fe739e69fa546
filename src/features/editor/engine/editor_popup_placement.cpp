#include "features/editor/engine/editor_popup_placement.h"

#include <algorithm>

namespace korvella {

namespace {

// std::clamp with a range that may be empty on a tiny window: the lower bound wins.
int clampIntoPlacement(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

} // namespace

QRect slashMenuRect(QSize window, const QRect& lastSelectionRect, int height) {
    const int w = window.width();
    const int h = window.height();
    height = std::clamp(height, 0, slashMenuMaxHeight);
    const int left = clampIntoPlacement(lastSelectionRect.left(), 8, w - slashMenuWidth - 8);
    // QRect's bottom() is one short of the edge.
    const int bottom = lastSelectionRect.top() + lastSelectionRect.height();
    if (h - bottom >= slashMenuMaxHeight + 6)
        return QRect(left, bottom + 6, slashMenuWidth, height);
    const int gapBelow = clampIntoPlacement(h - lastSelectionRect.top() + 6, 8, h - 8);
    const int aboveBottom = h - gapBelow;
    if (aboveBottom - height >= 8)
        return QRect(left, aboveBottom - height, slashMenuWidth, height);
    // A window too low for the whole menu on either side: the side with more room, the menu cut to it (it scrolls).
    const int roomAbove = aboveBottom - 8;
    const int roomBelow = h - (bottom + 6) - 8;
    if (roomBelow > roomAbove)
        return QRect(left, bottom + 6, slashMenuWidth, std::max(0, std::min(height, roomBelow)));
    const int cut = std::max(0, std::min(height, roomAbove));
    return QRect(left, aboveBottom - cut, slashMenuWidth, cut);
}

QPoint mentionPopupTopLeft(QSize window, const std::optional<QRect>& lastSelectionRect, QPoint editorTopLeft) {
    const int w = window.width();
    const int h = window.height();
    if (!lastSelectionRect)
        return {editorTopLeft.x(), clampIntoPlacement(editorTopLeft.y() + 30, 8, h - 8)};
    const int bottom = lastSelectionRect->top() + lastSelectionRect->height();
    const int top = h - bottom >= 344 ? bottom + 4 : lastSelectionRect->top() - 340 - 4;
    return {clampIntoPlacement(lastSelectionRect->left(), 8, w - 330), clampIntoPlacement(top, 8, h - 8)};
}

QPoint linkMenuTopLeft(QSize window, QPoint pointer) {
    const int top = window.height() - pointer.y() >= 68 ? pointer.y() + 20 + 4 : pointer.y() - 44 - 4;
    return {clampIntoPlacement(pointer.x(), 8, window.width() - linkMenuMaxWidth - 8), top};
}

} // namespace korvella
