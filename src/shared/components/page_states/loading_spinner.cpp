/*
 * Draws an arc whose position and length both follow one repeating animation value. The controller
 * starts in the constructor, and each new value only schedules a repaint; paintEvent reads the
 * value again when it runs.
 */
#include "shared/components/page_states/loading_spinner.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/components/painters/painter_support.h"
#include "shared/components/theme/app_colors.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {

using namespace std::chrono_literals;

LoadingSpinner::LoadingSpinner(double size, double strokeWidth, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_strokeWidth(strokeWidth)
    , m_color(color.value_or(accentColor))
    , m_controller(new AnimationController(this, 1333ms)) {
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    setAccessibleName(tr("Loading"));
    connect(m_controller, &AnimationController::valueChanged, this, [this] { update(); });
    m_controller->repeat();
}

double LoadingSpinner::phase() const {
    return m_controller->value();
}

QSize LoadingSpinner::sizeHint() const {
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void LoadingSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = m_controller->value();
    // The arc turns once per period while its length breathes between a short and a long sweep.
    const double start = -painting::kPi / 2 + t * 2 * painting::kPi * 1.5;
    // The cosine makes the sweep grow and shrink smoothly: a quarter of pi (45 degrees) at t = 0,
    // 1.5 pi (270 degrees) at t = 0.5, and back to 45 at t = 1.
    const double sweep = painting::kPi * (0.25 + 1.25 * (0.5 - 0.5 * std::cos(t * 2 * painting::kPi)));
    const QPointF c(m_size / 2, m_size / 2);
    p.setPen(painting::strokePen(m_color, m_strokeWidth, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Half the stroke lies outside the radius, so size 32 with stroke 2.5 uses 14.75 to stay
    // inside the square.
    p.drawPath(painting::clockwiseArc(c, (m_size - m_strokeWidth) / 2, start, sweep));
}

QWidget* centredLoadingSpinner(double size, double strokeWidth) {
    // The box has no parent, so the caller must take ownership of it.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->addStretch();
    layout->addWidget(new LoadingSpinner(size, strokeWidth), 0, Qt::AlignCenter);
    layout->addStretch();
    return box;
}

} // namespace korvella
