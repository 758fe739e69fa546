#include "shared/components/rows/child_frame.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>

#include <algorithm>
#include <cmath>

namespace korvella {

ChildFrame::ChildFrame(QWidget* child, QWidget* parent)
    : QWidget(parent) {
    setChild(child);
}

void ChildFrame::setChild(QWidget* child) {
    if (child == m_child)
        return;
    delete m_child;
    m_child = child;
    m_effect = nullptr;
    if (m_child) {
        m_child->setParent(this);
        m_child->show();
        const double opacity = m_opacity;
        m_opacity = 1.0;
        setChildOpacity(opacity);
    }
    placeChild();
    updateGeometry();
}

void ChildFrame::setChildOffset(QPointF offset) {
    if (offset == m_offset)
        return;
    m_offset = offset;
    placeChild();
}

void ChildFrame::setChildOpacity(double opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == m_opacity && (opacity >= 1.0 || m_effect))
        return;
    m_opacity = opacity;
    if (!m_child)
        return;
    if (m_opacity >= 1.0) {
        m_child->setGraphicsEffect(nullptr); // deletes the effect
        m_effect = nullptr;
        return;
    }
    if (!m_effect) {
        m_effect = new QGraphicsOpacityEffect(m_child);
        m_child->setGraphicsEffect(m_effect);
    }
    m_effect->setOpacity(m_opacity);
}

void ChildFrame::placeChild() {
    if (!m_child)
        return;
    const QPoint shift(int(std::lround(m_offset.x())), int(std::lround(m_offset.y())));
    m_child->setGeometry(QRect(shift, size()));
}

QSize ChildFrame::sizeHint() const {
    return m_child ? m_child->sizeHint() : QSize(0, 0);
}

QSize ChildFrame::minimumSizeHint() const {
    return m_child ? m_child->minimumSizeHint() : QSize(0, 0);
}

bool ChildFrame::hasHeightForWidth() const {
    return m_child && m_child->hasHeightForWidth();
}

int ChildFrame::heightForWidth(int width) const {
    return m_child ? m_child->heightForWidth(width) : -1;
}

void ChildFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChild();
}

bool ChildFrame::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry(); // the child's hint changed; tell whoever lays us out
    return QWidget::event(event);
}

} // namespace korvella
