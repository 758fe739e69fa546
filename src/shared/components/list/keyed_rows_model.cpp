#include "shared/components/list/keyed_rows_model.h"

namespace korvella {

namespace {

// Positions (in `seq`) of one longest strictly increasing subsequence: the kept rows that need not move.
QVector<bool> longestIncreasingRun(const QVector<int>& seq) {
    QVector<int> tails; // index into seq of the smallest tail of each length
    QVector<int> parents(seq.size(), -1);
    for (int i = 0; i < seq.size(); ++i) {
        const auto it = std::lower_bound(tails.begin(), tails.end(), seq[i],
                                         [&seq](int index, int value) { return seq[index] < value; });
        const int length = int(it - tails.begin());
        if (length > 0)
            parents[i] = tails[length - 1];
        if (it == tails.end())
            tails.append(i);
        else
            *it = i;
    }
    QVector<bool> keep(seq.size(), false);
    for (int i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = parents[i])
        keep[i] = true;
    return keep;
}

int changeRunsOf(const QVector<bool>& staying) {
    int runs = 0;
    for (int i = 0; i < staying.size(); ++i)
        if (!staying[i] && (i == 0 || staying[i - 1]))
            ++runs;
    return runs;
}

} // namespace

KeyedRowsDiff planKeyedRowsDiff(const QVector<QString>& oldKeys, const QVector<int>& oldKinds,
                                const QVector<QString>& newKeys, const QVector<int>& newKinds, int maxRuns) {
    QHash<QString, int> newIndex;
    newIndex.reserve(newKeys.size());
    for (int i = 0; i < newKeys.size(); ++i)
        newIndex.insert(newKeys[i], i);
    // Kept rows, in the old order, by their new place; those on one longest increasing run stay, the rest move.
    QVector<int> oldOfKept;
    QVector<int> newOfKept;
    for (int i = 0; i < oldKeys.size(); ++i) {
        const auto it = newIndex.constFind(oldKeys[i]);
        // A row whose widget kind changed cannot keep its widget.
        if (it != newIndex.constEnd() && newKinds[*it] == oldKinds[i]) {
            oldOfKept.append(i);
            newOfKept.append(*it);
        }
    }
    const QVector<bool> stays = longestIncreasingRun(newOfKept);
    KeyedRowsDiff diff;
    diff.oldStays = QVector<bool>(oldKeys.size(), false);
    diff.newStays = QVector<bool>(newKeys.size(), false);
    for (int k = 0; k < oldOfKept.size(); ++k) {
        if (stays[k]) {
            diff.oldStays[oldOfKept[k]] = true;
            diff.newStays[newOfKept[k]] = true;
        }
    }
    diff.replaceAll = changeRunsOf(diff.oldStays) + changeRunsOf(diff.newStays) > maxRuns;
    return diff;
}

} // namespace korvella
