#pragma once
// What the formatting toolbar shows as active for a selection, and the conversions its buttons and style menus
// make. No Gui: colours are 32-bit ARGB values.
//
// Block conversions (the list and quote toggles, clear formatting, headings) change text blocks only, as
// `edits::isTextBlock` names them: paragraphs, headings, quotes, lists, code blocks and callouts. Images,
// dividers, tables and their cells inside a selected range keep their type and data.

#include "features/editor/engine/editor_state.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace korvella::formatting {

inline constexpr const char* fontColorKey = "font_color";
inline constexpr const char* backgroundColorKey = "bg_color";

// The menus' swatches, in menu order, as opaque RGB.
inline constexpr std::array<std::uint32_t, 12> textColorSwatches = {
    0x1C1A19, 0x55504B, 0x8A847E, 0xE2725B, 0xB0432A, 0x7A8560,
    0xC79472, 0x3E5766, 0xD99C3B, 0x8B6B4F, 0x6B5B4F, 0xB8A99A,
};
inline constexpr std::array<std::uint32_t, 12> highlightSwatches = {
    0xFBEAE2, 0xF4C8BB, 0xFFF3CD, 0xE8F0D8, 0xEADDD1, 0xDCE7ED,
    0xF5EDE4, 0xE8E3DD, 0xF9F0E8, 0xE0D8CF, 0xD6ECD2, 0xF2E6F5,
};

// The stored text of a colour: "0x" and eight lower-case ARGB digits ("0xffe8f0d8").
QString storedColorText(std::uint32_t argb);
// A stored colour read back: "0x" + eight digits, or "#RRGGBB" / "#AARRGGBB" as other records write them.
std::optional<std::uint32_t> parseStoredColor(const QString& text);

// The block at the selection's start, or nullptr (no selection, or a path leading nowhere).
const BlockNode* startBlock(const EditorState& state);
bool startBlockIs(const EditorState& state, const char* type);
// The level of a heading with an integer level at the selection's start.
std::optional<int> startHeadingLevel(const EditorState& state);

// Active rules: `key` is an inline key ("bold", …, "href"), or `font_color` / `bg_color` for the colour rule.
bool isInlineStyleActive(const EditorState& state, const char* key);
bool isColorActive(const EditorState& state, const char* key);

// The inline toggles: the editor's own command (the keyboard shortcuts run it too).
bool toggleInlineStyle(EditorState& state, const char* key);
// Quote and the lists: when the start block already has `type` the selected text blocks become paragraphs, else
// they take `type`; text, data and children stay. One transaction.
bool toggleBlockType(EditorState& state, const char* type);
// A code block or a callout at a caret: in place of an empty text block, else after the caret's block; it keeps
// the caret block's "textDirection". Nothing for a range.
bool insertBlockAtCaret(EditorState& state, const char* type);
// A divider and an empty paragraph after the block at the selection's end; the caret goes into the paragraph.
bool insertDivider(EditorState& state);
// A range loses its inline styles, colours and links; every selected text block becomes a paragraph.
bool clearFormatting(EditorState& state);
// The text style menu's choice over `selection` (saved when the menu opened): no level makes paragraphs, a level
// makes headings whose data is that level, their "bgColor" and "textDirection" only.
bool applyHeadingLevel(EditorState& state, const std::optional<EditorSelection>& selection, std::optional<int> level);
// A colour menu's choice over `selection` (a range): `key` set to the colour's text, or removed without a colour.
bool applyColor(EditorState& state, const std::optional<EditorSelection>& selection, const char* key,
                std::optional<std::uint32_t> argb);

} // namespace korvella::formatting
