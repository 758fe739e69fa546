#include "shared/components/drag/optimistic_drag_target.h"

#include "core/state/watch.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/drag/dragged_task.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/theme/app_colors.h"

#include <QPainter>

namespace korvella {

OptimisticDragTarget::OptimisticDragTarget(ProviderContainer& container, int index, AcceptFn onAccept, QWidget* parent)
    : QWidget(parent)
    , m_index(index)
    , m_onAccept(std::move(onAccept))
    , m_open(new AnimationController(this, animationDuration)) {
    setObjectName(QStringLiteral("dropZone"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_open, &AnimationController::valueChanged, this, [this] {
        updateGeometry();
        VirtualListView::rowSizeChanged(this);
        update();
    });
    m_dragged = watch(container, draggedTaskProvider, this, [this](const std::optional<Task>& task) {
        if (m_taskDragged == task.has_value())
            return;
        m_taskDragged = task.has_value();
        updateGeometry();
        VirtualListView::rowSizeChanged(this);
        update();
    });
}

double OptimisticDragTarget::openness() const {
    return Curves::easeOutCubic()(m_open->value());
}

int OptimisticDragTarget::zoneHeight() const {
    if (!m_taskDragged)
        return restHeight;
    return restHeight + int(std::lround((openHeight - restHeight) * openness()));
}

double OptimisticDragTarget::lineHeight() const {
    return 3.0 * openness();
}

void OptimisticDragTarget::setHovering(bool hovering) {
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    if (hovering)
        m_open->forward();
    else
        m_open->reverse();
}

void OptimisticDragTarget::dragEntered(const DragPayload&) {
    setHovering(true);
}

void OptimisticDragTarget::dragLeft() {
    setHovering(false);
}

void OptimisticDragTarget::dropped(const DragPayload& payload, QPoint) {
    setHovering(false);
    const Task* task = payload.as<Task>();
    if (task && m_onAccept)
        m_onAccept(*task, m_index);
}

void OptimisticDragTarget::hideEvent(QHideEvent* event) {
    // A recycled zone comes back closed, whatever it stood for before.
    m_hovering = false;
    m_open->setValue(0);
    QWidget::hideEvent(event);
}

void OptimisticDragTarget::paintEvent(QPaintEvent*) {
    const double line = lineHeight();
    if (line <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor color = accentColor;
    color.setAlphaF(float(std::min(1.0, openness())));
    p.setBrush(color);
    const QRectF bar(16, (height() - line) / 2.0, width() - 32, line);
    p.drawRoundedRect(bar, 2, 2);
}

} // namespace korvella
