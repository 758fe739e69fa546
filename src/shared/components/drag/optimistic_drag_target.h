#pragma once

#include "core/state/subscription.h"
#include "data/models/task.h"
#include "shared/components/drag/insertion_gap.h"

#include <functional>

namespace korvella {

class ProviderContainer;

// The drop zone between two rows of a manually sorted task list, standing for one insertion position. It takes
// any dragged task and opens while one is on the move (`draggedTaskProvider`). A list recycling its rows re-binds
// it with setIndex.
class OptimisticDragTarget : public InsertionGap {
    Q_OBJECT
public:
    using AcceptFn = std::function<void(const Task& task, int index)>;

    OptimisticDragTarget(ProviderContainer& container, int index, AcceptFn onAccept, QWidget* parent = nullptr);

    void setOnAccept(AcceptFn onAccept) { m_onAccept = std::move(onAccept); }

private:
    AcceptFn m_onAccept;
    Subscription m_dragged; // last: ends before the children go
};

} // namespace korvella
