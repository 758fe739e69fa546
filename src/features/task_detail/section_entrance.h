#pragma once

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace korvella {

class AnimationController;

// The part of a screen's entrance run during which the section at stagger index n moves: it starts 0.18 × n in and
// lasts 0.6, both clamped to the run.
struct SectionStaggerInterval {
    double start = 0;
    double end = 1;
};
SectionStaggerInterval sectionStaggerInterval(int index);
// The section's eased progress (0 … 1) at the screen controller's value `t`.
double sectionEntranceProgress(int index, double t);

// Fades and slides its one child in as the screen's entrance controller runs: drawn at opacity p and moved down
// by (1 − p) × 8 px, with p from sectionEntranceProgress.
class SectionEntrance : public QWidget {
    Q_OBJECT
public:
    static constexpr int slideDistance = 8;

    SectionEntrance(int index, QWidget* child, AnimationController* controller, QWidget* parent = nullptr);

    int index() const { return m_index; }
    QWidget* child() const { return m_child; }
    double progress() const { return m_progress; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void apply(double t);
    void placeChild();

    int m_index;
    QPointer<QWidget> m_child;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    double m_progress = 1;
};

} // namespace korvella
