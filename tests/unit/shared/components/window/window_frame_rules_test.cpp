#include "shared/components/window/window_frame.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct EdgeHitCase {
    QPoint point;
    Qt::Edges edges;
    Qt::CursorShape cursor;
};

class ResizeEdgeHits : public ::testing::TestWithParam<EdgeHitCase> {};

// An 800 x 600 window with a 5-pixel band whose corners reach 16 pixels along each side.
TEST_P(ResizeEdgeHits, NameTheSidesAndTheirPointer) {
    const EdgeHitCase& c = GetParam();
    const Qt::Edges edges = resizeEdgesAt(QSize(800, 600), c.point, ResizeBand{5, 16});
    EXPECT_EQ(edges, c.edges) << c.point.x() << "," << c.point.y();
    EXPECT_EQ(resizeCursorFor(edges), c.cursor);
}

INSTANTIATE_TEST_SUITE_P(Band, ResizeEdgeHits,
                         ::testing::Values(EdgeHitCase{{0, 300}, Qt::LeftEdge, Qt::SizeHorCursor},
                                           EdgeHitCase{{799, 300}, Qt::RightEdge, Qt::SizeHorCursor},
                                           EdgeHitCase{{400, 0}, Qt::TopEdge, Qt::SizeVerCursor},
                                           EdgeHitCase{{400, 599}, Qt::BottomEdge, Qt::SizeVerCursor},
                                           EdgeHitCase{{0, 0}, Qt::TopEdge | Qt::LeftEdge, Qt::SizeFDiagCursor},
                                           EdgeHitCase{{799, 0}, Qt::TopEdge | Qt::RightEdge, Qt::SizeBDiagCursor},
                                           EdgeHitCase{{0, 599}, Qt::BottomEdge | Qt::LeftEdge, Qt::SizeBDiagCursor},
                                           EdgeHitCase{{799, 599}, Qt::BottomEdge | Qt::RightEdge, Qt::SizeFDiagCursor},
                                           EdgeHitCase{{12, 2}, Qt::TopEdge | Qt::LeftEdge, Qt::SizeFDiagCursor},
                                           EdgeHitCase{{2, 12}, Qt::TopEdge | Qt::LeftEdge, Qt::SizeFDiagCursor},
                                           EdgeHitCase{{796, 590}, Qt::BottomEdge | Qt::RightEdge, Qt::SizeFDiagCursor},
                                           EdgeHitCase{{20, 2}, Qt::TopEdge, Qt::SizeVerCursor},
                                           EdgeHitCase{{4, 583}, Qt::LeftEdge, Qt::SizeHorCursor},
                                           EdgeHitCase{{5, 5}, {}, Qt::ArrowCursor},
                                           EdgeHitCase{{400, 300}, {}, Qt::ArrowCursor},
                                           EdgeHitCase{{800, 300}, {}, Qt::ArrowCursor},
                                           EdgeHitCase{{-1, 0}, {}, Qt::ArrowCursor}));

struct DragResizeCase {
    Qt::Edges edges;
    QPoint delta;
    QRect expected;
};

class DragResize : public ::testing::TestWithParam<DragResizeCase> {};

// From (100, 100, 800, 600), at least 400 x 300 and at most 1000 x 900.
TEST_P(DragResize, MovesTheDraggedSidesOnlyWithinTheLimits) {
    const DragResizeCase& c = GetParam();
    EXPECT_EQ(resizedGeometry(QRect(100, 100, 800, 600), c.edges, c.delta, QSize(400, 300), QSize(1000, 900)),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, DragResize,
    ::testing::Values(DragResizeCase{Qt::RightEdge, {50, 40}, {100, 100, 850, 600}},
                      DragResizeCase{Qt::LeftEdge, {50, 40}, {150, 100, 750, 600}},
                      DragResizeCase{Qt::LeftEdge, {-30, 0}, {70, 100, 830, 600}},
                      DragResizeCase{Qt::TopEdge, {9, 20}, {100, 120, 800, 580}},
                      DragResizeCase{Qt::BottomEdge, {0, -1000}, {100, 100, 800, 300}},
                      DragResizeCase{Qt::LeftEdge, {1000, 0}, {500, 100, 400, 600}},
                      DragResizeCase{Qt::TopEdge, {0, -500}, {100, -200, 800, 900}},
                      DragResizeCase{Qt::RightEdge, {1000, 0}, {100, 100, 1000, 600}},
                      DragResizeCase{Qt::TopEdge | Qt::LeftEdge, {-10, -10}, {90, 90, 810, 610}},
                      DragResizeCase{Qt::BottomEdge | Qt::RightEdge, {10, 20}, {100, 100, 810, 620}},
                      DragResizeCase{Qt::TopEdge | Qt::RightEdge, {10, 20}, {100, 120, 810, 580}},
                      DragResizeCase{Qt::BottomEdge | Qt::LeftEdge, {10, 20}, {110, 100, 790, 620}}));

} // namespace
} // namespace korvella
