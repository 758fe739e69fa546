#include "shared/components/drag/optimistic_drag_target.h"

#include "core/state/watch.h"
#include "shared/components/drag/dragged_task.h"

namespace korvella {

OptimisticDragTarget::OptimisticDragTarget(ProviderContainer& container, int index, AcceptFn onAccept, QWidget* parent)
    : InsertionGap(index,
                   {.accepts = [](const DragPayload& payload) { return payload.as<Task>() != nullptr; },
                    .onDrop =
                        [this](const DragPayload& payload, int at) {
                            if (m_onAccept)
                                m_onAccept(*payload.as<Task>(), at);
                        },
                    .lineRadius = 2},
                   parent)
    , m_onAccept(std::move(onAccept)) {
    setObjectName(QStringLiteral("dropZone"));
    m_dragged = watch(container, draggedTaskProvider, this,
                      [this](const std::optional<Task>& task) { setDragInProgress(task.has_value()); });
}

} // namespace korvella
