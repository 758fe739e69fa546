/*
 * Animates a drop slot that widens between two cards and draws a glowing line in it. One value
 * from m_grow, 0 at rest and 1 when active, sets the slot's height, the line's thickness and the
 * glow's strength together. The drag callbacks change nothing here: they report to the host, whose
 * setActive call then runs the animation forward or back.
 */
#include "shared/components/drag/section_insertion_slot.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/theme/app_colors.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace korvella {

SectionInsertionSlot::SectionInsertionSlot(std::function<void()> onEnter, std::function<void()> onLeave,
                                           std::function<void(const Task&)> onDrop, QWidget* parent)
    : QWidget(parent)
    , m_onEnter(std::move(onEnter))
    , m_onLeave(std::move(onLeave))
    , m_onDrop(std::move(onDrop))
    , m_grow(new AnimationController(this, animationDuration)) {
    setObjectName(QStringLiteral("sectionInsertionSlot"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height follows the animation, so each step must announce the new size to the layout and
    // the virtual list; a repaint alone would draw the thicker line in the old height.
    connect(m_grow, &AnimationController::valueChanged, this, [this] {
        updateGeometry();
        VirtualListView::rowSizeChanged(this);
        update();
    });
}

void SectionInsertionSlot::setActive(bool active) {
    if (m_active == active)
        return;
    m_active = active;
    if (active)
        m_grow->forward();
    else
        m_grow->reverse();
}

double SectionInsertionSlot::slotHeight() const {
    return restHeight + (activeHeight - restHeight) * m_grow->value();
}

double SectionInsertionSlot::lineHeight() const {
    return 3.0 * m_grow->value();
}

// Rounded up so that a fractional height is not cut off: at value 0.3 the slot is 6.4, giving 7 +
// 2 = 9.
QSize SectionInsertionSlot::sizeHint() const {
    return {0, int(std::ceil(slotHeight())) + 2 * margin};
}

void SectionInsertionSlot::dragEntered(const DragPayload&) {
    if (m_onEnter)
        m_onEnter();
}

void SectionInsertionSlot::dragLeft() {
    if (m_onLeave)
        m_onLeave();
}

void SectionInsertionSlot::dropped(const DragPayload& payload, QPoint) {
    // Leaving comes first, so the host hears that the slot is free before the drop is handled.
    if (m_onLeave)
        m_onLeave();
    const Task* task = payload.as<Task>();
    if (task && m_onDrop)
        m_onDrop(*task);
}

void SectionInsertionSlot::paintEvent(QPaintEvent*) {
    const double t = m_grow->value();
    if (t <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double line = lineHeight();
    const QRectF bar(6, (height() - line) / 2.0, width() - 12, line);
    // The glow: the line's shape widened in fading steps, 35 % at its edge, over 6 px.
    constexpr int glowSteps = 6;
    // Drawn from widest to narrowest, so the faint layers overlap and add up towards the line.
    for (int i = glowSteps; i >= 1; --i) {
        QColor glow = accentColor;
        glow.setAlphaF(float(0.35 * t / glowSteps));
        p.setBrush(glow);
        const double grow = 6.0 * i / glowSteps;
        p.drawRoundedRect(bar.adjusted(-grow, -grow, grow, grow), 2 + grow, 2 + grow);
    }
    QColor color = accentColor;
    color.setAlphaF(float(t));
    p.setBrush(color);
    p.drawRoundedRect(bar, 2, 2);
}

} // namespace korvella
