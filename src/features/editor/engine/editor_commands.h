#pragma once
// The model commands the editor view binds to keys. Each applies at most one transaction to the state and
// answers whether it handled the key (false lets the key go on, e.g. Tab to the focus chain).
//
// The team's decisions on the editing rules the rest of the editor relies on:
// - Typing replaces a range. The typed text takes the attributes of the character before the caret (of the
//   first run at a block start), without embeds, and without "href" or "code" when the caret stands at the end
//   of that link or code run, so neither grows by typing after it; a pending style (Ctrl+B at a caret)
//   overrides those keys, a false or null value removing one. Typing is kind Typing.
// - Markdown shortcuts apply to a paragraph when the text before the caret becomes exactly one of "# ", "## ",
//   "### " (heading 1-3), "* ", "- " (bulleted), "1. " (numbered), "[] " (todo), "> " (quote), "```" (code)
//   or "---" (divider, only when the paragraph holds nothing else; an empty paragraph follows it). Inline,
//   outside code blocks: "**x**" bold, "_x_" italic (the opening "_" at the block start or after a space, so
//   snake_case stays) and "`x`" code, when the closing mark is typed and x neither starts nor ends with a space.
//   The typed character is one step and the shortcut a second one, so one undo gives back the typed marks.
//   After an inline shortcut the pending style turns the mark off, so the next character is plain.
// - Enter splits the block: the text after the caret goes into a new block after it, of the same list type (a
//   todo unchecked, a numbered item without "number"), else a paragraph; at the end of a block with children
//   the new block becomes their first sibling inside it (first child), otherwise it takes the children along.
//   At a block start with text, an empty block of the new block's type goes before it instead. In an empty list
//   item Enter leaves the list: one level out when nested, else the item becomes a paragraph. In a code block
//   Enter types "\n"; on an empty last line it removes that line and opens a paragraph after the block.
//   Shift+Enter types "\n" in any text block.
// - Backspace at a block start turns any other text block into a paragraph first (keeping its text, children
//   and "textDirection"); a paragraph then merges into the block before it in document order: into a text block
//   its text is appended and its children move up into its place; a divider or image before it is deleted
//   instead; a table, the start of a table cell or the document start stop it. Delete at a block end does the
//   same with the next block. Inside text both remove one grapheme (surrogate pairs and combining marks whole),
//   Ctrl+Backspace / Ctrl+Delete a word and the spaces next to it.
// - Tab makes the selected sibling blocks (lists, todos, paragraphs) the last children of the block before them
//   when that block is one of those kinds too and the nesting stays within 8 levels; Shift+Tab moves them right
//   after their parent, the siblings that followed them becoming children of the last one, so the text order
//   stays. Both consume the key in such blocks even when nothing can move; in a code block Tab types "\t"; in a
//   table cell they move between the cells instead.
// - Ctrl+B/I/U (and strikethrough, inline code): on a range, when every selected run carries the key as true it
//   is stored as false on the whole range, else set true on the whole range; at a caret the pending style
//   flips (from the opposite of what the character before the caret carries when the key is not pending yet).
// - Tables keep their cells in column-major order with consecutive positions; rows and columns are added or
//   removed with "rowsLen"/"colsLen" and every position kept consistent. Removing the last row or column
//   removes the table.

#include "features/editor/engine/editor_state.h"

#include <QString>

#include <optional>

namespace korvella {

// Nesting of blocks (top level is 1) is bounded here.
inline constexpr int maxBlockDepth = 8;

namespace EditorCommands {

// `markdownShortcuts` false types the text as it is (an editor without character shortcuts).
bool insertText(EditorState& state, const QString& text, bool markdownShortcuts = true);
// Enter; `soft` for Shift+Enter.
bool insertNewline(EditorState& state, bool soft = false);
// Backspace / Delete; `word` with Ctrl.
bool deleteBackward(EditorState& state, bool word = false);
bool deleteForward(EditorState& state, bool word = false);
bool indent(EditorState& state);
bool outdent(EditorState& state);
// Tab / Shift+Tab in a table cell: the caret goes to the end of the next or previous cell in reading order (row
// by row); Tab in the last cell adds a row and goes to its first cell, Shift+Tab in the first stays.
bool moveToAdjacentCell(EditorState& state, bool forward);
// Flips "checked" of the to-do at `path`; `nested` gives the to-dos nested in it the same new value. False when
// `path` holds no to-do.
bool toggleTodo(EditorState& state, const BlockPath& path, bool nested = false);
// Ctrl+Enter: flips the to-dos the selection touches; when they differ, all become checked. False without one.
bool toggleTodosInSelection(EditorState& state);
// "bold", "italic", "underline", "strikethrough" or "code".
bool toggleAttribute(EditorState& state, const QString& key);
// Inserts `block` for the slash menu and the toolbar: in place of an empty text block at the caret, else right
// after the caret's block; the caret goes to the new block's first text (offset 0), or, for a block without text
// (a divider), to an empty paragraph put after it.
bool insertBlockAfterSelection(EditorState& state, BlockNode block);
// The same on a document being edited: `block` takes the place of the empty text block at `path`, else goes right
// after it. Returns the caret's path (the new block's first text), none when `path` names no block.
std::optional<BlockPath> insertBlockAt(BlockDocument& document, const BlockPath& path, BlockNode block);

// Tables: `tablePath` is the table block; rows and columns count from 0.
BlockNode newTableBlock(int columns = 2, int rows = 2);
bool insertTableRow(EditorState& state, const BlockPath& tablePath, int atRow);
bool insertTableColumn(EditorState& state, const BlockPath& tablePath, int atColumn);
bool deleteTableRow(EditorState& state, const BlockPath& tablePath, int row);
bool deleteTableColumn(EditorState& state, const BlockPath& tablePath, int column);

} // namespace EditorCommands

} // namespace korvella
