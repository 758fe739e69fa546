// How edits become undo steps.
//
// A transaction's paths are written against the document before it. While it applies, each operation's path is
// mapped through the node insertions and deletions already applied in that transaction (ancestors included), then
// the operation applies to the current document and appends the operations that undo it. A step keeps, in order,
// the operations as applied (paths of the moment, clamped) and their inverses; undo runs the inverses from last to
// first, redo runs the applied ones again, both without any mapping since every path is already that of its moment.
//
// Grouping:
// - Consecutive Typing transactions whose text operations all touch one block coalesce into one step, until the
//   clock shows a pause of `typingPauseMicroseconds` since the last of them, a caret jump (setSelection from
//   outside a transaction, with a different selection), an undo or redo, or a transaction of another kind or block.
//   Deleting coalesces the same way, separately from Typing.
// - Paste, Structure, Formatting and Other transactions are one step each.
// - A transaction with recordUndo false (a remote refresh, a draft restore) changes the document under the
//   recorded steps, whose paths and offsets would then land on the wrong text: it clears undo and redo (and so
//   ends any coalescing) rather than let an undo damage the document.
// - Undo restores the selection from before the step, redo the one after it. A new step clears redo.
// - replaceDocument clears both stacks and the selection.
//
// Characters: offsets never split a surrogate pair nor a base character from the combining marks (QChar::isMark)
// that follow it. Other clusters (joined emoji sequences, flags, Hangul jamo) are not kept whole.
//
// Cost: a typed character looks up one node by its path, edits that block's runs and records two small operations;
// nothing walks the other blocks or copies the document.

#include "features/editor/engine/editor_state.h"

#include "core/log/log.h"

#include <QStringList>

#include <algorithm>
#include <iterator>
#include <type_traits>

namespace korvella {

namespace {

QString pathText(const BlockPath& path) {
    QStringList parts;
    for (int index : path)
        parts.append(QString::number(index));
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

const char* operationName(const EditOperation& operation) {
    static const char* names[] = {"insertText",  "deleteText", "formatText", "insertNodes",
                                  "deleteNodes", "updateNode", "setText"};
    return names[operation.index()];
}

BlockPath& operationPath(EditOperation& operation) {
    return std::visit([](auto& op) -> BlockPath& { return op.path; }, operation);
}

void logSkipped(const EditOperation& operation, const BlockPath& path) {
    logLine(QStringLiteral("EditorState: skipped %1 at %2: the path leads nowhere")
                .arg(QString::fromLatin1(operationName(operation)), pathText(path)));
}

// ---- characters ----

// Reads single characters of a block's runs, so a check at an offset costs the runs, not a copy of the text.
class RunReader {
public:
    explicit RunReader(const Delta& delta)
        : m_runs(delta.runs())
        , m_length(delta.length()) {}

    int length() const { return m_length; }
    QChar at(int index) const {
        int start = 0;
        for (const auto& run : m_runs) {
            const int size = int(run.text.size());
            if (index < start + size)
                return run.text.at(index - start);
            start += size;
        }
        return QChar();
    }

    // True when `offset` lies inside a character: between the halves of a surrogate pair, or before a combining
    // mark that follows a base character.
    bool insideCharacter(int offset) const {
        if (offset <= 0 || offset >= m_length)
            return false;
        const QChar c = at(offset);
        if (c.isLowSurrogate() && at(offset - 1).isHighSurrogate())
            return true;
        if (c.isHighSurrogate() && offset + 1 < m_length && at(offset + 1).isLowSurrogate())
            return QChar::isMark(QChar::surrogateToUcs4(c, at(offset + 1)));
        return c.isMark();
    }

    int characterStart(int offset) const {
        while (insideCharacter(offset))
            --offset;
        return offset;
    }
    int characterEnd(int offset) const {
        while (insideCharacter(offset))
            ++offset;
        return offset;
    }

private:
    const std::vector<TextRun>& m_runs;
    int m_length = 0;
};

// ---- node changes inside one transaction ----

struct NodeChange {
    BlockPath parent;
    int index = 0;
    int count = 0;
    bool inserted = false;
};

bool hasPrefix(const BlockPath& path, const BlockPath& prefix) {
    return path.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Maps a path through one node change. An insertion point inside a deleted range moves to the gap; a node inside
// one (or below one) is gone: returns false.
bool mapPath(BlockPath& path, const NodeChange& change, bool insertionPoint) {
    if (!hasPrefix(path, change.parent))
        return true;
    const std::size_t depth = change.parent.size();
    int& index = path[depth];
    if (change.inserted) {
        if (index >= change.index)
            index += change.count;
        return true;
    }
    if (index >= change.index + change.count) {
        index -= change.count;
        return true;
    }
    if (index < change.index)
        return true;
    if (insertionPoint && path.size() == depth + 1) {
        index = change.index;
        return true;
    }
    return false;
}

// Folds one more typed or deleted stretch into the step's last text edit when it continues it (typing on at the
// end of the last insert, Backspace before the last deletion, Delete at its place), so a long burst keeps one
// operation and its inverse instead of one per character.
bool extendLastEdit(std::vector<EditOperation>& forward, std::vector<EditOperation>& inverse,
                    const std::vector<EditOperation>& nextForward, const std::vector<EditOperation>& nextInverse) {
    if (forward.empty() || inverse.empty() || nextForward.size() != 1 || nextInverse.size() != 1)
        return false;
    if (auto* typed = std::get_if<EditOp::InsertText>(&forward.back())) {
        const auto* next = std::get_if<EditOp::InsertText>(&nextForward.front());
        auto* undo = std::get_if<EditOp::DeleteText>(&inverse.back());
        if (!next || !undo || next->path != typed->path || undo->path != typed->path ||
            next->offset != typed->offset + typed->text.length() || undo->from != typed->offset)
            return false;
        typed->text.insert(typed->text.length(), next->text);
        undo->to += next->text.length();
        return true;
    }
    if (auto* deleted = std::get_if<EditOp::DeleteText>(&forward.back())) {
        const auto* next = std::get_if<EditOp::DeleteText>(&nextForward.front());
        auto* undo = std::get_if<EditOp::InsertText>(&inverse.back());
        const auto* nextUndo = std::get_if<EditOp::InsertText>(&nextInverse.front());
        if (!next || !undo || !nextUndo || next->path != deleted->path || undo->path != deleted->path ||
            undo->offset != deleted->from)
            return false;
        if (next->to == deleted->from) {
            Delta removed = nextUndo->text;
            removed.insert(removed.length(), undo->text);
            undo->text = std::move(removed);
            deleted->from = next->from;
            undo->offset = next->from;
            return true;
        }
        if (next->from == deleted->from) {
            deleted->to += next->to - next->from;
            undo->text.insert(undo->text.length(), nextUndo->text);
            return true;
        }
    }
    return false;
}

} // namespace

// ---- selection ----

bool positionBefore(const TextPosition& a, const TextPosition& b) {
    if (a.path != b.path)
        return std::lexicographical_compare(a.path.begin(), a.path.end(), b.path.begin(), b.path.end());
    return a.offset < b.offset;
}

TextPosition EditorSelection::start() const {
    return positionBefore(head, anchor) ? head : anchor;
}
TextPosition EditorSelection::end() const {
    return positionBefore(head, anchor) ? anchor : head;
}

// ---- transaction builders ----

Transaction& Transaction::insertText(BlockPath path, int offset, const QString& text, const Json& attributes) {
    Delta delta;
    delta.append(text, attributes);
    return insertDelta(std::move(path), offset, std::move(delta));
}

Transaction& Transaction::insertDelta(BlockPath path, int offset, Delta text) {
    operations.emplace_back(EditOp::InsertText{std::move(path), offset, std::move(text)});
    return *this;
}

Transaction& Transaction::deleteText(BlockPath path, int from, int to) {
    operations.emplace_back(EditOp::DeleteText{std::move(path), from, to});
    return *this;
}

Transaction& Transaction::formatText(BlockPath path, int from, int to, Json attributes) {
    operations.emplace_back(EditOp::FormatText{std::move(path), from, to, std::move(attributes)});
    return *this;
}

Transaction& Transaction::insertNodes(BlockPath path, std::vector<BlockNode> nodes) {
    operations.emplace_back(EditOp::InsertNodes{std::move(path), std::move(nodes)});
    return *this;
}

Transaction& Transaction::deleteNodes(BlockPath path, int count) {
    operations.emplace_back(EditOp::DeleteNodes{std::move(path), count});
    return *this;
}

Transaction& Transaction::updateNode(BlockPath path, QString type, Json data) {
    operations.emplace_back(EditOp::UpdateNode{std::move(path), std::move(type), std::move(data)});
    return *this;
}

Transaction& Transaction::setText(BlockPath path, Delta text) {
    operations.emplace_back(EditOp::SetText{std::move(path), std::move(text)});
    return *this;
}

Transaction& Transaction::moveNode(const BlockPath& from, BlockPath to, const BlockDocument& document) {
    const BlockNode* node = from.empty() ? nullptr : document.nodeAt(from);
    if (!node) {
        logLine(QStringLiteral("Transaction.moveNode: no node at ") + pathText(from));
        return *this;
    }
    if (hasPrefix(to, from)) {
        // The node would be inserted into its own subtree, which the deletion has just taken away.
        logLine(QStringLiteral("Transaction.moveNode: refused to move %1 into its own descendant %2")
                    .arg(pathText(from), pathText(to)));
        return *this;
    }
    if (to == from)
        return *this;
    deleteNodes(from, 1);
    insertNodes(std::move(to), {*node});
    return *this;
}

// ---- the state ----

struct EditorState::Step {
    std::vector<EditOperation> forward;
    // inverse[i] and later undo forward[i] and later; undo runs them from the back.
    std::vector<EditOperation> inverse;
    std::optional<EditorSelection> selectionBefore;
    std::optional<EditorSelection> selectionAfter;
    EditKind kind = EditKind::Other;
    // The one text block a Typing or Deleting step edits; empty when it cannot take more.
    BlockPath block;
    std::int64_t lastMicroseconds = 0;
};

struct EditorState::Applied {
    std::vector<EditOperation> forward;
    std::vector<EditOperation> inverse;
    std::vector<int> touched;
    std::vector<int> deleted;
    bool structureChanged = false;
    // The selection, moved along with each operation (when the transaction names none).
    std::optional<EditorSelection> selection;
    bool selectionLost = false;

    EditorChange change() const {
        EditorChange out;
        out.touchedBlocks = touched;
        out.touchedBlocks.insert(out.touchedBlocks.end(), deleted.begin(), deleted.end());
        std::sort(out.touchedBlocks.begin(), out.touchedBlocks.end());
        out.touchedBlocks.erase(std::unique(out.touchedBlocks.begin(), out.touchedBlocks.end()),
                                out.touchedBlocks.end());
        out.structureChanged = structureChanged;
        return out;
    }

    void touch(const BlockPath& path) {
        if (!path.empty())
            touched.push_back(path.front());
    }

    void nodesChanged(const NodeChange& change) {
        structureChanged = true;
        if (change.parent.empty()) {
            // Blocks touched earlier move with the change; a deleted one keeps the index it had.
            for (int& index : touched) {
                if (change.inserted && index >= change.index)
                    index += change.count;
                else if (!change.inserted && index >= change.index + change.count)
                    index -= change.count;
                else if (!change.inserted && index >= change.index)
                    index = change.index;
            }
            for (int i = 0; i < change.count; ++i)
                (change.inserted ? touched : deleted).push_back(change.index + i);
        } else {
            touched.push_back(change.parent.front());
        }
        if (selection) {
            for (TextPosition* position : {&selection->anchor, &selection->head}) {
                if (!mapPath(position->path, change, false)) {
                    position->path.resize(change.parent.size() + 1);
                    position->path.back() = change.index;
                    position->offset = 0;
                    selectionLost = true;
                }
            }
        }
    }

    void textInserted(const BlockPath& path, int offset, int length) {
        if (!selection)
            return;
        for (TextPosition* position : {&selection->anchor, &selection->head}) {
            if (position->path == path && position->offset >= offset)
                position->offset += length;
        }
    }

    void textDeleted(const BlockPath& path, int from, int to) {
        if (!selection)
            return;
        for (TextPosition* position : {&selection->anchor, &selection->head}) {
            if (position->path != path || position->offset <= from)
                continue;
            position->offset = position->offset >= to ? position->offset - (to - from) : from;
        }
    }
};

EditorState::EditorState(BlockDocument document, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_document(std::move(document))
    , m_clock(clock) {}

EditorState::~EditorState() = default;

void EditorState::setSelection(std::optional<EditorSelection> selection) {
    if (selection == m_selection)
        return;
    m_coalesceOpen = false;
    m_pendingStyle = Json::object();
    m_selection = std::move(selection);
    emit selectionChanged();
}

void EditorState::setSelectionInternal(std::optional<EditorSelection> selection) {
    if (selection == m_selection)
        return;
    m_selection = std::move(selection);
    emit selectionChanged();
}

void EditorState::setPendingStyle(Json attributes) {
    m_pendingStyle = attributes.is_object() ? std::move(attributes) : Json::object();
}

EditorState::Outcome EditorState::applyOperation(EditOperation& operation, Applied& applied) {
    return std::visit(
        [&](auto& op) -> Outcome {
            using Op = std::decay_t<decltype(op)>;
            if constexpr (std::is_same_v<Op, EditOp::InsertNodes> || std::is_same_v<Op, EditOp::DeleteNodes>) {
                if (op.path.empty())
                    return Outcome::Nowhere;
                BlockPath parentPath(op.path.begin(), op.path.end() - 1);
                BlockNode* parent = m_document.nodeAt(parentPath);
                if (!parent)
                    return Outcome::Nowhere;
                auto& children = parent->children;
                const int size = int(children.size());
                int& index = op.path.back();
                if constexpr (std::is_same_v<Op, EditOp::InsertNodes>) {
                    if (op.nodes.empty())
                        return Outcome::NothingToDo;
                    index = std::clamp(index, 0, size);
                    children.insert(children.begin() + index, op.nodes.begin(), op.nodes.end());
                    applied.inverse.emplace_back(EditOp::DeleteNodes{op.path, int(op.nodes.size())});
                    applied.nodesChanged({std::move(parentPath), index, int(op.nodes.size()), true});
                } else {
                    if (index < 0 || index >= size)
                        return Outcome::Nowhere;
                    if (op.count <= 0)
                        return Outcome::NothingToDo;
                    op.count = std::min(op.count, size - index);
                    std::vector<BlockNode> removed(std::make_move_iterator(children.begin() + index),
                                                   std::make_move_iterator(children.begin() + index + op.count));
                    children.erase(children.begin() + index, children.begin() + index + op.count);
                    applied.inverse.emplace_back(EditOp::InsertNodes{op.path, std::move(removed)});
                    applied.nodesChanged({std::move(parentPath), index, op.count, false});
                }
                return Outcome::Applied;
            } else {
                BlockNode* node = op.path.empty() ? nullptr : m_document.nodeAt(op.path);
                if (!node)
                    return Outcome::Nowhere;
                if constexpr (std::is_same_v<Op, EditOp::UpdateNode>) {
                    Json data = Json::object();
                    if (node->hasText()) {
                        const bool placed = op.data.is_object() && op.data.contains("delta");
                        if (!placed)
                            data["delta"] = nullptr;
                    }
                    if (op.data.is_object()) {
                        for (auto it = op.data.begin(); it != op.data.end(); ++it) {
                            if (it.key() == "delta") {
                                if (node->hasText())
                                    data["delta"] = nullptr;
                            } else {
                                data[it.key()] = it.value();
                            }
                        }
                    }
                    applied.inverse.emplace_back(EditOp::UpdateNode{op.path, node->type, node->data});
                    node->type = op.type;
                    node->data = data;
                    op.data = std::move(data);
                    applied.touch(op.path);
                    return Outcome::Applied;
                } else if constexpr (std::is_same_v<Op, EditOp::SetText>) {
                    if (node->hasText()) {
                        applied.inverse.emplace_back(EditOp::SetText{op.path, *node->delta});
                    } else {
                        // No operation takes text away again: undo puts the node back as it was.
                        applied.inverse.emplace_back(EditOp::InsertNodes{op.path, {*node}});
                        applied.inverse.emplace_back(EditOp::DeleteNodes{op.path, 1});
                    }
                    node->setText(op.text);
                    if (applied.selection) {
                        for (TextPosition* position : {&applied.selection->anchor, &applied.selection->head}) {
                            if (position->path == op.path)
                                position->offset = std::min(position->offset, op.text.length());
                        }
                    }
                    applied.touch(op.path);
                    return Outcome::Applied;
                } else {
                    if (!node->hasText())
                        return Outcome::Nowhere;
                    Delta& delta = *node->delta;
                    const RunReader text(delta);
                    const int length = text.length();
                    if constexpr (std::is_same_v<Op, EditOp::InsertText>) {
                        if (op.text.length() == 0)
                            return Outcome::NothingToDo;
                        op.offset = text.characterStart(std::clamp(op.offset, 0, length));
                        delta.insert(op.offset, op.text);
                        const int inserted = op.text.length();
                        applied.inverse.emplace_back(EditOp::DeleteText{op.path, op.offset, op.offset + inserted});
                        applied.textInserted(op.path, op.offset, inserted);
                    } else {
                        int from = std::clamp(std::min(op.from, op.to), 0, length);
                        int to = std::clamp(std::max(op.from, op.to), 0, length);
                        op.from = text.characterStart(from);
                        op.to = text.characterEnd(to);
                        if (op.from == op.to)
                            return Outcome::NothingToDo;
                        if constexpr (std::is_same_v<Op, EditOp::DeleteText>) {
                            applied.inverse.emplace_back(
                                EditOp::InsertText{op.path, op.from, delta.slice(op.from, op.to)});
                            delta.remove(op.from, op.to);
                            applied.textDeleted(op.path, op.from, op.to);
                        } else {
                            if (!op.attributes.is_object() || op.attributes.empty())
                                return Outcome::NothingToDo;
                            // The old runs as they were: attribute order included, so undo writes the same text.
                            applied.inverse.emplace_back(EditOp::SetText{op.path, delta});
                            delta.format(op.from, op.to, op.attributes);
                        }
                    }
                    applied.touch(op.path);
                    return Outcome::Applied;
                }
            }
        },
        operation);
}

void EditorState::applyRecorded(const std::vector<EditOperation>& operations, bool backwards, Applied& applied) {
    const auto run = [&](const EditOperation& recorded) {
        EditOperation operation = recorded;
        const BlockPath path = operationPath(operation);
        if (applyOperation(operation, applied) == Outcome::Nowhere)
            logSkipped(operation, path);
    };
    if (backwards)
        std::for_each(operations.rbegin(), operations.rend(), run);
    else
        std::for_each(operations.begin(), operations.end(), run);
}

void EditorState::apply(const Transaction& transaction) {
    if (!m_editable && transaction.recordUndo)
        return;
    Applied applied;
    applied.selection = m_selection;
    std::vector<NodeChange> changes;
    for (const auto& original : transaction.operations) {
        EditOperation operation = original;
        BlockPath& path = operationPath(operation);
        const BlockPath written = path;
        const bool insertionPoint = std::holds_alternative<EditOp::InsertNodes>(operation);
        bool found = true;
        for (const auto& change : changes) {
            if (!(found = mapPath(path, change, insertionPoint)))
                break;
        }
        const Outcome outcome = found ? applyOperation(operation, applied) : Outcome::Nowhere;
        if (outcome == Outcome::Nowhere)
            logSkipped(operation, written);
        if (outcome != Outcome::Applied)
            continue;
        if (const auto* insert = std::get_if<EditOp::InsertNodes>(&operation)) {
            changes.push_back({BlockPath(insert->path.begin(), insert->path.end() - 1), insert->path.back(),
                               int(insert->nodes.size()), true});
        } else if (const auto* remove = std::get_if<EditOp::DeleteNodes>(&operation)) {
            changes.push_back(
                {BlockPath(remove->path.begin(), remove->path.end() - 1), remove->path.back(), remove->count, false});
        }
        applied.forward.push_back(std::move(operation));
    }

    if (applied.forward.empty()) {
        if (transaction.selectionAfter)
            setSelectionInternal(transaction.selectionAfter);
        return;
    }

    const std::optional<EditorSelection> before = m_selection;
    std::optional<EditorSelection> after;
    if (transaction.selectionAfter) {
        after = transaction.selectionAfter;
    } else if (applied.selection) {
        after = applied.selection;
        for (const TextPosition* position : {&after->anchor, &after->head}) {
            const BlockNode* node = m_document.nodeAt(position->path);
            if (!node || !node->hasText() || position->offset > node->delta->length()) {
                after.reset();
                break;
            }
        }
    }

    EditorChange change = applied.change();

    if (transaction.recordUndo) {
        record(transaction, std::move(applied));
        m_undo.back().selectionAfter = after;
    } else {
        clearHistory();
    }
    m_selection = after;
    emit changed(change);
    if (before != m_selection)
        emit selectionChanged();
}

void EditorState::record(const Transaction& transaction, Applied applied) {
    m_redo.clear();
    const std::int64_t now = m_clock.nowMicroseconds();
    const bool coalescing = transaction.kind == EditKind::Typing || transaction.kind == EditKind::Deleting;
    BlockPath block;
    if (coalescing) {
        for (const auto& operation : applied.forward) {
            const bool text = std::holds_alternative<EditOp::InsertText>(operation) ||
                              std::holds_alternative<EditOp::DeleteText>(operation) ||
                              std::holds_alternative<EditOp::FormatText>(operation);
            const BlockPath& path = std::visit([](const auto& op) -> const BlockPath& { return op.path; }, operation);
            if (!text || (!block.empty() && block != path)) {
                block.clear();
                break;
            }
            block = path;
        }
    }
    if (m_coalesceOpen && !m_undo.empty() && !block.empty()) {
        Step& top = m_undo.back();
        if (top.kind == transaction.kind && top.block == block &&
            now - top.lastMicroseconds < typingPauseMicroseconds) {
            if (!extendLastEdit(top.forward, top.inverse, applied.forward, applied.inverse)) {
                std::move(applied.forward.begin(), applied.forward.end(), std::back_inserter(top.forward));
                std::move(applied.inverse.begin(), applied.inverse.end(), std::back_inserter(top.inverse));
            }
            top.lastMicroseconds = now;
            return;
        }
    }
    Step step;
    step.forward = std::move(applied.forward);
    step.inverse = std::move(applied.inverse);
    step.selectionBefore = m_selection;
    step.kind = transaction.kind;
    step.block = block;
    step.lastMicroseconds = now;
    m_undo.push_back(std::move(step));
    m_coalesceOpen = !block.empty();
}

bool EditorState::canUndo() const {
    return !m_undo.empty();
}
bool EditorState::canRedo() const {
    return !m_redo.empty();
}

void EditorState::undo() {
    if (!m_editable || m_undo.empty())
        return;
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    m_coalesceOpen = false;
    Applied applied;
    applyRecorded(step.inverse, true, applied);
    EditorChange change = applied.change();
    change.fromUndo = true;
    const auto before = m_selection;
    m_selection = step.selectionBefore;
    m_redo.push_back(std::move(step));
    emit changed(change);
    if (before != m_selection)
        emit selectionChanged();
}

void EditorState::redo() {
    if (!m_editable || m_redo.empty())
        return;
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
    m_coalesceOpen = false;
    Applied applied;
    applyRecorded(step.forward, false, applied);
    EditorChange change = applied.change();
    change.fromRedo = true;
    const auto before = m_selection;
    m_selection = step.selectionAfter;
    m_undo.push_back(std::move(step));
    emit changed(change);
    if (before != m_selection)
        emit selectionChanged();
}

void EditorState::clearHistory() {
    m_undo.clear();
    m_redo.clear();
    m_coalesceOpen = false;
}

void EditorState::replaceDocument(BlockDocument document) {
    m_document = std::move(document);
    clearHistory();
    m_pendingStyle = Json::object();
    const bool hadSelection = m_selection.has_value();
    m_selection.reset();
    emit documentReplaced();
    if (hadSelection)
        emit selectionChanged();
}

} // namespace korvella
