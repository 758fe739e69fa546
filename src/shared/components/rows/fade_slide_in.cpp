#include "shared/components/rows/fade_slide_in.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/animation_timer.h"
#include "shared/utils/motion_settings.h"

namespace korvella {

using namespace std::chrono_literals;

FadeSlideIn::FadeSlideIn(QWidget* child, std::chrono::milliseconds delay, QWidget* parent)
    : ChildFrame(child, parent)
    , m_controller(new AnimationController(this, 300ms))
    , m_delay(new AnimationTimer(this)) {
    connect(m_controller, &AnimationController::valueChanged, this, [this] { apply(); });
    connect(&MotionSettings::instance(), &MotionSettings::changed, this, [this] {
        if (reduceMotionOf(this))
            m_controller->setValue(1.0);
    });
    if (reduceMotionOf(this)) {
        m_controller->setValue(1.0);
    } else {
        // The timer belongs to this element: removing the row cancels the entrance.
        m_delay->start(delay, [this] {
            if (!reduceMotionOf(this))
                m_controller->forward();
            else
                m_controller->setValue(1.0);
        });
    }
    apply();
}

void FadeSlideIn::resizeEvent(QResizeEvent* event) {
    ChildFrame::resizeEvent(event);
    apply();
}

double FadeSlideIn::progress() const {
    return m_controller->value();
}

void FadeSlideIn::apply() {
    const double fade = Curves::easeOut()(m_controller->value());
    setChildOpacity(fade);
    setChildOffset(QPointF(0, 0.1 * height() * (1.0 - fade)));
}

} // namespace korvella
