#pragma once

#include <functional>
#include <memory>

namespace korvella {

// An easing curve: maps the input t (0 to 1) to an output that starts at 0 and ends at 1.
class Curve {
public:
    Curve(); // linear
    explicit Curve(std::function<double(double)> transform);

    double transform(double t) const { return m_transform(t); }
    double operator()(double t) const { return m_transform(t); }

private:
    std::function<double(double)> m_transform;
};

// A cubic Bézier easing from (0, 0) to (1, 1) through the control points (x1, y1) and (x2, y2).
class CubicBezierCurve {
public:
    constexpr CubicBezierCurve(double x1, double y1, double x2, double y2)
        : m_x1(x1)
        , m_y1(y1)
        , m_x2(x2)
        , m_y2(y2) {}
    double operator()(double t) const;
    operator Curve() const { return Curve(std::function<double(double)>(*this)); }

private:
    double m_x1, m_y1, m_x2, m_y2;
};

// The position at time t seconds of a damped spring released at 0 with no velocity and pulled towards 1.
// It reads exactly 1 from t = 1 on, so an animation over it always settles at its end.
class SpringCurve {
public:
    SpringCurve(double mass, double stiffness, double damping);
    double operator()(double t) const;
    operator Curve() const { return Curve(std::function<double(double)>(*this)); }

private:
    double m_zetaOmega = 0; // decay rate ζ·ω₀
    double m_omegaD = 0;    // damped frequency (under-damped) or root spread (over-damped)
    enum class Kind { Under, Critical, Over } m_kind = Kind::Under;
};

// The spring of mass 1 used by the list rows and every view.
Curve springCurve(double stiffness, double damping);

// The shared curves of all views.
namespace Curves {
Curve linear();
Curve easeOut();      // cubic (0, 0, 0.58, 1)
Curve easeInOut();    // cubic (0.42, 0, 0.58, 1)
Curve easeOutCubic(); // cubic (0.215, 0.61, 0.355, 1)
Curve easeInCubic();  // cubic (0.55, 0.055, 0.675, 0.19)
Curve softSpring();   // stiffness 200, damping 20
Curve bouncySpring(); // stiffness 300, damping 15
} // namespace Curves

} // namespace korvella
