/*
 * Computes the easing functions that animations pass their progress through. Bézier and spring
 * objects hold only their numbers and convert to a Curve by copying themselves into its function,
 * so a Curve does not depend on the object it came from. Both pin their ends: input at or below 0
 * gives 0, at or above 1 gives 1.
 */
#include "shared/components/animation/curves.h"

#include <cmath>

namespace korvella {

Curve::Curve()
    : m_transform([](double t) { return t; }) {}

Curve::Curve(std::function<double(double)> transform)
    : m_transform(std::move(transform)) {}

// The input is the x of the curve, not its parameter, so the parameter s with x(s) = t is searched
// first and y(s) returned. For easeInOut at 0.5 the first guess s = 0.5 already gives x = 0.5, and
// y is 0.5.
double CubicBezierCurve::operator()(double t) const {
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    auto bezier = [](double a, double b, double s) {
        const double r = 1 - s;
        return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
    };
    auto slope = [](double a, double b, double s) {
        const double r = 1 - s;
        return 3 * r * r * a + 6 * r * s * (b - a) + 3 * s * s * (1 - b);
    };
    // Newton steps from the input as first guess, then bisection where the slope is too flat.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(m_x1, m_x2, s) - t;
        if (std::abs(error) < 1e-9)
            return bezier(m_y1, m_y2, s);
        const double d = slope(m_x1, m_x2, s);
        // Dividing by a slope near zero would throw s far outside 0 to 1.
        if (std::abs(d) < 1e-6)
            break;
        s -= error / d;
    }
    double lo = 0, hi = 1;
    s = t;
    // With control x values within 0 to 1, x rises with s, so each step can drop the half without
    // t. The count bounds the loop if the tolerance is not met.
    for (int i = 0; i < 60; ++i) {
        const double x = bezier(m_x1, m_x2, s);
        if (std::abs(x - t) < 1e-9)
            break;
        (x < t ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return bezier(m_y1, m_y2, s);
}

// Mass and stiffness must be positive. For stiffness 200 and damping 20, omega0 is about 14.14 and
// zeta about 0.707, so the spring is under-damped with decay rate and frequency both 10.
SpringCurve::SpringCurve(double mass, double stiffness, double damping) {
    const double omega0 = std::sqrt(stiffness / mass);
    const double zeta = damping / (2 * std::sqrt(stiffness * mass));
    m_zetaOmega = zeta * omega0;
    if (zeta < 1) {
        m_kind = Kind::Under;
        m_omegaD = omega0 * std::sqrt(1 - zeta * zeta);
    } else if (zeta == 1) {
        m_kind = Kind::Critical;
    } else {
        m_kind = Kind::Over;
        m_omegaD = omega0 * std::sqrt(zeta * zeta - 1);
    }
}

double SpringCurve::operator()(double t) const {
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    const double decay = std::exp(-m_zetaOmega * t);
    switch (m_kind) {
    // This form swings around 1, so the output can pass 1 before it settles.
    case Kind::Under:
        return 1 - decay * (std::cos(m_omegaD * t) + m_zetaOmega / m_omegaD * std::sin(m_omegaD * t));
    // m_omegaD stays 0 here, so the under-damped formula would divide by zero.
    case Kind::Critical:
        return 1 - decay * (1 + m_zetaOmega * t);
    case Kind::Over: {
        // m_omegaD is smaller than m_zetaOmega, so both roots are negative and both terms die out.
        const double r1 = -m_zetaOmega + m_omegaD;
        const double r2 = -m_zetaOmega - m_omegaD;
        return 1 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
    }
    }
    return 1;
}

Curve springCurve(double stiffness, double damping) {
    return SpringCurve(1, stiffness, damping);
}

namespace Curves {
Curve linear() {
    return Curve();
}
Curve easeOut() {
    return CubicBezierCurve(0.0, 0.0, 0.58, 1.0);
}
Curve easeInOut() {
    return CubicBezierCurve(0.42, 0.0, 0.58, 1.0);
}
Curve easeOutCubic() {
    return CubicBezierCurve(0.215, 0.61, 0.355, 1.0);
}
Curve easeInCubic() {
    return CubicBezierCurve(0.55, 0.055, 0.675, 0.19);
}
Curve softSpring() {
    return springCurve(200, 20);
}
Curve bouncySpring() {
    return springCurve(300, 15);
}
} // namespace Curves

} // namespace korvella
