/*
 * Animates a page change in two halves: a graphics effect slides and fades the new page in, and a
 * widget holding a picture of the old one slides and fades out. Both read their position from the
 * same offsetAt() and opacityAt(), one with the run going from 0 to 1, the other from 1 to 0.
 */
#include "app/shell/page_transition.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/curves.h"
#include "shared/utils/motion_settings.h"

#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace korvella {

SlideInEffect::SlideInEffect(QWidget* page)
    : QGraphicsEffect(page)
    , m_run(new AnimationController(page, std::chrono::milliseconds(durationMs))) {
    connect(m_run, &AnimationController::valueChanged, this, [this] { update(); });
    QPointer<QWidget> target = page;
    connect(m_run, &AnimationController::statusChanged, this, [target](AnimationStatus status) {
        // Removing the effect deletes it, and with it the object this handler is connected to, so
        // the handler captures only the guarded page and touches no member.
        if (status == AnimationStatus::Completed && target)
            target->setGraphicsEffect(nullptr);
    });
    m_run->forward(0.0);
}

double SlideInEffect::progress() const {
    return m_run->value();
}

// The share of the height still to travel: 0.12 at the start, so a page 500 high begins 60 below
// its place.
double SlideInEffect::offsetAt(double t) {
    static const Curve spring = SpringCurve(1, 200, 20);
    return 0.12 * (1.0 - spring.transform(std::clamp(t, 0.0, 1.0)));
}

double SlideInEffect::opacityAt(double t) {
    static const Curve fade = Curves::easeOut();
    // The fade is done at t = 0.6; at 0.3 the curve is asked for its halfway point.
    return fade.transform(std::clamp(t / 0.6, 0.0, 1.0));
}

void SlideInEffect::draw(QPainter* painter) {
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const double t = progress();
    painter->save();
    painter->setOpacity(opacityAt(t));
    // The pixmap's height is in device pixels, so it is divided by the ratio: 800 pixels at ratio
    // 2 are 400 units, and a share of 0.12 moves them by 48.
    painter->drawPixmap(offset + QPointF(0, offsetAt(t) * pixmap.height() / pixmap.devicePixelRatio()), pixmap);
    painter->restore();
}

void slidePageIn(QWidget* page) {
    if (reduceMotionOf(page))
        return;
    page->setGraphicsEffect(new SlideInEffect(page));
}

SlideOutShot::SlideOutShot(QPixmap picture, QRect geometry, QWidget* parent)
    : QWidget(parent)
    , m_picture(std::move(picture))
    , m_run(new AnimationController(this, std::chrono::milliseconds(durationMs), std::nullopt, 1.0)) {
    setObjectName(QStringLiteral("slideOutShot"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(geometry);
    connect(m_run, &AnimationController::valueChanged, this, [this] { update(); });
    connect(m_run, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
        if (status == AnimationStatus::Dismissed)
            deleteLater();
    });
    // A child made after its parent is on screen stays hidden until shown.
    show();
    raise();
    m_run->reverse(1.0);
}

double SlideOutShot::progress() const {
    return m_run->value();
}

void SlideOutShot::paintEvent(QPaintEvent*) {
    const double t = progress();
    QPainter painter(this);
    painter.setOpacity(SlideInEffect::opacityAt(t));
    painter.drawPixmap(QPointF(0, SlideInEffect::offsetAt(t) * height()), m_picture);
}

SlideOutShot* slidePageOut(QWidget* page, QWidget* over) {
    if (!page || !over || reduceMotionOf(over) || !page->isVisible() || page->size().isEmpty())
        return nullptr;
    // Taken without a running entrance's offset and fade, as the page stands.
    page->setGraphicsEffect(nullptr);
    const QRect geometry(page->mapTo(over, QPoint(0, 0)), page->size());
    // The caller need not delete the shot: it belongs to `over` and removes itself at the end of
    // its run.
    return new SlideOutShot(page->grab(), geometry, over);
}

} // namespace korvella
