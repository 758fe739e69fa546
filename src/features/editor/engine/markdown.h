#pragma once
// Markdown out of the block document (task descriptions, the note copy action) and into it (records without a
// stored document, markdown paste). No Gui.

#include "features/editor/engine/block_document.h"

#include <QString>

#include <stdexcept>

namespace korvella {

// The markdown parser gave up (md_parse failed or a callback could not finish).
class MarkdownImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// CommonMark (with tables, strike-through and to-dos) that markdownToDocument reads back as the same document:
// blocks apart by a blank line (items of one list by a line break), text escaped where it would otherwise be
// markup or start a block, a line break inside a block a backslash break, an empty paragraph "&nbsp;", white space
// at a line's edges a character reference. Embeds are written whole in their link form ("[@Ann](person:p1)") and
// read back as links. Blocks nested in a list item are indented to its content; CommonMark nests nothing under a
// paragraph or quote, so their children follow them. Empty paragraphs above and below everything else are left
// out. Ends with one line break, or is empty when nothing is left.
QString documentToMarkdown(const BlockDocument& document);

// `text` escaped to stand as a heading's text ("# " before it): a note's title above its copied body.
QString markdownHeadingText(const QString& text);

// The markdown import alone (paste uses it as it is): only the block types and attributes of the stored format
// come out, possibly none. Throws MarkdownImportError when the parser fails.
BlockDocument markdownToDocument(const QString& text);

// The import for a record without a usable stored document: the markdown import, or when it yields no block or
// fails (logged), one paragraph per "\n"-separated piece. Never throws.
BlockDocument documentFromMarkdownOrPlainText(const QString& text);

// The length of the emoji (one grapheme) that begins `text`, or 0 when it does not begin with one: a quote line
// that begins with one and a space reads as a callout.
qsizetype markdownLeadingEmojiLength(const QString& text);

} // namespace korvella
