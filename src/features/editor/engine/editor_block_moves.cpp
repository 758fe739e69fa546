/*
 * Moves one block in front of another as a single transaction, and works out where the paths of
 * the old document point afterwards. moveBlock checks the drop, gets the block's new path from
 * pathAfterBlockMove, builds the deletion and insertion, and maps both ends of the selection.
 * Paths are read against the document before the move unless they are called `moved`, which counts
 * in the document after it; mixing the two shifts blocks by one.
 */
#include "features/editor/engine/editor_block_moves.h"

#include "core/log/log.h"
#include "features/editor/engine/editor_edits.h"

#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace korvella {

namespace {

// Written for the log: the path 0, 2, 1 reads "[0,2,1]".
QString blockMovePathText(const BlockPath& path) {
    QStringList parts;
    for (int index : path)
        parts << QString::number(index);
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

// A position's path once the block at `dragged` moved to `moved`: inside the moved block it goes along, elsewhere
// it shifts past the deletion, then past the insertion.
BlockPath blockMoveMapped(BlockPath path, const BlockPath& dragged, const BlockPath& moved) {
    if (path == dragged || edits::isAncestorOf(dragged, path)) {
        BlockPath out = moved;
        out.insert(out.end(), path.begin() + std::ptrdiff_t(dragged.size()), path.end());
        return out;
    }
    // With [1] moved in front of [3], `moved` is [2]: a position in [2] goes back to [1], while
    // one in [3] goes back to [2] and then forward to [3]. The deletion has to come first, because
    // `moved` already counts without the deleted block.
    const BlockPath from = edits::parentPath(dragged);
    if (edits::isAncestorOf(from, path) && path[from.size()] > dragged.back())
        --path[from.size()];
    const BlockPath to = edits::parentPath(moved);
    if (edits::isAncestorOf(to, path) && path[to.size()] >= moved.back())
        ++path[to.size()];
    return path;
}

} // namespace

QString blockTypeLabel(const QString& type) {
    static const std::pair<const char*, const char*> labels[] = {
        {BlockType::heading, "Heading"},   {BlockType::paragraph, "Text"},  {BlockType::bulletedList, "List"},
        {BlockType::numberedList, "List"}, {BlockType::todoList, "Todo"},   {BlockType::quote, "Quote"},
        {BlockType::code, "Code"},         {BlockType::callout, "Callout"}, {BlockType::divider, "Divider"},
        {BlockType::image, "Image"},       {BlockType::table, "Table"},
    };
    for (const auto& [name, label] : labels) {
        if (type == QLatin1String(name))
            return QString::fromLatin1(label);
    }
    return QStringLiteral("Block");
}

bool isDraggableBlock(const BlockNode& node) {
    return node.type != QLatin1String(BlockType::page) && node.type != QLatin1String(BlockType::tableCell);
}

bool acceptsBlockDrop(const BlockPath& dragged, const BlockPath& target) {
    // An empty path names the root, which can be neither dragged nor dropped on.
    return !dragged.empty() && !target.empty() && dragged != target && !edits::isAncestorOf(dragged, target);
}

BlockPath pathAfterBlockMove(const BlockPath& dragged, const BlockPath& target) {
    // Dragging [1] onto [3] gives [2], and onto [3,0] gives [2,0], since the target's ancestor
    // moves back. Dragging [3] onto [1] gives [1], as nothing before the target goes away.
    BlockPath moved = target;
    const BlockPath parent = edits::parentPath(dragged);
    // The target, or one of its ancestors, is a later sibling of the dragged block: the deletion moves it back.
    if (edits::isAncestorOf(parent, moved) && moved[parent.size()] > dragged.back())
        --moved[parent.size()];
    return moved;
}

bool moveBlock(EditorState& state, const BlockPath& dragged, const BlockPath& target) {
    try {
        const BlockDocument& document = state.document();
        const BlockNode* node = dragged.empty() ? nullptr : document.nodeAt(dragged);
        if (!node || !acceptsBlockDrop(dragged, target) || !state.isEditable())
            return false;
        const BlockNode* targetNode = document.nodeAt(target);
        // Thrown so that a target that leads nowhere takes the logging path below; the refusals
        // above return silently.
        if (!targetNode)
            throw std::out_of_range("no block at " + blockMovePathText(target).toStdString());
        const BlockPath moved = pathAfterBlockMove(dragged, target);
        if (moved == dragged)
            return false; // dropped on the block right after it: it is already in front of it

        Transaction transaction;
        transaction.kind = EditKind::Structure;
        transaction.deleteNodes(dragged, 1);
        // Given `target` and not `moved`: both steps name places in the document before the move.
        // The node is copied here, while `node` still points into the unchanged document.
        transaction.insertNodes(target, {*node});
        const BlockPath from = edits::parentPath(dragged);
        const BlockNode* parent = document.nodeAt(from);
        // One child means the dragged block is the only one, so the cell would be left with
        // nothing to hold a caret.
        if (parent && parent->type == QLatin1String(BlockType::tableCell) && parent->children.size() == 1) {
            BlockPath first = from;
            first.push_back(0);
            transaction.insertNodes(std::move(first), {edits::newTextBlock(QString::fromLatin1(BlockType::paragraph))});
        }
        if (const auto& selection = state.selection()) {
            // Only the paths change; the offsets stay right because the move leaves the text of
            // the blocks alone.
            EditorSelection after = *selection;
            after.anchor.path = blockMoveMapped(after.anchor.path, dragged, moved);
            after.head.path = blockMoveMapped(after.head.path, dragged, moved);
            transaction.selectionAfter = after;
        }
        state.apply(transaction);
        return true;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("EditorBlockWrapper: drag path error: ") + errorText(error));
        return false;
    }
}

} // namespace korvella
