#pragma once

#include "core/state/subscription.h"
#include "data/models/task.h"
#include "shared/components/drag/drop_target.h"

#include <QWidget>

#include <chrono>
#include <functional>

namespace korvella {

class AnimationController;
class ProviderContainer;

// The drop zone between two rows of a manually sorted list, standing for one insertion position. It takes any
// dragged task; while one is dragged it opens from 8 to 40 px as a task comes over it and shows the insertion
// line. A press on it goes on to the list beneath. A list recycling its rows re-binds it with setIndex.
class OptimisticDragTarget : public QWidget, public DropTarget {
    Q_OBJECT
public:
    static constexpr int restHeight = 8;
    static constexpr int openHeight = 40;
    static constexpr std::chrono::milliseconds animationDuration{150};

    using AcceptFn = std::function<void(const Task& task, int index)>;

    OptimisticDragTarget(ProviderContainer& container, int index, AcceptFn onAccept, QWidget* parent = nullptr);

    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    void setOnAccept(AcceptFn onAccept) { m_onAccept = std::move(onAccept); }

    bool isHovering() const { return m_hovering; }
    // The height it takes now, and the insertion line's (0 … 3 px).
    int zoneHeight() const;
    double lineHeight() const;

    QSize sizeHint() const override { return {0, zoneHeight()}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    bool acceptsDrag(const DragPayload& payload) const override { return payload.as<Task>() != nullptr; }
    void dragEntered(const DragPayload& payload) override;
    void dragLeft() override;
    void dropped(const DragPayload& payload, QPoint localPos) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double openness() const;
    void setHovering(bool hovering);

    int m_index;
    AcceptFn m_onAccept;
    bool m_hovering = false;
    bool m_taskDragged = false;
    AnimationController* m_open;
    Subscription m_dragged; // last: ends before the children go
};

} // namespace korvella
