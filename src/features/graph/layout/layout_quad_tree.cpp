/*
 * Sorts points into nested quarters of a rectangle, so that searches can pass over whole regions.
 * Quads and entries refer to each other by position in two vectors, and a leaf chains its entries
 * through their next fields. insert() stores the entry, then insertInto() walks down from the
 * root, adding the point to the count and mean of the quads it passes and dividing full leaves.
 * reset() must come first: without a root, inserts are ignored and searches find nothing.
 */
#include "features/graph/layout/layout_quad_tree.h"

namespace korvella {

namespace {

bool quadContains(const QuadBounds& b, double x, double y) {
    // Written so that NaN falls outside.
    return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
}

double clampTo(double v, double lo, double hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

void LayoutQuadTree::reset(QuadBounds bounds) {
    m_quads.clear();
    m_entries.clear();
    Quad root;
    root.bounds = bounds;
    m_quads.push_back(root);
}

void LayoutQuadTree::insert(int index, double x, double y) {
    if (m_quads.empty() || !quadContains(m_quads.front().bounds, x, y))
        return;
    m_entries.push_back(Entry{index, x, y, -1});
    insertInto(0, static_cast<int>(m_entries.size()) - 1);
}

void LayoutQuadTree::insertInto(int quad, int entry) {
    const Entry& e = m_entries[static_cast<std::size_t>(entry)];
    const double x = e.x;
    const double y = e.y;
    int qi = quad;
    for (;;) {
        Quad& q = m_quads[static_cast<std::size_t>(qi)];
        q.mass += 1;
        if (q.mass == 1) {
            q.centreX = x;
            q.centreY = y;
        } else {
            // The mass already includes the new point, so the old mean is weighted with one less:
            // a mean of 3 over two points and a new 9 give (3 * 2 + 9) / 3 = 5.
            q.centreX = (q.centreX * (q.mass - 1) + x) / q.mass;
            q.centreY = (q.centreY * (q.mass - 1) + y) / q.mass;
        }
        if (!q.divided()) {
            // The fifth point divides a leaf. At the depth limit a leaf takes any number of
            // points, so coincident ones cannot divide it forever.
            if (q.pointCount < kCapacity || q.depth >= kMaxDepth) {
                append(qi, entry);
                return;
            }
            subdivide(qi);
        }
        // subdivide() grows m_quads and may move its elements, so q must not be used after it and
        // the quad is looked up again.
        const Quad& parent = m_quads[static_cast<std::size_t>(qi)];
        const double midX = parent.bounds.left + (parent.bounds.right - parent.bounds.left) / 2;
        const double midY = parent.bounds.top + (parent.bounds.bottom - parent.bounds.top) / 2;
        // The offset matches the child order: in bounds 0 to 8 the point (5, 1) gets 1, and (4,
        // 4), on both mid lines, gets 3.
        const int child = parent.firstChild + (x >= midX ? 1 : 0) + (y >= midY ? 2 : 0);
        if (!quadContains(m_quads[static_cast<std::size_t>(child)].bounds, x, y))
            return; // only when rounding put the mid line on the point's wrong side
        qi = child;
    }
}

void LayoutQuadTree::append(int quad, int entry) {
    Quad& q = m_quads[static_cast<std::size_t>(quad)];
    m_entries[static_cast<std::size_t>(entry)].next = -1;
    if (q.lastPoint < 0)
        q.firstPoint = entry;
    else
        m_entries[static_cast<std::size_t>(q.lastPoint)].next = entry;
    q.lastPoint = entry;
    ++q.pointCount;
}

void LayoutQuadTree::subdivide(int quad) {
    // Copied out, because adding the children can move the quads in memory.
    const QuadBounds b = m_quads[static_cast<std::size_t>(quad)].bounds;
    const int depth = m_quads[static_cast<std::size_t>(quad)].depth + 1;
    const double midX = b.left + (b.right - b.left) / 2;
    const double midY = b.top + (b.bottom - b.top) / 2;
    const int first = static_cast<int>(m_quads.size());
    const QuadBounds children[4] = {{b.left, b.top, midX, midY},
                                    {midX, b.top, b.right, midY},
                                    {b.left, midY, midX, b.bottom},
                                    {midX, midY, b.right, b.bottom}};
    for (const QuadBounds& cb : children) {
        Quad child;
        child.bounds = cb;
        child.depth = depth;
        m_quads.push_back(child);
    }
    Quad& q = m_quads[static_cast<std::size_t>(quad)];
    // The list is detached before its points move on: a divided quad holds none itself and keeps
    // only its totals.
    int entry = q.firstPoint;
    q.firstChild = first;
    q.firstPoint = -1;
    q.lastPoint = -1;
    q.pointCount = 0;
    while (entry >= 0) {
        // Read before insertInto(), whose append() sets next to -1 and would cut the walk short.
        const int next = m_entries[static_cast<std::size_t>(entry)].next;
        const Entry& e = m_entries[static_cast<std::size_t>(entry)];
        const int child = first + (e.x >= midX ? 1 : 0) + (e.y >= midY ? 2 : 0);
        // The parent already counts the point; the child adds it to its own mass and centre.
        if (quadContains(m_quads[static_cast<std::size_t>(child)].bounds, e.x, e.y))
            insertInto(child, entry);
        entry = next;
    }
}

void LayoutQuadTree::queryRect(const QuadBounds& rect, std::vector<int>& out) const {
    if (m_quads.empty())
        return;
    // Depth-first in nw, ne, sw, se order, the held points of a quad before its children.
    int stack[4 * (kMaxDepth + 2)];
    // A popped quad pushes at most four, a net three per level, so 32 dividing levels need 1 + 3 *
    // 32 = 97 of the 136 slots.
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Quad& q = m_quads[static_cast<std::size_t>(stack[--top])];
        if (q.mass == 0)
            continue;
        const QuadBounds& b = q.bounds;
        if (b.right <= rect.left || rect.right <= b.left || b.bottom <= rect.top || rect.bottom <= b.top)
            continue;
        for (int e = q.firstPoint; e >= 0; e = m_entries[static_cast<std::size_t>(e)].next) {
            const Entry& p = m_entries[static_cast<std::size_t>(e)];
            if (rect.left <= p.x && p.x < rect.right && rect.top <= p.y && p.y < rect.bottom)
                out.push_back(p.index);
        }
        if (q.divided())
            for (int c = 3; c >= 0; --c)
                stack[top++] = q.firstChild + c;
    }
}

int LayoutQuadTree::nearestWithin(double x, double y, double radius) const {
    if (m_quads.empty())
        return -1;
    double best = radius;
    int bestIndex = -1;
    // Quads are ruled out against the starting radius, while best shrinks with each closer point:
    // radius 5 with points at 4 and then 3 ends at 3.
    const double limit = radius * radius;
    int stack[4 * (kMaxDepth + 2)];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Quad& q = m_quads[static_cast<std::size_t>(stack[--top])];
        // The clamped point is the quad's closest to the target, or the target itself when inside,
        // so no point held there can be nearer than it.
        const double cx = clampTo(x, q.bounds.left, q.bounds.right);
        const double cy = clampTo(y, q.bounds.top, q.bounds.bottom);
        if ((cx - x) * (cx - x) + (cy - y) * (cy - y) > limit)
            continue;
        for (int e = q.firstPoint; e >= 0; e = m_entries[static_cast<std::size_t>(e)].next) {
            const Entry& p = m_entries[static_cast<std::size_t>(e)];
            const double d = std::hypot(p.x - x, p.y - y);
            if (d < best) {
                best = d;
                bestIndex = p.index;
            }
        }
        if (q.divided())
            for (int c = 3; c >= 0; --c)
                stack[top++] = q.firstChild + c;
    }
    return bestIndex;
}

} // namespace korvella
