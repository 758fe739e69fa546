/*
 * Draws a logo whose pupils follow the pointer, which blinks at random intervals and squashes when
 * tapped. Pointer changes only set targets in m_motion; the frame ticker then advances it, and its
 * outcome says whether to repaint and whether to schedule the next blink. Painting just reads the
 * resulting pose.
 */
#include "shared/components/logo/animated_logo.h"

#include "shared/components/animation/animation_timer.h"
#include "shared/components/animation/frame_ticker.h"
#include "shared/components/logo/pointer_position.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QSvgRenderer>

namespace korvella {

AnimatedLogo::AnimatedLogo(PointerPosition* pointerPosition, QWidget* parent)
    : QWidget(parent)
    , m_ticker(new FrameTicker(
          this, [this](FrameTicker::Micros e) { onTick(e.count()); }, this))
    , m_blinkTimer(new AnimationTimer(this))
    , m_picture(new QSvgRenderer(QStringLiteral(":/korvella/images/logo.svg"), this))
    , m_random([](int bound) { return int(QRandomGenerator::global()->bounded(bound)); }) {
    setFixedSize(120, 120);
    setAccessibleName(tr("Korvella"));
    setFocusPolicy(Qt::NoFocus); // decoration: the tap squash is a flourish, not a control
    m_ticker->start();
    setPointerPosition(pointerPosition);
    scheduleBlink();
}

// The timers are child objects, deleted by the base class after m_motion is gone, so their
// callbacks are stopped here first.
AnimatedLogo::~AnimatedLogo() {
    m_blinkTimer->cancel();
    disconnect(m_pointerConnection);
    m_ticker->stop();
}

void AnimatedLogo::setPointerPosition(PointerPosition* pointerPosition) {
    // Without a live connection the call goes on even for the same pointer, so a null one still
    // resets the targets.
    if (pointerPosition == m_pointer && m_pointerConnection)
        return;
    disconnect(m_pointerConnection);
    m_pointer = pointerPosition;
    if (m_pointer)
        m_pointerConnection = connect(m_pointer, &PointerPosition::changed, this, [this] { updateTargets(); });
    updateTargets();
}

bool AnimatedLogo::blinkPending() const {
    return m_blinkTimer->isActive();
}

void AnimatedLogo::scheduleBlink() {
    const int r = m_random(3000);
    // With the default generator r is 0 to 2999, so a blink starts 3000 to 5999 ms from now.
    m_blinkTimer->start(std::chrono::milliseconds(3000 + r), [this] { m_motion.startBlink(); });
}

void AnimatedLogo::updateTargets() {
    const auto position = m_pointer ? m_pointer->value() : std::nullopt;
    if (!position) {
        m_motion.leftTarget = m_motion.rightTarget = QPointF();
        return;
    }
    if (size().isEmpty())
        return;
    const double w = width(), h = height();
    // At 120 pixels wide the eyes sit at x 45 and 75, mapped to global coordinates to compare with
    // the pointer's position.
    const QPointF leftEye = mapToGlobal(QPointF(0.375 * w, 0.518 * h));
    const QPointF rightEye = mapToGlobal(QPointF(0.625 * w, 0.518 * h));
    m_motion.leftTarget = LogoMotion::targetFor(leftEye, *position, w);
    m_motion.rightTarget = LogoMotion::targetFor(rightEye, *position, w);
}

void AnimatedLogo::onTick(std::int64_t elapsedUs) {
    const auto outcome = m_motion.tick(elapsedUs);
    if (outcome.scheduleBlink)
        scheduleBlink();
    if (outcome.rebuild)
        update();
}

void AnimatedLogo::tap() {
    if (m_motion.tap())
        m_blinkTimer->cancel();
}

void AnimatedLogo::mousePressEvent(QMouseEvent* event) {
    // Accepting the press makes Qt send the matching release here instead of offering the press to
    // the parent.
    event->accept();
}

void AnimatedLogo::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the logo does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    event->accept();
}

void AnimatedLogo::keyPressEvent(QKeyEvent* event) {
    QWidget::keyPressEvent(event);
}

void AnimatedLogo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaled about the middle of the bottom edge, so the squash sits on the ground.
    const QPointF pivot(width() / 2.0, height());
    // With scaleY 0.9 the top edge moves to y 12 while the bottom stays at 120.
    p.translate(pivot);
    p.scale(m_motion.scaleX, m_motion.scaleY);
    p.translate(-pivot);
    const QRectF box(0, 0, 120, 120);
    if (m_picture->isValid())
        m_picture->render(&p, box);
    LogoEyesPainter{m_motion.leftPupil, m_motion.rightPupil, m_motion.lid}.paint(p, box);
}

} // namespace korvella
