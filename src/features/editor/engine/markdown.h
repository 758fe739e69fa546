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

// Each top-level block converted in turn: the application's paragraph and callout forms (which write embeds
// whole), then the default forms of lists, to-do items, quotes, code, headings, images, dividers and tables.
// Nested blocks are converted likewise and indented with one tab per level.
QString documentToMarkdown(const BlockDocument& document);

// The markdown import alone (paste uses it as it is): only the block types and attributes of the stored format
// come out, possibly none. Throws MarkdownImportError when the parser fails.
BlockDocument markdownToDocument(const QString& text);

// The import for a record without a usable stored document: the markdown import, or when it yields no block or
// fails (logged), one paragraph per "\n"-separated piece. Never throws.
BlockDocument documentFromMarkdownOrPlainText(const QString& text);

} // namespace korvella
