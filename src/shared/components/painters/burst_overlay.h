#pragma once

#include "shared/components/painters/completion_burst_painter.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace korvella {

class AnimationController;

// Decorates a child with a burst of dots on request, drawn in its own layer that ignores the pointer.
class BurstOverlay : public QWidget {
    Q_OBJECT
public:
    explicit BurstOverlay(QWidget* child, QColor color, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    void setColor(const QColor& color);
    // Random numbers in [0, 1) for the burst's rotation; tests give a fixed sequence.
    void setRandomSource(std::function<double()> random) { m_random = std::move(random); }

    // Fires the burst; does nothing while hidden or when reduced motion is asked for.
    void burst();

    const CompletionBurstPainter& painter() const { return m_painter; }
    QWidget* layer() const { return m_layer; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onProgress(double value);

    QPointer<QWidget> m_child;
    QWidget* m_layer = nullptr;
    AnimationController* m_controller = nullptr;
    CompletionBurstPainter m_painter;
    std::function<double()> m_random;
};

} // namespace korvella
