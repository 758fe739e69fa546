#pragma once
// Document edits shared by the editing commands and paste: they change a copy of the document, and
// `transactionBetween` turns the old and the new copy into one transaction, so every command is one undo step
// whatever it did to the tree. A key's edit reaches a few top-level blocks only, so it works on a `WorkingCopy`
// of those and `transactionWithin` compares just them: a structural key costs the blocks it reaches, not the
// length of the document.

#include "features/editor/engine/editor_state.h"

#include <optional>
#include <vector>

namespace korvella::edits {

// Document order of two node paths: a parent before its children, then element by element.
bool pathBefore(const BlockPath& a, const BlockPath& b);
bool isAncestorOf(const BlockPath& ancestor, const BlockPath& path);

// The list holding the node at `path` (the page's blocks for a top-level path); nullptr when the parent is missing.
std::vector<BlockNode>* siblingsOf(BlockDocument& document, const BlockPath& path);
BlockPath parentPath(const BlockPath& path);

bool isListType(const QString& type);
// Blocks whose text the commands edit (not the table's cells themselves, images or dividers).
bool isTextBlock(const BlockNode& node);
// A block of `type` with empty text and the attributes a new block of that type is written with.
BlockNode newTextBlock(const QString& type, int headingLevel = 1);
// The same node turned into `type`: the text, children and "textDirection" stay, attributes of the old type go.
void convertBlock(BlockNode& node, const QString& type);

// Removes the content from `start` to `end` (document order, both text positions). Across blocks the start
// block keeps its text before `start` followed by the end block's text after `end`; blocks wholly inside go,
// their children after `end` move up into their place; tables and cells stay (emptied cells keep one paragraph).
// Returns the caret: `start`.
TextPosition deleteBetween(BlockDocument& document, const TextPosition& start, const TextPosition& end);

// The path of the node that comes before / after `path` in document order, or none.
std::optional<BlockPath> previousInOrder(const BlockDocument& document, const BlockPath& path);
std::optional<BlockPath> nextInOrder(const BlockDocument& document, const BlockPath& path);

// Removes the node at `path` and puts its children in its place.
void liftChildren(BlockDocument& document, const BlockPath& path);

// Operations turning `before` into `after`: the blocks that differ are replaced, recursing into a single changed
// block whose own type and data stayed; a change of text only becomes SetText.
std::vector<EditOperation> operationsBetween(const BlockDocument& before, const BlockDocument& after);
Transaction transactionBetween(const BlockDocument& before, const BlockDocument& after, EditKind kind,
                               std::optional<EditorSelection> selectionAfter);

// A document of which only the top-level blocks [first, last] are copies; every other block is an empty
// stand-in, so paths stay those of the original. An edit on it may read and change those blocks, insert and
// remove top-level blocks among them (or right before or after them), and nothing else: a stand-in is never
// read, and a change to one would be lost.
struct WorkingCopy {
    BlockDocument document;
    int first = 0;
    int last = -1;
};
// The copy of `document` holding [first, last], clamped into its blocks (empty for a document without blocks).
WorkingCopy workingCopy(const BlockDocument& document, int first, int last);
// The working copy a key's edit at `selection` needs: the blocks from the start's to the end's top-level block,
// and one more on each side (Backspace joins into the block before, Delete pulls in the one after, Tab nests
// under the previous sibling).
WorkingCopy workingCopyAround(const BlockDocument& document, const EditorSelection& selection);
// `transactionBetween` for an edited working copy of `before`: only the copied blocks are compared.
Transaction transactionWithin(const BlockDocument& before, const WorkingCopy& after, EditKind kind,
                              std::optional<EditorSelection> selectionAfter);

} // namespace korvella::edits
