#pragma once
// Moving a block to another place in the document, as a block dragged by its handle does: the block lands just in
// front of the block it was dropped on, from above or below and across nesting levels, in one transaction (one
// undo step). No Gui.

#include "features/editor/engine/editor_state.h"

#include <QString>

namespace korvella {

// The name a dragged block's chip shows for its node type ("List" for every list, "Block" for an unknown type).
QString blockTypeLabel(const QString& type);

// Whether a node has a drag handle and takes dropped blocks: every node but the page and table cells.
bool isDraggableBlock(const BlockNode& node);

// Whether the block at `dragged` may be dropped on the block at `target`: never on itself, and never on one of its
// own descendants (the deletion would take the target away with the moved block).
bool acceptsBlockDrop(const BlockPath& dragged, const BlockPath& target);

// The path the dragged block has once it was moved in front of `target` (both paths of the document before).
BlockPath pathAfterBlockMove(const BlockPath& dragged, const BlockPath& target);

// Moves the block at `dragged` in front of the block at `target`, both paths of the current document: one
// transaction deleting the node and inserting the same node, so undo takes the whole move back. A table cell the
// move empties keeps an empty paragraph, so it can still be typed in. The selection follows the blocks it was in.
// Does nothing (and returns false) when the dragged path leads nowhere, the drop is refused, the block is already
// there or the state is read-only; a target that leads nowhere and any error are logged as
// "EditorBlockWrapper: drag path error: …" and swallowed.
bool moveBlock(EditorState& state, const BlockPath& dragged, const BlockPath& target);

} // namespace korvella
