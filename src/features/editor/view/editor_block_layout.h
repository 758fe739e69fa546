#pragma once
// One top-level block of the editor laid out for painting: a QTextLayout per text node (nested children,
// list markers, table cells included) and the boxes drawn around them. Built only for blocks on or near the
// screen; the others keep an estimated height.

#include "features/editor/engine/block_document.h"
#include "features/editor/engine/editor_mode.h"
#include "features/editor/view/editor_inline_chip_layout.h"
#include "shared/components/theme/app_colors.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvella {

// The body text a host's mode asks for: its pixel size, letter spacing and line height (a multiple of the size).
struct EditorBodyText {
    int pixelSize = 16;
    double letterSpacing = -0.08;
    double lineHeight = 1.7;
    friend bool operator==(const EditorBodyText&, const EditorBodyText&) = default;
};

// full: 16, -0.08, 1.7; compact and minimal: 14, -0.07, 1.6.
EditorBodyText editorBodyTextFor(EditorMode mode);

// The fonts and colours the editor paints with, taken from the theme.
struct EditorPaintStyle {
    QFont body;
    // Lines of body text (paragraphs, lists, quotes, cells) are this many times the body's size; headings 1.3.
    double bodyLineHeight = 1.7;
    QFont code;
    // Inline code outside code blocks: the monospace face at 14 in the text colour on its own fill.
    QFont inlineCode;
    QColor inlineCodeBackground;
    QColor caret;
    double caretWidth = 2;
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
    // The code block's frame and language badge, the callout's frame and its icon's face.
    QColor codeFrame;
    QColor codeBorder;
    QColor badgeFill;
    QColor badgeText;
    QFont badge;
    QColor calloutFill;
    QColor calloutBorder;
    QFont calloutIcon;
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
    // Frame: filled with `color`, a 1 px `border` inside its edge. Badge: filled with `color`, `text` in `border`.
    // Icon: a callout's icon, which a click opens the picker of (`path` names the callout). CheckBox: `path` names
    // the to-do a click on it ticks.
    enum class Kind { Fill, Border, Line, CheckBox, Marker, Placeholder, Frame, Badge, Icon };
    Kind kind = Kind::Fill;
    QRectF rect;
    QColor color;
    double radius = 0;
    bool checked = false;
    QString text;
    QFont font;
    QColor border;
    BlockPath path;
};

// A block the view shows through a child widget (a picture): where it goes, relative to the block's top left.
struct EditorEmbed {
    BlockPath path;
    QRectF rect;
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
    std::vector<EditorEmbed> embeds;

    const EditorTextPiece* pieceAt(const BlockPath& path) const;
    // The callout icon under a point relative to the block's top left.
    const EditorDecoration* iconAt(QPointF point) const;
    // The to-do box whose 28 x 28 tap area holds a point relative to the block's top left.
    const EditorDecoration* checkBoxAt(QPointF point) const;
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
    // The height of a picture's widget at a width; without it pictures are drawn as a grey box.
    std::function<double(const BlockPath&, const BlockNode&, double width)> embedHeight;
    // Mention chips follow taps (the host listens to them).
    bool mentionTappable = false;
};

EditorBlockLayout layoutEditorBlock(const BlockNode& node, const EditorLayoutContext& context);

// A height for a block not laid out yet, from its text length and structure alone (no font metrics); body lines
// taken as `bodyLineHeight` high.
int estimateEditorBlockHeight(const BlockNode& node, int width, int bodyLineHeight = 22);

// A body line's height in a style (what the estimate takes).
int editorBodyLineHeight(const EditorPaintStyle& style);

// The inner space of the code and callout frames, on every side.
inline constexpr int editorFrameInset = 16;

// The space to the left of a nested block's text, per level.
inline constexpr int editorIndentPerLevel = 24;

} // namespace korvella
