#include "shared/components/rows/staggered_entrance.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/animation_timer.h"
#include "shared/utils/motion_settings.h"

#include <algorithm>

namespace korvella {

using namespace std::chrono_literals;

StaggeredEntrance::StaggeredEntrance(QWidget* child, int index, QWidget* parent)
    : ChildFrame(child, parent)
    , m_index(index)
    , m_controller(new AnimationController(this, 250ms))
    , m_delay(new AnimationTimer(this)) {
    connect(m_controller, &AnimationController::valueChanged, this, [this] { apply(); });
    if (reduceMotionOf(this) || index >= kStaggeredRows) {
        m_controller->setValue(1.0);
        m_started = true;
    } else {
        m_started = true;
        m_delay->start(std::chrono::milliseconds(25 * std::max(0, index)), [this] { m_controller->forward(); });
    }
    apply();
}

double StaggeredEntrance::progress() const {
    return m_controller->value();
}

void StaggeredEntrance::resizeEvent(QResizeEvent* event) {
    ChildFrame::resizeEvent(event);
    apply();
}

void StaggeredEntrance::apply() {
    if (reduceMotionOf(this)) {
        setChildOpacity(1.0);
        setChildOffset({});
        return;
    }
    // The spring overshoots: opacity is held to 0..1 while the offset may pass its rest point.
    const double t = Curves::softSpring()(m_controller->value());
    setChildOpacity(std::clamp(t, 0.0, 1.0));
    setChildOffset(QPointF(0, 10 * (1.0 - t)));
}

} // namespace korvella
