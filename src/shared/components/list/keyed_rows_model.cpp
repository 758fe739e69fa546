/*
 * Marks a longest strictly increasing subsequence of a sequence, and counts the unbroken groups of
 * entries outside such a marking.
 */
#include "shared/components/list/keyed_rows_model.h"

namespace korvella {

QVector<bool> longestIncreasingRun(const QVector<int>& sequence) {
    QVector<int> tails; // index into sequence of the smallest tail of each length
    QVector<int> parents(sequence.size(), -1);
    for (int i = 0; i < sequence.size(); ++i) {
        // Finds the first length whose tail is not smaller than this value. An equal value
        // replaces that tail, which keeps the run strictly increasing.
        const auto it = std::lower_bound(tails.begin(), tails.end(), sequence[i],
                                         [&sequence](int index, int value) { return sequence[index] < value; });
        const int length = int(it - tails.begin());
        if (length > 0)
            parents[i] = tails[length - 1];
        if (it == tails.end())
            tails.append(i);
        else
            *it = i;
    }
    QVector<bool> keep(sequence.size(), false);
    // Walks back from the longest run's tail: 2, 0, 1 marks the entries 0 and 1.
    for (int i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = parents[i])
        keep[i] = true;
    return keep;
}

// A run is counted at its first entry: false, false, true, false gives 2.
int changeRunsOf(const QVector<bool>& staying) {
    int runs = 0;
    for (int i = 0; i < staying.size(); ++i)
        if (!staying[i] && (i == 0 || staying[i - 1]))
            ++runs;
    return runs;
}

} // namespace korvella
