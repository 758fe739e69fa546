/*
 * Keeps block heights in a Fenwick tree so that prefix sums, single updates and the search by y
 * each take logarithmic time. reset must run first to size the tree; the other methods rely on its
 * layout.
 */
#include "features/editor/view/block_height_index.h"

namespace korvella {

void BlockHeightIndex::reset(const std::vector<int>& heights) {
    m_heights = heights;
    const std::size_t n = heights.size();
    m_tree.assign(n + 1, 0);
    m_total = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        m_tree[i] += heights[i - 1];
        m_total += heights[i - 1];
        // `i & (~i + 1)` is the lowest set bit: 6 gives 2, so its parent is 8. Passing each
        // finished sum upward builds the tree in linear time.
        const std::size_t parent = i + (i & (~i + 1));
        if (parent <= n)
            m_tree[parent] += m_tree[i];
    }
    m_topBit = 1;
    while (m_topBit * 2 <= static_cast<int>(n))
        m_topBit *= 2;
}

void BlockHeightIndex::setHeight(int index, int height) {
    if (index < 0 || index >= count())
        return;
    const int delta = height - m_heights[static_cast<std::size_t>(index)];
    if (delta == 0)
        return;
    m_heights[static_cast<std::size_t>(index)] = height;
    m_total += delta;
    for (std::size_t i = static_cast<std::size_t>(index) + 1; i < m_tree.size(); i += i & (~i + 1))
        m_tree[i] += delta;
}

int BlockHeightIndex::top(int index) const {
    int sum = 0;
    for (std::size_t i = static_cast<std::size_t>(index < count() ? index : count()); i > 0; i -= i & (~i + 1))
        sum += m_tree[i];
    return sum;
}

int BlockHeightIndex::indexAt(int y) const {
    if (m_heights.empty())
        return -1;
    if (y < 0)
        return 0;
    // Descend the tree for the number of blocks whose running sum stays at or below y.
    std::size_t position = 0;
    int remaining = y;
    // With heights 10, 20, 30 and y 30, bit 2 takes the first two blocks (sum 30) and bit 1 fails,
    // giving index 2.
    for (int bit = m_topBit; bit > 0; bit /= 2) {
        const std::size_t next = position + static_cast<std::size_t>(bit);
        if (next < m_tree.size() && m_tree[next] <= remaining) {
            position = next;
            remaining -= m_tree[next];
        }
    }
    const int index = static_cast<int>(position);
    return index < count() ? index : count() - 1;
}

} // namespace korvella
