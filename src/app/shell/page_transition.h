#pragma once

#include <QGraphicsEffect>
#include <QPixmap>
#include <QWidget>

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

// Starts the entrance on `page`; the effect removes itself when it ends. Nothing moves while motion is reduced.
void slidePageIn(QWidget* page);

// The sliding page's exit: a picture of the page leaving, drawn where it stood over what replaces it, running the
// entrance backwards over 250 ms (down to 12 % of its height, fading out over the last 60 %), then gone. It takes
// no input.
class SlideOutShot : public QWidget {
    Q_OBJECT
public:
    static constexpr int durationMs = 250;
    SlideOutShot(QPixmap picture, QRect geometry, QWidget* parent);
    // 1 when it starts, 0 at its end.
    double progress() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    AnimationController* m_run;
};

// Starts the exit of `page`, which is about to be replaced inside `over` (the shot is drawn there, above the
// page that comes); none while motion is reduced or the page is not on screen.
SlideOutShot* slidePageOut(QWidget* page, QWidget* over);

} // namespace korvella
