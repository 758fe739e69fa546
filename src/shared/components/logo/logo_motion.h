#pragma once

#include <QPointF>

#include <cstdint>

namespace korvella {

// The animated logo's state, advanced frame by frame: pupils easing to their targets, blinks and the tap squash.
struct LogoMotion {
    struct Outcome {
        bool rebuild = false;       // something visible changed on this frame
        bool scheduleBlink = false; // a blink just ended: the next one is due in 3 to 6 s
    };

    std::int64_t lastElapsedUs = 0;
    QPointF leftPupil, rightPupil;
    QPointF leftTarget, rightTarget;
    double lid = 0;
    bool blinking = false;
    bool closing = true;
    double hold = 0;
    double scaleX = 1, scaleY = 1;
    bool bouncing = false;
    double bounceTime = 0;

    Outcome tick(std::int64_t elapsedUs);
    void startBlink();
    // A tap squashes unless a squash runs; it blinks unless a blink runs. True when a blink started.
    bool tap();

    // The pupil offset for an eye at eyeCentre (global) looking at pointer, in a logo `width` wide.
    static QPointF targetFor(QPointF eyeCentre, QPointF pointer, double width);
};

} // namespace korvella
