/*
 * Drives a painted row that opens quick add, preset to a note in one project. A left tap and the
 * activation keys both end in activate(). Enter and leave events go through setHovered(), which
 * moves m_hover between 0 and 1; its changes repaint the row, and paintEvent() turns the value
 * into scale and tint. m_ring is told of focus changes and decides whether the focus ring is
 * drawn.
 */
#include "features/projects/add_note_row.h"

#include "features/projects/board_add_rows.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/hooks/quick_add_hook.h"
#include "shared/utils/motion_settings.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace korvella {

AddNoteRow::AddNoteRow(ProviderContainer& container, QString projectId, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_projectId(std::move(projectId))
    , m_hover(new AnimationController(this, std::chrono::milliseconds(100))) {
    setObjectName(QStringLiteral("addNoteRow"));
    // Painted, so a screen reader and the keyboard need a name and a focus of their own.
    setAccessibleName(QStringLiteral("Add note"));
    setAccessibleRole(this, QAccessible::Button);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_hover, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

void AddNoteRow::activate() {
    selectionFeedback();
    QuickAddPresets presets;
    presets.itemType = QuickAddItemType::note;
    presets.projectId = m_projectId;
    openQuickAdd(m_container, this, presets);
}

void AddNoteRow::setHovered(bool hovered) {
    // A repeated enter or leave must not start the animation again.
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    if (reduceMotionOf(this))
        m_hover->setValue(hovered ? 1 : 0);
    else if (hovered)
        m_hover->forward();
    else
        m_hover->reverse();
}

void AddNoteRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void AddNoteRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void AddNoteRow::mousePressEvent(QMouseEvent* event) {
    // Other buttons go to the base class, which ignores them so that the parent can handle them.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
}

void AddNoteRow::mouseReleaseEvent(QMouseEvent* event) {
    // A tap needs a left press that began here and a release inside the row, so dragging off
    // before letting go cancels it.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tap)
        activate();
}

void AddNoteRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AddNoteRow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (m_ring.focusIn(event))
        update();
}

void AddNoteRow::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (m_ring.focusOut())
        update();
}

void AddNoteRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF center(16 + 11, height() / 2.0);
    // Drawn before the scaling below, so the ring keeps its size while the circle grows.
    if (m_ring.visible())
        paintFocusRing(p, QRectF(center.x() - 15, center.y() - 15, 30, 30), 15);
    const double hover = m_hover->value();
    const double scale = 1.0 + 0.02 * hover;
    // Scales about the circle's centre. Scaling about the widget's origin would also shift the
    // circle: at 1.02 its centre would move from x 27 to 27.54.
    p.translate(center);
    p.scale(scale, scale);
    p.translate(-center);
    paintBoardAddCircle(p, center, hover, this);
}

} // namespace korvella
