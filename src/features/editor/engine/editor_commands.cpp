/*
 * Carries out the editing commands on an EditorState: typing, line breaks, deleting, indenting,
 * formatting, tables and to-dos. Edits inside one block build a Transaction directly; structural
 * ones change a working copy, and the difference from the current document becomes one
 * transaction. Because apply changes the document, references into it must not be used afterwards,
 * while paths are mapped to their new places by hand. A false result means the command did not fit
 * the selection or state; true means it was handled, which in several cases includes changing
 * nothing.
 */
#include "features/editor/engine/editor_commands.h"

#include "features/editor/engine/editor_edits.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <functional>

namespace korvella {

namespace {

using edits::isListType;
using edits::isTextBlock;

QString typeName(const char* type) {
    return QString::fromLatin1(type);
}
bool isType(const BlockNode& node, const char* type) {
    return node.type == QLatin1String(type);
}

// The path must not be empty. [2,1] with 4 gives [2,4], a place in the same list.
BlockPath withLast(BlockPath path, int index) {
    path.back() = index;
    return path;
}

// [2,1] with 0 gives [2,1,0], one level deeper.
BlockPath childPath(BlockPath path, int index) {
    path.push_back(index);
    return path;
}

// Applies the edited copy as one step; a command that changed nothing only moves the caret.
void applyDocument(EditorState& state, const edits::WorkingCopy& after, EditKind kind,
                   const EditorSelection& selection) {
    // `selection` counts in the edited copy, not in the present document, so callers map their
    // paths before they come here.
    Transaction transaction = edits::transactionWithin(state.document(), after, kind, selection);
    if (transaction.isEmpty()) {
        if (state.selection() != selection)
            state.setSelection(selection);
        return;
    }
    state.apply(transaction);
}

// The nearest table cell holding `path`, or none: edits that join blocks never cross a cell's edge.
std::optional<BlockPath> cellOf(const BlockDocument& document, BlockPath path) {
    // Starts at the parent, so a path naming a cell gives its table. The deletes compare two
    // results: [1,0,0] in a cell gives [1,0] and a top-level block gives none, so those two are
    // not joined.
    while (!path.empty()) {
        path.pop_back();
        const BlockNode* node = document.nodeAt(path);
        if (node && (isType(*node, BlockType::tableCell) || isType(*node, BlockType::table)))
            return path;
    }
    return std::nullopt;
}

// Used both for the blocks that move and for the block that would become their parent, so a
// heading or quote takes no part on either side.
bool isIndentable(const BlockNode& node) {
    return isListType(node.type) || isType(node, BlockType::paragraph);
}

// Counts levels including the node itself: 1 for a block without children, 2 for one with a single
// level below it.
int subtreeHeight(const BlockNode& node) {
    int height = 0;
    for (const auto& child : node.children)
        height = std::max(height, subtreeHeight(child));
    return height + 1;
}

// The attributes typed text takes at `offset`.
Json typingAttributes(const Json& pending, const BlockNode& block, int offset) {
    Json attributes = Json::object();
    if (block.delta && !block.delta->isEmpty()) {
        // Text typed in styled text goes on in that style. The embed keys are taken out, or plain
        // letters typed beside a mention would become part of it.
        attributes = block.delta->attributesAt(offset);
        for (const char* embed : {"mention", "tag", "priority"})
            attributes.erase(embed);
        const bool atEnd = offset >= block.delta->length();
        const Json after = atEnd ? Json::object() : block.delta->attributesAt(offset + 1);
        // A link or inline code goes on only when both sides of the caret carry the same value.
        // Typing in the middle of a link extends it; at its edge, at the block's start or end, or
        // between two different links, the typed text stays plain.
        for (const char* key : {"href", "code"}) {
            const auto it = attributes.find(key);
            if (it == attributes.end())
                continue;
            const auto next = after.find(key);
            if (offset == 0 || atEnd || next == after.end() || *next != *it)
                attributes.erase(key);
        }
    }
    // The style chosen at the caret comes last and wins: null or false takes an attribute away,
    // another value sets it. So {"bold": false} gives plain text right after a bold word.
    if (pending.is_object()) {
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it.value().is_null() || it.value() == false)
                attributes.erase(it.key());
            else
                attributes[it.key()] = it.value();
        }
    }
    return attributes;
}

// The working copy around the selection with a range selection removed, and the caret; for a caret, the copy
// unchanged.
struct Prepared {
    // When `removedRange` is set, the deletion exists only in `working`. The caller then has to
    // apply the copy, since offsets in `caret` no longer fit the state's own document.
    edits::WorkingCopy working;
    TextPosition caret;
    bool removedRange = false;
};

// Changes only the copy, so a command that gives up after this leaves the state as it was.
std::optional<Prepared> prepare(const EditorState& state) {
    if (!state.isEditable() || !state.selection())
        return std::nullopt;
    Prepared prepared{edits::workingCopyAround(state.document(), *state.selection()), state.selection()->head, false};
    if (!state.selection()->isCollapsed()) {
        prepared.caret =
            edits::deleteBetween(prepared.working.document, state.selection()->start(), state.selection()->end());
        prepared.removedRange = true;
    }
    // Later code reads the block's delta without a check and relies on this test.
    const BlockNode* node = prepared.working.document.nodeAt(prepared.caret.path);
    if (!node || !isTextBlock(*node))
        return std::nullopt;
    // The stored offset may lie beyond the text, so it is brought into range before it is used for
    // an insert or a slice.
    prepared.caret.offset = std::clamp(prepared.caret.offset, 0, node->delta->length());
    return prepared;
}

// The caret of a collapsed selection in a text block, read without copying the document: typing and deleting
// inside a block are one text operation, and a copy of a long document per key would cost more than the edit.
std::optional<TextPosition> collapsedTextCaret(const EditorState& state) {
    if (!state.isEditable() || !state.selection() || !state.selection()->isCollapsed())
        return std::nullopt;
    TextPosition caret = state.selection()->head;
    const BlockNode* node = state.document().nodeAt(caret.path);
    if (!node || !isTextBlock(*node))
        return std::nullopt;
    caret.offset = std::clamp(caret.offset, 0, node->delta->length());
    return caret;
}

// Path mapping of a move, for the selection.
using PathMap = std::function<BlockPath(const BlockPath&)>;

EditorSelection mapSelection(const EditorSelection& selection, const PathMap& map) {
    return {{map(selection.anchor.path), selection.anchor.offset}, {map(selection.head.path), selection.head.offset}};
}

// The sibling range a command on the selection covers: from the start block to the end block's ancestor among
// the start block's siblings (the start block alone when the end lies elsewhere).
std::pair<int, int> siblingRange(const EditorSelection& selection) {
    const BlockPath& start = selection.start().path;
    const BlockPath& end = selection.end().path;
    // From [1,2] to [1,4,0] the range is 2 to 4, since the end lies inside sibling 4. From [1,2]
    // to [3] the end is outside the list, so the range is 2 to 2. The start path must not be
    // empty.
    const std::size_t depth = start.size();
    int last = start.back();
    if (end.size() >= depth && std::equal(start.begin(), start.end() - 1, end.begin()))
        last = std::max(last, end[depth - 1]);
    return {start.back(), last};
}

// Moves siblings [first, last] of the blocks at `path`'s level out of their parent, right after it; the siblings
// after them become children of the last one. Returns the mapping of paths, or none when it cannot move.
std::optional<PathMap> outdentInDocument(BlockDocument& document, const BlockPath& path, int first, int last) {
    if (path.size() < 2)
        return std::nullopt;
    // Refuses before it changes anything, so a caller that gets no mapping can go on using the
    // copy and its references. Top-level blocks have no parent to leave, and the children of a
    // table or a cell stay inside it.
    const BlockPath parent = edits::parentPath(path);
    BlockNode* parentNode = document.nodeAt(parent);
    std::vector<BlockNode>* outer = edits::siblingsOf(document, parent);
    if (!parentNode || !outer || isType(*parentNode, BlockType::tableCell) || isType(*parentNode, BlockType::table))
        return std::nullopt;
    auto& children = parentNode->children;
    last = std::min(last, int(children.size()) - 1);
    if (first < 0 || first > last)
        return std::nullopt;
    std::vector<BlockNode> moved(std::make_move_iterator(children.begin() + first),
                                 std::make_move_iterator(children.begin() + last + 1));
    // Counted before the following siblings are added, because the mapping needs to know where
    // they begin among the children.
    const int lastOldChildren = int(moved.back().children.size());
    // Keeps the reading order: without this, the siblings that followed would stay under the old
    // parent and so come before the blocks moved out.
    for (auto it = children.begin() + last + 1; it != children.end(); ++it)
        moved.back().children.push_back(std::move(*it));
    children.resize(std::size_t(first));
    const int parentIndex = parent.back();
    const int count = last - first + 1;
    // Comes last because `outer` holds the parent itself: the insert may move its elements, after
    // which `parentNode` and `children` no longer point to the right place.
    outer->insert(outer->begin() + parentIndex + 1, std::make_move_iterator(moved.begin()),
                  std::make_move_iterator(moved.end()));

    const BlockPath grand = edits::parentPath(parent);
    const std::size_t depth = path.size();
    // With four children under [0] and 1 to 2 moved out, [0,1] becomes [1], [0,2] becomes [2], and
    // [0,3] becomes [2,0] if the last moved block had no children. What was at [1] shifts to [3].
    // The values are captured by copy, since the mapping is used after this function has returned.
    return PathMap([=](const BlockPath& p) {
        if (edits::isAncestorOf(parent, p)) {
            const int k = p[depth - 1];
            BlockPath out = grand;
            if (k < first)
                return p;
            if (k <= last) {
                out.push_back(parentIndex + 1 + (k - first));
            } else {
                out.push_back(parentIndex + count);
                out.push_back(lastOldChildren + (k - last - 1));
            }
            out.insert(out.end(), p.begin() + std::ptrdiff_t(depth), p.end());
            return out;
        }
        if (p.size() > grand.size() && std::equal(grand.begin(), grand.end(), p.begin()) &&
            p[grand.size()] > parentIndex) {
            BlockPath out = p;
            out[grand.size()] += count;
            return out;
        }
        return p;
    });
}

// Steps by what a reader sees as one character, so a backspace takes an emoji made of several code
// units whole. Without an earlier boundary it gives 0.
int previousGrapheme(const QString& text, int offset) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(offset);
    const auto at = finder.toPreviousBoundary();
    return at < 0 ? 0 : int(at);
}

// The same step forwards; without a later boundary it gives the end of the text.
int nextGrapheme(const QString& text, int offset) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(offset);
    const auto at = finder.toNextBoundary();
    return at < 0 ? int(text.size()) : int(at);
}

// Skips the spaces before the caret first, then goes to the start of the word. In "foo bar" with
// two spaces after it and the caret at 9, it stops at 7 and then gives 4, so the word and the
// spaces go together.
int previousWordStart(const QString& text, int offset) {
    int at = offset;
    while (at > 0 && text.at(at - 1).isSpace())
        --at;
    if (at == 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(at);
    const auto start = finder.toPreviousBoundary();
    return start < 0 ? 0 : int(start);
}

// Skips spaces first, then runs to the end of the word: in "foo", two spaces and "bar" with the
// caret at 3, it gives 8.
int nextWordEnd(const QString& text, int offset) {
    int at = offset;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    if (at >= text.size())
        return int(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(at);
    const auto end = finder.toNextBoundary();
    return end < 0 ? int(text.size()) : int(end);
}

// `marker` is compared with the whole text before the caret. A `level` of 0 sets no level
// attribute.
struct BlockShortcut {
    const char* marker;
    const char* type;
    int level = 0;
};

constexpr BlockShortcut blockShortcuts[] = {
    {"# ", BlockType::heading, 1},      {"## ", BlockType::heading, 2},     {"### ", BlockType::heading, 3},
    {"* ", BlockType::bulletedList, 0}, {"- ", BlockType::bulletedList, 0}, {"1. ", BlockType::numberedList, 0},
    {"[] ", BlockType::todoList, 0},    {"> ", BlockType::quote, 0},        {"```", BlockType::code, 0},
    {"---", BlockType::divider, 0},
};

// Runs after the typed text is in the document, and only in a paragraph, so a marker typed in a
// heading or a list item stays text. Text after the caret is kept and becomes the text of the
// converted block.
bool applyBlockShortcut(EditorState& state, const BlockPath& path, int caret) {
    const BlockNode* block = state.document().nodeAt(path);
    if (!block || !isType(*block, BlockType::paragraph) || !block->delta)
        return false;
    const QString text = block->delta->plainText();
    const QString before = text.left(caret);
    for (const auto& shortcut : blockShortcuts) {
        // Compared whole and not as a prefix, so "## " cannot match the entry for "# " and the
        // order of the table does not matter.
        if (before != QLatin1String(shortcut.marker))
            continue;
        const bool divider = std::string_view(shortcut.type) == BlockType::divider;
        // A divider holds no text, so three dashes typed in front of existing words stay dashes.
        if (divider && text != before)
            return false;
        edits::WorkingCopy working = edits::workingCopyAround(state.document(), EditorSelection::caret(path, 0));
        BlockDocument& document = working.document;
        BlockNode& node = *document.nodeAt(path);
        EditorSelection selection = EditorSelection::caret(path, 0);
        if (divider) {
            BlockNode paragraph = edits::newTextBlock(typeName(BlockType::paragraph));
            // The children move to the new paragraph before the divider overwrites the node, or
            // they would be lost with it. The caret goes there too, as the divider cannot take it.
            paragraph.children = std::move(node.children);
            std::vector<BlockNode>& siblings = *edits::siblingsOf(document, path);
            siblings[std::size_t(path.back())] = BlockNode(typeName(BlockType::divider));
            siblings.insert(siblings.begin() + path.back() + 1, std::move(paragraph));
            selection = EditorSelection::caret(withLast(path, path.back() + 1), 0);
        } else {
            // The marker goes while the block is still a paragraph; the text left over is then
            // converted.
            node.delta->remove(0, before.size());
            edits::convertBlock(node, typeName(shortcut.type));
            if (shortcut.level > 0)
                node.setAttribute("level", shortcut.level);
        }
        applyDocument(state, working, EditKind::Structure, selection);
        return true;
    }
    return false;
}

bool applyInlineShortcut(EditorState& state, const BlockPath& path, int caret, QChar typed) {
    // Each pattern has to end at the caret and captures the text between the marks, which may
    // neither begin nor end with a space. The italic one also needs a space or the block's start
    // before the opening mark, so the underscores in snake_case_ do nothing.
    static const QRegularExpression bold(QStringLiteral("(?:^|[^*])\\*\\*([^*\\s](?:[^*]*[^*\\s])?)\\*\\*$"));
    static const QRegularExpression italic(QStringLiteral("(?:^|\\s)_([^_\\s](?:[^_]*[^_\\s])?)_$"));
    static const QRegularExpression code(QStringLiteral("(?:^|[^`])`([^`\\s](?:[^`]*[^`\\s])?)`$"));
    struct Rule {
        QChar mark;
        const QRegularExpression* pattern;
        int markLength;
        const char* key;
    };
    const Rule rules[] = {{u'*', &bold, 2, "bold"}, {u'_', &italic, 1, "italic"}, {u'`', &code, 1, "code"}};
    const BlockNode* block = state.document().nodeAt(path);
    // Marks in a code block are part of the code and stay as typed.
    if (!block || !block->delta || isType(*block, BlockType::code))
        return false;
    const QString before = block->delta->plainText().left(caret);
    for (const auto& rule : rules) {
        if (typed != rule.mark)
            continue;
        const auto match = rule.pattern->match(before);
        if (!match.hasMatch())
            continue;
        const int inner = int(match.capturedStart(1));
        const int length = int(match.capturedLength(1));
        // For "**hi**" with the caret at 6, `inner` is 2, `length` 2 and `open` 0. The closing
        // marks at 4 to 6 go first, so the opening ones at 0 to 2 are still where they were found.
        // The text then lies at 0 to 2, which is the range formatted, and the caret ends at 2.
        const int open = inner - rule.markLength;
        Transaction transaction;
        transaction.kind = EditKind::Formatting;
        transaction.deleteText(path, caret - rule.markLength, caret);
        transaction.deleteText(path, open, inner);
        transaction.formatText(path, open, open + length, Json{{rule.key, true}});
        transaction.selectionAfter = EditorSelection::caret(path, open + length);
        state.apply(transaction);
        // Ends the style behind the formatted text; otherwise typingAttributes would let the next
        // letter take bold or italic from the one before it.
        state.setPendingStyle(Json{{rule.key, false}});
        return true;
    }
    return false;
}

// Inserts `block` at `index` of the list holding `path`; returns the path of the first text inside it.
BlockPath firstTextPath(const BlockNode& node, BlockPath path) {
    // Follows the first children down to a text block or a node without children. A table at [2]
    // made by newTableBlock gives [2,0,0], the paragraph in its first cell. The node found need
    // not hold text, so insertBlockAt checks that itself.
    for (const BlockNode* at = &node; !isTextBlock(*at) && !at->children.empty(); at = &at->children.front())
        path.push_back(0);
    return path;
}

// Table cells by position.
struct CellPosition {
    int column = 0;
    int row = 0;
    friend bool operator==(const CellPosition&, const CellPosition&) = default;
};

CellPosition cellPosition(const BlockNode& cell) {
    // Positions count from 0, and a missing or non-numeric attribute reads as 0.
    const Json& column = cell.attribute("colPosition");
    const Json& row = cell.attribute("rowPosition");
    return {column.is_number() ? column.get<int>() : 0, row.is_number() ? row.get<int>() : 0};
}

int intAttribute(const BlockNode& node, const char* key, int fallback) {
    const Json& value = node.attribute(key);
    return value.is_number() ? value.get<int>() : fallback;
}

// Passes a stored number on unchanged, so a whole number is not turned into a fraction.
Json numberAttribute(const BlockNode& node, const char* key, double fallback) {
    const Json& value = node.attribute(key);
    return value.is_number() ? value : Json(fallback);
}

BlockNode newTableCell(int column, int row, Json width, Json height) {
    BlockNode cell(typeName(BlockType::tableCell));
    cell.setAttribute("colPosition", column);
    cell.setAttribute("rowPosition", row);
    cell.setAttribute("height", std::move(height));
    cell.setAttribute("width", std::move(width));
    // Gives the caret a place: moving to a cell finds its text through this paragraph.
    cell.children.push_back(edits::newTextBlock(typeName(BlockType::paragraph)));
    return cell;
}

// Rebuilds the table at `tablePath`: each cell moves by `move` (none removes it), `added` cells join, the cells
// are sorted column-major and the sizes set. A table left without rows or columns goes, an empty paragraph
// taking its place when no text block follows.
using CellMove = std::function<std::optional<CellPosition>(CellPosition)>;

bool rebuildTable(EditorState& state, const BlockPath& tablePath, const CellMove& move, std::vector<BlockNode> added,
                  int columns, int rows) {
    if (tablePath.empty())
        return false;
    edits::WorkingCopy working = edits::workingCopyAround(state.document(), EditorSelection::caret(tablePath, 0));
    BlockDocument& document = working.document;
    BlockNode* table = document.nodeAt(tablePath);
    if (!table || !isType(*table, BlockType::table))
        return false;
    // A copy, so that it can be remapped and handed to the transaction without touching the state.
    auto selection = state.selection();

    if (columns <= 0 || rows <= 0) {
        std::vector<BlockNode>& siblings = *edits::siblingsOf(document, tablePath);
        const int index = tablePath.back();
        // From here `table` points to an erased element. The caret set below uses the table's old
        // path, which now names either the text block that followed or the new paragraph.
        siblings.erase(siblings.begin() + index);
        if (index >= int(siblings.size()) || !isTextBlock(siblings[std::size_t(index)]))
            siblings.insert(siblings.begin() + index, edits::newTextBlock(typeName(BlockType::paragraph)));
        applyDocument(state, working, EditKind::Structure, EditorSelection::caret(tablePath, 0));
        return true;
    }

    // Kept because the table's children are replaced below, while the selection still counts in
    // the old order. `movedTo` has one entry per old child, so both are read with the same index.
    const std::vector<BlockNode> before = table->children;
    std::vector<std::optional<CellPosition>> movedTo;
    std::vector<BlockNode> cells;
    for (const BlockNode& cell : before) {
        auto to = move(cellPosition(cell));
        movedTo.push_back(to);
        if (!to)
            continue;
        BlockNode copy = cell;
        copy.setAttribute("colPosition", to->column);
        copy.setAttribute("rowPosition", to->row);
        cells.push_back(std::move(copy));
    }
    for (auto& cell : added)
        cells.push_back(std::move(cell));
    // Column by column, as newTableBlock lays them out: for two columns and two rows the order is
    // (0,0), (0,1), (1,0), (1,1), written as column and row. Being stable, the sort leaves cells
    // with equal positions in their former order.
    std::stable_sort(cells.begin(), cells.end(), [](const BlockNode& a, const BlockNode& b) {
        const auto pa = cellPosition(a);
        const auto pb = cellPosition(b);
        return pa.column != pb.column ? pa.column < pb.column : pa.row < pb.row;
    });
    table->children = std::move(cells);
    // Falls back to the first cell when none has the position.
    auto indexOf = [&](CellPosition position) {
        for (std::size_t i = 0; i < table->children.size(); ++i) {
            if (cellPosition(table->children[i]) == position)
                return int(i);
        }
        return 0;
    };
    table->setAttribute("colsLen", columns);
    table->setAttribute("rowsLen", rows);

    if (selection) {
        const std::size_t depth = tablePath.size();
        // A position in a kept cell follows the cell, with its inner path and offset unchanged.
        // One in a removed cell goes to the start of the cell now at its place, or of the last one
        // left: with row 2 of three deleted, a caret at column 1, row 2 lands at column 1, row 1.
        auto mapPosition = [&](const TextPosition& position) {
            if (!edits::isAncestorOf(tablePath, position.path))
                return position;
            const int old = position.path[depth];
            if (old < int(movedTo.size()) && movedTo[std::size_t(old)]) {
                BlockPath path = position.path;
                path[depth] = indexOf(*movedTo[std::size_t(old)]);
                return TextPosition{path, position.offset};
            }
            const CellPosition was = old < int(before.size()) ? cellPosition(before[std::size_t(old)]) : CellPosition{};
            const CellPosition near{std::min(was.column, columns - 1), std::min(was.row, rows - 1)};
            return TextPosition{childPath(childPath(tablePath, indexOf(near)), 0), 0};
        };
        selection = EditorSelection{mapPosition(selection->anchor), mapPosition(selection->head)};
    }
    // Not done through applyDocument, which needs a selection: a table can be changed while the
    // state has none.
    Transaction transaction = edits::transactionWithin(state.document(), working, EditKind::Structure, selection);
    if (!transaction.isEmpty())
        state.apply(transaction);
    return true;
}

struct TableSize {
    int columns = 0;
    int rows = 0;
};

std::optional<TableSize> tableSize(const EditorState& state, const BlockPath& tablePath) {
    const BlockNode* table = state.document().nodeAt(tablePath);
    if (tablePath.empty() || !table || !isType(*table, BlockType::table))
        return std::nullopt;
    // The stored counts may be smaller than the cells need, so the larger value wins: "colsLen" 2
    // with a cell at column 2 gives three columns.
    TableSize size{intAttribute(*table, "colsLen", 0), intAttribute(*table, "rowsLen", 0)};
    for (const auto& cell : table->children) {
        const auto position = cellPosition(cell);
        size.columns = std::max(size.columns, position.column + 1);
        size.rows = std::max(size.rows, position.row + 1);
    }
    return size;
}

// The table cell holding `path` (its nearest one), none outside a table.
std::optional<BlockPath> enclosingCell(const BlockDocument& document, BlockPath path) {
    // Unlike cellOf, walks past a table node and stops only at a cell, so the parent of the result
    // can be taken as the table.
    while (!path.empty()) {
        path.pop_back();
        const BlockNode* node = document.nodeAt(path);
        if (node && isType(*node, BlockType::tableCell))
            return path;
    }
    return std::nullopt;
}

// The end of the last text inside `node` at `path`, none when it holds no text.
std::optional<TextPosition> lastTextEnd(const BlockNode& node, const BlockPath& path) {
    // Nested blocks come after their parent's own text, so the children are searched first, from
    // the last one back; the node's own text counts only when they hold none.
    for (int i = int(node.children.size()) - 1; i >= 0; --i)
        if (auto inner = lastTextEnd(node.children[std::size_t(i)], childPath(path, i)))
            return inner;
    if (isTextBlock(node))
        return TextPosition{path, node.delta->length()};
    return std::nullopt;
}

bool isCheckedTodo(const BlockNode& node) {
    // A to-do without the attribute counts as not checked.
    return node.attribute("checked") == true;
}

// Sets "checked" on the to-do at `path` and, with `nested`, on every to-do below it.
void setTodoChecked(Transaction& transaction, const BlockNode& node, const BlockPath& path, bool checked, bool nested) {
    // A to-do already in the wanted state adds nothing, which lets the callers skip an empty
    // transaction.
    if (isType(node, BlockType::todoList) && isCheckedTodo(node) != checked) {
        Json data = node.data.is_object() ? node.data : Json::object();
        data["checked"] = checked;
        transaction.updateNode(path, node.type, std::move(data));
    }
    if (!nested)
        return;
    // Goes down through other kinds of block as well, so a to-do below a plain paragraph is
    // reached too.
    for (std::size_t i = 0; i < node.children.size(); ++i)
        setTodoChecked(transaction, node.children[i], childPath(path, int(i)), checked, true);
}

// The to-dos from `from` to `to` in document order, parents before their children.
void collectTodos(const std::vector<BlockNode>& nodes, BlockPath& path, const BlockPath& from, const BlockPath& to,
                  std::vector<BlockPath>& out) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // One path serves the whole walk, so each push needs its pop, also on the early return;
        // otherwise the paths collected afterwards would be wrong.
        path.push_back(int(i));
        if (edits::pathBefore(to, path)) {
            path.pop_back();
            return;
        }
        // A block before `from` is skipped, yet its children are still searched: with `from` at
        // [0,1], the parent [0] comes earlier but [0,1] belongs to the range.
        if (isType(nodes[i], BlockType::todoList) && !edits::pathBefore(path, from))
            out.push_back(path);
        collectTodos(nodes[i].children, path, from, to, out);
        path.pop_back();
    }
}

} // namespace

namespace EditorCommands {

bool insertText(EditorState& state, const QString& text, bool markdownShortcuts) {
    if (text.isEmpty())
        return false;
    // Plain typing takes this way and makes one small text operation. The path and the end offset
    // are kept as copies, because the shortcuts read the document again after the transaction has
    // changed it.
    if (const auto caret = collapsedTextCaret(state)) {
        const BlockNode& block = *state.document().nodeAt(caret->path);
        Transaction transaction;
        transaction.kind = EditKind::Typing;
        transaction.insertText(caret->path, caret->offset, text,
                               typingAttributes(state.pendingStyle(), block, caret->offset));
        transaction.selectionAfter = EditorSelection::caret(caret->path, caret->offset + int(text.size()));
        const BlockPath path = caret->path;
        const int end = caret->offset + int(text.size());
        state.apply(transaction);
        // The block shortcuts come first; inline marks are tried only when no block was converted,
        // since a conversion removes text and makes `end` wrong. Only the last character typed
        // decides which inline rule is tried.
        if (markdownShortcuts && !applyBlockShortcut(state, path, end))
            applyInlineShortcut(state, path, end, text.back());
        return true;
    }
    auto prepared = prepare(state);
    if (!prepared)
        return false;
    const TextPosition caret = prepared->caret;
    BlockNode& block = *prepared->working.document.nodeAt(caret.path);
    const Json attributes = typingAttributes(state.pendingStyle(), block, caret.offset);
    const auto after = EditorSelection::caret(caret.path, caret.offset + int(text.size()));
    if (prepared->removedRange) {
        // Inserted into the copy that already lacks the selected range, so replacing a selection
        // is one transaction and not a deletion followed by an insertion.
        block.delta->insert(caret.offset, text, attributes);
        applyDocument(state, prepared->working, EditKind::Typing, after);
    } else {
        Transaction transaction;
        transaction.kind = EditKind::Typing;
        transaction.insertText(caret.path, caret.offset, text, attributes);
        transaction.selectionAfter = after;
        state.apply(transaction);
    }
    const int end = caret.offset + int(text.size());
    if (markdownShortcuts && !applyBlockShortcut(state, caret.path, end))
        applyInlineShortcut(state, caret.path, end, text.back());
    return true;
}

bool insertNewline(EditorState& state, bool soft) {
    auto prepared = prepare(state);
    if (!prepared)
        return false;
    edits::WorkingCopy& working = prepared->working;
    BlockDocument& document = working.document;
    const TextPosition caret = prepared->caret;
    const BlockPath& path = caret.path;
    BlockNode& block = *document.nodeAt(path);
    const int length = block.delta->length();
    const bool code = isType(block, BlockType::code);

    // The way out of a code block: Enter on an empty last line. "a" and a line break with the
    // caret at 2 becomes "a", and typing goes on in a new paragraph below. A soft break does not
    // leave the block.
    if (code && !soft && caret.offset == length && block.delta->plainText().endsWith(QLatin1Char('\n'))) {
        block.delta->remove(length - 1, length);
        BlockNode paragraph = edits::newTextBlock(typeName(BlockType::paragraph));
        std::vector<BlockNode>& siblings = *edits::siblingsOf(document, path);
        siblings.insert(siblings.begin() + path.back() + 1, std::move(paragraph));
        applyDocument(state, working, EditKind::Structure, EditorSelection::caret(withLast(path, path.back() + 1), 0));
        return true;
    }
    // Code blocks keep their lines in one block, and a soft break does the same in the others: the
    // text gets a line break and the block is not split.
    if (code || soft) {
        block.delta->insert(caret.offset, QStringLiteral("\n"),
                            typingAttributes(state.pendingStyle(), block, caret.offset));
        applyDocument(state, working, EditKind::Typing, EditorSelection::caret(path, caret.offset + 1));
        return true;
    }

    // Enter on an empty list item leaves the list step by step: one level out while there is a
    // level to leave, then a paragraph. If outdentInDocument refuses, it has changed nothing, so
    // `block` may still be used.
    if (isListType(block.type) && length == 0) {
        if (auto map = outdentInDocument(document, path, path.back(), path.back())) {
            applyDocument(state, working, EditKind::Structure, EditorSelection::caret((*map)(path), 0));
            return true;
        }
        edits::convertBlock(block, typeName(BlockType::paragraph));
        applyDocument(state, working, EditKind::Structure, EditorSelection::caret(path, 0));
        return true;
    }

    // A list goes on with its own type, anything else with a paragraph, so Enter after a heading
    // gives body text. Only the text direction is copied from the old attributes; a checked to-do
    // does not pass its state on.
    const QString type = isListType(block.type) ? block.type : typeName(BlockType::paragraph);
    BlockNode fresh = edits::newTextBlock(type);
    if (block.data.is_object() && block.data.contains("textDirection"))
        fresh.setAttribute("textDirection", block.data["textDirection"]);
    std::vector<BlockNode>& siblings = *edits::siblingsOf(document, path);
    const int index = path.back();
    EditorSelection selection = EditorSelection::caret(withLast(path, index + 1), 0);
    // At the start of a text the empty block goes in above, so the old block keeps its type,
    // attributes and children; the caret stays with the text, now one index further.
    if (caret.offset == 0 && length > 0) {
        siblings.insert(siblings.begin() + index, std::move(fresh));
    } else if (caret.offset == length && !block.children.empty()) {
        // Nested blocks are shown after their parent, so the next line after the parent's text is
        // its first child.
        block.children.insert(block.children.begin(), std::move(fresh));
        selection = EditorSelection::caret(childPath(path, 0), 0);
    } else {
        // "Hello" split at 2 gives "He" and "llo", and the nested blocks go with the second part.
        // The old block is finished before the insert, which may move the elements of the list and
        // leave `block` pointing nowhere.
        fresh.delta = block.delta->slice(caret.offset, length);
        block.delta->remove(caret.offset, length);
        fresh.children = std::move(block.children);
        block.children.clear();
        siblings.insert(siblings.begin() + index + 1, std::move(fresh));
    }
    applyDocument(state, working, EditKind::Structure, selection);
    return true;
}

bool deleteBackward(EditorState& state, bool word) {
    // Inside a text block the deletion is one text operation, without a working copy. The start of
    // the block is left to the structural cases below.
    if (const auto caret = collapsedTextCaret(state); caret && caret->offset > 0) {
        const QString text = state.document().nodeAt(caret->path)->delta->plainText();
        const int from = word ? previousWordStart(text, caret->offset) : previousGrapheme(text, caret->offset);
        Transaction transaction;
        transaction.kind = EditKind::Deleting;
        transaction.deleteText(caret->path, from, caret->offset);
        transaction.selectionAfter = EditorSelection::caret(caret->path, from);
        state.apply(transaction);
        return true;
    }
    auto prepared = prepare(state);
    if (!prepared)
        return false;
    edits::WorkingCopy& working = prepared->working;
    BlockDocument& document = working.document;
    const TextPosition caret = prepared->caret;
    // With a range selected, deleting the range is the whole command; the block is not converted
    // or joined as well.
    if (prepared->removedRange) {
        applyDocument(state, working, EditKind::Deleting, EditorSelection::caret(caret.path, caret.offset));
        return true;
    }
    const BlockPath& path = caret.path;
    BlockNode& block = *document.nodeAt(path);
    if (caret.offset > 0) {
        const QString text = block.delta->plainText();
        const int from = word ? previousWordStart(text, caret.offset) : previousGrapheme(text, caret.offset);
        Transaction transaction;
        transaction.kind = EditKind::Deleting;
        transaction.deleteText(path, from, caret.offset);
        transaction.selectionAfter = EditorSelection::caret(path, from);
        state.apply(transaction);
        return true;
    }
    // At the start of a heading, list item or other styled block the first press only takes the
    // style away; joining with the block before needs a second one.
    if (!isType(block, BlockType::paragraph)) {
        edits::convertBlock(block, typeName(BlockType::paragraph));
        applyDocument(state, working, EditKind::Structure, EditorSelection::caret(path, 0));
        return true;
    }
    const auto previous = edits::previousInOrder(document, path);
    if (!previous)
        return false;
    BlockNode& before = *document.nodeAt(*previous);
    // Deleting stops at the edge of a cell and next to a table. The result is true although
    // nothing changed, so the key press counts as handled.
    if (cellOf(document, *previous) != cellOf(document, path) || isType(before, BlockType::table) ||
        isType(before, BlockType::tableCell))
        return true;
    if (!before.hasText()) {
        const bool sameList = edits::parentPath(*previous) == edits::parentPath(path);
        std::vector<BlockNode>& siblings = *edits::siblingsOf(document, *previous);
        siblings.erase(siblings.begin() + previous->back());
        // Removing an earlier sibling moves this block up: [3] becomes [2]. A block removed from a
        // deeper list, such as [2,0] before [3], leaves the path as it was.
        const BlockPath moved = sameList ? withLast(path, path.back() - 1) : path;
        applyDocument(state, working, EditKind::Structure, EditorSelection::caret(moved, 0));
        return true;
    }
    // Read before the insert, so that the caret lands at the seam: "ab" joined with "cd" gives
    // "abcd" and the caret at 2. The text is taken over before liftChildren changes the list the
    // block is in.
    const int joinAt = before.delta->length();
    before.delta->insert(joinAt, *block.delta);
    edits::liftChildren(document, path);
    applyDocument(state, working, EditKind::Structure, EditorSelection::caret(*previous, joinAt));
    return true;
}

bool deleteForward(EditorState& state, bool word) {
    // At the end of the text this does not apply, and the next block is dealt with below.
    if (const auto caret = collapsedTextCaret(state);
        caret && caret->offset < state.document().nodeAt(caret->path)->delta->length()) {
        const QString text = state.document().nodeAt(caret->path)->delta->plainText();
        const int to = word ? nextWordEnd(text, caret->offset) : nextGrapheme(text, caret->offset);
        Transaction transaction;
        transaction.kind = EditKind::Deleting;
        transaction.deleteText(caret->path, caret->offset, to);
        transaction.selectionAfter = EditorSelection::caret(caret->path, caret->offset);
        state.apply(transaction);
        return true;
    }
    auto prepared = prepare(state);
    if (!prepared)
        return false;
    edits::WorkingCopy& working = prepared->working;
    BlockDocument& document = working.document;
    const TextPosition caret = prepared->caret;
    if (prepared->removedRange) {
        applyDocument(state, working, EditKind::Deleting, EditorSelection::caret(caret.path, caret.offset));
        return true;
    }
    const BlockPath& path = caret.path;
    BlockNode& block = *document.nodeAt(path);
    const int length = block.delta->length();
    if (caret.offset < length) {
        const QString text = block.delta->plainText();
        const int to = word ? nextWordEnd(text, caret.offset) : nextGrapheme(text, caret.offset);
        Transaction transaction;
        transaction.kind = EditKind::Deleting;
        transaction.deleteText(path, caret.offset, to);
        transaction.selectionAfter = EditorSelection::caret(path, caret.offset);
        state.apply(transaction);
        return true;
    }
    // The next block in document order may be this block's own first child. The caret keeps its
    // path and offset, as the changes below come after it.
    const auto next = edits::nextInOrder(document, path);
    if (!next)
        return false;
    BlockNode& after = *document.nodeAt(*next);
    if (cellOf(document, *next) != cellOf(document, path) || isType(after, BlockType::table) ||
        isType(after, BlockType::tableCell))
        return true;
    // A following block without text, such as a divider, is removed as a whole; there is nothing
    // to join.
    if (!after.hasText()) {
        std::vector<BlockNode>& siblings = *edits::siblingsOf(document, *next);
        siblings.erase(siblings.begin() + next->back());
    } else {
        block.delta->insert(length, *after.delta);
        edits::liftChildren(document, *next);
    }
    applyDocument(state, working, EditKind::Structure, EditorSelection::caret(path, length));
    return true;
}

bool indent(EditorState& state) {
    if (!state.isEditable() || !state.selection())
        return false;
    const EditorSelection selection = *state.selection();
    const BlockPath path = selection.start().path;
    const BlockNode* block = state.document().nodeAt(path);
    if (!block || path.empty())
        return false;
    // In code the key types a tab character and the block keeps its level.
    if (isType(*block, BlockType::code))
        return insertText(state, QStringLiteral("\t"));
    // Tested before the block's type, so the key moves on from a cell whatever block the caret is
    // in. It also means that list items in a cell are not indented here.
    if (enclosingCell(state.document(), selection.head.path))
        return moveToAdjacentCell(state, true);
    if (!isIndentable(*block))
        return false;
    const auto [firstIndex, lastIndex] = siblingRange(selection);
    const int first = firstIndex; // named copies: a lambda below uses them
    int last = lastIndex;
    edits::WorkingCopy working = edits::workingCopyAround(state.document(), selection);
    std::vector<BlockNode>& siblings = *edits::siblingsOf(working.document, path);
    last = std::min(last, int(siblings.size()) - 1);
    // The block before the range becomes the parent, so a first child, or one behind a block that
    // takes no children, stays where it is.
    if (first == 0 || !isIndentable(siblings[std::size_t(first - 1)]))
        return true;
    // The level the blocks would have afterwards, counted from 1. A block at [2] goes to level 2,
    // and with a subtree of height 3 its deepest block would be at 2 + 3 - 1 = 4. The whole range
    // is checked before anything moves, so it is indented complete or not at all.
    const int depth = int(path.size()) + 1;
    for (int i = first; i <= last; ++i) {
        if (!isIndentable(siblings[std::size_t(i)]) ||
            depth + subtreeHeight(siblings[std::size_t(i)]) - 1 > maxBlockDepth)
            return true;
    }
    BlockNode& target = siblings[std::size_t(first - 1)];
    // The moved blocks go behind the children already there, so the mapping needs the earlier
    // count.
    const int had = int(target.children.size());
    for (int i = first; i <= last; ++i)
        target.children.push_back(std::move(siblings[std::size_t(i)]));
    siblings.erase(siblings.begin() + first, siblings.begin() + last + 1);

    const BlockPath parent = edits::parentPath(path);
    const std::size_t level = path.size() - 1;
    const int count = last - first + 1;
    // With [2] and [3] put under [1], which had one child, [2] becomes [1,1], [3] becomes [1,2]
    // and [4] moves up to [2]. Deeper parts of a path are kept, so a caret in a nested block stays
    // in it.
    const PathMap map = [=](const BlockPath& p) {
        if (p.size() <= level || !std::equal(parent.begin(), parent.end(), p.begin()))
            return p;
        const int k = p[level];
        BlockPath out = p;
        if (k >= first && k <= last) {
            out[level] = first - 1;
            out.insert(out.begin() + std::ptrdiff_t(level) + 1, had + (k - first));
        } else if (k > last) {
            out[level] -= count;
        }
        return out;
    };
    applyDocument(state, working, EditKind::Structure, mapSelection(selection, map));
    return true;
}

bool outdent(EditorState& state) {
    if (!state.isEditable() || !state.selection())
        return false;
    const EditorSelection selection = *state.selection();
    const BlockPath path = selection.start().path;
    const BlockNode* block = state.document().nodeAt(path);
    // In a cell the command goes to the previous cell, the counterpart of what indent does there.
    if (block && enclosingCell(state.document(), selection.head.path))
        return moveToAdjacentCell(state, false);
    if (!block || path.empty() || !isIndentable(*block))
        return false;
    const auto [firstIndex, lastIndex] = siblingRange(selection);
    const int first = firstIndex; // named copies: a lambda below uses them
    int last = lastIndex;
    edits::WorkingCopy working = edits::workingCopyAround(state.document(), selection);
    const auto map = outdentInDocument(working.document, path, first, last);
    // No level to leave: handled, but nothing is changed.
    if (!map)
        return true;
    applyDocument(state, working, EditKind::Structure, mapSelection(selection, *map));
    return true;
}

bool toggleAttribute(EditorState& state, const QString& key) {
    if (!state.isEditable() || !state.selection())
        return false;
    const std::string name = key.toStdString();
    const EditorSelection selection = *state.selection();
    const BlockDocument& document = state.document();
    // With a caret the document stays as it is; the choice waits as pending style for the next
    // typed text. A pending value counts before the text's own, so pressing twice in bold text
    // stores first false and then true.
    if (selection.isCollapsed()) {
        Json pending = state.pendingStyle().is_object() ? state.pendingStyle() : Json::object();
        bool current = false;
        if (const auto it = pending.find(name); it != pending.end() && !it->is_null()) {
            current = *it == true;
        } else if (const BlockNode* block = document.nodeAt(selection.head.path); block && block->delta) {
            const Json attributes = block->delta->attributesAt(selection.head.offset);
            const auto at = attributes.find(name);
            current = at != attributes.end() && *at == true;
        }
        pending[name] = !current;
        state.setPendingStyle(std::move(pending));
        return true;
    }
    struct Segment {
        BlockPath path;
        int from;
        int to;
    };
    std::vector<Segment> segments;
    const TextPosition start = selection.start();
    const TextPosition end = selection.end();
    std::optional<BlockPath> at = start.path;
    // Walks the blocks in document order and notes one range for each text block touched: the
    // first from the selection's start, the last up to its end, those between in full. Empty
    // ranges are left out, so an empty block has no say in whether the style is already set.
    while (at && !edits::pathBefore(end.path, *at)) {
        const BlockNode* node = document.nodeAt(*at);
        if (node && isTextBlock(*node)) {
            const int from = *at == start.path ? start.offset : 0;
            const int to = *at == end.path ? end.offset : node->delta->length();
            if (from < to)
                segments.push_back({*at, from, std::min(to, node->delta->length())});
        }
        if (*at == end.path)
            break;
        at = edits::nextInOrder(document, *at);
    }
    if (segments.empty())
        return true;
    // Only when the whole selection has the attribute is it switched off. A partly bold selection
    // becomes bold throughout, and a second press clears it.
    bool allSet = true;
    for (const auto& segment : segments) {
        const Delta part = document.nodeAt(segment.path)->delta->slice(segment.from, segment.to);
        for (const auto& run : part.runs()) {
            const auto it = run.attributes.find(name);
            if (it == run.attributes.end() || *it != true)
                allSet = false;
        }
    }
    Transaction transaction;
    transaction.kind = EditKind::Formatting;
    for (const auto& segment : segments)
        transaction.formatText(segment.path, segment.from, segment.to, Json{{name, !allSet}});
    transaction.selectionAfter = selection;
    state.apply(transaction);
    return true;
}

std::optional<BlockPath> insertBlockAt(BlockDocument& document, const BlockPath& path, BlockNode block) {
    BlockNode* current = document.nodeAt(path);
    std::vector<BlockNode>* siblings = path.empty() ? nullptr : edits::siblingsOf(document, path);
    if (!current || !siblings)
        return std::nullopt;
    int index = path.back() + 1;
    // An empty text block is replaced instead of being left above the new one. Its children move
    // up into its place: with an empty block at [2] holding two, the new block comes to [2] and
    // they follow at [3] and [4]. They are taken out before the erase, which leaves `current`
    // invalid.
    if (isTextBlock(*current) && current->delta->isEmpty()) {
        std::vector<BlockNode> children = std::move(current->children);
        siblings->erase(siblings->begin() + path.back());
        siblings->insert(siblings->begin() + path.back(), std::make_move_iterator(children.begin()),
                         std::make_move_iterator(children.end()));
        index = path.back();
    }
    // The caret's path and the test for text both look into `block`, so they have to come before
    // it is moved into the list.
    BlockPath at = firstTextPath(block, withLast(path, index));
    const BlockNode* first = &block;
    for (std::size_t depth = path.size(); depth < at.size(); ++depth)
        first = &first->children.front();
    const bool takesCaret = isTextBlock(*first);
    siblings->insert(siblings->begin() + index, std::move(block));
    // A block without text (a divider) takes no caret: typing goes on in an empty paragraph after it.
    if (!takesCaret) {
        siblings->insert(siblings->begin() + index + 1, edits::newTextBlock(typeName(BlockType::paragraph)));
        at = withLast(path, index + 1);
    }
    return at;
}

bool insertBlockAfterSelection(EditorState& state, BlockNode block) {
    if (!state.isEditable() || !state.selection())
        return false;
    edits::WorkingCopy working = edits::workingCopyAround(state.document(), *state.selection());
    // Goes in after the block in which the selection ends; a selected range is kept, not replaced.
    const auto at = insertBlockAt(working.document, state.selection()->end().path, std::move(block));
    if (!at)
        return false;
    applyDocument(state, working, EditKind::Structure, EditorSelection::caret(*at, 0));
    return true;
}

BlockNode newTableBlock(int columns, int rows) {
    BlockNode table(typeName(BlockType::table));
    table.setAttribute("colsLen", columns);
    table.setAttribute("rowsLen", rows);
    table.setAttribute("colDefaultWidth", 160.0);
    table.setAttribute("rowDefaultHeight", 40.0);
    table.setAttribute("colMinimumWidth", 40.0);
    // Laid out column by column, so the cell at `column` and `row` is child column * rows + row:
    // with two columns and three rows, column 1, row 0 is child 3.
    for (int column = 0; column < columns; ++column) {
        for (int row = 0; row < rows; ++row)
            table.children.push_back(newTableCell(column, row, 160.0, 40.0));
    }
    return table;
}

bool insertTableRow(EditorState& state, const BlockPath& tablePath, int atRow) {
    const auto size = tableSize(state, tablePath);
    if (!size)
        return false;
    // A row index equal to the row count adds the row at the bottom; values outside the range are
    // brought to the nearest end.
    atRow = std::clamp(atRow, 0, size->rows);
    const BlockNode& table = *state.document().nodeAt(tablePath);
    std::vector<BlockNode> added;
    for (int column = 0; column < size->columns; ++column) {
        // A new cell takes the width of the first cell in its column that stores one, so a column
        // the user has resized keeps one width; the table's default serves otherwise.
        Json width = numberAttribute(table, "colDefaultWidth", 160.0);
        for (const auto& cell : table.children) {
            if (cellPosition(cell).column == column && cell.attribute("width").is_number()) {
                width = cell.attribute("width");
                break;
            }
        }
        added.push_back(newTableCell(column, atRow, width, numberAttribute(table, "rowDefaultHeight", 40.0)));
    }
    // Rows from `atRow` on move down to make room: inserting at 1 in three rows turns rows 1 and 2
    // into 2 and 3, and the new cells take row 1. `table` is not read after this call, which
    // changes the document.
    return rebuildTable(
        state, tablePath,
        [atRow](CellPosition p) {
            return CellPosition{p.column, p.row >= atRow ? p.row + 1 : p.row};
        },
        std::move(added), size->columns, size->rows + 1);
}

bool insertTableColumn(EditorState& state, const BlockPath& tablePath, int atColumn) {
    const auto size = tableSize(state, tablePath);
    if (!size)
        return false;
    atColumn = std::clamp(atColumn, 0, size->columns);
    const BlockNode& table = *state.document().nodeAt(tablePath);
    std::vector<BlockNode> added;
    for (int row = 0; row < size->rows; ++row) {
        // Works like the width in insertTableRow, but along the row: the first stored height in it
        // is taken over.
        Json height = numberAttribute(table, "rowDefaultHeight", 40.0);
        for (const auto& cell : table.children) {
            if (cellPosition(cell).row == row && cell.attribute("height").is_number()) {
                height = cell.attribute("height");
                break;
            }
        }
        added.push_back(newTableCell(atColumn, row, numberAttribute(table, "colDefaultWidth", 160.0), height));
    }
    return rebuildTable(
        state, tablePath,
        [atColumn](CellPosition p) {
            return CellPosition{p.column >= atColumn ? p.column + 1 : p.column, p.row};
        },
        std::move(added), size->columns + 1, size->rows);
}

bool deleteTableRow(EditorState& state, const BlockPath& tablePath, int row) {
    const auto size = tableSize(state, tablePath);
    if (!size || row < 0 || row >= size->rows)
        return false;
    // The row's cells map to nothing and later rows move up by one. Deleting the only row passes a
    // count of 0, on which rebuildTable removes the whole table.
    return rebuildTable(
        state, tablePath,
        [row](CellPosition p) -> std::optional<CellPosition> {
            if (p.row == row)
                return std::nullopt;
            return CellPosition{p.column, p.row > row ? p.row - 1 : p.row};
        },
        {}, size->columns, size->rows - 1);
}

bool deleteTableColumn(EditorState& state, const BlockPath& tablePath, int column) {
    const auto size = tableSize(state, tablePath);
    if (!size || column < 0 || column >= size->columns)
        return false;
    // As for rows: later columns move left, and deleting the only column takes the table away.
    return rebuildTable(
        state, tablePath,
        [column](CellPosition p) -> std::optional<CellPosition> {
            if (p.column == column)
                return std::nullopt;
            return CellPosition{p.column > column ? p.column - 1 : p.column, p.row};
        },
        {}, size->columns - 1, size->rows);
}

bool moveToAdjacentCell(EditorState& state, bool forward) {
    if (!state.selection())
        return false;
    const BlockDocument& document = state.document();
    const std::optional<BlockPath> cellPath = enclosingCell(document, state.selection()->head.path);
    if (!cellPath)
        return false;
    const BlockPath tablePath = edits::parentPath(*cellPath);
    const auto size = tableSize(state, tablePath);
    if (!size || size->columns <= 0)
        return false;
    const CellPosition at = cellPosition(*document.nodeAt(*cellPath));
    CellPosition target = at;
    if (forward) {
        // At the end of a row it goes on to the first cell of the next: with three columns, column
        // 2, row 0 leads to column 0, row 1.
        target = at.column + 1 < size->columns ? CellPosition{at.column + 1, at.row} : CellPosition{0, at.row + 1};
        // Going on from the last cell adds a row at the bottom and then enters it; a read-only
        // table keeps the caret where it is.
        if (target.row >= size->rows) {
            if (!state.isEditable() || !insertTableRow(state, tablePath, size->rows))
                return true;
        }
    } else {
        if (at.column == 0 && at.row == 0)
            return true;
        target = at.column > 0 ? CellPosition{at.column - 1, at.row} : CellPosition{size->columns - 1, at.row - 1};
    }
    // Fetched again because a row may have been added since, which replaces the cells.
    const BlockNode* table = state.document().nodeAt(tablePath);
    if (!table)
        return true;
    for (std::size_t i = 0; i < table->children.size(); ++i) {
        // Found by its stored position and not by a computed index. If no cell has it, the
        // selection stays and the command still counts as handled.
        if (cellPosition(table->children[i]) != target)
            continue;
        if (const auto end = lastTextEnd(table->children[i], childPath(tablePath, int(i))))
            state.setSelection(EditorSelection::caret(end->path, end->offset));
        break;
    }
    return true;
}

bool toggleTodo(EditorState& state, const BlockPath& path, bool nested) {
    const BlockNode* node = state.document().nodeAt(path);
    if (!state.isEditable() || path.empty() || !node || !isType(*node, BlockType::todoList))
        return false;
    Transaction transaction;
    // The new state is the opposite of the clicked to-do's, and with `nested` the to-dos below are
    // set to that same state rather than each being flipped.
    setTodoChecked(transaction, *node, path, !isCheckedTodo(*node), nested);
    if (!transaction.isEmpty())
        state.apply(transaction);
    return true;
}

bool toggleTodosInSelection(EditorState& state) {
    if (!state.isEditable() || !state.selection())
        return false;
    const BlockDocument& document = state.document();
    BlockPath walk;
    std::vector<BlockPath> todos;
    collectTodos(document.blocks(), walk, state.selection()->start().path, state.selection()->end().path, todos);
    if (todos.empty())
        return false;
    // Unchecks only when every to-do in the selection is checked; a mixed selection becomes
    // checked throughout. Nested to-dos are in the list themselves if selected, hence no descent
    // in the loop below, which would also change those outside the selection.
    const bool allChecked = std::all_of(todos.begin(), todos.end(),
                                        [&](const BlockPath& path) { return isCheckedTodo(*document.nodeAt(path)); });
    Transaction transaction;
    for (const BlockPath& path : todos)
        setTodoChecked(transaction, *document.nodeAt(path), path, !allChecked, false);
    if (!transaction.isEmpty())
        state.apply(transaction);
    return true;
}

} // namespace EditorCommands

} // namespace korvella
