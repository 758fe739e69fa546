#pragma once

#include <QHash>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace korvella {

// Node key to scene point: what a run starts from and what a screen hands back on a new graph.
using LayoutPositions = QHash<QString, QPointF>;

// The node keys of one layout run in node order, made once per run and shared by all its frames.
class LayoutKeyIndex {
public:
    LayoutKeyIndex() = default;
    explicit LayoutKeyIndex(QStringList keys);

    const QStringList& keys() const { return m_keys; }
    int size() const { return static_cast<int>(m_keys.size()); }
    // -1 when the key is not in the run.
    int indexOf(const QString& key) const { return m_indexByKey.value(key, -1); }

private:
    QStringList m_keys;
    QHash<QString, int> m_indexByKey;
};

// The positions a layout publishes: the run's shared keys and one point per key in that order, plus
// whether the layout has settled and the summed movement of its last step.
class LayoutFrame {
public:
    LayoutFrame();
    LayoutFrame(std::shared_ptr<const LayoutKeyIndex> keys, std::vector<QPointF> points, bool converged,
                double movement);
    // The frame with no positions, converged: what an empty graph lays out to.
    static LayoutFrame emptyConverged();
    // A frame over these keys (in their order) at the given positions, one index made for it.
    static LayoutFrame fromPositions(const QStringList& keys, const LayoutPositions& positions, bool converged,
                                     double movement);

    const std::shared_ptr<const LayoutKeyIndex>& keyIndex() const { return m_keys; }
    const std::vector<QPointF>& points() const { return m_points; }
    bool converged() const { return m_converged; }
    double movement() const { return m_movement; }
    int size() const { return static_cast<int>(m_points.size()); }
    bool isEmpty() const { return m_points.empty(); }
    const QString& keyAt(int i) const { return m_keys->keys()[i]; }
    std::optional<QPointF> positionOf(const QString& key) const;
    bool contains(const QString& key) const { return m_keys && m_keys->indexOf(key) >= 0; }
    LayoutPositions positions() const;

    // This frame with `key` at `point` (added at the end when the run does not know it).
    LayoutFrame withPoint(const QString& key, QPointF point, bool converged) const;
    // Every pinned point laid over this frame (added when missing).
    LayoutFrame withPins(const LayoutPositions& pinned) const;

    // Same keys in the same order (shared index or equal lists), same points, flags and movement.
    friend bool operator==(const LayoutFrame& a, const LayoutFrame& b);

private:
    std::shared_ptr<const LayoutKeyIndex> m_keys;
    std::vector<QPointF> m_points;
    bool m_converged = false;
    double m_movement = 0;
};

} // namespace korvella
