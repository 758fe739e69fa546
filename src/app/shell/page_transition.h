#pragma once

#include <QGraphicsEffect>

namespace korvella {

class AnimationController;

// The sliding page's entrance: from 12 % of its height below its place to its place on the spring curve,
// fading in over the first 60 % of 300 ms.
class SlideInEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    static constexpr int durationMs = 300;
    explicit SlideInEffect(QWidget* page);
    double progress() const;
    // The vertical offset as a fraction of the height, and the opacity, at `t` of the run.
    static double offsetAt(double t);
    static double opacityAt(double t);

protected:
    void draw(QPainter* painter) override;

private:
    AnimationController* m_run;
};

// Starts the entrance on `page`; the effect removes itself when it ends.
void slidePageIn(QWidget* page);

} // namespace korvella
