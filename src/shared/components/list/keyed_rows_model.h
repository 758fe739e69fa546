#pragma once

#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVector>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>

namespace korvella {

// The diff of a keyed row list: which old rows and which new rows stay where they are (the rest are taken out
// and put in again), and whether the changes are so scattered that replacing every row is cheaper.
struct KeyedRowsDiff {
    QVector<bool> oldStays;
    QVector<bool> newStays;
    bool replaceAll = false;
};

// Positions (in `sequence`) of one longest strictly increasing subsequence.
QVector<bool> longestIncreasingRun(const QVector<int>& sequence);
// The runs of false in `staying`.
int changeRunsOf(const QVector<bool>& staying);

// A VirtualListModel over items named by a key, applied as diffs: `setItems` signals removals, insertions and one
// range of changes, never a reset, so rows keep their place, widgets and the scroll position across rebuilds (the
// first row on screen stays where it was). Items of one widget kind share recycled widgets made and bound by the
// delegate of that kind; a persistent item (a slot) has a kind of its own and one widget, made by its `makeWidget`.
//
// `Item` provides: `QString key`; `int widgetKind() const` (below `firstPersistentKind`); `bool persistent() const`;
// `bool fills() const` (a persistent row stretched to the rest of the viewport, at least `height`);
// `std::optional<int> fixedHeight() const`; `QWidget* makeWidget() const` (a persistent row's one widget); `int
// height`; `bool sameContent(const Item&) const` (what a bound widget shows; equal content is not bound again).
template <class Item> class KeyedRowsModel : public VirtualListModel {
public:
    struct Delegate {
        std::function<QWidget*(QWidget* parent)> create;
        std::function<void(QWidget* widget, const Item& item)> bind;
    };
    static constexpr int firstPersistentKind = 100;
    // Beyond this many separate runs of changes every row is replaced in two steps instead.
    static constexpr int maxDiffRuns = 48;

    explicit KeyedRowsModel(QObject* parent = nullptr)
        : VirtualListModel(parent) {}

    void setDelegate(int kind, Delegate delegate) { m_delegates.insert(kind, std::move(delegate)); }
    // The view whose viewport fill rows stretch to, and whose first shown row is kept in place.
    void setView(VirtualListView* view) { m_view = view; }

    void setItems(QVector<Item> items) {
        for (const Item& item : items)
            kindOf(item); // persistent rows get their kinds before any row is shown
        if (m_items.isEmpty()) {
            // The first rows: nothing to keep, nothing to compare.
            m_items = std::move(items);
            m_indexed = false;
            if (!m_items.isEmpty())
                emit rowsInserted(0, int(m_items.size()));
            return;
        }
        Plan plan = planDiff(items);
        const auto [anchorKey, anchorY] = firstShownRow(plan.diff.oldStays);
        applyDiff(std::move(items), plan.diff);
        // The rows are the new ones now, in their order; the same keys in the same order keep the old index.
        if (plan.newIndex) {
            m_index = std::move(*plan.newIndex);
            m_indexed = true;
        }
        if (!anchorKey.isEmpty() && m_view) {
            const int row = indexOfKey(anchorKey);
            const QRect rect = row >= 0 ? m_view->rowRect(row) : QRect();
            if (rect.isValid() && rect.top() != anchorY)
                m_view->scrollTo(m_view->scrollOffset() + rect.top() - anchorY);
        }
    }
    const QVector<Item>& items() const { return m_items; }
    // Made on the first look-up after the rows came in anew, so a list that is only shown builds none.
    int indexOfKey(const QString& key) const {
        if (!m_indexed) {
            m_index.clear();
            m_index.reserve(m_items.size());
            for (int i = 0; i < m_items.size(); ++i)
                m_index.insert(m_items[i].key, i);
            m_indexed = true;
        }
        return m_index.value(key, -1);
    }
    const Item* itemAt(int row) const { return row >= 0 && row < m_items.size() ? &m_items[row] : nullptr; }

    int rowCount() const override { return int(m_items.size()); }
    int rowKind(int row) const override { return kindOf(m_items[row]); }
    QWidget* createRow(int kind, QWidget* parent) override {
        if (kind >= firstPersistentKind) {
            // Called while a diff is applied, before the key index is rebuilt: look the key up in the rows.
            const QString key = m_persistentKeys.value(kind);
            const auto it =
                std::find_if(m_items.cbegin(), m_items.cend(), [&key](const Item& item) { return item.key == key; });
            QWidget* w = it != m_items.cend() ? it->makeWidget() : nullptr;
            if (!w)
                w = new QWidget(parent);
            w->setParent(parent);
            return w;
        }
        const auto it = m_delegates.constFind(kind);
        if (it != m_delegates.constEnd() && it->create)
            return it->create(parent);
        return new QWidget(parent);
    }
    void bindRow(QWidget* widget, int row) override {
        const Item& item = m_items[row];
        if (item.persistent())
            return;
        const auto it = m_delegates.constFind(kindOf(item));
        if (it != m_delegates.constEnd() && it->bind)
            it->bind(widget, item);
    }
    std::optional<int> rowHeight(int row, int width) const override {
        Q_UNUSED(width);
        const Item& item = m_items[row];
        if (const std::optional<int> fixed = item.fixedHeight())
            return fixed;
        if (!item.fills() || !m_view)
            return std::nullopt;
        // The rest of the viewport below the other rows, never less than the widget's own height. Only a short
        // list has room left over, so a long one stops adding once the viewport is covered.
        const long long viewport = m_view->viewport()->height();
        long long others = 0;
        for (int i = 0; i < m_items.size() && others < viewport; ++i)
            if (i != row)
                others += m_view->rowRect(i).height();
        QWidget* w = m_view->widgetForRow(row);
        const int natural = w ? w->sizeHint().height() : item.height;
        return std::max<long long>({item.height, natural, viewport - others});
    }

private:
    int kindOf(const Item& item) const {
        if (!item.persistent())
            return item.widgetKind();
        auto it = m_persistentKinds.constFind(item.key);
        if (it != m_persistentKinds.constEnd())
            return *it;
        const int kind = firstPersistentKind + int(m_persistentKinds.size());
        m_persistentKinds.insert(item.key, kind);
        m_persistentKeys.insert(kind, item.key);
        return kind;
    }

    struct Plan {
        KeyedRowsDiff diff;
        std::optional<QHash<QString, int>> newIndex; // key -> new row, when the order changed
    };

    // Keeps the rows whose key is in both lists with the same widget kind, as many as one longest increasing run of
    // new places allows; the same keys in the same order keep every row.
    Plan planDiff(const QVector<Item>& items) const {
        Plan plan;
        KeyedRowsDiff& diff = plan.diff;
        const bool sameOrder =
            items.size() == m_items.size() &&
            std::equal(items.cbegin(), items.cend(), m_items.cbegin(),
                       [this](const Item& a, const Item& b) { return a.key == b.key && kindOf(a) == kindOf(b); });
        if (sameOrder) {
            diff.oldStays = QVector<bool>(m_items.size(), true);
            diff.newStays = QVector<bool>(items.size(), true);
            return plan;
        }
        QHash<QString, int>& newIndex = plan.newIndex.emplace();
        newIndex.reserve(items.size());
        for (int i = 0; i < items.size(); ++i)
            newIndex.insert(items[i].key, i);
        // Kept rows, in the old order, by their new place; those on one longest increasing run stay, the rest move.
        QVector<int> oldOfKept;
        QVector<int> newOfKept;
        oldOfKept.reserve(m_items.size());
        newOfKept.reserve(m_items.size());
        for (int i = 0; i < m_items.size(); ++i) {
            const auto it = newIndex.constFind(m_items[i].key);
            // A row whose widget kind changed cannot keep its widget.
            if (it != newIndex.constEnd() && kindOf(items[*it]) == kindOf(m_items[i])) {
                oldOfKept.append(i);
                newOfKept.append(*it);
            }
        }
        const QVector<bool> stays = longestIncreasingRun(newOfKept);
        diff.oldStays = QVector<bool>(m_items.size(), false);
        diff.newStays = QVector<bool>(items.size(), false);
        for (int k = 0; k < oldOfKept.size(); ++k) {
            if (stays[k]) {
                diff.oldStays[oldOfKept[k]] = true;
                diff.newStays[newOfKept[k]] = true;
            }
        }
        diff.replaceAll = changeRunsOf(diff.oldStays) + changeRunsOf(diff.newStays) > maxDiffRuns;
        return plan;
    }

    // The first row on screen that stays, and its top.
    std::pair<QString, int> firstShownRow(const QVector<bool>& oldStays) const {
        if (!m_view || m_items.isEmpty())
            return {};
        const auto [first, last] = m_view->visibleRange();
        for (int r = std::max(first, 0); r <= last && r < m_items.size(); ++r) {
            const QRect rect = m_view->rowRect(r);
            if (rect.bottom() >= 0 && oldStays.value(r))
                return {m_items[r].key, rect.top()};
        }
        return {};
    }

    void applyDiff(QVector<Item> items, const KeyedRowsDiff& diff) {
        if (diff.replaceAll) {
            // The rows both lists begin with keep their widgets (a search field above the rows keeps its focus and
            // its text); everything after them is replaced.
            int keep = 0;
            const int common = int(std::min(m_items.size(), items.size()));
            while (keep < common && diff.oldStays[keep] && diff.newStays[keep] && m_items[keep].key == items[keep].key)
                ++keep;
            const int oldCount = int(m_items.size());
            m_index.clear();
            m_indexed = true;
            if (oldCount > keep) {
                m_items.remove(keep, oldCount - keep);
                emit rowsRemoved(keep, oldCount - keep);
            }
            int lastChanged = -1;
            int firstChanged = -1;
            for (int i = 0; i < keep; ++i) {
                if (!m_items[i].sameContent(items[i])) {
                    if (firstChanged < 0)
                        firstChanged = i;
                    lastChanged = i;
                }
                m_items[i] = std::move(items[i]);
            }
            if (items.size() > keep) {
                m_items.reserve(items.size());
                std::move(items.begin() + keep, items.end(), std::back_inserter(m_items));
                emit rowsInserted(keep, int(items.size()) - keep);
            }
            if (firstChanged >= 0)
                emit rowsChanged(firstChanged, lastChanged - firstChanged + 1);
            return;
        }
        // Removals, last run first, so earlier indexes stay valid.
        for (int i = int(m_items.size()) - 1; i >= 0;) {
            if (diff.oldStays[i]) {
                --i;
                continue;
            }
            int first = i;
            while (first > 0 && !diff.oldStays[first - 1])
                --first;
            m_items.remove(first, i - first + 1);
            emit rowsRemoved(first, i - first + 1);
            i = first - 1;
        }
        // What is left is in the new order: insert the missing runs at their new places.
        for (int j = 0; j < items.size();) {
            if (diff.newStays[j]) {
                ++j;
                continue;
            }
            int end = j;
            while (end < items.size() && !diff.newStays[end])
                ++end;
            m_items.insert(j, end - j, Item{});
            std::move(items.begin() + j, items.begin() + end, m_items.begin() + j);
            emit rowsInserted(j, end - j);
            j = end;
        }
        // Kept rows take their new data; the ones that show something else are bound again.
        int firstChanged = -1;
        int lastChanged = -1;
        for (int j = 0; j < items.size(); ++j) {
            if (!diff.newStays[j])
                continue;
            if (!m_items[j].sameContent(items[j])) {
                if (firstChanged < 0)
                    firstChanged = j;
                lastChanged = j;
            }
            m_items[j] = std::move(items[j]);
        }
        if (firstChanged >= 0)
            emit rowsChanged(firstChanged, lastChanged - firstChanged + 1);
    }

    QVector<Item> m_items;
    mutable QHash<QString, int> m_index;
    mutable bool m_indexed = false;
    QHash<int, Delegate> m_delegates;
    mutable QHash<QString, int> m_persistentKinds; // persistent key -> its own kind
    mutable QHash<int, QString> m_persistentKeys;
    QPointer<VirtualListView> m_view;
};

} // namespace korvella
