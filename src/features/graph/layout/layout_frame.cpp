/*
 * Holds a layout's node positions as a key index and a parallel list of points, where point i
 * belongs to key i. The index is immutable and held through a shared pointer, so frames can share
 * it and a copy duplicates only the points and two values. Lookups go from key to index to point.
 * withPoint() and withPins() return changed copies and leave the frame they are called on as it
 * was.
 */
#include "features/graph/layout/layout_frame.h"

namespace korvella {

namespace {

const std::shared_ptr<const LayoutKeyIndex>& noKeys() {
    static const auto empty = std::make_shared<const LayoutKeyIndex>();
    return empty;
}

} // namespace

LayoutKeyIndex::LayoutKeyIndex(QStringList keys)
    : m_keys(std::move(keys)) {
    m_indexByKey.reserve(m_keys.size());
    // A key listed twice keeps both places in the list, but indexOf() gives the later one, because
    // insert() replaces the value.
    for (int i = 0; i < m_keys.size(); ++i)
        m_indexByKey.insert(m_keys[i], i);
}

LayoutFrame::LayoutFrame()
    : m_keys(noKeys()) {}

LayoutFrame::LayoutFrame(std::shared_ptr<const LayoutKeyIndex> keys, std::vector<QPointF> points, bool converged,
                         double movement)
    : m_keys(keys ? std::move(keys) : noKeys())
    , m_points(std::move(points))
    , m_converged(converged)
    , m_movement(movement) {
    // Keeps one point per key: missing points are filled in at (0, 0) and surplus ones dropped, so
    // an index from the key list is valid here too.
    m_points.resize(static_cast<std::size_t>(m_keys->size()));
}

LayoutFrame LayoutFrame::emptyConverged() {
    return LayoutFrame(noKeys(), {}, true, 0);
}

LayoutFrame LayoutFrame::fromPositions(const QStringList& keys, const LayoutPositions& positions, bool converged,
                                       double movement) {
    QStringList present;
    std::vector<QPointF> points;
    for (const QString& key : keys) {
        const auto it = positions.constFind(key);
        // A key without a position is left out of both lists, which keeps them aligned: a, b, c
        // with b unplaced give a at 0 and c at 1.
        if (it == positions.constEnd())
            continue;
        present.append(key);
        points.push_back(*it);
    }
    return LayoutFrame(std::make_shared<const LayoutKeyIndex>(std::move(present)), std::move(points), converged,
                       movement);
}

std::optional<QPointF> LayoutFrame::positionOf(const QString& key) const {
    if (!m_keys)
        return std::nullopt;
    const int i = m_keys->indexOf(key);
    if (i < 0)
        return std::nullopt;
    return m_points[static_cast<std::size_t>(i)];
}

LayoutPositions LayoutFrame::positions() const {
    LayoutPositions out;
    out.reserve(static_cast<qsizetype>(m_points.size()));
    for (int i = 0; i < size(); ++i)
        out.insert(keyAt(i), m_points[static_cast<std::size_t>(i)]);
    return out;
}

LayoutFrame LayoutFrame::withPoint(const QString& key, QPointF point, bool converged) const {
    LayoutPositions one;
    one.insert(key, point);
    LayoutFrame out = withPins(one);
    out.m_converged = converged;
    return out;
}

LayoutFrame LayoutFrame::withPins(const LayoutPositions& pinned) const {
    LayoutFrame out = *this;
    if (pinned.isEmpty())
        return out;
    QStringList added;
    std::vector<QPointF> addedPoints;
    for (auto it = pinned.constBegin(); it != pinned.constEnd(); ++it) {
        const int i = m_keys ? m_keys->indexOf(it.key()) : -1;
        if (i >= 0) {
            out.m_points[static_cast<std::size_t>(i)] = it.value();
        } else {
            added.append(it.key());
            addedPoints.push_back(it.value());
        }
    }
    if (!added.isEmpty()) {
        // Rare: a pin of a node this run does not lay out. Keep the run's order, the pins after it.
        QStringList keys = m_keys ? m_keys->keys() : QStringList();
        keys.append(added);
        out.m_points.insert(out.m_points.end(), addedPoints.begin(), addedPoints.end());
        // The old index may be shared with other frames, so a longer one is built: with keys a, b
        // and a pin for z, z gets index 2.
        out.m_keys = std::make_shared<const LayoutKeyIndex>(std::move(keys));
    }
    return out;
}

bool operator==(const LayoutFrame& a, const LayoutFrame& b) {
    if (a.m_converged != b.m_converged || a.m_movement != b.m_movement || a.m_points != b.m_points)
        return false;
    // Pointer equality spares the string comparison for frames that share an index.
    return a.m_keys == b.m_keys || a.m_keys->keys() == b.m_keys->keys();
}

} // namespace korvella
