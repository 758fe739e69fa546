/*
 * Checks the index that maps between list rows and pixel offsets. One test applies random edits to
 * the index and to a plain vector alike and compares every row after each step; the other pins
 * down offsets outside the content and the split between estimated and measured heights.
 */
#include "shared/components/list/row_height_index.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

using korvella::RowHeightIndex;

namespace {

// Checks the index against plain prefix sums after random edits.
TEST(RowHeightIndex, AgreesWithPlainPrefixSumsThroughEdits) {
    RowHeightIndex index;
    index.reset(37, 10);
    std::vector<int> plain(37, 10);
    // The fixed seed makes a failing step reproducible.
    std::mt19937 rng(7);
    for (int step = 0; step < 300; ++step) {
        const int kind = int(rng() % 4);
        // An empty list is forced to insert, which also keeps the modulo below from dividing by
        // zero.
        if (kind == 0 || plain.empty()) {
            const int at = plain.empty() ? 0 : int(rng() % plain.size());
            index.insert(at, 3, 10);
            plain.insert(plain.begin() + at, 3, 10);
        } else if (kind == 1) {
            const int at = int(rng() % plain.size());
            index.remove(at, 1);
            plain.erase(plain.begin() + at);
        } else if (kind == 2) {
            const int at = int(rng() % plain.size());
            const int h = int(rng() % 90);
            index.setHeight(at, h);
            plain[size_t(at)] = h;
        } else {
            const int from = int(rng() % plain.size());
            const int to = int(rng() % plain.size());
            // The target index counts after the row has been taken out, as the erase and insert
            // below show.
            index.move(from, to);
            const int h = plain[size_t(from)];
            plain.erase(plain.begin() + from);
            plain.insert(plain.begin() + to, h);
        }
        ASSERT_EQ(index.count(), int(plain.size()));
        long long top = 0;
        for (int r = 0; r < index.count(); ++r) {
            ASSERT_EQ(index.top(r), top) << "step " << step << " row " << r;
            // A row of height 0 covers no offset, so rowAt cannot return it. Other rows cover
            // their top up to, but not including, the next top.
            if (plain[size_t(r)] > 0) {
                ASSERT_EQ(index.rowAt(top), r);
                ASSERT_EQ(index.rowAt(top + plain[size_t(r)] - 1), r);
            }
            top += plain[size_t(r)];
        }
        ASSERT_EQ(index.total(), top);
    }
}

TEST(RowHeightIndex, EdgesOfTheOffsetRange) {
    RowHeightIndex index;
    // With no rows there is nothing to clamp to, so the answer is -1.
    EXPECT_EQ(index.rowAt(0), -1);
    index.reset(4, 25);
    // Four rows of 25 cover 0 to 99; offsets before or after that clamp to the first or last row.
    EXPECT_EQ(index.rowAt(-10), 0);
    EXPECT_EQ(index.rowAt(99), 3);
    EXPECT_EQ(index.rowAt(100000), 3);
    EXPECT_FALSE(index.isMeasured(2));
    // setHeight returns the change, here 40 - 25.
    EXPECT_EQ(index.setHeight(2, 40), 15);
    EXPECT_TRUE(index.isMeasured(2));
    index.setEstimate(30); // measured rows keep their height
    EXPECT_EQ(index.height(2), 40);
    EXPECT_EQ(index.total(), 30 * 3 + 40);
}

} // namespace
