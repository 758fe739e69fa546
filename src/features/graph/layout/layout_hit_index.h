#pragma once

#include "features/graph/layout/layout_frame.h"
#include "features/graph/layout/layout_quad_tree.h"

#include <QPointF>

#include <optional>

namespace korvella {

// The nodes of a frame in a quadtree, for finding the node under the pointer. Built when a pointer
// event needs it, not for every frame.
class LayoutHitIndex {
public:
    LayoutHitIndex() = default;
    explicit LayoutHitIndex(const LayoutFrame& frame) { rebuild(frame); }

    void rebuild(const LayoutFrame& frame);
    // Whether this index was built from exactly that frame's points.
    bool isBuiltFrom(const LayoutFrame& frame) const { return m_frame == frame; }
    // The key of the nearest node strictly closer than `radius` to the scene point, if any.
    std::optional<QString> nearestWithin(QPointF scenePoint, double radius) const;

private:
    LayoutFrame m_frame;
    LayoutQuadTree m_tree;
};

} // namespace korvella
