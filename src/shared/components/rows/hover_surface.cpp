#include "shared/components/rows/hover_surface.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <QPainter>
#include <QVBoxLayout>

namespace korvella {

namespace {
const CubicBezierCurve kHoverCurve(0.2, 0.8, 0.2, 1.0);
}

HoverSurface::HoverSurface(QWidget* child, Look look, QWidget* parent)
    : QWidget(parent)
    , m_look(std::move(look))
    , m_fill(new AnimationController(this, m_look.duration)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    connect(m_fill, &AnimationController::valueChanged, this, [this] { update(); });
}

void HoverSurface::setHoverEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor(); // the views inside choose the cursor
        setHovered(false);
    }
}

void HoverSurface::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (m_enabled)
        setHovered(true);
}

void HoverSurface::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (m_enabled)
        setHovered(false);
}

void HoverSurface::setHovered(bool hovered) {
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_fill->animateTo(hovered ? 1.0 : 0.0);
}

QColor HoverSurface::currentFill() const {
    const AppColors& colors = AppColors::of(this);
    const QColor themed = m_look.hoverTextOpacity ? withOpacity(colors.textPrimary, *m_look.hoverTextOpacity)
                                                  : withOpacity(colors.surfaceSunken, 0.4);
    const QColor hover = m_look.hoverColor.value_or(themed);
    return blendColors(m_look.color, hover, kHoverCurve(m_fill->value()));
}

void HoverSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(currentFill());
    if (m_look.borderColor)
        p.setPen(QPen(*m_look.borderColor, m_look.borderWidth));
    else
        p.setPen(Qt::NoPen);
    p.drawRoundedRect(box, m_look.borderRadius, m_look.borderRadius);
}

} // namespace korvella
