/*
 * Computes the floating toolbar's top edge from the selection's rectangles.
 */
#include "features/editor/toolbar/formatting_toolbar_placement.h"

#include <algorithm>
#include <cmath>

namespace korvella {

std::optional<qreal> formattingToolbarTop(const QList<QRectF>& selectionRects, qreal stackHeight,
                                          std::optional<qreal> storedTop) {
    if (selectionRects.isEmpty())
        return storedTop;
    qreal top = selectionRects.first().top() - kFormattingToolbarHeight - kFormattingToolbarGap;
    // A first rectangle at 100 gives 100 - 44 - 8 = 48; one at 50 gives -2, so the toolbar goes
    // below the last.
    if (top < kFormattingToolbarEdge)
        top = selectionRects.last().bottom() + kFormattingToolbarGap;
    // The maximum keeps the clamp's limits in order when the stack is too short.
    const qreal lowest =
        std::max(kFormattingToolbarEdge, stackHeight - kFormattingToolbarHeight - kFormattingToolbarEdge);
    top = std::clamp(top, kFormattingToolbarEdge, lowest);
    if (storedTop && std::abs(*storedTop - top) <= 0.5)
        return storedTop;
    return top;
}

} // namespace korvella
