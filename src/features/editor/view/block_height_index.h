#pragma once
// Heights of the editor's top-level blocks with their running sums, so the block at a y and the top of a block
// are found in O(log n) and one block's new height costs O(log n) too.

#include <vector>

namespace korvella {

class BlockHeightIndex {
public:
    void reset(const std::vector<int>& heights);
    int count() const { return static_cast<int>(m_heights.size()); }
    int height(int index) const { return m_heights[static_cast<std::size_t>(index)]; }
    void setHeight(int index, int height);
    // The sum of the heights of the blocks before `index` (0..count).
    int top(int index) const;
    int total() const { return m_total; }
    // The block covering `y`: the last one whose top is at or above it; 0 above the first, count - 1 below the last;
    // -1 when there is no block.
    int indexAt(int y) const;

private:
    std::vector<int> m_heights;
    std::vector<int> m_tree; // Fenwick tree, 1-based
    int m_total = 0;
    int m_topBit = 0;
};

} // namespace korvella
