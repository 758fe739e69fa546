#include "shared/components/search/icon_button.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace korvella {

IconButton::IconButton(char32_t glyph, double iconSize, QSize size, QString accessibleName,
                       std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent), m_glyph(glyph), m_iconSize(iconSize), m_size(size), m_onPressed(std::move(onPressed)) {
    setFixedSize(size);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    setAccessibleRole(this, QAccessible::Button);
}

void IconButton::setGlyph(char32_t glyph) {
    m_glyph = glyph;
    update();
}

void IconButton::setColor(const QColor& color) {
    m_color = color;
    update();
}

void IconButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    event->accept();
}

void IconButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool fire = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    event->accept();
    if (fire && m_onPressed)
        m_onPressed();
}

void IconButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        m_onPressed) {
        event->accept();
        m_onPressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void IconButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    update();
}

void IconButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_keyboardFocus = false;
    update();
}

void IconButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void IconButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.isValid() ? m_color : AppColors::of(this).textSecondary;
    const QRectF box(rect());
    if (m_hovered || m_pressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, m_pressed ? 0.16 : 0.08));
        p.drawEllipse(box);
    }
    IconPainter::paint(p, box, m_glyph, m_iconSize, color, m_mirror && layoutDirection() == Qt::RightToLeft);
    if (m_keyboardFocus)
        paintFocusRing(p, box, box.height() / 2);
}

}  // namespace korvella
