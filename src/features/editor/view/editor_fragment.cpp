/*
 * Lists the text nodes of a block tree depth first, and uses that list to cut a copy of some
 * top-level blocks down to a selection. The blocks are first copied whole; then the text after the
 * selection's end and the text before its start are deleted from the copy. The source document is
 * only read.
 */
#include "features/editor/view/editor_fragment.h"

#include "features/editor/engine/editor_edits.h"

namespace korvella {

namespace {

// `path` is one buffer shared by the whole recursion: an index is pushed before a descent and
// popped after it, so the caller gets its path back unchanged.
void collectEditorTextPaths(const BlockNode& node, BlockPath& path, std::vector<BlockPath>& out) {
    if (node.hasText() && edits::isTextBlock(node))
        out.push_back(path);
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        path.push_back(static_cast<int>(i));
        collectEditorTextPaths(node.children[i], path, out);
        path.pop_back();
    }
}

} // namespace

std::vector<BlockPath> editorTextPaths(const BlockDocument& document) {
    std::vector<BlockPath> out;
    BlockPath path;
    for (std::size_t i = 0; i < document.blocks().size(); ++i) {
        path.assign(1, static_cast<int>(i));
        collectEditorTextPaths(document.blocks()[i], path, out);
    }
    return out;
}

BlockDocument selectedFragment(const BlockDocument& document, const EditorSelection& selection) {
    TextPosition start = selection.start();
    TextPosition end = selection.end();
    BlockDocument out;
    out.blocks().clear();
    if (start.path.empty() || end.path.empty() || selection.isCollapsed())
        return out;
    const int first = start.path.front();
    const int last = end.path.front();
    const auto& blocks = document.blocks();
    if (first < 0 || last >= static_cast<int>(blocks.size()) || first > last)
        return out;
    out.blocks().assign(blocks.begin() + first, blocks.begin() + last + 1);
    // Paths in the copy count from its first block: with `first` at 3, a start in {3, 1} becomes
    // {0, 1}.
    start.path.front() -= first;
    end.path.front() -= first;
    const std::vector<BlockPath> paths = editorTextPaths(out);
    if (paths.empty())
        return out;
    const BlockNode* lastNode = out.nodeAt(paths.back());
    const TextPosition fragmentEnd{paths.back(), lastNode->delta->length()};
    // The tail is cut first because that leaves everything before `end` in place, so `start` still
    // holds for the second cut. The other order would shift the text `end` points into.
    if (positionBefore(end, fragmentEnd))
        edits::deleteBetween(out, end, fragmentEnd);
    const TextPosition fragmentStart{paths.front(), 0};
    if (positionBefore(fragmentStart, start))
        edits::deleteBetween(out, fragmentStart, start);
    return out;
}

} // namespace korvella
