#include "shared/components/page_states/retry_button.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/theme.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace korvella {

namespace {
constexpr char32_t kRefreshGlyph = 0xE514;
const QString kLabel = QStringLiteral("Try again");

TextStyle labelStyle(const QWidget* w) { return Theme::of(w).text.labelLarge; }
}  // namespace

RetryButton::RetryButton(std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent), m_onPressed(std::move(onPressed)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(kLabel);
    setAccessibleRole(this, QAccessible::Button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize RetryButton::sizeHint() const {
    const QFontMetricsF metrics(labelStyle(this).font());
    return {int(std::ceil(24 + 18 + 8 + metrics.horizontalAdvance(kLabel) + 24)), 40};
}

void RetryButton::press() {
    if (m_onPressed)
        m_onPressed();
}

void RetryButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    event->accept();
}

void RetryButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool fire = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    event->accept();
    if (fire)
        press();
}

void RetryButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        press();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RetryButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    update();
}

void RetryButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_keyboardFocus = false;
    update();
}

void RetryButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void RetryButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void RetryButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const double radius = box.height() / 2;
    QColor fill = accentColor;
    if (m_pressed)
        fill = fill.darker(112);
    else if (m_hovered)
        fill = fill.lighter(106);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
    const QRectF icon(24, (box.height() - 18) / 2, 18, 18);
    IconPainter::paint(p, icon, kRefreshGlyph, 18, Qt::white);
    p.setFont(labelStyle(this).font());
    p.setPen(Qt::white);
    p.drawText(QRectF(icon.right() + 8, 0, box.width() - icon.right() - 8 - 24, box.height()),
               Qt::AlignVCenter | Qt::AlignLeft, kLabel);
    if (m_keyboardFocus)
        paintFocusRing(p, box, radius);
}

}  // namespace korvella
