#pragma once

#include <cstddef>
#include <vector>

namespace korvella {

// Row heights with prefix sums in O(log n): the top of any row, the row at any offset, and single-row updates,
// so a list of 100,000 rows never walks all of them to scroll.
class RowHeightIndex {
public:
    // `count` rows of `estimate` pixels each, none measured yet.
    void reset(int count, int estimate);
    int count() const { return int(m_heights.size()); }

    int height(int row) const { return m_heights[std::size_t(row)]; }
    bool isMeasured(int row) const { return m_measured[std::size_t(row)]; }
    // Sets a measured height; returns the change in pixels.
    int setHeight(int row, int height);

    // Top of `row` (row == count() gives the total height).
    long long top(int row) const;
    long long total() const { return top(count()); }
    // The row containing `offset`, clamped to [0, count()-1]; -1 when empty.
    int rowAt(long long offset) const;

    void insert(int first, int count, int estimate);
    void remove(int first, int count);
    void move(int from, int to);

    int estimate() const { return m_estimate; }
    // New estimate for rows not measured yet (the mean of what has been measured keeps the scroll bar honest).
    void setEstimate(int estimate);

private:
    void rebuild();
    void add(int row, long long delta);

    std::vector<int> m_heights;
    std::vector<bool> m_measured;
    std::vector<long long> m_tree; // Fenwick tree, 1-based
    int m_estimate = 48;
    int m_step = 1; // highest power of two <= count, for the descent in rowAt
};

} // namespace korvella
