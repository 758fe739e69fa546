#pragma once

#include <QColor>
#include <QWidget>

namespace korvella {

class AnimationController;

// Pulses the skeleton shapes inside it: each SkeletonBar asks colorAt(its phase) on every frame.
class SkeletonShimmer : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonShimmer(QWidget* parent = nullptr);

    // surface blended towards background along a triangle wave of (controller value + phase) mod 1.
    QColor colorAt(double phase) const;
    double value() const;

    // The shimmer that draws `widget`'s shapes, if any.
    static const SkeletonShimmer* enclosing(const QWidget* widget);

private:
    AnimationController* m_controller;
};

} // namespace korvella
