/*
 * Edits block trees through index paths and works out, by comparing two trees, the operations that
 * lead from one to the other. A caller changes a copy of the document, whole or from
 * workingCopy(), and passes the old and new trees to transactionBetween() or transactionWithin().
 * Both end in diffChildren(), which trims the equal nodes at both ends and then descends into or
 * replaces what is left. No state is kept between calls. Paths are plain indexes, so one taken
 * before a structural change may name another block after it.
 */
#include "features/editor/engine/editor_edits.h"

#include <QtGlobal>

#include <algorithm>
#include <span>

namespace korvella::edits {

namespace {

QString typeName(const char* type) {
    return QString::fromLatin1(type);
}

// Carries a cut through the recursion of cutChildren(): the bounds go in, and `tail` comes back
// with the end block's text from `endOffset` on, or stays empty when that block has no text.
struct RangeCut {
    BlockPath start;
    BlockPath end;
    int endOffset = 0;
    Delta tail;
};

// Rebuilds `children` without the nodes lying after the cut's start and up to its end; such a node's surviving
// children take its place. Paths are those of the document before the cut. A subtree wholly before the start or
// after the end is left as it is, unvisited, so a cut costs the nodes it spans and not the document.
void cutChildren(std::vector<BlockNode>& children, const BlockPath& prefix, RangeCut& cut) {
    std::vector<BlockNode> kept;
    kept.reserve(children.size());
    BlockPath path = prefix;
    path.push_back(0);
    for (std::size_t i = 0; i < children.size(); ++i) {
        path.back() = int(i);
        BlockNode& node = children[i];
        // Ancestors of the start also sort before it, but they have to be entered, because the
        // range begins among their children.
        if (pathBefore(path, cut.start) && !isAncestorOf(path, cut.start)) {
            kept.push_back(std::move(node));
            continue;
        }
        const bool inRange = pathBefore(cut.start, path) && !pathBefore(cut.end, path);
        const bool afterEnd = pathBefore(cut.end, path) && !isAncestorOf(cut.end, path);
        // The children are cut first, so a dropped node hands up only what survived. With blocks A
        // and B(B1, B2), start {0} and end {1, 0}, B1 gives its tail and goes, B is dropped and B2
        // moves up to {1}.
        if (!afterEnd)
            cutChildren(node.children, path, cut);
        const bool container =
            node.type == QLatin1String(BlockType::table) || node.type == QLatin1String(BlockType::tableCell);
        if (inRange && !container) {
            if (path == cut.end && node.delta)
                cut.tail = node.delta->slice(cut.endOffset, node.delta->length());
            for (auto& child : node.children)
                kept.push_back(std::move(child));
            continue;
        }
        if (node.type == QLatin1String(BlockType::tableCell) && node.children.empty())
            node.children.push_back(newTextBlock(typeName(BlockType::paragraph)));
        kept.push_back(std::move(node));
    }
    children = std::move(kept);
}

// `base` is the index of the first node of the spans among the parent's children.
void diffChildren(std::span<const BlockNode> before, std::span<const BlockNode> after, const BlockPath& parent,
                  int base, std::vector<EditOperation>& operations) {
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    // The suffix may not reach into the prefix, or equal neighbours would be counted twice: from
    // [A, A] to [A] the prefix takes 1, the suffix stays 0 and one node is deleted at index 1.
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const std::size_t removed = before.size() - prefix - suffix;
    const std::size_t added = after.size() - prefix - suffix;
    if (removed == 0 && added == 0)
        return;
    BlockPath path = parent;
    path.push_back(base + int(prefix));
    if (removed == 1 && added == 1) {
        const BlockNode& a = before[prefix];
        const BlockNode& b = after[prefix];
        // Only text and children can be updated in place. A change of type or data, or text that
        // appears or vanishes, falls through to replacing the node with its whole subtree.
        if (a.type == b.type && a.data == b.data && a.emptyData == b.emptyData && a.hasText() == b.hasText()) {
            if (a.delta != b.delta)
                operations.push_back(EditOp::SetText{path, *b.delta});
            diffChildren(a.children, b.children, path, 0, operations);
            return;
        }
    }
    // Inserted first: the delete's path, written against the old document, is then mapped past the new nodes.
    if (added > 0)
        operations.push_back(
            EditOp::InsertNodes{path, std::vector<BlockNode>(after.begin() + std::ptrdiff_t(prefix),
                                                             after.begin() + std::ptrdiff_t(prefix + added))});
    if (removed > 0)
        operations.push_back(EditOp::DeleteNodes{path, int(removed)});
}

// Recognises the placeholders of workingCopy(); the asserts in transactionWithin() use it to
// notice an edit that strayed outside the copied blocks.
bool isWorkingCopyStandIn(const BlockNode& node) {
    return node.type.isNull() && node.data.is_null() && !node.delta && node.children.empty();
}

} // namespace

// {1, 2} precedes {1, 2, 0}, which precedes {1, 3}. Equal paths are not before each other.
bool pathBefore(const BlockPath& a, const BlockPath& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i];
    }
    return a.size() < b.size();
}

bool isAncestorOf(const BlockPath& ancestor, const BlockPath& path) {
    return ancestor.size() < path.size() && std::equal(ancestor.begin(), ancestor.end(), path.begin());
}

BlockPath parentPath(const BlockPath& path) {
    BlockPath parent = path;
    if (!parent.empty())
        parent.pop_back();
    return parent;
}

std::vector<BlockNode>* siblingsOf(BlockDocument& document, const BlockPath& path) {
    if (path.empty())
        return nullptr;
    BlockNode* parent = document.nodeAt(parentPath(path));
    return parent ? &parent->children : nullptr;
}

bool isListType(const QString& type) {
    return type == QLatin1String(BlockType::bulletedList) || type == QLatin1String(BlockType::numberedList) ||
           type == QLatin1String(BlockType::todoList);
}

bool isTextBlock(const BlockNode& node) {
    return node.hasText() && node.type != QLatin1String(BlockType::table) &&
           node.type != QLatin1String(BlockType::tableCell);
}

BlockNode newTextBlock(const QString& type, int headingLevel) {
    BlockNode node(type);
    if (type == QLatin1String(BlockType::todoList))
        node.setAttribute("checked", false);
    node.setText({});
    if (type == QLatin1String(BlockType::heading))
        node.setAttribute("level", headingLevel);
    else if (type == QLatin1String(BlockType::callout))
        node.setAttribute("icon", "\xF0\x9F\x92\xA1");
    return node;
}

// The data is rebuilt from a new block of `type`, so a block turned into a to-do starts unchecked
// and only the listed keys are copied across. An integer "level" carries over when the target is a
// heading; without one the level is 1.
void convertBlock(BlockNode& node, const QString& type) {
    const int level = node.attribute("level").is_number_integer() ? node.attribute("level").get<int>() : 1;
    BlockNode fresh = newTextBlock(type, level);
    for (const char* kept : {"textDirection", "bgColor"}) {
        if (node.data.is_object() && node.data.contains(kept))
            fresh.setAttribute(kept, node.data[kept]);
    }
    node.type = type;
    node.data = std::move(fresh.data);
    node.emptyData = false;
    if (!node.delta)
        node.delta = Delta();
}

// `start` must not come after `end`, since nothing here swaps them. Deleting from offset 2 of
// "Hello" to offset 3 of "World" leaves "He" plus the tail "ld", so the start block reads "Held".
TextPosition deleteBetween(BlockDocument& document, const TextPosition& start, const TextPosition& end) {
    if (start.path == end.path) {
        if (BlockNode* node = document.nodeAt(start.path); node && node->delta)
            node->delta->remove(start.offset, end.offset);
        return start;
    }
    // A range beginning on a block without text (a divider) takes that block too; an empty paragraph in its
    // place keeps the text after the range.
    if (BlockNode* node = document.nodeAt(start.path); node && !node->delta &&
                                                       node->type != QLatin1String(BlockType::table) &&
                                                       node->type != QLatin1String(BlockType::tableCell)) {
        BlockNode paragraph = newTextBlock(typeName(BlockType::paragraph));
        paragraph.children = std::move(node->children);
        *node = std::move(paragraph);
    }
    RangeCut cut{start.path, end.path, end.offset, {}};
    cutChildren(document.blocks(), {}, cut);
    if (BlockNode* node = document.nodeAt(start.path); node && node->delta) {
        node->delta->remove(start.offset, node->delta->length());
        node->delta->insert(node->delta->length(), cut.tail);
    }
    // A start block that was replaced by the empty paragraph now holds only the tail, so the old
    // offset may lie past its end.
    return {start.path, std::min(start.offset, document.nodeAt(start.path)->delta->length())};
}

std::optional<BlockPath> previousInOrder(const BlockDocument& document, const BlockPath& path) {
    if (path.empty())
        return std::nullopt;
    if (path.back() == 0) {
        if (path.size() == 1)
            return std::nullopt;
        return parentPath(path);
    }
    // Before a later sibling comes the deepest last descendant of the sibling in front: before {2}
    // that is {1, 3} when {1} has four children and the last of them has none.
    BlockPath previous = path;
    --previous.back();
    for (const BlockNode* node = document.nodeAt(previous); node && !node->children.empty();
         node = document.nodeAt(previous))
        previous.push_back(int(node->children.size()) - 1);
    return previous;
}

std::optional<BlockPath> nextInOrder(const BlockDocument& document, const BlockPath& path) {
    const BlockNode* node = document.nodeAt(path);
    if (!node)
        return std::nullopt;
    if (!node->children.empty()) {
        BlockPath child = path;
        child.push_back(0);
        return child;
    }
    // Without children, the next node is the following sibling at the nearest level that has one.
    // From {1, 2, 0} with no sibling after it, {1, 3} is tried and then {2}.
    BlockPath up = path;
    while (!up.empty()) {
        const BlockNode* parent = document.nodeAt(parentPath(up));
        if (parent && up.back() + 1 < int(parent->children.size())) {
            ++up.back();
            return up;
        }
        up.pop_back();
    }
    return std::nullopt;
}

void liftChildren(BlockDocument& document, const BlockPath& path) {
    std::vector<BlockNode>* siblings = siblingsOf(document, path);
    if (!siblings || path.back() < 0 || path.back() >= int(siblings->size()))
        return;
    // The children are moved out before the erase, which destroys the node owning them. Lifting
    // {1} with two children puts them at {1} and {2} and pushes the old {2} to {3}.
    std::vector<BlockNode> children = std::move((*siblings)[std::size_t(path.back())].children);
    siblings->erase(siblings->begin() + path.back());
    siblings->insert(siblings->begin() + path.back(), std::make_move_iterator(children.begin()),
                     std::make_move_iterator(children.end()));
}

std::vector<EditOperation> operationsBetween(const BlockDocument& before, const BlockDocument& after) {
    std::vector<EditOperation> operations;
    diffChildren(before.blocks(), after.blocks(), {}, 0, operations);
    return operations;
}

Transaction transactionBetween(const BlockDocument& before, const BlockDocument& after, EditKind kind,
                               std::optional<EditorSelection> selectionAfter) {
    Transaction transaction;
    transaction.operations = operationsBetween(before, after);
    transaction.kind = kind;
    transaction.selectionAfter = std::move(selectionAfter);
    return transaction;
}

WorkingCopy workingCopy(const BlockDocument& document, int first, int last) {
    const std::vector<BlockNode>& blocks = document.blocks();
    const int count = int(blocks.size());
    WorkingCopy copy;
    // The page's fields are copied one by one, because copying the node as a whole would copy
    // every block with it.
    BlockNode& page = copy.document.page;
    page.type = document.page.type;
    page.data = document.page.data;
    page.delta = document.page.delta;
    page.emptyData = document.page.emptyData;
    page.children.clear();
    // Without blocks `last` stays below `first`, which transactionWithin() takes as the sign to
    // compare the whole documents.
    if (count == 0)
        return copy;
    copy.first = std::clamp(first, 0, count - 1);
    copy.last = std::clamp(last, copy.first, count - 1);
    // A null type and null data: copying one allocates nothing.
    BlockNode standIn;
    standIn.data = Json();
    page.children.reserve(blocks.size() + 1);
    page.children.insert(page.children.end(), std::size_t(copy.first), standIn);
    page.children.insert(page.children.end(), blocks.begin() + copy.first, blocks.begin() + copy.last + 1);
    page.children.insert(page.children.end(), std::size_t(count - 1 - copy.last), standIn);
    return copy;
}

WorkingCopy workingCopyAround(const BlockDocument& document, const EditorSelection& selection) {
    const TextPosition start = selection.start();
    const TextPosition end = selection.end();
    const int first = start.path.empty() ? 0 : start.path.front();
    const int last = end.path.empty() ? int(document.blocks().size()) : end.path.front();
    // For a caret in block 4 this copies blocks 3 to 5. At the document's edges the extra block
    // does not exist, and workingCopy() clamps the index back into range.
    return workingCopy(document, first - 1, last + 1);
}

Transaction transactionWithin(const BlockDocument& before, const WorkingCopy& after, EditKind kind,
                              std::optional<EditorSelection> selectionAfter) {
    Transaction transaction;
    transaction.kind = kind;
    transaction.selectionAfter = std::move(selectionAfter);
    const std::span<const BlockNode> old = before.blocks();
    const std::span<const BlockNode> edited = after.document.blocks();
    if (after.last < after.first) {
        transaction.operations = operationsBetween(before, after.document);
        return transaction;
    }
    const std::size_t first = std::size_t(after.first);
    // The number of blocks behind the range comes from the old document, as the edit may have
    // changed the length of the new one. With ten blocks, a range of 3 to 5 and one block
    // inserted, four remain behind, and old 3 to 5 is compared with new 3 to 6.
    const std::size_t tail = old.size() - 1 - std::size_t(after.last);
    Q_ASSERT(edited.size() >= first + tail);
    Q_ASSERT(std::all_of(edited.begin(), edited.begin() + std::ptrdiff_t(first), isWorkingCopyStandIn));
    Q_ASSERT(std::all_of(edited.end() - std::ptrdiff_t(tail), edited.end(), isWorkingCopyStandIn));
    diffChildren(old.subspan(first, old.size() - first - tail), edited.subspan(first, edited.size() - first - tail), {},
                 after.first, transaction.operations);
    return transaction;
}

} // namespace korvella::edits
