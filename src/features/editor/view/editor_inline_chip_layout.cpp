/*
 * Reserves room for inline chips in a text node's layout and paints them there. layOutEditorChips
 * changes the shown string and adds the formats a layout needs; editorChipRect later asks the
 * finished layout where a run landed, and paintEditorChips draws over that place. Spans keep model
 * offsets, so a preedit is added only when a layout position is needed.
 */
#include "features/editor/view/editor_inline_chip_layout.h"

#include "features/editor/engine/inline_embeds.h"
#include "features/editor/view/editor_block_layout.h"

#include <QFontMetricsF>
#include <QPainter>

namespace korvella {

std::vector<EditorChipSpan> layOutEditorChips(const Delta& text, const QFont& font, const AppColors& colors,
                                              bool mentionTappable, QString& shown,
                                              QList<QTextLayout::FormatRange>& formats) {
    std::vector<EditorChipSpan> chips;
    const QFontMetricsF metrics(font);
    int at = 0;
    for (const TextRun& run : text.runs()) {
        const int length = static_cast<int>(run.text.size());
        const std::optional<InlineChipData> chip = length > 0 ? inlineChipOf(inlineDecorationFor(run)) : std::nullopt;
        if (chip) {
            // One character replaces one, so the offsets of everything after it stay the same.
            for (int i = at; i < at + length && i < shown.size(); ++i)
                if (shown.at(i) == QChar(embedCharacter))
                    shown[i] = QChar(0x00A0);
            EditorChipSpan span;
            span.start = at;
            span.length = length;
            span.look = inlineChipLook(*chip, colors, mentionTappable);
            span.width = inlineChipSize(span.look).width();
            // Measured after the replacement, so the width is that of the characters really laid
            // out.
            const double advance = metrics.horizontalAdvance(shown.mid(at, length));
            QTextCharFormat hidden;
            hidden.setForeground(Qt::transparent);
            if (length > 1)
                formats.append({at, length - 1, hidden});
            QTextCharFormat spaced = hidden;
            spaced.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            // The spacing widens the last character by what the run lacks: a chip 80 wide over
            // text 50 wide gets 30. A chip narrower than its text gets a negative spacing.
            spaced.setFontLetterSpacing(span.width - advance);
            formats.append({at + length - 1, 1, spaced});
            chips.push_back(std::move(span));
        }
        at += length;
    }
    return chips;
}

const EditorChipSpan* editorChipAt(const EditorTextPiece& piece, int offset) {
    // The end is exclusive: a chip at 4 with length 2 holds offsets 4 and 5, and 6 is already
    // outside it.
    for (const EditorChipSpan& chip : piece.chips)
        if (offset >= chip.start && offset < chip.start + chip.length)
            return &chip;
    return nullptr;
}

QRectF editorChipRect(const EditorTextPiece& piece, const EditorChipSpan& chip) {
    // A preedit at the chip's start is drawn before it.
    const int position =
        piece.preeditAt >= 0 && chip.start >= piece.preeditAt ? chip.start + piece.preeditLength : chip.start;
    // With a preedit of 3 characters at 5, a chip starting at 5 is looked up at 8.
    // EditorTextPiece::layoutPosition would leave 5 as it is, since it shifts only offsets beyond
    // the preedit.
    const QTextLine line = piece.layout->lineForTextPosition(position);
    if (!line.isValid())
        return {};
    return {piece.origin.x() + line.cursorToX(position), piece.origin.y() + line.y(), chip.width, line.height()};
}

void paintEditorChips(QPainter& painter, const EditorTextPiece& piece, QPointF offset) {
    for (const EditorChipSpan& chip : piece.chips) {
        const QRectF rect = editorChipRect(piece, chip);
        if (!rect.isNull())
            paintInlineChip(painter, rect.translated(offset), chip.look);
    }
}

} // namespace korvella
