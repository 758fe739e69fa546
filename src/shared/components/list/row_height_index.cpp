/*
 * Keeps one height for each row together with a Fenwick tree of their sums, so row tops and the
 * row at an offset are found in logarithmic time. A single height change updates the tree in
 * place. Inserting, removing or moving rows shifts the positions its nodes cover, so these rebuild
 * it in linear time. A flag for each row tells measured heights from estimates, which setEstimate
 * may still replace.
 */
#include "shared/components/list/row_height_index.h"

#include <algorithm>

namespace korvella {

void RowHeightIndex::reset(int count, int estimate) {
    m_estimate = std::max(1, estimate);
    m_heights.assign(size_t(std::max(0, count)), m_estimate);
    m_measured.assign(size_t(std::max(0, count)), false);
    // Equal heights need no summing: node i covers (i & -i) rows.
    const int n = this->count();
    m_tree.resize(size_t(n) + 1);
    m_tree[0] = 0;
    // With an estimate of 48, node 6 covers two rows (6 & -6 is 2) and holds 96.
    for (int i = 1; i <= n; ++i)
        m_tree[size_t(i)] = (long long)m_estimate * (i & -i);
    m_step = 1;
    while (m_step * 2 <= n)
        m_step *= 2;
}

void RowHeightIndex::rebuild() {
    const int n = count();
    m_tree.assign(size_t(n) + 1, 0);
    // Each node is complete when reached, since its children have lower indexes, and passes its
    // sum to its parent once.
    for (int i = 1; i <= n; ++i) {
        m_tree[size_t(i)] += m_heights[size_t(i - 1)];
        const int parent = i + (i & -i);
        if (parent <= n)
            m_tree[size_t(parent)] += m_tree[size_t(i)];
    }
    m_step = 1;
    while (m_step * 2 <= n)
        m_step *= 2;
}

void RowHeightIndex::add(int row, long long delta) {
    for (int i = row + 1; i <= count(); i += i & -i)
        m_tree[size_t(i)] += delta;
}

// The row must be in range; it isn't checked. The row counts as measured even when the height
// equals the estimate, so later estimates leave it alone.
int RowHeightIndex::setHeight(int row, int height) {
    height = std::max(0, height);
    m_measured[size_t(row)] = true;
    const int delta = height - m_heights[size_t(row)];
    if (delta != 0) {
        m_heights[size_t(row)] = height;
        add(row, delta);
    }
    return delta;
}

long long RowHeightIndex::top(int row) const {
    long long sum = 0;
    for (int i = std::min(row, count()); i > 0; i -= i & -i)
        sum += m_tree[size_t(i)];
    return sum;
}

int RowHeightIndex::rowAt(long long offset) const {
    const int n = count();
    if (n == 0)
        return -1;
    if (offset <= 0)
        return 0;
    // Fenwick descent: the largest position whose prefix sum is <= offset.
    int pos = 0;
    long long rest = offset;
    // With three rows of 48 and offset 100, step 2 takes 96 and leaves 4, then step 1 fails as 48
    // is over 4: row 2. An offset on a boundary belongs to the row below it, and one past the end
    // is clamped to the last row.
    for (int step = m_step; step > 0; step /= 2) {
        const int next = pos + step;
        if (next <= n && m_tree[size_t(next)] <= rest) {
            pos = next;
            rest -= m_tree[size_t(next)];
        }
    }
    return std::min(pos, n - 1);
}

void RowHeightIndex::insert(int first, int n, int estimate) {
    first = std::clamp(first, 0, count());
    m_heights.insert(m_heights.begin() + first, size_t(n), std::max(1, estimate));
    m_measured.insert(m_measured.begin() + first, size_t(n), false);
    rebuild();
}

void RowHeightIndex::remove(int first, int n) {
    first = std::clamp(first, 0, count());
    n = std::clamp(n, 0, count() - first);
    m_heights.erase(m_heights.begin() + first, m_heights.begin() + first + n);
    m_measured.erase(m_measured.begin() + first, m_measured.begin() + first + n);
    rebuild();
}

void RowHeightIndex::move(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= count() || to >= count())
        return;
    const int h = m_heights[size_t(from)];
    const bool m = m_measured[size_t(from)];
    m_heights.erase(m_heights.begin() + from);
    m_measured.erase(m_measured.begin() + from);
    // The target is an index after the removal: moving 1 to 3 in a, b, c, d gives a, c, d, b.
    m_heights.insert(m_heights.begin() + to, h);
    m_measured.insert(m_measured.begin() + to, m);
    rebuild();
}

void RowHeightIndex::setEstimate(int estimate) {
    estimate = std::max(1, estimate);
    if (estimate == m_estimate)
        return;
    m_estimate = estimate;
    bool changed = false;
    for (size_t i = 0; i < m_heights.size(); ++i) {
        if (!m_measured[i] && m_heights[i] != estimate) {
            m_heights[i] = estimate;
            changed = true;
        }
    }
    if (changed)
        rebuild();
}

} // namespace korvella
