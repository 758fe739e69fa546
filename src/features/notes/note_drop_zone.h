#pragma once

#include "core/state/subscription.h"
#include "data/models/note.h"
#include "shared/components/drag/drop_target.h"

#include <QWidget>

#include <chrono>
#include <functional>

namespace korvella {

class AnimationController;
class ProviderContainer;

// The gap between two note rows of a list sorted by hand, standing for one insertion index (0 above the first row,
// k below row k − 1). It takes any dragged note: while one is over it the gap opens from 8 to 40 px over 150 ms
// and the accent line fades in across its middle; a drop reports the note and the zone's own index, which the host
// turns into a reorder. A list recycling its zones rebinds them with setIndex.
class NoteDropZone : public QWidget, public DropTarget {
    Q_OBJECT
public:
    static constexpr int restHeight = 8;
    static constexpr int openHeight = 40;
    static constexpr std::chrono::milliseconds animationDuration{150};

    using DropFn = std::function<void(const Note& note, int index)>;

    NoteDropZone(ProviderContainer& container, int index, DropFn onDrop, QWidget* parent = nullptr);

    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    void setOnDrop(DropFn onDrop) { m_onDrop = std::move(onDrop); }

    bool isHovered() const { return m_hovered; }
    // The height the gap takes now, and the accent line's (0 … 3 px).
    int zoneHeight() const;
    double lineHeight() const;

    QSize sizeHint() const override { return {0, zoneHeight()}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    bool acceptsDrag(const DragPayload& payload) const override { return payload.as<Note>() != nullptr; }
    void dragEntered(const DragPayload& payload) override;
    void dragLeft() override;
    void dropped(const DragPayload& payload, QPoint localPos) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double openness() const;
    void setHovered(bool hovered);
    void sizeChanged();

    int m_index;
    DropFn m_onDrop;
    bool m_hovered = false;
    bool m_noteDragged = false;
    AnimationController* m_open;
    Subscription m_dragged; // last: ends before the children go
};

} // namespace korvella
