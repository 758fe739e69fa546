/*
 * Finds the node near a scene point by putting a frame's points in a quadtree under their frame
 * indices. rebuild() keeps a copy of the frame beside the tree, so that an index the tree finds
 * can be turned back into a key.
 */
#include "features/graph/layout/layout_hit_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvella {

void LayoutHitIndex::rebuild(const LayoutFrame& frame) {
    m_frame = frame;
    const auto& points = frame.points();
    if (points.empty()) {
        m_tree.reset(QuadBounds{});
        return;
    }
    constexpr double inf = std::numeric_limits<double>::infinity();
    double left = inf, right = -inf, top = inf, bottom = -inf;
    for (const QPointF& p : points) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            continue;
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    // The limits are still crossed when no point was finite, so the tree gets zero-size bounds
    // that hold nothing.
    if (left > right) {
        m_tree.reset(QuadBounds{});
        return;
    }
    // Right and bottom are exclusive: a margin keeps the outermost nodes inside.
    m_tree.reset(QuadBounds{left - 1, top - 1, right + 1, bottom + 1});
    for (int i = 0; i < frame.size(); ++i)
        m_tree.insert(i, points[static_cast<std::size_t>(i)]);
}

std::optional<QString> LayoutHitIndex::nearestWithin(QPointF scenePoint, double radius) const {
    const int i = m_tree.nearestWithin(scenePoint.x(), scenePoint.y(), radius);
    if (i < 0)
        return std::nullopt;
    return m_frame.keyAt(i);
}

} // namespace korvella
