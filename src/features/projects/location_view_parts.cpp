#include "features/projects/location_view_parts.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/shadow/shadow_painter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

namespace korvella {

void paintLocationCard(QPainter& painter, const QRectF& card, qreal radius, const QColor& fill, const QColor& border,
                       qreal borderWidth, const QList<BoxShadow>& shadows) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    ShadowPainter::paint(painter, card, radius, shadows);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(card, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(border, borderWidth));
    const qreal inset = borderWidth / 2;
    painter.drawRoundedRect(card.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

QList<BoxShadow> elevationShadow(qreal elevation, qreal opacity) {
    QColor color(Qt::black);
    color.setAlphaF(float(opacity));
    return {BoxShadow{color, {0, elevation / 2}, elevation * 1.5, 0}};
}

QScrollArea* makeLocationScrollArea(QWidget* body, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBar(new ThinScrollBar(Qt::Vertical, scroll));
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    // After setWidget, which turns the body's background filling on: the card shows through.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    return scroll;
}

LocationTapRow::LocationTapRow(std::chrono::milliseconds duration, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_hover(new AnimationController(this, duration)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    connect(m_hover, &AnimationController::valueChanged, this, [this] { update(); });
}

double LocationTapRow::hoverAmount() const {
    return m_hover->value();
}

void LocationTapRow::tap() {
    if (m_onTap)
        m_onTap();
}

void LocationTapRow::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    m_hover->forward();
    QWidget::enterEvent(event);
}

void LocationTapRow::leaveEvent(QEvent* event) {
    m_hovered = false;
    m_pressed = false;
    m_hover->reverse();
    QWidget::leaveEvent(event);
}

void LocationTapRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void LocationTapRow::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint())) {
        event->accept();
        tap(); // may delete this row's panel: nothing after it
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace korvella
