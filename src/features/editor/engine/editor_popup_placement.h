#pragma once
// Where the editor's popups go, in window coordinates: pure arithmetic on the window's size and the selection's
// rectangles (or the pointer), so it is tested without a window.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace korvella {

inline constexpr int slashMenuWidth = 300;
inline constexpr int slashMenuMaxHeight = 340;

// The slash menu of `height` (at most 340) for the selection's last rectangle: 6 below it when 346 fit under its
// bottom, else its bottom edge 6 above the rectangle's top (kept 8 inside the window); left at the rectangle's
// left, kept 8 inside the window for a 300-wide box. A window too low for the whole menu above or below puts it on
// the side with more room, cut to fit (the menu scrolls).
QRect slashMenuRect(QSize window, const QRect& lastSelectionRect, int height);

inline constexpr int mentionPopupWidth = 320;
inline constexpr int mentionPopupMaxHeight = 280;

// The top-left corner of the mention suggestions: 4 below the selection's last rectangle when 344 fit under it,
// else 344 above its top; left at its left, kept within [8, W - 330]; top kept within [8, H - 8]. Without a
// rectangle: 30 below the editor's own top-left corner (`editorTopLeft`), top clamped the same way.
QPoint mentionPopupTopLeft(QSize window, const std::optional<QRect>& lastSelectionRect, QPoint editorTopLeft);

inline constexpr int linkMenuMaxWidth = 360;

// The top-left corner of the link menu for a tap at `pointer`: 24 below it when 68 fit under it, else 48 above;
// left at the pointer, kept within [8, W - 368].
QPoint linkMenuTopLeft(QSize window, QPoint pointer);

} // namespace korvella
