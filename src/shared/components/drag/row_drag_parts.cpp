#include "shared/components/drag/row_drag_parts.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/shadow/shadow_painter.h"
#include "shared/components/theme/app_colors.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace korvella {

RowDragHandle::RowDragHandle(Options options, std::function<void(QPoint)> onDrag, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_onDrag(std::move(onDrag)) {
    setObjectName(m_options.objectName);
    setCursor(Qt::OpenHandCursor);
    setAccessibleName(QStringLiteral("Drag to reorder"));
}

void RowDragHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor color = AppColors::of(this).textSecondary;
    color.setAlphaF(color.alphaF() * 0.7f);
    IconPainter::paint(p, QRectF(rect()), glyph, m_options.iconSize, color);
}

void RowDragHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_press = event->globalPosition().toPoint();
    m_pressed = true;
    event->accept();
}

void RowDragHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->globalPosition().toPoint();
    if ((at - m_press).manhattanLength() < QApplication::startDragDistance())
        return;
    m_pressed = false;
    m_onDrag(m_options.anchorAtPress ? m_press : at);
}

void RowDragHandle::mouseReleaseEvent(QMouseEvent* event) {
    m_pressed = false;
    event->accept();
}

RowDragFade::RowDragFade(QWidget* row, std::chrono::milliseconds duration)
    : QObject(row)
    , m_row(row)
    , m_fade(new AnimationController(row, duration)) {
    connect(m_fade, &AnimationController::valueChanged, this, [this] { applyOpacity(); });
}

double RowDragFade::opacity() const {
    return 1.0 - 0.5 * m_fade->value();
}

bool RowDragFade::setDragging(bool dragging, bool animate, bool instant) {
    if (m_dragging == dragging && (animate || m_fade->value() == (dragging ? 1.0 : 0.0)))
        return false;
    m_dragging = dragging;
    if (!animate || instant)
        m_fade->setValue(dragging ? 1.0 : 0.0);
    else if (dragging)
        m_fade->forward();
    else
        m_fade->reverse();
    applyOpacity();
    return true;
}

void RowDragFade::applyOpacity() {
    const double value = opacity();
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_row->graphicsEffect());
    if (value >= 1.0) {
        if (effect)
            m_row->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_row);
        m_row->setGraphicsEffect(effect);
    }
    effect->setOpacity(value);
}

namespace {

// Elevation 8: the umbra, penumbra and ambient shadows of a card lifted off the list.
QList<BoxShadow> dragCardElevation8() {
    return {{QColor(0, 0, 0, 51), QPointF(0, 5), 5, -3},
            {QColor(0, 0, 0, 36), QPointF(0, 8), 10, 1},
            {QColor(0, 0, 0, 31), QPointF(0, 3), 14, 2}};
}

QPixmap dragCardBlankImage(int cardWidth, int cardHeight, QWidget* context) {
    const double dpr = context ? context->devicePixelRatioF() : 1.0;
    QPixmap image(QSize(cardWidth + 2 * DragCardCanvas::margin, cardHeight + 2 * DragCardCanvas::margin) * dpr);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

int DragCardCanvas::cardWidthFor(int windowWidth) {
    return std::max(120, std::min(int(std::lround(windowWidth * 0.85)), maxWidth));
}

DragCardCanvas::DragCardCanvas(int windowWidth, int contentHeight, QWidget* context, double lift)
    : m_cardWidth(cardWidthFor(windowWidth))
    , m_box(margin, margin, m_cardWidth, contentHeight + 2 * padding)
    , m_image(dragCardBlankImage(m_cardWidth, contentHeight + 2 * padding, context))
    , m_painter(&m_image) {
    m_painter.setRenderHint(QPainter::Antialiasing);
    if (lift > 0) {
        m_painter.setOpacity(std::min(lift, 1.0));
        ShadowPainter::paint(m_painter, m_box, 8, dragCardElevation8());
        m_painter.setOpacity(1.0);
    }
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(AppColors::of(context).surfaceRaised);
    m_painter.drawRoundedRect(m_box, 8, 8);
}

QPixmap DragCardCanvas::take() {
    m_painter.end();
    return m_image;
}

} // namespace korvella
