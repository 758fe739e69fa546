#pragma once

#include <QWidget>

namespace korvella {

class AnimationController;

// Three dots pulsing in a small bubble that breathes, with "Thinking" beside them when the label is shown.
class ThinkingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ThinkingIndicator(bool showLabel, QWidget* parent = nullptr);
    bool showsLabel() const { return m_showLabel; }
    // Dot j's rise (0..1) at the cycle's time t (0..1).
    static double dotPhase(double t, int j);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_showLabel;
    AnimationController* m_cycle;
    AnimationController* m_breath;
};

} // namespace korvella
