#pragma once

#include "shared/components/drag/drag_payload.h"

#include <QPoint>

class QWidget;

namespace korvella {

// A widget that takes drops of the window's drag controller inherits this next to QWidget. The drag asks the
// innermost target under the pointer that accepts its payload; positions are in the target widget's coordinates.
class DropTarget {
public:
    virtual ~DropTarget() = default;

    // A target that refuses is neither lit nor dropped on; the drag looks further out for one that accepts.
    virtual bool acceptsDrag(const DragPayload& payload) const = 0;
    virtual void dragEntered(const DragPayload& payload) { (void)payload; }
    virtual void dragMoved(const DragPayload& payload, QPoint localPos) {
        (void)payload;
        (void)localPos;
    }
    virtual void dragLeft() {}
    // Called instead of dragLeft when the drag ends over this target.
    virtual void dropped(const DragPayload& payload, QPoint localPos) = 0;

    // The innermost accepting target at `widget` or one of its parents, up to its window; nullptr when none.
    static DropTarget* accepting(QWidget* widget, const DragPayload& payload, QWidget** targetWidget = nullptr);
};

} // namespace korvella
