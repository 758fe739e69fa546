#include "features/tasks/completion_checkbox.h"

#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/animation_timer.h"
#include "shared/components/animation/tween.h"
#include "shared/components/painters/completion_checkbox_painter.h"
#include "shared/components/painters/small_checkbox_painter.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/motion_settings.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace korvella {

using namespace std::chrono_literals;

namespace {
const Curve& fillCurve() {
    static const Curve curve = Curves::easeOut();
    return curve;
}
const Curve& checkCurve() {
    // Ease-out-back: runs past the end and settles back on it.
    static const Curve curve = CubicBezierCurve(0.175, 0.885, 0.32, 1.275);
    return curve;
}
const SequenceTween& bounceTween() {
    static const SequenceTween tween = completionBounceTween();
    return tween;
}

const QColor kHigh{0xB0, 0x43, 0x2A};
const QColor kMedium{0xD9, 0x9C, 0x3B};
const QColor kLow{0x3E, 0x57, 0x66};

// A checkbox at rest, as one picture: every card of a list repaints its ring on each frame of a scroll or a drag,
// and an antialiased ring costs a stroke each time.
struct CheckboxPictureKey {
    int width, height, dpr;
    bool filled, checked, hovered;
    QRgb ring, fill;
    friend bool operator==(const CheckboxPictureKey&, const CheckboxPictureKey&) = default;
    friend size_t qHash(const CheckboxPictureKey& k, size_t seed = 0) {
        return qHashMulti(seed, k.width, k.height, k.dpr, k.filled, k.checked, k.hovered, k.ring, k.fill);
    }
};

QHash<CheckboxPictureKey, QPixmap>& checkboxPictures() {
    static QHash<CheckboxPictureKey, QPixmap> pictures;
    return pictures;
}
} // namespace

// ---- CheckMotion ------------------------------------------------------------------------------------------

CheckMotion::CheckMotion(QWidget* host)
    : QObject(host)
    , m_host(host)
    , m_fill(new AnimationController(host, 120ms))
    , m_check(new AnimationController(host, 140ms))
    , m_bounce(new AnimationController(host, 150ms))
    , m_step1(new AnimationTimer(this))
    , m_step2(new AnimationTimer(this)) {
    for (AnimationController* c : {m_fill, m_check, m_bounce})
        connect(c, &AnimationController::valueChanged, this, &CheckMotion::changed);
}

double CheckMotion::fill() const {
    return fillCurve()(m_fill->value());
}
double CheckMotion::check() const {
    return checkCurve()(m_check->value());
}
double CheckMotion::scale() const {
    return bounceTween().at(m_bounce->value());
}

void CheckMotion::jumpTo(bool value) {
    m_value = value;
    m_step1->cancel();
    m_step2->cancel();
    const double at = value ? 1.0 : 0.0;
    for (AnimationController* c : {m_fill, m_check, m_bounce})
        c->setValue(at);
    emit changed();
}

void CheckMotion::setValue(bool value) {
    if (value == m_value)
        return;
    if (value)
        selectionFeedback();
    if (reduceMotionOf(m_host)) {
        jumpTo(value);
        return;
    }
    m_value = value;
    m_step1->cancel();
    m_step2->cancel();
    // The timers belong to this object, so a step never runs once the checkbox has gone.
    if (value) {
        m_fill->forward();
        m_step1->start(40ms, [this] {
            m_check->forward();
            m_step2->start(40ms, [this] { m_bounce->forward(); });
        });
    } else {
        m_bounce->reverse();
        m_check->reverse();
        m_step1->start(50ms, [this] { m_fill->reverse(); });
    }
}

// ---- TaskCompletionCheckbox -------------------------------------------------------------------------------

TaskCompletionCheckbox::TaskCompletionCheckbox(QWidget* parent)
    : QWidget(parent)
    , m_motion(new CheckMotion(this)) {
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleRole(this, QAccessible::Button);
    connect(m_motion, &CheckMotion::changed, this, qOverload<>(&QWidget::update));
    updateLabel();
}

void TaskCompletionCheckbox::bind(bool value, std::optional<QColor> color, std::function<void()> onPressed) {
    m_onPressed = std::move(onPressed);
    m_color = color;
    m_motion->jumpTo(value);
    updateLabel();
}

void TaskCompletionCheckbox::setValue(bool value) {
    m_motion->setValue(value);
    updateLabel();
}

void TaskCompletionCheckbox::setColor(std::optional<QColor> color) {
    if (color == m_color)
        return;
    m_color = color;
    updateLabel();
    update();
}

QString TaskCompletionCheckbox::semanticsLabel(bool value, const std::optional<QColor>& color) {
    QString label = value ? QStringLiteral("Completed") : QStringLiteral("Not completed");
    label += QStringLiteral(" task");
    if (color) {
        if (*color == kHigh)
            label += QStringLiteral(", high priority");
        else if (*color == kMedium)
            label += QStringLiteral(", medium priority");
        else if (*color == kLow)
            label += QStringLiteral(", low priority");
    }
    label += QStringLiteral(". Double tap to ");
    label += value ? QStringLiteral("Mark as incomplete") : QStringLiteral("Mark as complete");
    return label + QLatin1Char('.');
}

void TaskCompletionCheckbox::updateLabel() {
    setAccessibleName(semanticsLabel(m_motion->value(), m_color));
}

void TaskCompletionCheckbox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    CompletionCheckboxPainter painter;
    painter.fill = m_motion->fill();
    painter.check = m_motion->check();
    // The borders are dividers, too faint for a control: an open task's ring takes the control ring.
    painter.ringColor = m_color.value_or(colors.controlRing);
    painter.fillColor = m_color.value_or(accentColor);
    painter.hover = m_hovered ? 0.4 : 0;
    const QPointF centre = QRectF(rect()).center();
    const double scale = m_motion->scale();
    const bool atRest =
        scale == 1 && (painter.fill == 0 || painter.fill == 1) && (painter.check == 0 || painter.check == 1);
    const QTransform& moved = p.worldTransform();
    if (!atRest || moved.type() > QTransform::TxTranslate) {
        p.translate(centre);
        p.scale(scale, scale);
        painter.paint(p, QRectF(-10, -10, 20, 20));
        return;
    }
    const qreal dpr = devicePixelRatioF();
    const CheckboxPictureKey key{width(),
                                 height(),
                                 int(std::lround(dpr * 4)),
                                 painter.fill == 1,
                                 painter.check == 1,
                                 m_hovered,
                                 painter.ringColor.rgba(),
                                 painter.fillColor.rgba()};
    auto& pictures = checkboxPictures();
    auto it = pictures.constFind(key);
    if (it == pictures.cend()) {
        if (pictures.size() >= 256)
            pictures.clear();
        QPixmap picture(size() * dpr);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter pp(&picture);
        pp.setRenderHint(QPainter::Antialiasing);
        pp.translate(centre);
        painter.paint(pp, QRectF(-10, -10, 20, 20));
        pp.end();
        it = pictures.insert(key, picture);
    }
    p.drawPixmap(0, 0, *it);
}

void TaskCompletionCheckbox::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void TaskCompletionCheckbox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPressed)
        m_onPressed();
    event->accept();
}

void TaskCompletionCheckbox::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void TaskCompletionCheckbox::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

// ---- CircleCheckbox ---------------------------------------------------------------------------------------

CircleCheckbox::CircleCheckbox(bool value, std::function<void(bool)> onChanged, double size, double strokeWidth,
                               QWidget* parent)
    : QWidget(parent)
    , m_motion(new CheckMotion(this))
    , m_onChanged(std::move(onChanged))
    , m_size(size)
    , m_strokeWidth(strokeWidth) {
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    setAccessibleRole(this, QAccessible::CheckBox);
    m_motion->jumpTo(value);
    connect(m_motion, &CheckMotion::changed, this, qOverload<>(&QWidget::update));
    updateLabel();
}

void CircleCheckbox::setValue(bool value) {
    m_motion->setValue(value);
    updateLabel();
}

void CircleCheckbox::updateLabel() {
    setAccessibleName(m_motion->value() ? QStringLiteral("Checked. Double tap to uncheck.")
                                        : QStringLiteral("Unchecked. Double tap to check."));
}

void CircleCheckbox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    SmallCheckboxPainter painter;
    painter.fill = m_motion->fill();
    painter.check = m_motion->check();
    painter.strokeWidth = m_strokeWidth;
    painter.ringColor = AppColors::of(this).controlRing;
    p.translate(QRectF(rect()).center());
    p.scale(m_motion->scale(), m_motion->scale());
    painter.paint(p, QRectF(-m_size / 2, -m_size / 2, m_size, m_size));
}

void CircleCheckbox::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void CircleCheckbox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onChanged)
        m_onChanged(!m_motion->value());
    event->accept();
}

} // namespace korvella
