#pragma once

#include "core/state/subscription.h"
#include "data/models/task.h"
#include "features/tasks/task_row.h"

#include <QPixmap>
#include <QWidget>

#include <chrono>

namespace korvella {

class ProviderContainer;
class RowDragFade;
class RowDragHandle;

// A task row of a list whose rows can be dragged: a grip shows at the row's left while the pointer is over the
// row and starts a drag of the task (the drag card follows the pointer; `draggedTaskProvider` holds the task
// until the drag ends). While its task is dragged the row fades to half. Recycled rows take the dragging state
// from the task id.
class DraggableTaskRow : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds fadeDuration{150};
    // The card's shadow comes in over this long once the drag has started.
    static constexpr std::chrono::milliseconds liftDuration{200};
    // The grip's place in the row.
    static QRect gripRect() { return {20, 9, 20, 28}; }

    explicit DraggableTaskRow(ProviderContainer& container, QWidget* parent = nullptr);
    ~DraggableTaskRow() override;

    // The row always shows its location and entrance, never the completed style, and leaves room for the grip.
    void bind(const Task& task, TaskRowOptions options = {});
    const Task& task() const;
    TaskRow* row() const { return m_row; }
    QWidget* grip() const;

    bool isHovered() const { return m_hovered; }
    // Whether this row's task is the one being dragged.
    bool isDragging() const;
    double opacity() const;

    // What a press moved on the grip does; also for tests.
    void startDrag(QPoint globalPos);

    // The card under the pointer while `task` is dragged in a window `windowWidth` wide, with the place of the
    // grip's centre in it (where the pointer holds it); `lift` 0 … 1 is how far its shadow has come in.
    struct DragCard {
        QPixmap image;
        QPoint hotSpot;
    };
    static DragCard dragCard(const Task& task, int windowWidth, QWidget* context, double lift = 1.0);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void setHovered(bool hovered);
    void setDragging(bool dragging, bool animate);

    ProviderContainer& m_container;
    TaskRow* m_row;
    RowDragHandle* m_grip;
    RowDragFade* m_fade;
    bool m_hovered = false;
    Subscription m_dragged; // last: ends before the children go
};

} // namespace korvella
