#pragma once
// The editor's state: the document, the selection, the pending style, undo and redo, and the transactions that
// change them. No Gui.

#include "core/json/json.h"
#include "core/time/clock.h"
#include "features/editor/engine/block_document.h"

#include <QObject>

#include <optional>
#include <variant>
#include <vector>

namespace korvella {

// An anchor (where the selection began) and a head (where the caret is). Collapsed when both are equal.
struct EditorSelection {
    TextPosition anchor;
    TextPosition head;

    static EditorSelection caret(BlockPath path, int offset) { return {{path, offset}, {std::move(path), offset}}; }
    bool isCollapsed() const { return anchor == head; }
    // The earlier and the later of anchor and head, in document order.
    TextPosition start() const;
    TextPosition end() const;
    friend bool operator==(const EditorSelection&, const EditorSelection&) = default;
};

// Document order of two positions: paths compared element by element (a parent before its children), then offsets.
bool positionBefore(const TextPosition& a, const TextPosition& b);

namespace EditOp {
struct InsertText {
    BlockPath path;
    int offset = 0;
    Delta text;
};
struct DeleteText {
    BlockPath path;
    int from = 0;
    int to = 0;
};
// Merges attributes into the runs of [from, to); a null value removes the key.
struct FormatText {
    BlockPath path;
    int from = 0;
    int to = 0;
    Json attributes = Json::object();
};
struct InsertNodes {
    BlockPath path;
    std::vector<BlockNode> nodes;
};
struct DeleteNodes {
    BlockPath path;
    int count = 1;
};
// Replaces a node's type and data (members and their order); its text and children stay. A "delta" member in
// `data` is ignored: text changes go through the text operations.
struct UpdateNode {
    BlockPath path;
    QString type;
    Json data = Json::object();
};
// Replaces a node's whole text.
struct SetText {
    BlockPath path;
    Delta text;
};
} // namespace EditOp

using EditOperation = std::variant<EditOp::InsertText, EditOp::DeleteText, EditOp::FormatText, EditOp::InsertNodes,
                                   EditOp::DeleteNodes, EditOp::UpdateNode, EditOp::SetText>;

// What kind of edit a transaction is, for undo grouping: consecutive Typing (or Deleting) in one block coalesce
// until a pause, a caret jump or another kind; every other kind is a step of its own.
enum class EditKind { Typing, Deleting, Formatting, Structure, Paste, Other };

// Operations applied together, as one undo step (or part of a coalesced one). Every path is written against the
// document as it was before the transaction; when the transaction is applied, each operation's path is mapped
// through the node insertions and deletions before it, ancestors included (deleting [0], then inserting at [1,0],
// inserts at [0,0]). Text offsets are those of the block at the moment the operation applies.
struct Transaction {
    std::vector<EditOperation> operations;
    // The selection once applied; none keeps the current one, mapped through the node changes.
    std::optional<EditorSelection> selectionAfter;
    EditKind kind = EditKind::Other;
    // False for changes that must not become an undo step (a remote refresh, a draft restore).
    bool recordUndo = true;

    Transaction& insertText(BlockPath path, int offset, const QString& text, const Json& attributes = Json::object());
    Transaction& insertDelta(BlockPath path, int offset, Delta text);
    Transaction& deleteText(BlockPath path, int from, int to);
    Transaction& formatText(BlockPath path, int from, int to, Json attributes);
    Transaction& insertNodes(BlockPath path, std::vector<BlockNode> nodes);
    Transaction& deleteNodes(BlockPath path, int count = 1);
    Transaction& updateNode(BlockPath path, QString type, Json data);
    Transaction& setText(BlockPath path, Delta text);
    // A delete at `from` and an insert at `to`, `to` written against the document before the move, so the node
    // lands just before the node that was at `to`. Adds nothing when `from` leads nowhere or `to` lies inside the
    // moved node (both logged), nor when `to` is `from`.
    Transaction& moveNode(const BlockPath& from, BlockPath to, const BlockDocument& document);
    bool isEmpty() const { return operations.empty(); }
};

// What one applied transaction changed: the top-level blocks it touched (indexes after the change; a deleted
// block is named by the index it had) and whether the node structure changed.
struct EditorChange {
    std::vector<int> touchedBlocks;
    bool structureChanged = false;
    bool fromUndo = false;
    bool fromRedo = false;
};

// The document being edited and everything about its editing. Lives on the interface thread.
class EditorState : public QObject {
    Q_OBJECT

public:
    // Typing in one block coalesces into one undo step until this long a pause.
    static constexpr std::int64_t typingPauseMicroseconds = 1'000'000;

    explicit EditorState(BlockDocument document, const Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~EditorState() override;

    const BlockDocument& document() const { return m_document; }

    const std::optional<EditorSelection>& selection() const { return m_selection; }
    // A caret jump: ends the coalescing of typing.
    void setSelection(std::optional<EditorSelection> selection);

    // Attributes the next typed text takes (Ctrl+B at a caret); cleared when the caret moves.
    const Json& pendingStyle() const { return m_pendingStyle; }
    void setPendingStyle(Json attributes);

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    // While above zero, the view keeps the focus in the editor (a popup of the editor is open).
    int keepFocusCount() const { return m_keepFocus; }
    void holdFocus() { ++m_keepFocus; }
    void releaseFocus() {
        if (m_keepFocus > 0)
            --m_keepFocus;
    }

    // Applies a transaction, records it for undo (unless recordUndo is false) and reports the change.
    // Operations whose path or offsets lead nowhere are skipped (logged once). Offsets are clamped into the text
    // and never split a character: an insert point or a range start inside a surrogate pair or before a combining
    // mark moves back to the start of its character, a range end moves on to its end. While the state is not
    // editable only transactions with recordUndo false apply. A transaction with recordUndo false drops the undo
    // and redo history, whose recorded positions it may have moved.
    void apply(const Transaction& transaction);

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    void clearHistory();

    // Replaces the whole document without an undo step, clears undo and redo and drops the selection.
    void replaceDocument(BlockDocument document);

signals:
    void changed(const EditorChange& change);
    void documentReplaced();
    void selectionChanged();

private:
    struct Step;
    struct Applied;
    enum class Outcome { Applied, NothingToDo, Nowhere };
    // Applies one operation whose path names the current document, clamping it to what it applied; adds what
    // undoes it to `applied`.
    Outcome applyOperation(EditOperation& operation, Applied& applied);
    void applyRecorded(const std::vector<EditOperation>& operations, bool backwards, Applied& applied);
    void record(const Transaction& transaction, Applied applied);
    void setSelectionInternal(std::optional<EditorSelection> selection);

    BlockDocument m_document;
    const Clock& m_clock;
    std::optional<EditorSelection> m_selection;
    Json m_pendingStyle = Json::object();
    bool m_editable = true;
    int m_keepFocus = 0;
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    bool m_coalesceOpen = false;
};

} // namespace korvella
