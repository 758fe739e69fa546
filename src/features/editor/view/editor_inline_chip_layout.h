#pragma once
// Inline chips inside a text node's layout. A chip's characters stay in the laid-out text, so model offsets and
// layout positions keep matching: they are drawn transparent, the last one spaced out until the run is as wide as
// the chip, and the chip is painted over them.

#include "features/editor/engine/block_document.h"
#include "features/editor/menus/editor_inline_chips.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QTextLayout>

#include <vector>

class QFont;
class QPainter;

namespace korvella {

struct AppColors;
struct EditorTextPiece;

// One chip run of a text node, in model offsets.
struct EditorChipSpan {
    int start = 0;
    int length = 0;
    InlineChipLook look;
    double width = 0;
};

// The chips of `text` in `font`: embed characters in `shown` become no-break spaces (the object character has no
// dependable glyph) and each chip run gets its format ranges in `formats`.
std::vector<EditorChipSpan> layOutEditorChips(const Delta& text, const QFont& font, const AppColors& colors,
                                              bool mentionTappable, QString& shown,
                                              QList<QTextLayout::FormatRange>& formats);

// The chip of `piece` at a model offset, none when the offset is in no chip.
const EditorChipSpan* editorChipAt(const EditorTextPiece& piece, int offset);

// Where a chip lies in the piece's coordinates (relative to the block's top left).
QRectF editorChipRect(const EditorTextPiece& piece, const EditorChipSpan& chip);

// Paints the piece's chips; `offset` is where the block's top left is drawn.
void paintEditorChips(QPainter& painter, const EditorTextPiece& piece, QPointF offset);

} // namespace korvella
