#pragma once

#include "shared/components/drag/drop_target.h"

#include <QWidget>

#include <chrono>
#include <functional>

namespace korvella {

class AnimationController;

// The gap between two rows of a list sorted by hand, standing for one insertion index. While something it takes
// is dragged, the gap opens from 8 to 40 px over 150 ms as the drag comes over it and the accent line fades in
// across its middle; a drop hands the payload and the gap's index on. A press on it goes on to the list beneath.
// What it takes, and whether such a thing is on the move, its owner says: the core knows no payload type.
class InsertionGap : public QWidget, public DropTarget {
    Q_OBJECT
public:
    static constexpr int restHeight = 8;
    static constexpr int openHeight = 40;
    static constexpr std::chrono::milliseconds animationDuration{150};

    using AcceptsPayloadFn = std::function<bool(const DragPayload& payload)>;
    using PayloadDropFn = std::function<void(const DragPayload& payload, int index)>;

    struct Options {
        AcceptsPayloadFn accepts;
        // Called only with a payload `accepts` takes.
        PayloadDropFn onDrop;
        qreal lineRadius = 2;
    };

    InsertionGap(int index, Options options, QWidget* parent = nullptr);

    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }

    // Whether a drag the gap takes is on the move anywhere; the gap opens only then.
    void setDragInProgress(bool inProgress);
    bool isDragInProgress() const { return m_dragInProgress; }

    bool isHovering() const { return m_hovering; }
    // The height it takes now, and the insertion line's (0 … 3 px).
    int zoneHeight() const;
    double lineHeight() const;

    QSize sizeHint() const override { return {0, zoneHeight()}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    bool acceptsDrag(const DragPayload& payload) const override;
    void dragEntered(const DragPayload& payload) override;
    void dragLeft() override;
    void dropped(const DragPayload& payload, QPoint localPos) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double openness() const;
    void setHovering(bool hovering);
    void sizeChanged();

    int m_index;
    Options m_options;
    bool m_hovering = false;
    bool m_dragInProgress = false;
    AnimationController* m_open;
};

} // namespace korvella
