/*
 * Brings a screen's sections in one after another from a single animation controller. Each
 * controller value goes through sectionEntranceProgress, which finds the section's share of the
 * run and eases it; apply then turns the result into an opacity effect and a vertical offset for
 * the child. Without a controller the progress stays at 1 and the child is simply shown, and size
 * questions are passed on to the child.
 */
#include "features/task_detail/section_entrance.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/curves.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>

#include <algorithm>
#include <cmath>

namespace korvella {

SectionStaggerInterval sectionStaggerInterval(int index) {
    // Index 2 runs from 0.36 to 0.96; index 3 starts at 0.54 and its end of 1.14 is cut to 1. From
    // index 6 on (1.08) both ends are 1 and the interval is empty.
    const double start = std::clamp(0.18 * index, 0.0, 1.0);
    return {start, std::clamp(start + 0.6, 0.0, 1.0)};
}

double sectionEntranceProgress(int index, double t) {
    const auto [start, end] = sectionStaggerInterval(index);
    // The end first: an empty interval shows its section once the time reaches it.
    if (t >= end || end <= start)
        return 1;
    if (t <= start)
        return 0;
    static const Curve curve = Curves::easeOutCubic();
    // For index 1 (0.18 to 0.78) a time of 0.48 is halfway, so the curve gets 0.5.
    return curve((t - start) / (end - start));
}

SectionEntrance::SectionEntrance(int index, QWidget* child, AnimationController* controller, QWidget* parent)
    : QWidget(parent)
    , m_index(index)
    , m_child(child) {
    setObjectName(QStringLiteral("sectionEntrance"));
    if (child)
        child->setParent(this);
    if (controller) {
        connect(controller, &AnimationController::valueChanged, this, [this](double t) { apply(t); });
        // The signal only tells of later changes, so a section made in the middle of a run takes
        // the current value here.
        apply(controller->value());
    }
}

void SectionEntrance::apply(double t) {
    const double p = sectionEntranceProgress(m_index, t);
    // Returns only when the effect's presence fits the progress too: it must exist exactly while p
    // is below 1.
    if (p == m_progress && (m_opacity != nullptr) == (p < 1))
        return;
    m_progress = p;
    if (m_child) {
        // The effect costs a pass per paint, so it is there only while the section is still coming in.
        if (p < 1) {
            if (!m_opacity) {
                m_opacity = new QGraphicsOpacityEffect(m_child);
                // The child takes ownership of the effect, so m_opacity is a plain pointer that
                // must be cleared whenever the effect is removed.
                m_child->setGraphicsEffect(m_opacity);
            }
            m_opacity->setOpacity(p);
        } else if (m_opacity) {
            m_child->setGraphicsEffect(nullptr); // deletes the effect
            m_opacity = nullptr;
        }
    }
    placeChild();
}

void SectionEntrance::placeChild() {
    if (!m_child)
        return;
    // At p = 0.25 the child sits 6 px down. It keeps its full height, so its lower edge is clipped
    // by this widget until the slide ends.
    const int offset = int(std::lround((1 - m_progress) * slideDistance));
    m_child->setGeometry(0, offset, width(), height());
}

QSize SectionEntrance::sizeHint() const {
    return m_child ? m_child->sizeHint() : QSize();
}

QSize SectionEntrance::minimumSizeHint() const {
    return m_child ? m_child->minimumSizeHint() : QSize();
}

bool SectionEntrance::hasHeightForWidth() const {
    return m_child && m_child->hasHeightForWidth();
}

int SectionEntrance::heightForWidth(int width) const {
    return m_child ? m_child->heightForWidth(width) : -1;
}

void SectionEntrance::resizeEvent(QResizeEvent*) {
    placeChild();
}

bool SectionEntrance::event(QEvent* event) {
    // The child's size hint is ours: a change of it reaches the layout above.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

} // namespace korvella
