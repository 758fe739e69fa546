/*
 * Paints a project row by hand and opens the project on a click or a key press. Pointer and focus
 * events set the hover and keyboard flags, and paintEvent reads them together with the arrow
 * controller's value. The controller's valueChanged signal triggers repaints, so the fade needs no
 * timer here. Mouse and keyboard both end in open, which pushes the route on the navigator.
 */
#include "shared/components/sidebar/compact_project_row.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace korvella {

namespace {
constexpr char32_t kCompactProjectArrowGlyph = 0xE15F; // chevron_right
constexpr double kCompactProjectDot = 8;
} // namespace

CompactProjectRow::CompactProjectRow(QString projectId, QString name, std::optional<QString> color, int count,
                                     RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_projectId(std::move(projectId))
    , m_name(std::move(name))
    , m_color(parseEntityColor(color))
    , m_count(count)
    , m_navigator(navigator)
    , m_arrow(new AnimationController(this, std::chrono::milliseconds(kHoverFadeMs))) {
    // The dot is drawn opaque even if the parsed colour carries an alpha.
    if (m_color)
        m_color->setAlpha(255);
    // The badge is painted and not a child widget, so a screen reader learns the count from the
    // name: "Garden, 3", or just "Garden" for a count below 1.
    setAccessibleName(m_count >= 1 ? m_name + QStringLiteral(", ") + QString::number(m_count) : m_name);
    setAccessibleRole(this, QAccessible::Button);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(40);
    // Each step of the fade repaints the row, since paintEvent takes the arrow's opacity from the
    // controller.
    connect(m_arrow, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

double CompactProjectRow::arrowOpacity() const {
    return m_arrow->value();
}

void CompactProjectRow::setHovered(bool hovered) {
    // Without this check a repeated call would start the fade again.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    // With reduced motion the arrow jumps straight to its end value. Otherwise the controller runs
    // forward on entering and in reverse on leaving.
    if (reduceMotionOf(this))
        m_arrow->setValue(hovered ? 1.0 : 0.0);
    else if (hovered)
        m_arrow->forward();
    else
        m_arrow->reverse();
    update();
}

void CompactProjectRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    const QRectF box = QRectF(rect()).adjusted(12, 2, -12, -2);
    // The fill and the ring share one rounded rectangle but are independent: a row focused by
    // keyboard without the pointer gets the ring over a transparent fill.
    if (m_hovered || m_keyboardFocus) {
        p.setPen(m_keyboardFocus ? QPen(accentColor, 2) : Qt::NoPen);
        p.setBrush(m_hovered ? withOpacity(colors.textPrimary, 0.03) : QColor(Qt::transparent));
        p.drawRoundedRect(box, 8, 8);
    }
    const double dotLeft = box.left() + 8;
    p.setPen(Qt::NoPen);
    p.setBrush(m_color.value_or(colors.textSecondary));
    p.drawEllipse(QRectF(dotLeft, box.center().y() - kCompactProjectDot / 2, kCompactProjectDot, kCompactProjectDot));

    // The arrow's place is kept while it is faded out, so the badge does not move under the pointer.
    double right = box.right() - 8;
    const double arrow = m_arrow->value();
    // The painter's opacity applies to everything drawn after it, so it goes back to 1 before the
    // badge and the name.
    if (arrow > 0) {
        p.setOpacity(arrow);
        IconPainter::paint(p, QRectF(right - 18, box.top(), 18, box.height()), kCompactProjectArrowGlyph, 18,
                           colors.textSecondary);
        p.setOpacity(1.0);
    }
    // Space is handed out from the right edge inwards. In a row 240 wide the box spans 12 to 228
    // and the arrow 202 to 220, which leaves 196 as the badge's right edge.
    right -= 24;
    if (m_count >= 1) {
        const QFont badgeFont = TextStyle::make(12, 600, 0).font();
        p.setFont(badgeFont);
        const QString text = QString::number(m_count);
        // The text gets 6 on each side, and the minimum of 20 equals the height, so a short number
        // sits in a circle and a longer one in a pill.
        const double w = std::max(20.0, QFontMetricsF(badgeFont).horizontalAdvance(text) + 12);
        const QRectF badge(right - w, box.center().y() - 10, w, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textSecondary, 0.12));
        p.drawRoundedRect(badge, 10, 10);
        p.setPen(colors.textSecondary);
        p.drawText(badge, Qt::AlignCenter, text);
        right = badge.left() - 8;
    }
    const QFont nameFont = TextStyle::make(14, 500, 0).font();
    p.setFont(nameFont);
    p.setPen(colors.textPrimary);
    // Continuing the 240-wide example, the name starts at 20 + 8 + 12 = 40. With a badge 20 wide
    // it ends at 168, so it has 128 pixels; without a badge it has 156.
    const double nameLeft = dotLeft + kCompactProjectDot + 12;
    // A very narrow row would make this width negative, so it stops at 0.
    const QRectF nameBox(nameLeft, box.top(), std::max(0.0, right - nameLeft), box.height());
    p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(nameFont).elidedText(m_name, Qt::ElideRight, nameBox.width()));
}

void CompactProjectRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void CompactProjectRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void CompactProjectRow::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the row cancels the click, and other buttons do nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        open();
}

void CompactProjectRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        open();
        return;
    }
    // Keys the row does not use go to the base class, which leaves them for the parent.
    QWidget::keyPressEvent(event);
}

void CompactProjectRow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The ring marks keyboard focus only.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
}

void CompactProjectRow::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Cleared on each loss of focus, so a later focus by mouse starts without the ring.
    m_keyboardFocus = false;
    update();
}

void CompactProjectRow::open() {
    // Without a navigator a press does nothing.
    if (m_navigator)
        m_navigator->push(QStringLiteral("/projects/") + m_projectId);
}

} // namespace korvella
