#include "shared/components/rows/skeleton_shimmer.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/rows/skeleton_bar.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"

#include <QPainter>

#include <cmath>

namespace korvella {

using namespace std::chrono_literals;

SkeletonShimmer::SkeletonShimmer(QWidget* parent)
    : QWidget(parent)
    , m_controller(new AnimationController(this, 1500ms)) {
    // Placeholders carry nothing to read out.
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
    connect(m_controller, &AnimationController::valueChanged, this, [this] { update(); });
    m_controller->repeat();
}

double SkeletonShimmer::value() const {
    return m_controller->value();
}

QColor SkeletonShimmer::colorAt(double phase) const {
    double m = std::fmod(m_controller->value() + phase, 1.0);
    if (m < 0)
        m += 1.0;
    const double p = m < 0.5 ? 2 * m : 2 - 2 * m;
    const AppColors& colors = AppColors::of(this);
    return blendColors(colors.surface, colors.background, p);
}

const SkeletonShimmer* SkeletonShimmer::enclosing(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* shimmer = qobject_cast<const SkeletonShimmer*>(w))
            return shimmer;
    }
    return nullptr;
}

SkeletonBar::SkeletonBar(Shape shape, QWidget* parent)
    : QWidget(parent)
    , m_shape(std::move(shape)) {
    const int h = int(std::ceil(m_shape.height));
    if (m_shape.width) {
        setFixedSize(int(std::ceil(*m_shape.width)), h);
    } else {
        setFixedHeight(h);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

QColor SkeletonBar::currentColor() const {
    if (m_shape.color)
        return *m_shape.color;
    if (const auto* shimmer = SkeletonShimmer::enclosing(this))
        return shimmer->colorAt(m_shape.phase);
    return AppColors::of(this).surface;
}

QSize SkeletonBar::sizeHint() const {
    return {int(std::ceil(m_shape.width.value_or(0))), int(std::ceil(m_shape.height))};
}

void SkeletonBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(currentColor());
    const QRectF box(rect());
    if (m_shape.circle) {
        const double d = std::min(box.width(), box.height());
        p.drawEllipse(QRectF(box.center().x() - d / 2, box.center().y() - d / 2, d, d));
    } else {
        p.drawRoundedRect(box, m_shape.radius, m_shape.radius);
    }
}

} // namespace korvella
