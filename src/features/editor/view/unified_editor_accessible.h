#pragma once
// The block editor as assistive technology reads it: an editable text whose text is the focused block's, with its
// caret and selection offsets in that block.

namespace korvella {

// Installs the accessibility factory for UnifiedEditor once per process.
void installUnifiedEditorAccessibility();

} // namespace korvella
