/*
 * Draws the frame, badge and icon decorations with the caller's painter; any other kind paints
 * nothing. The painter's pen, brush and font are left as the drawn kind set them.
 */
#include "features/editor/view/editor_block_painting.h"

#include <QPainter>

namespace korvella {

void paintEditorFrameDecoration(QPainter& painter, const EditorDecoration& decoration, const QRectF& rect) {
    switch (decoration.kind) {
    case EditorDecoration::Kind::Frame:
        painter.setPen(QPen(decoration.border, 1));
        painter.setBrush(decoration.color);
        // A 1 px pen straddles the line it follows, so the path is pulled in by half a pixel: a
        // rect from 0 to 100 is stroked along 0.5 to 99.5 and the border stays inside.
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), decoration.radius, decoration.radius);
        break;
    case EditorDecoration::Kind::Badge:
        painter.setPen(Qt::NoPen);
        painter.setBrush(decoration.color);
        painter.drawRoundedRect(rect, decoration.radius, decoration.radius);
        painter.setPen(decoration.border);
        painter.setFont(decoration.font);
        painter.drawText(rect, Qt::AlignCenter, decoration.text);
        break;
    case EditorDecoration::Kind::Icon:
        painter.setPen(decoration.color);
        painter.setFont(decoration.font);
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop, decoration.text);
        break;
    default:
        break;
    }
}

} // namespace korvella
