/*
 * Compares easing curves with reference values at single points, checks how spring curves rise and
 * end, and checks the tweens that use such curves. A curve maps progress to an eased fraction,
 * which a tween turns into a value between its ends. A sequence tween splits progress among its
 * segments by weight.
 */
#include "shared/components/animation/curves.h"
#include "shared/components/animation/tween.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct CurvePoint {
    const char* name;
    Curve curve;
    double t;
    double expected;
};

class SharedCurves : public ::testing::TestWithParam<CurvePoint> {};

TEST_P(SharedCurves, MatchTheirDefinition) {
    EXPECT_NEAR(GetParam().curve(GetParam().t), GetParam().expected, 1e-5);
}

// Reference values solved independently by bisection on x(s) = t.
INSTANTIATE_TEST_SUITE_P(Values, SharedCurves,
                         ::testing::Values(CurvePoint{"easeOutQuarter", Curves::easeOut(), 0.25, 0.378138},
                                           CurvePoint{"easeOutHalf", Curves::easeOut(), 0.5, 0.684643},
                                           CurvePoint{"easeInOutHalf", Curves::easeInOut(), 0.5, 0.5},
                                           CurvePoint{"easeInOutTenth", Curves::easeInOut(), 0.1, 0.019722},
                                           CurvePoint{"easeOutCubicQuarter", Curves::easeOutCubic(), 0.25, 0.6003},
                                           CurvePoint{"easeInCubicThreeQuarters", Curves::easeInCubic(), 0.75,
                                                      0.446686},
                                           CurvePoint{"bezierStart", Curves::easeOut(), 0.0, 0.0},
                                           CurvePoint{"bezierEnd", Curves::easeInCubic(), 1.0, 1.0},
                                           CurvePoint{"softSpringTenth", Curves::softSpring(), 0.1, 0.491674},
                                           CurvePoint{"softSpringPeak", Curves::softSpring(), 0.3142, 1.043214},
                                           CurvePoint{"bouncySpringPeak", Curves::bouncySpring(), 0.2012, 1.221093},
                                           CurvePoint{"springStart", Curves::bouncySpring(), 0.0, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Past the end, as at 1.5, the value stays at 1. The check at 0.999 guards against a visible jump:
// landing on 1 may only close a gap of at most 1e-3.
TEST(SpringCurveEnd, SettlesExactlyAtOne) {
    // The free spring is still 5e-4 away at t = 1; the curve must land on 1 itself.
    for (const Curve& spring : {Curves::softSpring(), Curves::bouncySpring(), Curve(SpringCurve(1, 200, 20))}) {
        EXPECT_EQ(spring(1.0), 1.0);
        EXPECT_EQ(spring(1.5), 1.0);
        EXPECT_NEAR(spring(0.999), 1.0, 1e-3);
    }
    // Critically and over-damped springs rise without overshoot.
    for (const Curve& stiff : {Curve(SpringCurve(1, 100, 20)), Curve(SpringCurve(1, 100, 40))}) {
        double last = 0;
        for (double t = 0.05; t < 1; t += 0.05) {
            EXPECT_GE(stiff(t), last);
            EXPECT_LE(stiff(t), 1.0);
            last = stiff(t);
        }
    }
}

TEST(Tweens, InterpolateThroughCurvesAndWeights) {
    const Tween<double> scale{0.9, 1.0, Curves::easeOutCubic()};
    EXPECT_DOUBLE_EQ(scale.at(0), 0.9);
    EXPECT_DOUBLE_EQ(scale.at(1), 1.0);
    // No curve is given here, so progress is used as it is and 0.5 lands exactly midway.
    const Tween<QPointF> shift{QPointF(0, 10), QPointF(0, 0)};
    EXPECT_EQ(shift.at(0.5), QPointF(0, 5));

    const auto bounce = completionBounceTween();
    const struct {
        double t, expected;
    } points[] = {{0.0, 1.0}, {0.2, 1.05}, {0.4, 1.1}, {0.55, 1.025}, {0.7, 0.95}, {0.85, 0.975}, {1.0, 1.0}};
    // The points trace three straight segments: 1.0 to 1.1 up to 0.4, down to 0.95 at 0.7, and
    // back to 1.0 at the end. The points between are midpoints, such as 0.55, where 1.1 and 0.95
    // average to 1.025.
    for (const auto& p : points)
        EXPECT_NEAR(bounce.at(p.t), p.expected, 1e-9) << p.t;

    // Equal weights give each segment half of the progress, so 0.25 is the middle of the first
    // one: 1.0 plus half of 0.15 is 1.075. At 0.5 the segments meet, and both give 1.15.
    const SequenceTween pop({{1.0, 1.15, 50}, {1.15, 1.0, 50}});
    EXPECT_NEAR(pop.at(0.5), 1.15, 1e-9);
    EXPECT_NEAR(pop.at(0.25), 1.075, 1e-9);
}

} // namespace
} // namespace korvella
