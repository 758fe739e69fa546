#include "shared/components/drag/insertion_gap.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/theme/app_colors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvella {

InsertionGap::InsertionGap(int index, Options options, QWidget* parent)
    : QWidget(parent)
    , m_index(index)
    , m_options(std::move(options))
    , m_open(new AnimationController(this, animationDuration)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_open, &AnimationController::valueChanged, this, [this] { sizeChanged(); });
}

void InsertionGap::sizeChanged() {
    updateGeometry();
    VirtualListView::rowSizeChanged(this);
    update();
}

void InsertionGap::setDragInProgress(bool inProgress) {
    if (m_dragInProgress == inProgress)
        return;
    m_dragInProgress = inProgress;
    sizeChanged();
}

double InsertionGap::openness() const {
    return Curves::easeOutCubic()(m_open->value());
}

int InsertionGap::zoneHeight() const {
    // At rest, and whenever nothing it takes is dragged, the gap is 8 px.
    if (!m_dragInProgress)
        return restHeight;
    return restHeight + int(std::lround((openHeight - restHeight) * openness()));
}

double InsertionGap::lineHeight() const {
    return 3.0 * openness();
}

void InsertionGap::setHovering(bool hovering) {
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    if (hovering)
        m_open->forward();
    else
        m_open->reverse();
}

bool InsertionGap::acceptsDrag(const DragPayload& payload) const {
    return m_options.accepts && m_options.accepts(payload);
}

void InsertionGap::dragEntered(const DragPayload&) {
    setHovering(true);
}

void InsertionGap::dragLeft() {
    setHovering(false);
}

void InsertionGap::dropped(const DragPayload& payload, QPoint) {
    setHovering(false);
    if (acceptsDrag(payload) && m_options.onDrop)
        m_options.onDrop(payload, m_index);
}

void InsertionGap::hideEvent(QHideEvent* event) {
    // A recycled gap comes back closed, whatever it stood for before.
    m_hovering = false;
    m_open->setValue(0);
    QWidget::hideEvent(event);
}

void InsertionGap::paintEvent(QPaintEvent*) {
    const double line = lineHeight();
    if (line <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor color = accentColor;
    color.setAlphaF(float(std::min(1.0, openness())));
    p.setBrush(color);
    const qreal radius = m_options.lineRadius;
    p.drawRoundedRect(QRectF(16, (height() - line) / 2.0, width() - 32, line), radius, radius);
}

} // namespace korvella
