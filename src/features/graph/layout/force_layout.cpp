/*
 * Places a graph's nodes by simulating forces, one step per call. seed fills flat arrays with one
 * slot per node and must come before the other calls have nodes to work on. Each step builds a
 * quadtree, gathers repulsion, spring pulls and a pull to the centroid in the force arrays, turns
 * them into damped and capped moves, and then pushes overlapping nodes apart. The tree serves both
 * the repulsion and the collision queries. In large graphs these two passes run on pool threads
 * that write separate slots; the rest runs in node or edge order, which keeps the frames
 * repeatable.
 */
#include "features/graph/layout/force_layout.h"

#include "features/graph/layout/layout_random.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvella {

namespace {

// In radians, about 137.5 degrees; turning each node by this much from the one before avoids
// visible spokes.
constexpr double kGoldenAngle = 2.399963229728653;
constexpr double kCollisionPadding = 20;
// Must be at least the largest value graphNodeRadius returns, since findNeighbours sizes its
// search square with it; a bigger radius would let overlapping pairs go unnoticed.
constexpr double kLargestRadius = 36;

} // namespace

// The degree picks the base and the graph's size shrinks it: degree 7 among 300 nodes gives 28 *
// 0.75 = 21.
double graphNodeRadius(int degree, int nodeCount) {
    const double base = degree <= 2 ? 14 : degree <= 5 ? 20 : degree <= 10 ? 28 : 36;
    const double scale = nodeCount <= 200 ? 1 : nodeCount <= 500 ? 0.75 : 0.6;
    return base * scale;
}

QPointF coincidentPairDirection(double u1, double u2, std::uint64_t pairSeed) {
    const double dx = (u1 - 0.5) * 2;
    const double dy = (u2 - 0.5) * 2;
    // The result is not normalised. The caller divides by its length, so a vector near zero must
    // not be returned.
    if (std::sqrt(dx * dx + dy * dy) > 1e-9)
        return {dx, dy};
    // The seed's upper 53 bits times 2^-53 give a fraction in [0, 1), which is then spread over
    // the full circle.
    const double angle = static_cast<double>(pairSeed >> 11) * 0x1.0p-53 * 2 * std::numbers::pi;
    return {std::cos(angle), std::sin(angle)};
}

// The factor multiplies the velocity, so a lower one brakes harder. It falls by 0.001 a step from
// step 20 and rests at 0.75 from step 120.
double ForceLayout::dampingAt(int iteration) {
    return iteration < 20 ? 0.85 : std::max(0.75, 0.85 - (iteration - 20) * 0.001);
}

// Full speed up to step 30, 4 at step 130, and the floor of 2.4 from step 170.
double ForceLayout::speedLimitAt(int iteration) {
    return iteration < 30 ? 8 : 8 * std::max(0.3, 1 - (iteration - 30) * 0.005);
}

void ForceLayout::seed(const LayoutGraphSpec& graph) {
    const std::size_t n = graph.nodes.size();
    // A key's index here is its node's slot in every array below.
    m_keys = std::make_shared<const LayoutKeyIndex>(graph.nodeKeys());
    for (auto* v : {&m_x, &m_y, &m_vx, &m_vy, &m_fx, &m_fy, &m_mass, &m_radius}) {
        v->assign(n, 0.0);
    }
    m_pinned.assign(n, 0);
    m_keyHash.assign(n, 0);
    m_springs.clear();
    m_iteration = 0;
    if (n == 0) {
        // With nothing to place, a caller that steps until converged has no work to do.
        m_converged = true;
        m_lastMovement = 0;
        return;
    }

    // Only established edges count towards a node's mass; keys that are no node count without effect.
    QHash<QString, int> degree;
    degree.reserve(static_cast<qsizetype>(n));
    for (const LayoutEdgeSpec& e : graph.edges) {
        if (e.inferred)
            continue;
        ++degree[e.sourceKey()];
        ++degree[e.targetKey()];
    }

    // The fixed seed makes the start repeatable. Two numbers are drawn per node in node order, so
    // reordering the nodes changes their places.
    SplitMix64 random(kSeed);
    const double nd = static_cast<double>(n);
    // The disc's area grows with the node count: 100 nodes give 10 * 180 * 0.6 = 1080. The floor
    // of 300 applies up to 7 nodes.
    const double r = std::max(300.0, std::sqrt(nd) * kSpacing * 0.6);
    const double centre = 200 + r;
    for (std::size_t j = 0; j < n; ++j) {
        const double u1 = random.nextDouble();
        const double u2 = random.nextDouble();
        const double a = static_cast<double>(j) * kGoldenAngle;
        // The square root spreads the nodes evenly by area: of 100 nodes, j = 24 lies at
        // sqrt(0.25), half the disc's radius.
        const double rho = std::sqrt((static_cast<double>(j) + 1) / nd) * r;
        // The draws shift each coordinate by up to 7.5 either way, which breaks the spiral's
        // regularity.
        m_x[j] = std::cos(a) * rho + centre + (u1 - 0.5) * 15;
        m_y[j] = std::sin(a) * rho + centre + (u2 - 0.5) * 15;
        const QString& key = m_keys->keys()[static_cast<qsizetype>(j)];
        // Repulsion and the centroid pull are both scaled by the mass; without the 1 an unlinked
        // node would feel neither.
        m_mass[j] = degree.value(key, 0) + 1;
        m_keyHash[j] = layoutKeyHash(key);
    }
    const int count = static_cast<int>(n);
    for (std::size_t j = 0; j < n; ++j)
        m_radius[j] = graphNodeRadius(static_cast<int>(m_mass[j] - 1), count);

    // Inferred edges pull like established ones.
    m_springs.reserve(graph.edges.size());
    // An edge with an end outside the graph is dropped here, so step can use a spring's indices
    // unchecked. Repeated edges each add a spring and pull that much harder.
    for (const LayoutEdgeSpec& e : graph.edges) {
        const int s = m_keys->indexOf(e.sourceKey());
        const int t = m_keys->indexOf(e.targetKey());
        if (s >= 0 && t >= 0)
            m_springs.push_back(Spring{s, t});
    }
    m_converged = false;
    // No step has measured any movement yet, so the value must not look like rest.
    m_lastMovement = std::numeric_limits<double>::infinity();
}

void ForceLayout::seedKeepingPositions(const LayoutGraphSpec& graph, const LayoutPositions& previous) {
    // This also clears pins and velocities. Nodes without a usable previous position keep their
    // place on the spiral.
    seed(graph);
    for (auto it = previous.constBegin(); it != previous.constEnd(); ++it) {
        const int i = m_keys->indexOf(it.key());
        // One NaN would reach the centroid and through it every free node.
        if (i < 0 || !std::isfinite(it->x()) || !std::isfinite(it->y()))
            continue;
        m_x[ix(i)] = it->x();
        m_y[ix(i)] = it->y();
    }
}

void ForceLayout::pin(const QString& key, double x, double y) {
    const int i = m_keys->indexOf(key);
    if (i < 0 || !std::isfinite(x) || !std::isfinite(y))
        return;
    m_pinned[ix(i)] = 1;
    m_x[ix(i)] = x;
    m_y[ix(i)] = y;
    // The integration skips pinned nodes and so never clears their forces; zeroing here lets the
    // node start from rest when released.
    m_vx[ix(i)] = m_vy[ix(i)] = m_fx[ix(i)] = m_fy[ix(i)] = 0;
    m_converged = false;
}

void ForceLayout::release(const QString& key) {
    const int i = m_keys->indexOf(key);
    if (i < 0)
        return;
    m_pinned[ix(i)] = 0;
    // The step count goes on, so after step 300 the next step reports converged again unless
    // restart is called too.
    m_converged = false;
}

void ForceLayout::restart() {
    // Brings back the early damping and speed limit, and allows at least 60 steps before low
    // movement can end the run.
    m_iteration = 0;
    m_converged = false;
}

LayoutFrame ForceLayout::frame() const {
    std::vector<QPointF> points(m_x.size());
    for (std::size_t j = 0; j < m_x.size(); ++j)
        points[j] = QPointF(m_x[j], m_y[j]);
    // The points are copied, so later steps do not alter a frame already handed out; the key index
    // is shared.
    return LayoutFrame(m_keys, std::move(points), m_converged, m_lastMovement);
}

// Needs at least one node, as the minimum and maximum are dereferenced; step returns before this
// for an empty layout.
void ForceLayout::buildTree() {
    const auto [minX, maxX] = std::minmax_element(m_x.begin(), m_x.end());
    const auto [minY, maxY] = std::minmax_element(m_y.begin(), m_y.end());
    // The margin gives the root a real extent even when all nodes share one point.
    m_tree.reset(QuadBounds{*minX - 200, *minY - 200, *maxX + 200, *maxY + 200});
    for (std::size_t j = 0; j < m_x.size(); ++j)
        m_tree.insert(static_cast<int>(j), m_x[j], m_y[j]);
}

void ForceLayout::repulse() {
    // A compact copy of what the walk reads of each quad, so more of the tree stays in cache.
    const std::vector<LayoutQuadTree::Quad>& quads = m_tree.quads();
    m_bodies.resize(quads.size());
    for (std::size_t q = 0; q < quads.size(); ++q) {
        const double w = quads[q].bounds.width();
        // Bodies keep the quads' indices, so firstChild is valid in both arrays.
        m_bodies[q] = Body{quads[q].centreX, quads[q].centreY, quads[q].mass, w * w, quads[q].firstChild};
    }
    const std::size_t n = m_x.size();
    if (!m_sharesWork || n < kParallelRepulsionFrom) {
        repulseRange(0, n);
        return;
    }
    // Each node's push is summed alone over the same tree in the same order, so splitting the nodes among
    // threads changes no bit of the result.
    const std::size_t chunkCount = (n + kRepulsionChunk - 1) / kRepulsionChunk;
    m_chunkIndices.resize(chunkCount);
    for (std::size_t c = 0; c < chunkCount; ++c)
        m_chunkIndices[c] = c;
    // Blocks until every chunk is done, so the forces are complete before step adds the springs.
    // Rounding up covers a short last chunk: 2100 nodes make 5 chunks, the last from 2048 to 2099.
    QtConcurrent::blockingMap(m_chunkIndices, [this, n](std::size_t c) {
        repulseRange(c * kRepulsionChunk, std::min(n, (c + 1) * kRepulsionChunk));
    });
}

void ForceLayout::repulseRange(std::size_t begin, std::size_t end) {
    // The Barnes-Hut pass of LayoutQuadTree::visitBodies, unrolled here: it is most of a step. The opening test
    // compares squares (width / d < ratio as width² < ratio² d²).
    constexpr double kTheta2 = kTheta * kTheta;
    // Opening a quad takes one entry off and puts four on, so the stack grows by three a level;
    // the size relies on the tree keeping to kMaxDepth.
    int stack[4 * (LayoutQuadTree::kMaxDepth + 2)];
    for (std::size_t j = begin; j < end; ++j) {
        if (m_pinned[j])
            continue;
        const double px = m_x[j];
        const double py = m_y[j];
        const double k = m_mass[j] * kRepulsion;
        double fx = 0;
        double fy = 0;
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Body& q = m_bodies[static_cast<std::size_t>(stack[--top])];
            if (q.mass == 0)
                continue;
            const double dx = px - q.x;
            const double dy = py - q.y;
            const double d2 = dx * dx + dy * dy;
            if (q.mass == 1 && d2 < 1e-4)
                continue; // the node itself
            // A distant quad acts as one body at its centre. With width 100, a distance of 130
            // passes (10000 < 0.64 * 16900 = 10816), while 120 gives 9216 and the quad is opened.
            if (q.firstChild >= 0 && !(d2 > 0 && q.width2 < kTheta2 * d2)) {
                // Pushed last to first, so child 0 is taken first; the order fixes how the sum
                // rounds.
                for (int c = 3; c >= 0; --c)
                    stack[top++] = q.firstChild + c;
                continue;
            }
            if (d2 < 1)
                continue; // also what is too close to tell apart
            // The push k m / d² along the unit vector (dx, dy) / d, with one division.
            const double scale = k * q.mass / (d2 * std::sqrt(d2));
            // dx points from the body to the node, so this pushes away. For two single nodes of
            // mass 1 at distance 10 along x, scale is 1500 / 1000 = 1.5 and the push 15, which is
            // 1500 / 10².
            fx += dx * scale;
            fy += dy * scale;
        }
        m_fx[j] += fx;
        m_fy[j] += fy;
    }
}

void ForceLayout::findNeighbours(std::size_t begin, std::size_t end, Neighbours& out) const {
    out.indices.clear();
    out.offsets.clear();
    for (std::size_t a = begin; a < end; ++a) {
        // Written for pinned nodes too, whose range is then empty; skipping it would shift the
        // ranges of the nodes after them.
        out.offsets.push_back(static_cast<int>(out.indices.size()));
        if (m_pinned[a])
            continue;
        // Reaches as far as the largest possible partner could overlap: a radius of 14 gives 14 +
        // 36 + 20 = 70 each way.
        const double h = m_radius[a] + kLargestRadius + kCollisionPadding;
        m_tree.queryRect(QuadBounds{m_x[a] - h, m_y[a] - h, m_x[a] + h, m_y[a] + h}, out.indices);
    }
    // The closing offset ends the last node's range.
    out.offsets.push_back(static_cast<int>(out.indices.size()));
}

void ForceLayout::collide(int iteration) {
    const std::size_t n = m_x.size();
    // Only a node's own turn moves it, so the square each node asks the tree about is known before the pass:
    // the queries run first (shared among threads for large graphs), the pushes then in node order.
    const std::size_t chunkCount = (n + kRepulsionChunk - 1) / kRepulsionChunk;
    m_neighbours.resize(chunkCount);
    auto findChunk = [this, n](std::size_t c) {
        findNeighbours(c * kRepulsionChunk, std::min(n, (c + 1) * kRepulsionChunk), m_neighbours[c]);
    };
    if (!m_sharesWork || n < kParallelRepulsionFrom) {
        for (std::size_t c = 0; c < chunkCount; ++c)
            findChunk(c);
    } else {
        m_chunkIndices.resize(chunkCount);
        for (std::size_t c = 0; c < chunkCount; ++c)
            m_chunkIndices[c] = c;
        QtConcurrent::blockingMap(m_chunkIndices, findChunk);
    }
    // Runs on one thread, because a node's push depends on where earlier turns have left its
    // neighbours.
    for (std::size_t a = 0; a < n; ++a) {
        if (m_pinned[a])
            continue;
        const double ra = m_radius[a];
        // Must match the split used for the queries: node 1000 is entry 488 of chunk 1.
        const Neighbours& chunk = m_neighbours[a / kRepulsionChunk];
        const std::size_t local = a % kRepulsionChunk;
        const auto first = static_cast<std::size_t>(chunk.offsets[local]);
        const auto last = static_cast<std::size_t>(chunk.offsets[local + 1]);
        for (std::size_t f = first; f < last; ++f) {
            const int bi = chunk.indices[f];
            const auto b = static_cast<std::size_t>(bi);
            if (b == a)
                continue;
            const double need = m_radius[b] + ra + kCollisionPadding;
            double dx = m_x[b] - m_x[a];
            double dy = m_y[b] - m_y[a];
            double d = std::sqrt(dx * dx + dy * dy);
            if (d >= need)
                continue;
            // Too close for a reliable direction, so one is drawn from both keys' hashes and the
            // step. It is the same in every run but changes from step to step.
            if (d < 0.1) {
                const std::uint64_t pairSeed = layoutPairSeed(m_keyHash[a], m_keyHash[b], iteration);
                SplitMix64 random(pairSeed);
                // Drawn in its own statement because C++ leaves the evaluation order of arguments
                // open, and the two draws must not swap.
                const double u1 = random.nextDouble();
                const QPointF dir = coincidentPairDirection(u1, random.nextDouble(), pairSeed);
                dx = dir.x();
                dy = dir.y();
                d = std::sqrt(dx * dx + dy * dy);
            }
            // Removes 15% of the overlap per turn: radii 14 and 20 need 54, so at distance 34 the
            // push is 3. Only a moves; b, unless pinned, answers in its own turn.
            const double push = (need - d) * 0.15;
            m_x[a] -= dx / d * push;
            m_y[a] -= dy / d * push;
        }
    }
}

LayoutFrame ForceLayout::step() {
    const std::size_t n = m_x.size();
    if (n == 0)
        return LayoutFrame::emptyConverged();
    // Raised before use, so the first step is 1, as dampingAt and speedLimitAt expect.
    const int i = ++m_iteration;

    buildTree();
    repulse();

    for (const Spring& s : m_springs) {
        const auto a = static_cast<std::size_t>(s.source);
        const auto b = static_cast<std::size_t>(s.target);
        const double dx = m_x[b] - m_x[a];
        const double dy = m_y[b] - m_y[a];
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < 0.1)
            continue;
        // Grows slowly with length, and is weaker the heavier the source: at distance 100 with
        // source mass 4 it is 4.62 / 4 = 1.15. Both ends get the same pull, so swapping source and
        // target can change it.
        const double pull = std::log(d + 1) / std::max(1.0, m_mass[a]);
        const double ux = dx / d * pull;
        const double uy = dy / d * pull;
        if (!m_pinned[a]) {
            m_fx[a] += ux;
            m_fy[a] += uy;
        }
        if (!m_pinned[b]) {
            m_fx[b] -= ux;
            m_fy[b] -= uy;
        }
    }

    // The plain mean of all positions, pinned ones included, taken before any node moves in this
    // step.
    double mx = 0;
    double my = 0;
    for (std::size_t j = 0; j < n; ++j) {
        mx += m_x[j];
        my += m_y[j];
    }
    mx /= static_cast<double>(n);
    my /= static_cast<double>(n);
    for (std::size_t j = 0; j < n; ++j) {
        if (m_pinned[j])
            continue;
        const double dx = mx - m_x[j];
        const double dy = my - m_y[j];
        const double d = std::sqrt(dx * dx + dy * dy);
        // Avoids dividing by a tiny distance. Beyond it the pull is mass * kGravity however far
        // away the node is.
        if (d > 1) {
            const double g = m_mass[j] * kGravity;
            m_fx[j] += dx * g / d;
            m_fy[j] += dy * g / d;
        }
    }

    const double damping = dampingAt(i);
    const double limit = speedLimitAt(i);
    double movement = 0;
    for (std::size_t j = 0; j < n; ++j) {
        if (m_pinned[j])
            continue;
        double vx = (m_vx[j] + m_fx[j]) * damping;
        double vy = (m_vy[j] + m_fy[j]) * damping;
        const double s = std::sqrt(vx * vx + vy * vy);
        // Shortens the velocity to the limit and keeps its direction.
        if (s > limit) {
            vx = vx / s * limit;
            vy = vy / s * limit;
        }
        m_vx[j] = vx;
        m_vy[j] = vy;
        m_x[j] += vx;
        m_y[j] += vy;
        // The passes only add to the forces, so they must be zero when the next step begins.
        m_fx[j] = 0;
        m_fy[j] = 0;
        // Counts the distance moved by the velocity; the collision pushes that follow are not
        // included.
        movement += std::min(s, limit);
    }

    // The tree still holds the positions from before the integration.
    collide(i);

    m_lastMovement = movement;
    const double mean = movement / static_cast<double>(n);
    // The first 60 steps never count as rest, and step 301 ends a layout that keeps moving. Pinned
    // nodes add no movement but do count in the mean.
    m_converged = (i > 60 && mean < 0.1) || i > 300;
    return frame();
}

LayoutGraphSpec layoutGraphSpecOf(const GraphData& graph) {
    LayoutGraphSpec spec;
    spec.nodes.reserve(static_cast<std::size_t>(graph.nodes.size()));
    // The graph's node order is kept, and seed derives each node's slot and starting place from
    // it.
    for (const GraphNode& node : graph.nodes)
        spec.nodes.push_back(LayoutNodeSpec{node.id, node.type, static_cast<int>(node.connectionCount)});
    spec.edges.reserve(static_cast<std::size_t>(graph.edges.size()));
    for (const GraphEdge& edge : graph.edges)
        spec.edges.push_back(
            LayoutEdgeSpec{edge.sourceId, edge.sourceType, edge.targetId, edge.targetType, edge.isInferred()});
    return spec;
}

// Keys come in node order, so their positions match the array slots that seed fills.
QStringList LayoutGraphSpec::nodeKeys() const {
    QStringList keys;
    keys.reserve(static_cast<qsizetype>(nodes.size()));
    for (const LayoutNodeSpec& node : nodes)
        keys.append(node.key());
    return keys;
}

} // namespace korvella
