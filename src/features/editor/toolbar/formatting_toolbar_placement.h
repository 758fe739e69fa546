#pragma once

#include <QList>
#include <QRectF>

#include <optional>

namespace korvella {

inline constexpr qreal kFormattingToolbarHeight = 44;
inline constexpr qreal kFormattingToolbarGap = 8;
inline constexpr qreal kFormattingToolbarEdge = 4;

// Where the floating toolbar goes over a selection, from the selection's rectangles in the coordinates of the
// editor's stack: above the first one, or below the last when there is no room above, kept inside the stack. A
// top within 0.5 of the stored one keeps the stored one, so the toolbar does not tremble; without rectangles the
// stored top stays.
std::optional<qreal> formattingToolbarTop(const QList<QRectF>& selectionRects, qreal stackHeight,
                                          std::optional<qreal> storedTop);

} // namespace korvella
