/*
 * Lays a transparent layer over a child widget and plays a short burst of dots on it. burst picks
 * the angles and restarts the controller, whose values reach onProgress; that stores them in the
 * shared painter and asks the layer to repaint when needed.
 */
#include "shared/components/painters/burst_overlay.h"

#include "shared/components/animation/animation_controller.h"
#include "shared/utils/motion_settings.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <numbers>

namespace korvella {

namespace {

// The layer repaints alone on every tick, so the decorated row is never redrawn for the dots.
class BurstLayer : public QWidget {
public:
    BurstLayer(QWidget* parent, const CompletionBurstPainter& painter)
        : QWidget(parent)
        , m_painter(painter) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_painter.paint(p, rect());
    }

private:
    // Refers to the overlay's own painter, so the layer's next paint sees whatever the overlay has
    // stored there.
    const CompletionBurstPainter& m_painter;
};

} // namespace

BurstOverlay::BurstOverlay(QWidget* child, QColor color, QWidget* parent)
    : QWidget(parent)
    , m_child(child) {
    m_painter.color = color;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    m_layer = new BurstLayer(this, m_painter);
    m_layer->raise();
    m_controller = new AnimationController(this, std::chrono::milliseconds(450), std::nullopt, 1.0);
    connect(m_controller, &AnimationController::valueChanged, this, [this](double v) { onProgress(v); });
    m_random = [] { return QRandomGenerator::global()->generateDouble(); };
    // Needs both the layer and the controller, and gives the painter the controller's starting
    // value.
    onProgress(m_controller->value());
}

void BurstOverlay::setColor(const QColor& color) {
    if (color == m_painter.color)
        return;
    m_painter.color = color;
    // The painter's shouldRepaint does not compare colours, so the repaint is requested here.
    m_layer->update();
}

void BurstOverlay::burst() {
    if (!isVisible() || reduceMotionOf(this))
        return;
    const double u = m_random();
    QList<double> angles;
    // Eight directions 45 degrees apart, all turned by the same random share of a circle: u = 0.25
    // turns them by 90 degrees.
    for (int i = 0; i < 8; ++i)
        angles.append(i * 2 * std::numbers::pi / 8 + 2 * std::numbers::pi * u);
    m_painter.angles = angles;
    m_controller->forward(0.0);
    onProgress(m_controller->value());
}

void BurstOverlay::onProgress(double value) {
    CompletionBurstPainter next = m_painter;
    next.progress = value;
    // Compared before the new progress is stored; afterwards the two would be equal and no repaint
    // would follow.
    const bool repaint = next.shouldRepaint(m_painter);
    m_painter.progress = value;
    if (repaint)
        m_layer->update();
}

void BurstOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layer is not in the layout, so it has to be sized by hand to cover the child.
    m_layer->setGeometry(rect());
    m_layer->raise();
}

} // namespace korvella
