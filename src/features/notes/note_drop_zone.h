#pragma once

#include "core/state/subscription.h"
#include "data/models/note.h"
#include "shared/components/drag/insertion_gap.h"

#include <functional>

namespace korvella {

class ProviderContainer;

// The gap between two note rows of a list sorted by hand, standing for one insertion index (0 above the first row,
// k below row k − 1). It takes any dragged note and opens while one is on the move (`draggedNoteProvider`); a drop
// reports the note and the zone's own index, which the host turns into a reorder. A list recycling its zones
// rebinds them with setIndex.
class NoteDropZone : public InsertionGap {
    Q_OBJECT
public:
    using DropFn = std::function<void(const Note& note, int index)>;

    NoteDropZone(ProviderContainer& container, int index, DropFn onDrop, QWidget* parent = nullptr);

    void setOnDrop(DropFn onDrop) { m_onDrop = std::move(onDrop); }
    bool isHovered() const { return isHovering(); }

private:
    DropFn m_onDrop;
    Subscription m_dragged; // last: ends before the children go
};

} // namespace korvella
