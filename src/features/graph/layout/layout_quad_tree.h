#pragma once

#include <QPointF>
#include <QRectF>

#include <cmath>
#include <cstdint>
#include <vector>

namespace korvella {

// Bounds of a quad: left and top inclusive, right and bottom exclusive.
struct QuadBounds {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double width() const { return right - left; }
};

// A region quadtree over point indices (capacity 4 a leaf, depth limit 32), kept in flat pools
// that reset() empties without freeing, so a layout rebuilds it every step without allocating.
// Each quad keeps the count and mean position of the points below it for the Barnes-Hut pass.
// Callers map indices to keys at their boundary (frames, pins, hit tests).
class LayoutQuadTree {
public:
    static constexpr int kCapacity = 4;
    static constexpr int kMaxDepth = 32;

    struct Quad {
        QuadBounds bounds;
        double mass = 0;
        double centreX = 0;
        double centreY = 0;
        int depth = 0;
        int firstChild = -1; // nw, then ne, sw, se; -1 while not divided
        int firstPoint = -1; // list of held points in insertion order
        int lastPoint = -1;
        int pointCount = 0;
        bool divided() const { return firstChild >= 0; }
    };
    struct Entry {
        int index;
        double x;
        double y;
        int next;
    };

    LayoutQuadTree() = default;
    explicit LayoutQuadTree(QuadBounds bounds) { reset(bounds); }

    // Empties the tree and gives the root new bounds; the pools keep their capacity.
    void reset(QuadBounds bounds);
    // A point outside the root's bounds (or not a number) is ignored.
    void insert(int index, double x, double y);
    void insert(int index, QPointF p) { insert(index, p.x(), p.y()); }

    // Appends the indices of the points with left <= x < right and top <= y < bottom.
    void queryRect(const QuadBounds& rect, std::vector<int>& out) const;
    // The index of the nearest point strictly closer than `radius`, or -1; of equally near points
    // the first visited wins.
    int nearestWithin(double x, double y, double radius) const;

    // The Barnes-Hut traversal from (px, py): `body(centreX, centreY, mass, distance)` for every quad
    // that acts as one body under the opening ratio `theta`; a lone point at (px, py) is the visitor
    // itself and is skipped.
    template <class Body> void visitBodies(double px, double py, double theta, Body&& body) const {
        if (!m_quads.empty())
            visit(0, px, py, theta, body);
    }

    const Quad& root() const { return m_quads.front(); }
    const std::vector<Quad>& quads() const { return m_quads; }
    bool isEmpty() const { return m_quads.empty() || m_quads.front().mass == 0; }

private:
    void insertInto(int quad, int entry);
    void subdivide(int quad);
    void append(int quad, int entry);

    template <class Body> void visit(int qi, double px, double py, double theta, Body& body) const {
        const Quad& q = m_quads[static_cast<std::size_t>(qi)];
        if (q.mass == 0)
            return;
        const double dx = px - q.centreX;
        const double dy = py - q.centreY;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (q.mass == 1 && d < 0.01)
            return;
        if (!q.divided() || (d > 0 && q.bounds.width() / d < theta)) {
            if (d > 0.01)
                body(q.centreX, q.centreY, q.mass, d);
            return;
        }
        for (int c = 0; c < 4; ++c)
            visit(q.firstChild + c, px, py, theta, body);
    }

    std::vector<Quad> m_quads;
    std::vector<Entry> m_entries;
};

} // namespace korvella
