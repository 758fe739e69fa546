#pragma once
// One top-level block of the editor laid out for painting: a QTextLayout per text node (nested children,
// list markers, table cells included) and the boxes drawn around them. Built only for blocks on or near the
// screen; the others keep an estimated height.

#include "features/editor/engine/block_document.h"
#include "features/editor/view/editor_inline_chip_layout.h"
#include "shared/components/theme/app_colors.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

namespace korvella {

// The fonts and colours the editor paints with, taken from the theme.
struct EditorPaintStyle {
    QFont body;
    QFont code;
    QColor text;
    QColor faint;
    QColor accent;
    QColor hairline;
    QColor codeBackground;
    QColor calloutBackground;
    QColor tableBorder;
    QColor tableHeader;
    QColor tableOdd;
    QColor tableEven;
    QColor selection;
    QColor selectedText;
    AppColors colors; // the chips' palette
};

// Text being composed by an input method at a place in one text node: drawn, never part of the document.
struct EditorPreedit {
    BlockPath path;
    int offset = 0;
    QString text;
    int cursor = 0;
};

// A text node's layout; `origin` is where its layout is drawn, relative to the block's top left.
struct EditorTextPiece {
    BlockPath path;
    QPointF origin;
    QRectF bounds;      // the area a click selects this piece in
    int length = 0;     // the node's text length in the model
    int preeditAt = -1; // where a preedit sits in the layout's text, -1 without one
    int preeditLength = 0;
    QColor color;
    std::unique_ptr<QTextLayout> layout;
    std::vector<EditorChipSpan> chips;

    // Layout positions and model offsets differ by the preedit drawn inside.
    int layoutPosition(int offset) const {
        return preeditAt >= 0 && offset > preeditAt ? offset + preeditLength : offset;
    }
    int modelOffset(int position) const;
};

// Something painted that is not text: a box, a bar, a line, a marker, an icon.
struct EditorDecoration {
    enum class Kind { Fill, Border, Line, CheckBox, Marker, Placeholder };
    Kind kind = Kind::Fill;
    QRectF rect;
    QColor color;
    double radius = 0;
    bool checked = false;
    QString text;
    QFont font;
};

// The area one block takes with its nested children, relative to the top-level block's top left.
struct EditorNodeBox {
    BlockPath path;
    QRectF rect;
};

struct EditorBlockLayout {
    int height = 0;
    std::vector<EditorTextPiece> pieces; // in document order
    std::vector<EditorDecoration> decorations;
    std::vector<EditorNodeBox> boxes; // every block but table cells, in document order

    const EditorTextPiece* pieceAt(const BlockPath& path) const;
};

struct EditorLayoutContext {
    const EditorPaintStyle* style = nullptr;
    int width = 0;
    int blockIndex = 0;
    // The number a numbered item at the top level shows (its place among the numbered items before it).
    int listNumber = 1;
    const EditorPreedit* preedit = nullptr;
    // The document's only block is an empty paragraph: it shows this text.
    QString placeholder;
    // Mention chips follow taps (the host listens to them).
    bool mentionTappable = false;
};

EditorBlockLayout layoutEditorBlock(const BlockNode& node, const EditorLayoutContext& context);

// A height for a block not laid out yet, from its text length and structure alone (no font metrics).
int estimateEditorBlockHeight(const BlockNode& node, int width);

// The space to the left of a nested block's text, per level.
inline constexpr int editorIndentPerLevel = 24;

} // namespace korvella
