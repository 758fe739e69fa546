#pragma once

#include "shared/components/animation/curves.h"

#include <QPointF>

#include <vector>

namespace korvella {

inline double lerpValue(double a, double b, double t) {
    return a + (b - a) * t;
}
inline QPointF lerpValue(const QPointF& a, const QPointF& b, double t) {
    return a + (b - a) * t;
}

// A begin and an end value (a number or an offset in pixels) interpolated through a curve.
template <typename T> struct Tween {
    T begin{};
    T end{};
    Curve curve{};

    T at(double t) const { return lerpValue(begin, end, curve(t)); }
};

// Chained tweens, each taking a share of the input proportional to its weight.
class SequenceTween {
public:
    struct Item {
        double begin;
        double end;
        double weight;
    };
    explicit SequenceTween(std::vector<Item> items, Curve curve = {})
        : m_items(std::move(items))
        , m_curve(std::move(curve)) {}

    double at(double t) const {
        double total = 0;
        for (const Item& item : m_items)
            total += item.weight;
        if (m_items.empty() || total <= 0)
            return 0;
        const double x = m_curve(t);
        double start = 0;
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            const Item& item = m_items[i];
            const double share = item.weight / total;
            const bool last = i + 1 == m_items.size();
            if (x < start + share || last) {
                const double local = share > 0 ? (x - start) / share : 1.0;
                return lerpValue(item.begin, item.end, local);
            }
            start += share;
        }
        return m_items.back().end;
    }

private:
    std::vector<Item> m_items;
    Curve m_curve;
};

// The completion bounce of check-boxes and rows: 1 → 1.1 (40 %), 1.1 → 0.95 (30 %), 0.95 → 1 (30 %).
inline SequenceTween completionBounceTween() {
    return SequenceTween({{1.0, 1.1, 40}, {1.1, 0.95, 30}, {0.95, 1.0, 30}});
}

} // namespace korvella
