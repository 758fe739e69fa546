#pragma once
// Painting of the editor's framed blocks: the code and callout frames, the code block's language badge and the
// callout's icon.

#include "features/editor/view/editor_block_layout.h"

class QPainter;

namespace korvella {

// `rect` is the decoration's rectangle where it is painted.
void paintEditorFrameDecoration(QPainter& painter, const EditorDecoration& decoration, const QRectF& rect);

} // namespace korvella
