#pragma once
// Dragging blocks of a BlockEditorView (the full mode): a handle in the gutter left of the block under the pointer,
// which a 150 ms hold turns into a drag on the window's drag controller, with a chip naming the block's type under
// the pointer; every block (not the page, not a table cell) takes the drop and the dragged block moves in front of
// it, as one undo step. An insertion line marks the block's top edge while a drop there would move something.

#include "features/editor/engine/block_document.h"
#include "shared/components/drag/drag_controller.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class QTimer;

namespace korvella {

class BlockEditorView;
class EditorState;

// What a dragged block carries: its path, and the editor it comes from (another editor's drop is refused).
struct EditorBlockDragPayload {
    const EditorState* state = nullptr;
    BlockPath path;
};

// The chip that follows the pointer while a block is dragged: the drag icon and the block's type name.
QPixmap editorBlockDragChip(const QWidget* context, const QString& label);

// The grip shown beside the hovered block. A plain click does nothing; a press held for `holdDuration` reports
// `held` with where the pointer is and where it grabbed the handle.
class EditorBlockDragHandle : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds holdDuration{150};

    explicit EditorBlockDragHandle(QWidget* parent);
    // While its block is dragged the handle stays in place, faded.
    void setDragging(bool dragging);
    bool isDragging() const { return m_dragging; }

signals:
    void held(QPoint globalPos, QPoint grabOffset);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QTimer* m_hold;
    QPoint m_lastGlobal;
    QPoint m_grabOffset;
    bool m_dragging = false;
};

// The wrapper behaviour of every block of one view: hover, handle, drag start, drop-over and the move. The view
// owns it while handles are on and forwards its drop-target calls here (positions in viewport coordinates).
class EditorBlockWrapper : public QObject {
    Q_OBJECT
public:
    explicit EditorBlockWrapper(BlockEditorView& view);
    ~EditorBlockWrapper() override;

    // The block whose handle shows (the innermost under the pointer, or the one being dragged).
    const std::optional<BlockPath>& hoveredPath() const { return m_hovered; }
    // The block whose top edge shows the insertion line, none while the drop under the pointer is refused.
    const std::optional<BlockPath>& dropOverPath() const { return m_dropOver; }
    EditorBlockDragHandle* handle() const { return m_handle; }
    QWidget* insertionLine() const { return m_line; }

    // Drags the hovered block, as a held handle does; nullptr without a hovered block.
    DragSession* startDrag(QPoint globalPos, QPoint grabOffset);

    bool acceptsDrag(const DragPayload& payload) const;
    void dragMoved(const DragPayload& payload, QPoint viewportPos);
    void dragLeft();
    void dropped(const DragPayload& payload, QPoint viewportPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The block a drop at a viewport point would land in front of, when it moves anything.
    std::optional<BlockPath> dropTargetAt(const EditorBlockDragPayload& payload, QPoint viewportPos);
    void hoverAt(std::optional<QPoint> viewportPos);
    void placeHandle();
    void setDropOver(std::optional<BlockPath> path);
    void cancelDrag();

    BlockEditorView& m_view;
    QPointer<EditorBlockDragHandle> m_handle;
    QPointer<QWidget> m_line;
    std::optional<QPoint> m_pointer;
    std::optional<BlockPath> m_hovered;
    std::optional<BlockPath> m_dropOver;
    QPointer<DragSession> m_session;
    bool m_dragging = false;
};

} // namespace korvella
