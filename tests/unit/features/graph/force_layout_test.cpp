/*
 * Checks a force-directed graph layout from its starting spiral to the step at which it reports
 * convergence. A layout is seeded from a small graph spec, may then be pinned, released or
 * restarted, and is stepped so that the returned frame can be compared with the state the layout
 * reports. Nodes are addressed in two ways that have to agree: by index in the order of the spec,
 * and by a key such as task:t3. The schedule, the node radius and the direction of a coincident
 * pair are tested as plain functions, without a layout.
 */
#include "features/graph/layout/force_layout.h"

#include <QLineF>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvella {
namespace {

QString taskKey(int i) {
    return QStringLiteral("task:t%1").arg(i);
}

// n task nodes t0 … t(n-1); `ring` joins each to the next with an established edge.
LayoutGraphSpec taskGraph(int n, bool ring = false) {
    LayoutGraphSpec g;
    for (int i = 0; i < n; ++i)
        g.nodes.push_back(LayoutNodeSpec{QStringLiteral("t%1").arg(i), QStringLiteral("task"), 0});
    // The modulo closes the ring: for n = 4 the last edge joins t3 to t0. A single node gets no
    // edge, as it would join itself, and n = 2 gets two, t0 to t1 and t1 to t0.
    if (ring && n > 1)
        for (int i = 0; i < n; ++i)
            g.edges.push_back(LayoutEdgeSpec{QStringLiteral("t%1").arg(i), QStringLiteral("task"),
                                             QStringLiteral("t%1").arg((i + 1) % n), QStringLiteral("task"), false});
    return g;
}

LayoutEdgeSpec taskEdge(int a, int b, bool inferred) {
    return LayoutEdgeSpec{QStringLiteral("t%1").arg(a), QStringLiteral("task"), QStringLiteral("t%1").arg(b),
                          QStringLiteral("task"), inferred};
}

bool allFinite(const LayoutFrame& frame) {
    for (const QPointF& p : frame.points())
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return false;
    return true;
}

TEST(ForceLayoutSeed, EmptyGraphIsConvergedAtOnceAndStepsDoNothing) {
    ForceLayout layout;
    layout.seed(taskGraph(0));
    EXPECT_TRUE(layout.converged());
    EXPECT_EQ(layout.lastMovement(), 0);
    const LayoutFrame frame = layout.step();
    EXPECT_EQ(frame, LayoutFrame::emptyConverged());
    EXPECT_EQ(layout.iteration(), 0);
}

TEST(ForceLayoutSeed, NodesStartOnTheGoldenAngleSpiral) {
    struct Case {
        int n;
        double radius;
    };
    for (const Case c : {Case{1, 300}, Case{4, 300}, Case{16, 432}}) {
        ForceLayout layout;
        layout.seed(taskGraph(c.n));
        const double centre = 200 + c.radius;
        for (int j = 0; j < c.n; ++j) {
            // For n = 4 and j = 0 the angle is 0 and rho is sqrt(1/4) * 300 = 150, which puts the
            // node near (650, 500). The square root spreads the nodes evenly over the area of the
            // disc, and the last one lies on its rim.
            const double a = j * 2.399963229728653;
            const double rho = std::sqrt((j + 1.0) / c.n) * c.radius;
            const QPointF p = layout.position(j);
            EXPECT_LE(std::abs(p.x() - (std::cos(a) * rho + centre)), 7.5) << "n=" << c.n << " j=" << j;
            EXPECT_LE(std::abs(p.y() - (std::sin(a) * rho + centre)), 7.5) << "n=" << c.n << " j=" << j;
            EXPECT_EQ(layout.velocity(j), QPointF());
            EXPECT_FALSE(layout.isPinned(j));
        }
        EXPECT_EQ(layout.iteration(), 0);
        EXPECT_FALSE(layout.converged());
        // No step has measured a movement yet; infinity keeps an unstepped layout from looking
        // settled, unlike the 0 of an empty graph.
        EXPECT_EQ(layout.lastMovement(), std::numeric_limits<double>::infinity());
    }
}

TEST(ForceLayoutSeed, SameGraphSameStartAndKeptPositionsOverride) {
    ForceLayout a, b;
    a.seed(taskGraph(16, true));
    b.seed(taskGraph(16, true));
    EXPECT_EQ(a.frame(), b.frame());
    // Jitter is drawn, not zero.
    EXPECT_NE(a.position(0), QPointF(800, 500));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A usable point for t3, a key that is not in the graph, and a point for t4 with a NaN
    // coordinate. Only the first may have an effect; t4 falls back to the start that a got from
    // the same graph.
    LayoutPositions previous{
        {taskKey(3), QPointF(1, 2)}, {QStringLiteral("note:gone"), QPointF(5, 5)}, {taskKey(4), QPointF(nan, 3)}};
    ForceLayout kept;
    kept.seedKeepingPositions(taskGraph(16, true), previous);
    EXPECT_EQ(kept.position(3), QPointF(1, 2));
    EXPECT_EQ(kept.position(4), a.position(4)); // a point that is no number is not taken
    EXPECT_EQ(kept.position(5), a.position(5));
    EXPECT_EQ(kept.velocity(3), QPointF());
    EXPECT_EQ(kept.nodeCount(), 16);
}

TEST(ForceLayoutSeed, MassCountsEstablishedEdgesWhileSpringsTakeEveryEdge) {
    LayoutGraphSpec g = taskGraph(4);
    // Mass comes out as 1 plus the established edges at a node: 1 + 3 = 4 for t0, 1 + 1 = 2 for
    // t1. A spring needs both ends in the graph, so the edge to note x adds to the mass of t0 but
    // leaves 4 springs from 5 edges.
    g.edges = {taskEdge(0, 1, false), taskEdge(0, 2, false), taskEdge(0, 3, true), taskEdge(3, 1, true),
               LayoutEdgeSpec{QStringLiteral("t0"), QStringLiteral("task"), QStringLiteral("x"), QStringLiteral("note"),
                              false}};
    ForceLayout layout;
    layout.seed(g);
    EXPECT_EQ(layout.mass(0), 4); // two established edges and one to a key that is no node
    EXPECT_EQ(layout.mass(1), 2);
    EXPECT_EQ(layout.mass(2), 2);
    EXPECT_EQ(layout.mass(3), 1); // only inferred edges touch it
    EXPECT_EQ(layout.springCount(), 4);
}

TEST(ForceLayoutSchedule, DampingAndSpeedLimitDecay) {
    struct Case {
        int iteration;
        double damping;
        double speedLimit;
    };
    // Damping falls by 0.001 a step after step 20 down to 0.75, so step 70 has 0.85 - 50 * 0.001 =
    // 0.80. The speed limit falls by 0.04 a step after step 30 down to 2.4, so step 70 has 8 - 40
    // * 0.04 = 6.4.
    const Case cases[] = {
        {1, 0.85, 8},    {19, 0.85, 8},    {20, 0.85, 8},    {30, 0.84, 8},    {70, 0.80, 6.4},
        {90, 0.78, 5.6}, {120, 0.75, 4.4}, {170, 0.75, 2.4}, {301, 0.75, 2.4},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ForceLayout::dampingAt(c.iteration), c.damping, 1e-12) << c.iteration;
        EXPECT_NEAR(ForceLayout::speedLimitAt(c.iteration), c.speedLimit, 1e-12) << c.iteration;
    }
}

TEST(ForceLayoutSchedule, NodeRadiusByDegreeAndGraphSize) {
    struct Case {
        int degree;
        int nodes;
        double radius;
    };
    // The degree picks a base of 14, 20, 28 or 36, with steps after 2, 5 and 10. Graphs of more
    // than 200 nodes scale it by 0.75 and those of more than 500 by 0.6: degree 10 among 501 nodes
    // gives 28 * 0.6 = 16.8.
    const Case cases[] = {{0, 10, 14},  {2, 200, 14},    {3, 200, 20},    {5, 201, 15},
                          {6, 500, 21}, {10, 501, 16.8}, {11, 501, 21.6}, {40, 1, 36}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(graphNodeRadius(c.degree, c.nodes), c.radius) << c.degree << " of " << c.nodes;
}

TEST(ForceLayoutConvergence, SettledLayoutWaitsForStep61) {
    ForceLayout layout;
    layout.seed(taskGraph(1));
    const QPointF start = layout.position(0);
    // Nothing pushes or pulls a lone node, so its movement is 0 from the first step; convergence
    // must still wait until 60 steps have passed.
    for (int i = 1; i <= 60; ++i) {
        const LayoutFrame frame = layout.step();
        ASSERT_FALSE(frame.converged()) << i;
        ASSERT_EQ(frame.movement(), 0) << i;
    }
    const LayoutFrame last = layout.step();
    EXPECT_TRUE(last.converged());
    EXPECT_EQ(layout.iteration(), 61);
    EXPECT_EQ(last.positionOf(taskKey(0)), start);
}

TEST(ForceLayoutConvergence, RestlessLayoutStopsAfterStep301) {
    // A node dragged on without end keeps its neighbour moving: only the step limit ends the run.
    ForceLayout layout;
    layout.seed(taskGraph(2, true));
    for (int i = 1; i <= 300; ++i) {
        // Pinning a pinned node moves its pin, here 40 further along x before each step, so the
        // gap to the neighbour keeps opening.
        layout.pin(taskKey(0), 500 + 40.0 * i, 500);
        ASSERT_FALSE(layout.step().converged()) << i;
    }
    layout.pin(taskKey(0), 500 + 40.0 * 301, 500);
    EXPECT_TRUE(layout.step().converged());

    // A reheat starts the count again: at least 61 more steps.
    layout.restart();
    EXPECT_EQ(layout.iteration(), 0);
    EXPECT_FALSE(layout.converged());
}

TEST(ForceLayoutConvergence, RingSettlesWithFiniteSeparatedNodes) {
    ForceLayout layout;
    layout.seed(taskGraph(30, true));
    // The loop below has no bound of its own; it ends because the layout reports convergence by
    // step 301 at the latest.
    LayoutFrame frame;
    do
        frame = layout.step();
    while (!frame.converged());
    EXPECT_GT(layout.iteration(), 60);
    EXPECT_LE(layout.iteration(), 301);
    EXPECT_TRUE(allFinite(frame));
    // Neighbours on the ring end closer together than the spiral put them at first.
    ForceLayout start;
    start.seed(taskGraph(30, true));
    EXPECT_LT(QLineF(frame.points()[0], frame.points()[1]).length(),
              QLineF(start.position(0), start.position(1)).length());
}

TEST(ForceLayoutPins, PinnedNodeHoldsPullsAndPushes) {
    LayoutGraphSpec g = taskGraph(3);
    // Only t0 and t1 share a spring. With t0 held at x = 500, a pull shows as t1 coming down from
    // 900 and a push as t2 moving up from 505.
    g.edges = {taskEdge(0, 1, false)};
    ForceLayout layout;
    layout.seedKeepingPositions(
        g, {{taskKey(0), QPointF(500, 500)}, {taskKey(1), QPointF(900, 500)}, {taskKey(2), QPointF(505, 500)}});
    layout.pin(taskKey(0), 500, 500);
    layout.pin(QStringLiteral("task:unknown"), 1, 1);
    EXPECT_TRUE(layout.isPinned(0));

    layout.step();
    EXPECT_GT(layout.position(2).x(), 505); // pushed away from the pinned node
    for (int i = 0; i < 99; ++i)
        layout.step();
    EXPECT_EQ(layout.position(0), QPointF(500, 500));
    EXPECT_LT(layout.position(1).x(), 880); // pulled along its spring

    // Release moves nothing by itself: the node stays at its pinned point until the next step, and
    // the layout counts as not converged, so stepping goes on.
    layout.release(taskKey(0));
    EXPECT_FALSE(layout.isPinned(0));
    EXPECT_FALSE(layout.converged());
    EXPECT_EQ(layout.position(0), QPointF(500, 500));
    layout.step();
    EXPECT_NE(layout.position(0), QPointF(500, 500));
}

// The unit direction from t0 to t1 after two nodes on one point meet in the collision pass of step
// `heldSteps` + 1; `swapped` lists t1 before t0.
QPointF coincidentSeparation(bool swapped, int heldSteps) {
    LayoutGraphSpec g = taskGraph(2);
    if (swapped)
        std::swap(g.nodes[0], g.nodes[1]);
    ForceLayout layout;
    layout.seedKeepingPositions(g, {{taskKey(0), QPointF(500, 500)}, {taskKey(1), QPointF(500, 500)}});
    // Pinned nodes are never pushed, so the pair stays on one point until released.
    layout.pin(taskKey(0), 500, 500);
    layout.pin(taskKey(1), 500, 500);
    for (int i = 0; i < heldSteps; ++i)
        layout.step();
    layout.release(taskKey(0));
    layout.release(taskKey(1));
    const LayoutFrame frame = layout.step();
    const QPointF d = *frame.positionOf(taskKey(1)) - *frame.positionOf(taskKey(0));
    const double length = std::hypot(d.x(), d.y());
    // Two points still together would make the division below meaningless. ASSERT cannot be used
    // here, as it needs a function that returns void.
    EXPECT_GT(length, 1);
    return d / length;
}

TEST(ForceLayoutCollisions, CoincidentNodesSeparateByKeysAndIteration) {
    const QPointF first = coincidentSeparation(false, 0);
    EXPECT_EQ(coincidentSeparation(false, 0), first); // repeatable
    EXPECT_NE(coincidentSeparation(true, 0), first);  // the pair's order of keys matters
    EXPECT_NE(coincidentSeparation(false, 4), first); // and so does the step
}

TEST(ForceLayoutCollisions, ManyNodesOnOnePointStayFiniteAndInTheTree) {
    ForceLayout layout;
    LayoutPositions all;
    for (int i = 0; i < 60; ++i)
        all.insert(taskKey(i), QPointF(300, 300));
    layout.seedKeepingPositions(taskGraph(60, true), all);
    for (int i = 0; i < 80; ++i) {
        const LayoutFrame frame = layout.step();
        ASSERT_TRUE(allFinite(frame)) << "step " << i + 1;
    }
    // Every node was separated from the pile, none was left behind at the shared point.
    for (int i = 0; i < 60; ++i)
        EXPECT_NE(layout.position(i), QPointF(300, 300)) << i;
}

TEST(ForceLayoutCollisions, DirectionOfACoincidentPairIsNeverZero) {
    struct Case {
        double u1, u2;
        QPointF expected; // (0, 0) here: any unit vector
    };
    // Each coordinate is 2u - 1, so 0.75 and 0.5 give (0.5, 0), which is not scaled to unit
    // length. At 0.5 and 0.5 both become 0, which is no direction, and a unit vector that depends
    // on the third argument takes their place.
    const Case cases[] = {{0.75, 0.5, {0.5, 0}}, {0.5, 0, {0, -1}}, {0, 0, {-1, -1}}, {0.5, 0.5, {}}};
    for (const Case& c : cases) {
        const QPointF d = coincidentPairDirection(c.u1, c.u2, 0x1234567890ABCDEFULL);
        ASSERT_TRUE(std::isfinite(d.x()) && std::isfinite(d.y()));
        if (c.expected.isNull())
            EXPECT_NEAR(std::hypot(d.x(), d.y()), 1, 1e-12);
        else
            EXPECT_EQ(d, c.expected);
    }
    // The fallback depends on the pair.
    EXPECT_NE(coincidentPairDirection(0.5, 0.5, 1ULL << 40), coincidentPairDirection(0.5, 0.5, 7ULL << 50));
}

} // namespace
} // namespace korvella

namespace korvella {
namespace {

TEST(ForceLayoutRepeatable, LargeGraphsStepTheSameOnEveryRun) {
    // Large enough that the pushes are shared among threads.
    const LayoutGraphSpec graph = taskGraph(3000, true);
    ForceLayout a, b, alone;
    a.seed(graph);
    b.seed(graph);
    // The unshared run is the reference for the other two. Floating-point sums depend on the order
    // of their terms, so equal frames require that shared work is combined in an order that thread
    // timing cannot change.
    alone.setSharesWork(false);
    alone.seed(graph);
    for (int i = 0; i < 4; ++i) {
        const LayoutFrame frame = a.step();
        ASSERT_EQ(frame, b.step()) << "step " << i + 1;
        ASSERT_EQ(frame, alone.step()) << "step " << i + 1;
    }
}

} // namespace
} // namespace korvella
