#include "shared/components/logo/logo_motion.h"

#include <cmath>
#include <numbers>

namespace korvella {

LogoMotion::Outcome LogoMotion::tick(std::int64_t elapsedUs) {
    Outcome out;
    if (lastElapsedUs == 0) {
        lastElapsedUs = elapsedUs; // the first tick only sets the clock
        return out;
    }
    const double dt = double(elapsedUs - lastElapsedUs) / 1e6;
    lastElapsedUs = elapsedUs;

    const double k = 1 - std::pow(0.001, 12 * dt);
    const QPointF left = leftPupil + (leftTarget - leftPupil) * k;
    const QPointF right = rightPupil + (rightTarget - rightPupil) * k;
    bool changed = left != leftPupil || right != rightPupil;
    leftPupil = left;
    rightPupil = right;

    if (blinking) {
        changed = true;
        if (closing) {
            lid += dt / 0.08;
            if (lid >= 1) {
                lid = 1;
                closing = false;
                hold = 0.04;
            }
        } else if (hold > 0) {
            hold -= dt;
        } else {
            lid -= dt / 0.12;
            if (lid <= 0) {
                lid = 0;
                blinking = false;
                out.scheduleBlink = true;
            }
        }
    }

    if (!bouncing) {
        out.rebuild = changed;
        return out;
    }
    bounceTime += dt;
    if (bounceTime >= 0.5) {
        scaleX = scaleY = 1;
        bouncing = false;
    } else {
        const double u = bounceTime / 0.5;
        const double s = std::sin(std::numbers::pi * u) * std::exp(-4 * u) * 0.15;
        scaleX = 1 + s;
        scaleY = 1 - s;
    }
    out.rebuild = true;
    return out;
}

void LogoMotion::startBlink() {
    blinking = true;
    closing = true;
    hold = 0;
}

bool LogoMotion::tap() {
    if (bouncing)
        return false;
    bouncing = true;
    bounceTime = 0;
    if (blinking)
        return false;
    startBlink();
    return true;
}

QPointF LogoMotion::targetFor(QPointF eyeCentre, QPointF pointer, double width) {
    const double m = 0.03 * width;
    const double dx = pointer.x() - eyeCentre.x();
    const double dy = pointer.y() - eyeCentre.y();
    const double distance = std::hypot(dx, dy);
    const double angle = std::atan2(dy, dx);
    const double magnitude = m * (1 - std::exp(-distance / 200));
    return {std::cos(angle) * magnitude, std::sin(angle) * magnitude};
}

} // namespace korvella
