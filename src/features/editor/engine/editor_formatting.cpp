/*
 * Answers what styles a selection shows and turns toolbar choices into edits of the editor state.
 * Range work shares one walk: the selection becomes a list of block paths in document order, and
 * for inline work those paths become per-block text segments. Block conversion, clearing and
 * colouring read the unmodified document while they collect operations, then hand one transaction
 * to a shared helper that applies it and keeps the selection. Inline toggling and inserting a
 * block at the caret end in the editor's own commands, and the divider builds its own transaction.
 */
#include "features/editor/engine/editor_formatting.h"

#include "features/editor/engine/editor_commands.h"
#include "features/editor/engine/editor_edits.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace korvella::formatting {

namespace {

// The selected part of one text block.
struct FormattingSegment {
    BlockPath path;
    // Half-open offsets into the block's text, already clamped to its length; a collected segment
    // has from < to.
    int from = 0;
    int to = 0;
};

// The paths from the selection's start block to its end block, in document order.
std::vector<BlockPath> formattingPathsIn(const BlockDocument& document, const EditorSelection& selection) {
    // Each path returned leads to a node, so callers dereference nodeAt without a null check.
    std::vector<BlockPath> paths;
    const TextPosition end = selection.end();
    std::optional<BlockPath> at = selection.start().path;
    // The order test ends the walk once it has passed the end path, even when no step lands
    // exactly on it; the equality test below ends it in the usual case without a further step.
    while (at && !edits::pathBefore(end.path, *at)) {
        if (document.nodeAt(*at))
            paths.push_back(*at);
        if (*at == end.path)
            break;
        at = edits::nextInOrder(document, *at);
    }
    return paths;
}

// The selected parts of the text blocks with text; `emptyPart` is set when such a block has nothing selected.
std::vector<FormattingSegment> formattingSegmentsIn(const BlockDocument& document, const EditorSelection& selection,
                                                    bool* emptyPart = nullptr) {
    std::vector<FormattingSegment> segments;
    const TextPosition start = selection.start();
    const TextPosition end = selection.end();
    for (const BlockPath& path : formattingPathsIn(document, selection)) {
        const BlockNode* node = document.nodeAt(path);
        if (!edits::isTextBlock(*node) || node->delta->isEmpty())
            continue;
        const int length = node->delta->length();
        // Only the first and last block are cut by the selection's offsets; blocks between them
        // are taken whole. From offset 3 in block [0] to offset 4 in block [2], the parts are 3 to
        // length, 0 to length, and 0 to 4. Clamping keeps a saved selection inside a text that is
        // now shorter.
        const int from = std::clamp(path == start.path ? start.offset : 0, 0, length);
        const int to = std::clamp(path == end.path ? end.offset : length, 0, length);
        if (from >= to) {
            // Happens when a range starts at the end of one block or ends at offset 0 of another.
            // Blocks with no text at all were skipped above and do not set the flag.
            if (emptyPart)
                *emptyPart = true;
            continue;
        }
        segments.push_back({path, from, to});
    }
    return segments;
}

// Whether every selected run passes `test`, with at least one selected text and no text block left empty.
template <typename RunTest> bool formattingEveryRun(const EditorState& state, RunTest test) {
    const auto& selection = state.selection();
    if (!selection || selection->isCollapsed())
        return false;
    bool emptyPart = false;
    const auto segments = formattingSegmentsIn(state.document(), *selection, &emptyPart);
    // Without this test an empty segment list would pass the loop below and report a style as
    // active with no text selected.
    if (emptyPart || segments.empty())
        return false;
    for (const auto& segment : segments) {
        // Slicing first means only the selected characters count. With bold on 6 to 10, a
        // selection of 6 to 10 passes, while 5 to 10 brings in an unstyled run and fails.
        const Delta part = state.document().nodeAt(segment.path)->delta->slice(segment.from, segment.to);
        for (const TextRun& run : part.runs()) {
            if (!test(run.attributes))
                return false;
        }
    }
    return true;
}

void formattingApply(EditorState& state, Transaction transaction, const std::optional<EditorSelection>& after) {
    // Nothing to change means no apply call, so callers can add operations only where a block
    // differs and still call this unconditionally.
    if (transaction.isEmpty())
        return;
    transaction.kind = EditKind::Formatting;
    transaction.selectionAfter = after;
    state.apply(transaction);
}

} // namespace

QString storedColorText(std::uint32_t argb) {
    // Zero padding keeps the alpha digits: 0x001C1A19 gives "0x001c1a19", ten characters, the
    // length parseStoredColor requires after "0x".
    return QStringLiteral("0x%1").arg(argb, 8, 16, QLatin1Char('0')).toLower();
}

std::optional<std::uint32_t> parseStoredColor(const QString& text) {
    QString digits;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) && text.size() == 10)
        digits = text.mid(2);
    else if (text.startsWith(QLatin1Char('#')) && (text.size() == 7 || text.size() == 9))
        digits = text.mid(1);
    else
        return std::nullopt;
    for (const QChar c : digits) {
        // Checked digit by digit because toUInt by itself also accepts surrounding spaces.
        // Characters outside ASCII are mapped to 0, which is no hex digit and keeps the argument
        // within the range isxdigit is defined for.
        if (!std::isxdigit(c.unicode() < 128 ? int(c.unicode()) : 0))
            return std::nullopt;
    }
    bool ok = false;
    std::uint32_t value = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Six digits carry no alpha, so the colour is made opaque: "#1C1A19" gives 0xFF1C1A19. Eight
    // digits keep the alpha they state, including zero.
    if (digits.size() == 6)
        value |= 0xFF000000u;
    return value;
}

const BlockNode* startBlock(const EditorState& state) {
    if (!state.selection())
        return nullptr;
    return state.document().nodeAt(state.selection()->start().path);
}

bool startBlockIs(const EditorState& state, const char* type) {
    const BlockNode* node = startBlock(state);
    return node && node->type == QLatin1String(type);
}

std::optional<int> startHeadingLevel(const EditorState& state) {
    const BlockNode* node = startBlock(state);
    if (!node || node->type != QLatin1String(BlockType::heading))
        return std::nullopt;
    const Json& level = node->attribute("level");
    // A missing level, or one stored as text or a fraction, gives no level instead of making
    // get<int> throw or round.
    if (!level.is_number_integer())
        return std::nullopt;
    return level.get<int>();
}

bool isInlineStyleActive(const EditorState& state, const char* key) {
    const auto& selection = state.selection();
    if (!selection)
        return false;
    const std::string name = key;
    // A caret has no runs to test, so the answer comes from the style pending for it.
    if (selection->isCollapsed()) {
        const Json& pending = state.pendingStyle();
        if (!pending.is_object())
            return false;
        const auto it = pending.find(name);
        return it != pending.end() && *it == true;
    }
    const bool link = name == "href";
    return formattingEveryRun(state, [&](const Json& attributes) {
        const auto it = attributes.find(name);
        if (it == attributes.end())
            return false;
        // A link's value is its target and not a flag, so any value except null and false counts;
        // the other keys must be exactly true.
        return link ? !it->is_null() && *it != false : *it == true;
    });
}

bool isColorActive(const EditorState& state, const char* key) {
    const std::string name = key;
    // Tests presence only, so a range whose runs have different colours still counts as active. A
    // caret gives false, as formattingEveryRun refuses a collapsed selection.
    return formattingEveryRun(state, [&](const Json& attributes) {
        const auto it = attributes.find(name);
        return it != attributes.end() && !it->is_null();
    });
}

bool toggleInlineStyle(EditorState& state, const char* key) {
    return EditorCommands::toggleAttribute(state, QString::fromLatin1(key));
}

bool toggleBlockType(EditorState& state, const char* type) {
    if (!state.isEditable() || !startBlock(state))
        return false;
    const EditorSelection selection = *state.selection();
    // The start block alone decides the direction for the whole range. Toggling quote over quote,
    // paragraph, quote turns the two quotes into paragraphs; over paragraph, quote it turns the
    // paragraph into a quote.
    const QString target =
        startBlockIs(state, type) ? QString::fromLatin1(BlockType::paragraph) : QString::fromLatin1(type);
    Transaction transaction;
    for (const BlockPath& path : formattingPathsIn(state.document(), selection)) {
        const BlockNode* node = state.document().nodeAt(path);
        if (edits::isTextBlock(*node) && node->type != target)
            transaction.updateNode(path, target, node->data);
    }
    formattingApply(state, std::move(transaction), selection);
    // True means the request was accepted, even when no selected block needed a change.
    return true;
}

bool insertBlockAtCaret(EditorState& state, const char* type) {
    const auto& selection = state.selection();
    if (!state.isEditable() || !selection || !selection->isCollapsed())
        return false;
    const BlockNode* caretBlock = state.document().nodeAt(selection->head.path);
    if (!caretBlock)
        return false;
    BlockNode block = edits::newTextBlock(QString::fromLatin1(type));
    if (const Json& direction = caretBlock->attribute("textDirection"); !direction.is_null())
        block.setAttribute("textDirection", direction);
    return EditorCommands::insertBlockAfterSelection(state, std::move(block));
}

bool insertDivider(EditorState& state) {
    if (!state.isEditable() || !state.selection())
        return false;
    BlockPath at = state.selection()->end().path;
    // An empty path has no last index to raise below, so it is refused before back() is used.
    if (at.empty() || !state.document().nodeAt(at))
        return false;
    // Raising the last index gives the next sibling at the same depth. With the selection ending
    // in [1, 0], the divider goes to [1, 1] and the paragraph, with the caret, to [1, 2].
    ++at.back();
    BlockPath paragraph = at;
    ++paragraph.back();
    Transaction transaction;
    transaction.kind = EditKind::Structure;
    transaction.insertNodes(at, {BlockNode(QString::fromLatin1(BlockType::divider)),
                                 edits::newTextBlock(QString::fromLatin1(BlockType::paragraph))});
    transaction.selectionAfter = EditorSelection::caret(paragraph, 0);
    state.apply(transaction);
    return true;
}

bool clearFormatting(EditorState& state) {
    if (!state.isEditable() || !state.selection())
        return false;
    const EditorSelection selection = *state.selection();
    static const char* const clearedKeys[] = {"bold", "italic",     "underline", "strikethrough",
                                              "code", "font_color", "bg_color",  "href"};
    Transaction transaction;
    // At a caret there is no text to strip, so only the block conversion further down takes
    // effect.
    if (!selection.isCollapsed()) {
        Json removal = Json::object();
        // A null value asks for the key's removal, as in applyColor without a colour.
        for (const char* key : clearedKeys)
            removal[key] = nullptr;
        for (const auto& segment : formattingSegmentsIn(state.document(), selection)) {
            const Delta part = state.document().nodeAt(segment.path)->delta->slice(segment.from, segment.to);
            // Segments with none of these keys add no operation, so clearing plain paragraphs
            // leaves the transaction empty and nothing is applied.
            const bool styled = std::any_of(part.runs().begin(), part.runs().end(), [](const TextRun& run) {
                return std::any_of(std::begin(clearedKeys), std::end(clearedKeys),
                                   [&](const char* key) { return run.attributes.contains(key); });
            });
            if (styled)
                transaction.formatText(segment.path, segment.from, segment.to, removal);
        }
    }
    const QString paragraph = QString::fromLatin1(BlockType::paragraph);
    for (const BlockPath& path : formattingPathsIn(state.document(), selection)) {
        const BlockNode* node = state.document().nodeAt(path);
        if (edits::isTextBlock(*node) && node->type != paragraph)
            transaction.updateNode(path, paragraph, node->data);
    }
    formattingApply(state, std::move(transaction), selection);
    return true;
}

bool applyHeadingLevel(EditorState& state, const std::optional<EditorSelection>& selection, std::optional<int> level) {
    // The selection comes from the caller and may be older than the document, so its start path is
    // checked here; the walk copes with an end path that leads nowhere.
    if (!state.isEditable() || !selection || !state.document().nodeAt(selection->start().path))
        return false;
    Transaction transaction;
    for (const BlockPath& path : formattingPathsIn(state.document(), *selection)) {
        const BlockNode* node = state.document().nodeAt(path);
        if (!edits::isTextBlock(*node))
            continue;
        if (!level) {
            // Going back to a paragraph passes the block's data on whole, unlike the heading
            // branch, which rebuilds it.
            if (node->type != QLatin1String(BlockType::paragraph))
                transaction.updateNode(path, QString::fromLatin1(BlockType::paragraph), node->data);
            continue;
        }
        // Built from scratch so that keys of the former type, such as those of a list or callout,
        // do not carry over into the heading.
        Json data = Json::object();
        data["delta"] = nullptr;
        data["level"] = *level;
        for (const char* kept : {"bgColor", "textDirection"}) {
            if (node->data.is_object() && node->data.contains(kept))
                data[kept] = node->data[kept];
        }
        // A heading is left alone only when its data equals the rebuilt object exactly, null
        // "delta" included. Choosing level 2 on a level 2 heading that holds an extra key still
        // updates it, dropping that key.
        if (node->type != QLatin1String(BlockType::heading) || node->data != data)
            transaction.updateNode(path, QString::fromLatin1(BlockType::heading), std::move(data));
    }
    formattingApply(state, std::move(transaction), selection);
    return true;
}

bool applyColor(EditorState& state, const std::optional<EditorSelection>& selection, const char* key,
                std::optional<std::uint32_t> argb) {
    if (!state.isEditable() || !selection || selection->isCollapsed())
        return false;
    Json attributes = Json::object();
    // The colour is stored as text, so 0xFFE8F0D8 becomes "0xffe8f0d8"; no colour becomes null,
    // which removes the key.
    attributes[key] = argb ? Json(storedColorText(*argb).toStdString()) : Json(nullptr);
    Transaction transaction;
    for (const auto& segment : formattingSegmentsIn(state.document(), *selection))
        transaction.formatText(segment.path, segment.from, segment.to, attributes);
    formattingApply(state, std::move(transaction), selection);
    return true;
}

} // namespace korvella::formatting
