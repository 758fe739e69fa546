#pragma once

#include "features/graph/layout/layout_frame.h"
#include "features/graph/layout/layout_messages.h"
#include "features/graph/layout/layout_quad_tree.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace korvella {

// The collision and drawing radius of a node with `degree` connections in a graph of `nodeCount` nodes.
double graphNodeRadius(int degree, int nodeCount);

// The direction that separates two coincident nodes: the random draws (u1, u2) in [0, 1) mapped to
// [-1, 1) per axis, or, when both land in the middle, a unit vector at an angle the pair seed gives.
QPointF coincidentPairDirection(double u1, double u2, std::uint64_t pairSeed);

// A stepped force simulation placing the nodes of a graph in the scene: golden-angle seeding, Barnes-Hut
// repulsion, logarithmic springs, a pull to the centroid, damped integration and a collision pass. It is
// plain computation, the same on any thread, and repeatable: one graph always gives the same frames.
// Nodes live in flat arrays addressed by index; keys appear only in frames, pins and releases.
class ForceLayout {
public:
    static constexpr double kSpacing = 180;
    static constexpr double kRepulsion = 1500;
    static constexpr double kGravity = 0.15;
    static constexpr double kTheta = 0.8;
    static constexpr std::uint64_t kSeed = 42;

    // Damping and speed limit of step `iteration` (counted from 1).
    static double dampingAt(int iteration);
    static double speedLimitAt(int iteration);

    // Discards any previous state and seeds nodes and springs from the graph.
    void seed(const LayoutGraphSpec& graph);
    // Seeds, then moves every node with a previous position there (velocities stay 0).
    void seedKeepingPositions(const LayoutGraphSpec& graph, const LayoutPositions& previous);
    void seed(const GraphData& graph) { seed(layoutGraphSpecOf(graph)); }
    void seedKeepingPositions(const GraphData& graph, const LayoutPositions& previous) {
        seedKeepingPositions(layoutGraphSpecOf(graph), previous);
    }

    // One step of the simulation; the caller steps until a frame reports converged.
    LayoutFrame step();

    // Whether large graphs share their repulsion and collision queries among the pool's threads (the default);
    // either way the frames are the same to the bit.
    void setSharesWork(bool shares) { m_sharesWork = shares; }

    // A key the layout does not hold is ignored; so is a point that is not a finite number.
    void pin(const QString& key, double x, double y);
    void release(const QString& key);
    // A reheat: the step count starts again, positions, velocities and pins stay.
    void restart();

    int nodeCount() const { return static_cast<int>(m_x.size()); }
    int springCount() const { return static_cast<int>(m_springs.size()); }
    int iteration() const { return m_iteration; }
    bool converged() const { return m_converged; }
    double lastMovement() const { return m_lastMovement; }
    int indexOf(const QString& key) const { return m_keys->indexOf(key); }
    QPointF position(int i) const { return {m_x[ix(i)], m_y[ix(i)]}; }
    QPointF velocity(int i) const { return {m_vx[ix(i)], m_vy[ix(i)]}; }
    double mass(int i) const { return m_mass[ix(i)]; }
    bool isPinned(int i) const { return m_pinned[ix(i)] != 0; }
    const std::shared_ptr<const LayoutKeyIndex>& keyIndex() const { return m_keys; }
    LayoutFrame frame() const;

private:
    static std::size_t ix(int i) { return static_cast<std::size_t>(i); }
    void buildTree();
    void repulse();
    void repulseRange(std::size_t begin, std::size_t end);
    // From this many nodes the repulsion is shared among the pool's threads, in chunks of nodes.
    static constexpr std::size_t kParallelRepulsionFrom = 2000;
    static constexpr std::size_t kRepulsionChunk = 512;
    void collide(int iteration);

    std::shared_ptr<const LayoutKeyIndex> m_keys = std::make_shared<const LayoutKeyIndex>();
    std::vector<double> m_x, m_y, m_vx, m_vy, m_fx, m_fy, m_mass, m_radius;
    std::vector<char> m_pinned;
    std::vector<std::uint64_t> m_keyHash;
    struct Spring {
        int source;
        int target;
    };
    std::vector<Spring> m_springs;
    bool m_sharesWork = true;
    int m_iteration = 0;
    bool m_converged = true;
    double m_lastMovement = 0;
    LayoutQuadTree m_tree;
    struct Body {
        double x, y, mass, width2;
        int firstChild;
    };
    std::vector<Body> m_bodies;
    // The tree's answers for the nodes of one chunk: node i's in indices[offsets[i] .. offsets[i + 1]).
    struct Neighbours {
        std::vector<int> indices;
        std::vector<int> offsets;
    };
    void findNeighbours(std::size_t begin, std::size_t end, Neighbours& out) const;
    std::vector<Neighbours> m_neighbours;
    std::vector<std::size_t> m_chunkIndices;
};

} // namespace korvella
