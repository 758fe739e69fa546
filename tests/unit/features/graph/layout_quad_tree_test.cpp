/*
 * These tests pin down the parts a graph layout is computed from: a repeatable number generator
 * and key hash, a quad tree over node positions, and an index that turns a position into a node
 * key. Points go into the tree by insert() with an index, and quads split as they fill while
 * keeping the mass and centre of what lies below them. Rectangle and nearest queries return those
 * indices, and visitBodies() uses the masses to stand one body in for many points. Exact values
 * and visiting orders are checked, so a change in either shows up here even if the result is still
 * a valid tree.
 */
#include "features/graph/layout/layout_hit_index.h"
#include "features/graph/layout/layout_quad_tree.h"
#include "features/graph/layout/layout_random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace korvella {
namespace {

TEST(LayoutRandom, IsSplitMix64AndRepeatable) {
    // The reference sequence of splitmix64 from seed 0.
    SplitMix64 zero(0);
    // Two values in a row cover both the mixing of the state and its step from one call to the
    // next.
    EXPECT_EQ(zero.next(), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(zero.next(), 0x6E789E6AA1B965F4ULL);

    SplitMix64 a(42), b(42);
    for (int i = 0; i < 1000; ++i) {
        // Two generators with one seed must agree to the last bit, hence the exact comparison of
        // doubles. The range includes 0 and excludes 1.
        const double u = a.nextDouble();
        ASSERT_EQ(u, b.nextDouble());
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
}

TEST(LayoutRandom, KeyHashIsFixedAndTellsKeysApart) {
    EXPECT_EQ(layoutKeyHash(u""), 0xCBF29CE484222325ULL);
    // The hash goes by the characters, whether they come from a literal or a QString.
    EXPECT_EQ(layoutKeyHash(u"task:1"), layoutKeyHash(QStringLiteral("task:1")));
    EXPECT_NE(layoutKeyHash(u"task:1"), layoutKeyHash(u"task:2"));
    // The same characters in another order: a plain sum over them would fail here.
    EXPECT_NE(layoutKeyHash(u"task:12"), layoutKeyHash(u"task:21"));
    // The pair seed depends on the order of the pair and on the iteration.
    const auto ha = layoutKeyHash(u"note:a");
    const auto hb = layoutKeyHash(u"note:b");
    EXPECT_NE(layoutPairSeed(ha, hb, 1), layoutPairSeed(hb, ha, 1));
    EXPECT_NE(layoutPairSeed(ha, hb, 1), layoutPairSeed(ha, hb, 2));
}

TEST(LayoutQuadTreeInsert, FifthPointSubdividesAndCentresAreRunningMeans) {
    LayoutQuadTree tree(QuadBounds{0, 0, 100, 100});
    const std::vector<QPointF> points{{10, 10}, {60, 10}, {10, 60}, {60, 60}, {70, 80}};
    for (int i = 0; i < 4; ++i)
        tree.insert(i, points[static_cast<std::size_t>(i)]);
    // Four points still fit in one quad; the fifth makes it split.
    EXPECT_FALSE(tree.root().divided());
    EXPECT_EQ(tree.root().pointCount, 4);

    tree.insert(4, points[4]);
    const auto& root = tree.root();
    ASSERT_TRUE(root.divided());
    // The split moves the points down into the children, so pointCount falls to 0, while mass goes
    // on counting everything below. The centre is the mean of all five: 210 / 5 = 42 across and
    // 220 / 5 = 44 down.
    EXPECT_EQ(root.pointCount, 0);
    EXPECT_EQ(root.mass, 5);
    EXPECT_DOUBLE_EQ(root.centreX, (10 + 60 + 10 + 60 + 70) / 5.0);
    EXPECT_DOUBLE_EQ(root.centreY, (10 + 10 + 60 + 60 + 80) / 5.0);
    // The four children sit next to each other from firstChild on, in the order nw, ne, sw, se, so
    // + 3 is the south-east one. Its centre is (60 + 70) / 2 = 65.
    const auto& q = tree.quads();
    EXPECT_EQ(q[static_cast<std::size_t>(root.firstChild)].mass, 1);     // nw
    EXPECT_EQ(q[static_cast<std::size_t>(root.firstChild + 3)].mass, 2); // se holds (60,60) and (70,80)
    EXPECT_DOUBLE_EQ(q[static_cast<std::size_t>(root.firstChild + 3)].centreX, 65);
    EXPECT_EQ(q[static_cast<std::size_t>(root.firstChild + 3)].depth, 1);
}

TEST(LayoutQuadTreeInsert, BoundsAreHalfOpenAndNaNStaysOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x, y;
        bool kept;
    };
    // The left and top edges belong to the quad, the right and bottom ones do not. A point
    // outside, or with a NaN coordinate, is dropped without an error and leaves the mass at 0.
    const Case cases[] = {
        {0, 0, true},      {99.9, 99.9, true}, {100, 50, false}, {50, 100, false},
        {-0.1, 50, false}, {nan, 50, false},   {50, nan, false},
    };
    for (const Case& c : cases) {
        LayoutQuadTree tree(QuadBounds{0, 0, 100, 100});
        tree.insert(0, c.x, c.y);
        EXPECT_EQ(tree.root().mass, c.kept ? 1 : 0) << c.x << "," << c.y;
    }
}

TEST(LayoutQuadTreeInsert, CoincidentPointsStopAtTheDepthLimit) {
    LayoutQuadTree tree(QuadBounds{0, 0, 1000, 1000});
    // Equal points cannot be separated by splitting, so without a depth limit the fifth insert
    // would subdivide for ever. At the limit a quad takes any further points, here all 50.
    for (int i = 0; i < 50; ++i)
        tree.insert(i, 123.25, 456.5);
    EXPECT_EQ(tree.root().mass, 50);
    // One chain of subdivisions down to depth 32, four children a level.
    EXPECT_EQ(tree.quads().size(), 1u + 4u * LayoutQuadTree::kMaxDepth);
    std::vector<int> found;
    tree.queryRect(QuadBounds{123, 456, 124, 457}, found);
    EXPECT_EQ(found.size(), 50u);

    // A reset keeps nothing of it.
    tree.reset(QuadBounds{0, 0, 10, 10});
    EXPECT_TRUE(tree.isEmpty());
    EXPECT_EQ(tree.quads().size(), 1u);
}

TEST(LayoutQuadTreeQuery, RectangleIsHalfOpenAndFollowsQuadOrder) {
    LayoutQuadTree tree(QuadBounds{0, 0, 100, 100});
    // Enough points to divide twice; index = insertion order.
    const std::vector<QPointF> points{{10, 10}, {20, 20}, {30, 30}, {40, 40}, {60, 10},
                                      {10, 60}, {60, 60}, {45, 5},  {5, 45}};
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        tree.insert(i, points[static_cast<std::size_t>(i)]);

    struct Case {
        QuadBounds rect;
        std::vector<int> expected;
    };
    // With nine points the root splits at 50 and its nw quad, holding six, splits again at 25.
    // That puts 0 and 1 in its nw, 7 in its ne, 8 in its sw, and 2 and 3 in its se, hence the
    // order of the first result.
    const Case cases[] = {
        {{0, 0, 100, 100}, {0, 1, 7, 8, 2, 3, 4, 5, 6}}, // nw divided again: its nw, ne, sw, se
        {{10, 10, 30, 30}, {0, 1}},                      // 30,30 sits on the exclusive edge
        {{59, 0, 61, 100}, {4, 6}},
        {{200, 200, 300, 300}, {}},
    };
    for (const Case& c : cases) {
        std::vector<int> found;
        tree.queryRect(c.rect, found);
        EXPECT_EQ(found, c.expected) << c.rect.left << "," << c.rect.top;
    }
}

TEST(LayoutQuadTreeNearest, IsStrictAndTheFirstOfEqualsWins) {
    LayoutQuadTree tree(QuadBounds{0, 0, 200, 200});
    const std::vector<QPointF> points{{50, 50}, {60, 50}, {150, 150}, {40, 50}, {10, 190}, {190, 10}};
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        tree.insert(i, points[static_cast<std::size_t>(i)]);

    struct Case {
        QPointF at;
        double radius;
        int expected;
    };
    // Both comparisons are strict: a point must be nearer than the radius to count, and nearer
    // than the one already held to replace it. From (150, 100) the nearest point is 50 away, so
    // radius 49 finds nothing and 60 finds index 2.
    const Case cases[] = {
        {{52, 50}, 30, 0},    // nearest of three
        {{50, 60}, 10, -1},   // exactly at the radius: not found
        {{50, 60}, 10.01, 0}, // just inside
        {{55, 50}, 30, 0},    // 50 and 60 equally near: the first visited
        {{45, 50}, 30, 0},    // 40 and 50 equally near: index 0 is held before index 3 is visited
        {{150, 100}, 49, -1}, // nothing near
        {{150, 100}, 60, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tree.nearestWithin(c.at.x(), c.at.y(), c.radius), c.expected) << c.at.x() << "," << c.at.y();

    // A tree made without bounds answers -1, like one with nothing in reach.
    EXPECT_EQ(LayoutQuadTree().nearestWithin(0, 0, 100), -1);
}

TEST(LayoutQuadTreeBodies, FarClustersActAsOneBodyAndTheVisitorSkipsItself) {
    LayoutQuadTree tree(QuadBounds{0, 0, 1000, 1000});
    int index = 0;
    // Sixteen points packed into 900 to 903 on both axes, about 1260 units from the visitor at
    // (10, 10).
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            tree.insert(index++, 900 + i, 900 + j);
    tree.insert(index++, 10, 10);

    double mass = 0;
    int bodies = 0;
    // The visitor is named by its position, not by an index. The callback receives the centre of a
    // body and then its mass.
    tree.visitBodies(10, 10, 0.8, [&](double, double, double m, double) {
        mass += m;
        ++bodies;
    });
    EXPECT_EQ(mass, 16); // everything but the visitor
    // Fewer calls than points, with the full mass of 16, shows that points were merged and none
    // were lost.
    EXPECT_LT(bodies, 16);

    // A leaf holding the visitor with other points is one body, the visitor counted in its mass.
    LayoutQuadTree leaf(QuadBounds{0, 0, 100, 100});
    leaf.insert(0, 10, 10);
    leaf.insert(1, 20, 10);
    leaf.insert(2, 30, 10);
    std::vector<double> masses;
    leaf.visitBodies(10, 10, 0.8, [&](double cx, double, double m, double) {
        masses.push_back(m);
        // The centre is (10 + 20 + 30) / 3, so the visitor's own position is part of the body it
        // is given.
        EXPECT_DOUBLE_EQ(cx, 20);
    });
    EXPECT_EQ(masses, std::vector<double>{3});
}

TEST(LayoutHitIndexSearch, AnswersKeysOfTheFrame) {
    const LayoutFrame frame =
        LayoutFrame::fromPositions({QStringLiteral("task:a"), QStringLiteral("note:b"), QStringLiteral("person:c")},
                                   {{QStringLiteral("task:a"), QPointF(0, 0)},
                                    {QStringLiteral("note:b"), QPointF(100, 0)},
                                    {QStringLiteral("person:c"), QPointF(100, 100)}},
                                   true, 0);
    const LayoutHitIndex index(frame);
    EXPECT_TRUE(index.isBuiltFrom(frame));
    // The distance is the root of 25 + 4, about 5.4, well within 22.
    EXPECT_EQ(index.nearestWithin({95, 98}, 22), QStringLiteral("person:c"));
    // Quads leave out their right edge, so the index needs bounds that reach past the largest x
    // for this node to be found.
    EXPECT_EQ(index.nearestWithin({100, 0}, 1), QStringLiteral("note:b")); // the outermost node is inside
    // Each of the three nodes is about 70.7 away.
    EXPECT_EQ(index.nearestWithin({50, 50}, 22), std::nullopt);
    EXPECT_EQ(LayoutHitIndex(LayoutFrame()).nearestWithin({0, 0}, 100), std::nullopt);
}

} // namespace
} // namespace korvella
