#include "shared/components/rows/selection_checkbox.h"

#include "shared/components/accessibility/focus_ring.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/tween.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace korvella {

using namespace std::chrono_literals;

namespace {
constexpr char32_t kCheckGlyph = 0xE156;
const SequenceTween& popTween() {
    static const SequenceTween tween({{1.0, 1.15, 50}, {1.15, 1.0, 50}}, Curves::easeInOut());
    return tween;
}
} // namespace

SelectionCheckbox::SelectionCheckbox(bool value, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_value(value)
    , m_onTap(std::move(onTap))
    , m_controller(new AnimationController(this, 200ms, std::nullopt, value ? 1.0 : 0.0)) {
    setFixedSize(44, 44);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(tr("Select"));
    connect(m_controller, &AnimationController::valueChanged, this, [this] { update(); });
}

void SelectionCheckbox::setValue(bool value) {
    if (value == m_value)
        return;
    m_value = value;
    if (value) {
        korvella::selectionFeedback();
        emit selectionFeedback();
        m_controller->forward();
    } else {
        m_controller->reverse();
    }
    QAccessibleStateChangeEvent change(this, [] {
        QAccessible::State s;
        s.checked = true;
        return s;
    }());
    QAccessible::updateAccessibility(&change);
}

void SelectionCheckbox::bind(bool value, std::function<void()> onTap) {
    m_value = value;
    m_onTap = std::move(onTap);
    m_controller->setValue(value ? 1.0 : 0.0);
    update();
}

double SelectionCheckbox::check() const {
    return Curves::easeOut()(m_controller->value());
}

double SelectionCheckbox::scale() const {
    return popTween().at(m_controller->value());
}

void SelectionCheckbox::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void SelectionCheckbox::mouseReleaseEvent(QMouseEvent* event) {
    // The whole target counts, transparent corners included.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    event->accept();
}

void SelectionCheckbox::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onTap) {
        m_onTap();
        return event->accept();
    }
    QWidget::keyPressEvent(event);
}

void SelectionCheckbox::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    update();
}

void SelectionCheckbox::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_keyboardFocus = false;
    update();
}

void SelectionCheckbox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const double c = check();
    const QPointF centre = QRectF(rect()).center();
    const double radius = 10 * scale();
    p.setPen(QPen(blendColors(colors.border, accentColor, c), 1.5));
    p.setBrush(blendColors(QColor(Qt::transparent), accentColor, c));
    p.drawEllipse(centre, radius, radius);
    if (c > 0.5)
        IconPainter::paint(p, QRectF(centre.x() - 10, centre.y() - 10, 20, 20), kCheckGlyph, 13, Qt::white);
    if (m_keyboardFocus)
        paintFocusRing(p, QRectF(centre.x() - 15, centre.y() - 15, 30, 30), 15);
}

} // namespace korvella
