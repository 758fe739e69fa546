#pragma once
// The part of a document a selection covers, as a document of its own (what copy puts on the clipboard), and the
// document's text nodes in order (where the caret can go).

#include "features/editor/engine/editor_state.h"

#include <vector>

namespace korvella {

// Every node whose text the caret can enter, in document order.
std::vector<BlockPath> editorTextPaths(const BlockDocument& document);

// The top-level blocks from the selection's start to its end, cut to the selected text at both ends.
BlockDocument selectedFragment(const BlockDocument& document, const EditorSelection& selection);

} // namespace korvella
