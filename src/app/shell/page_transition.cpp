#include "app/shell/page_transition.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/curves.h"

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
        if (status == AnimationStatus::Completed && target)
            target->setGraphicsEffect(nullptr);
    });
    m_run->forward(0.0);
}

double SlideInEffect::progress() const {
    return m_run->value();
}

double SlideInEffect::offsetAt(double t) {
    static const Curve spring = SpringCurve(1, 200, 20);
    return 0.12 * (1.0 - spring.transform(std::clamp(t, 0.0, 1.0)));
}

double SlideInEffect::opacityAt(double t) {
    static const Curve fade = Curves::easeOut();
    return fade.transform(std::clamp(t / 0.6, 0.0, 1.0));
}

void SlideInEffect::draw(QPainter* painter) {
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const double t = progress();
    painter->save();
    painter->setOpacity(opacityAt(t));
    painter->drawPixmap(offset + QPointF(0, offsetAt(t) * pixmap.height() / pixmap.devicePixelRatio()), pixmap);
    painter->restore();
}

void slidePageIn(QWidget* page) {
    page->setGraphicsEffect(new SlideInEffect(page));
}

} // namespace korvella
