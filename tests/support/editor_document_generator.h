#pragma once
// Mixed block documents for the editor's benchmarks and view tests: the same seed always gives the same document.

#include "features/editor/engine/block_document.h"

#include <cstdint>

namespace korvella::test {

// `blocks` top-level blocks: formatted paragraphs with links and mentions, headings, nested lists, to-dos,
// quotes, code, callouts, dividers, images and tables, in a mix like that of a long note.
BlockDocument generatedEditorDocument(int blocks, std::uint32_t seed = 7);

} // namespace korvella::test
