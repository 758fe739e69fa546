/*
 * Makes a side panel resizable by a drag strip and animates its opening and closing. The handle
 * turns pointer movement into a requested width, which the panel merely passes on through
 * onResize; nothing changes until setPanelWidth() is called. New widths and visibility both go
 * through animate(), which sets the two ends of the movement, while boxWidth() computes the
 * current width from them and boxWidthChanged announces each step.
 */
#include "shared/components/detail_panel/resizable_panel.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/theme/app_colors.h"

#include <QMouseEvent>
#include <QPainter>

namespace korvella {

// ---- PanelResizeHandle

PanelResizeHandle::PanelResizeHandle(QString label, QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(label);
    setCursor(Qt::SplitHCursor);
    setFixedWidth(8);
    setAttribute(Qt::WA_Hover);
}

void PanelResizeHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const bool active = m_hovering || m_dragging;
    const QSizeF bar = active ? QSizeF(3, 40) : QSizeF(1, 20);
    QColor color = active ? colors.textTertiary : colors.textFaint;
    if (!active)
        color.setAlphaF(0.3);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(QPointF((width() - bar.width()) / 2, (height() - bar.height()) / 2), bar), 2, 2);
}

void PanelResizeHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Width and pointer position are taken once per drag, so each move is measured from the press
    // and errors cannot add up.
    m_startWidth = currentWidth ? currentWidth() : 0;
    // Global coordinates are needed because the handle itself moves as the panel's width changes.
    m_startX = event->globalPosition().x();
    m_dragging = true;
    if (onDragStart)
        onDragStart();
    update();
}

void PanelResizeHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging)
        return;
    // Moving left lowers x and so widens: from 320, pressed at 900 and now at 860, the request is
    // 320 - (860 - 900) = 360. No limits are applied here.
    if (onResize)
        onResize(m_startWidth - (event->globalPosition().x() - m_startX));
}

void PanelResizeHandle::mouseReleaseEvent(QMouseEvent*) {
    if (!m_dragging)
        return;
    // Cleared before onDragEnd, so a width set in that callback is animated again.
    m_dragging = false;
    if (onDragEnd)
        onDragEnd();
    update();
}

void PanelResizeHandle::enterEvent(QEnterEvent*) {
    m_hovering = true;
    update();
}

void PanelResizeHandle::leaveEvent(QEvent*) {
    m_hovering = false;
    update();
}

// ---- ResizablePanel

ResizablePanel::ResizablePanel(QWidget* child, QString label, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_handle(new PanelResizeHandle(std::move(label), this))
    , m_extent(new AnimationController(this, std::chrono::milliseconds(200), std::nullopt, 1.0)) {
    child->setParent(this);
    // The child was added last and would cover the strip, which overlaps its left 8 px and must
    // receive the mouse.
    m_handle->raise();
    m_handle->currentWidth = [this] { return m_width; };
    m_handle->onResize = [this](double requested) {
        if (onResize)
            onResize(requested);
    };
    // With both ends equal, boxWidth() gives the starting width at any animation value.
    m_animFrom = m_animTo = m_width;
    connect(m_extent, &AnimationController::valueChanged, this, [this] { emit boxWidthChanged(); });
}

int ResizablePanel::boxWidth() const {
    static const Curve curve = Curves::easeInOut();
    // From 0 to 320, a curve output of 0.5 gives 160.
    return qRound(m_animFrom + (m_animTo - m_animFrom) * curve.transform(m_extent->value()));
}

QSize ResizablePanel::sizeHint() const {
    return {boxWidth(), 100};
}

void ResizablePanel::setPanelWidth(double width) {
    if (width == m_width)
        return;
    m_width = width;
    animate();
}

void ResizablePanel::setPanelVisible(bool visible) {
    if (visible == m_visible)
        return;
    m_visible = visible;
    animate();
}

void ResizablePanel::finishAnimation() {
    m_extent->setValue(1.0);
    emit boxWidthChanged();
}

void ResizablePanel::animate() {
    const double target = m_visible ? m_width : 0;
    // Must be read before m_animTo and the extent change. A panel reopened while closing at 200 px
    // then continues from 200 instead of jumping.
    m_animFrom = boxWidth();
    m_animTo = target;
    // While dragging the panel follows the pointer without lag.
    if (m_handle->dragging())
        m_extent->setValue(1.0);
    else
        m_extent->forward(0.0);
    // The child takes the full width even when the target is 0; only the box shrinks.
    m_child->setFixedWidth(qRound(m_width));
    emit boxWidthChanged();
}

void ResizablePanel::resizeEvent(QResizeEvent*) {
    m_child->setGeometry(0, 0, qRound(m_width), height());
    m_handle->setGeometry(0, 0, m_handle->width(), height());
}

} // namespace korvella
