#include "features/tasks/task_list_model.h"

#include "shared/components/list/keyed_rows_model.h"
#include "shared/components/list/virtual_list_view.h"

#include <QWidget>

#include <algorithm>

namespace korvella {

namespace {
constexpr int kFirstSlotKind = 100;
// External groups' kinds lie between the list's own kinds and the slots': room for ten groups.
constexpr int kFirstGroupKind = 20;
constexpr int kMaxRowGroups = (kFirstSlotKind - kFirstGroupKind) / ListRowGroup::kindCount;

} // namespace

// Rows of different widget kinds (a plain and a draggable task row) cannot share a widget.
TaskListRowKind widgetKindOf(const TaskListItem& item) {
    return item.kind == TaskListRowKind::task && item.draggable ? TaskListRowKind::draggableTask : item.kind;
}

void appendRowGroup(QVector<TaskListItem>& items, ListRowGroup* group) {
    if (!group)
        return;
    for (const ListRowGroup::Row& row : group->rows()) {
        TaskListItem item;
        item.kind = TaskListRowKind::external;
        item.key = row.key;
        item.rowGroup = group;
        item.groupKind = std::clamp(row.kind, 0, ListRowGroup::kindCount - 1);
        item.revision = row.revision;
        items.append(std::move(item));
    }
}

bool TaskListItem::sameContent(const TaskListItem& other) const {
    // Positions and zone indexes follow from the order and change with every row above; they are read from the
    // items when needed, so a removal does not rebind every row below it.
    return kind == other.kind && key == other.key && task == other.task && group == other.group &&
           rowGroup == other.rowGroup && groupKind == other.groupKind && revision == other.revision &&
           completedStyle == other.completedStyle && draggable == other.draggable &&
           selectionMode == other.selectionMode && selected == other.selected && showLocation == other.showLocation &&
           title == other.title && subtitle == other.subtitle && count == other.count &&
           collapsible == other.collapsible && collapsed == other.collapsed && danger == other.danger &&
           busy == other.busy && height == other.height && highlightQuery == other.highlightQuery &&
           findMark == other.findMark;
}

TaskListModel::TaskListModel(QObject* parent)
    : VirtualListModel(parent) {}

void TaskListModel::setDelegate(TaskListRowKind kind, Delegate delegate) {
    m_delegates.insert(int(kind), std::move(delegate));
}

const TaskListItem* TaskListModel::itemAt(int row) const {
    return row >= 0 && row < m_items.size() ? &m_items[row] : nullptr;
}

void TaskListModel::reindex() {
    m_index.clear();
    m_indexCurrent = false;
}

int TaskListModel::indexOfKey(const QString& key) const {
    if (!m_indexCurrent) {
        m_index.reserve(m_items.size());
        for (int i = 0; i < m_items.size(); ++i)
            m_index.insert(m_items[i].key, i);
        m_indexCurrent = true;
    }
    return m_index.value(key, -1);
}

void TaskListModel::registerGroup(ListRowGroup* group) {
    if (!group || m_groups.contains(group))
        return;
    // A slot whose group went is taken again.
    for (QPointer<ListRowGroup>& slot : m_groups)
        if (!slot) {
            slot = group;
            return;
        }
    if (m_groups.size() < kMaxRowGroups)
        m_groups.append(group);
}

int TaskListModel::kindOf(const TaskListItem& item) const {
    if (item.kind == TaskListRowKind::slot || item.kind == TaskListRowKind::fill)
        return m_slotKinds.value(item.key, kFirstSlotKind);
    if (item.kind == TaskListRowKind::external) {
        const qsizetype slot = m_groups.indexOf(item.rowGroup);
        // A group past the last range shows empty rows rather than another group's widgets.
        return slot < 0 ? int(TaskListRowKind::spacer)
                        : kFirstGroupKind + int(slot) * ListRowGroup::kindCount + item.groupKind;
    }
    return int(widgetKindOf(item));
}

int TaskListModel::slotKind(const QString& key) {
    auto it = m_slotKinds.constFind(key);
    if (it != m_slotKinds.constEnd())
        return *it;
    const int kind = kFirstSlotKind + int(m_slotKinds.size());
    m_slotKinds.insert(key, kind);
    m_slotKeys.insert(kind, key);
    return kind;
}

void TaskListModel::setItems(QVector<TaskListItem> items) {
    // Slots and groups get their kinds before any row is shown.
    for (const TaskListItem& item : items) {
        if (item.kind == TaskListRowKind::slot || item.kind == TaskListRowKind::fill)
            slotKind(item.key);
        else if (item.kind == TaskListRowKind::external)
            registerGroup(item.rowGroup);
    }
    const int oldCount = int(m_items.size());
    const int newCount = int(items.size());
    // A change to a long list is mostly a few rows in one place: the rows before and after it stay as they are,
    // so only the rows between are matched by key (keys are unique, so no row of the middle moves outside it).
    const auto same = [this, &items](int oldRow, int newRow) {
        return m_items[oldRow].key == items[newRow].key && kindOf(m_items[oldRow]) == kindOf(items[newRow]);
    };
    const int common = std::min(oldCount, newCount);
    int prefix = 0;
    while (prefix < common && same(prefix, prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < common - prefix && same(oldCount - 1 - suffix, newCount - 1 - suffix))
        ++suffix;
    const int oldEnd = oldCount - suffix;
    const int newEnd = newCount - suffix;
    QHash<QString, int> newIndex; // of the rows between
    newIndex.reserve(newEnd - prefix);
    for (int i = prefix; i < newEnd; ++i)
        newIndex.insert(items[i].key, i);

    // Kept rows between, in the old order, by their new place; those on one longest increasing run stay, the rest
    // move (taken out and put in again).
    QVector<int> oldOfKept;
    QVector<int> newOfKept;
    for (int i = prefix; i < oldEnd; ++i) {
        const auto it = newIndex.constFind(m_items[i].key);
        // A row whose kind changed cannot keep its widget.
        if (it != newIndex.constEnd() && kindOf(items[*it]) == kindOf(m_items[i])) {
            oldOfKept.append(i);
            newOfKept.append(*it);
        }
    }
    const QVector<bool> stays = longestIncreasingRun(newOfKept);
    QVector<bool> oldStays(oldCount, true);
    QVector<bool> newStays(newCount, true);
    std::fill(oldStays.begin() + prefix, oldStays.begin() + oldEnd, false);
    std::fill(newStays.begin() + prefix, newStays.begin() + newEnd, false);
    for (int k = 0; k < oldOfKept.size(); ++k) {
        if (stays[k]) {
            oldStays[oldOfKept[k]] = true;
            newStays[newOfKept[k]] = true;
        }
    }
    // The new place of an old row that is kept, or -1.
    const auto newRowOf = [&](int oldRow) {
        if (oldRow < prefix)
            return oldRow;
        if (oldRow >= oldEnd)
            return oldRow + newCount - oldCount;
        return newIndex.value(m_items[oldRow].key, -1);
    };

    // The first row on screen and where it is, so it can be put back where a big change moved it.
    int anchorRow = -1;
    int anchorY = 0;
    if (m_view && !m_items.isEmpty()) {
        const auto [first, last] = m_view->visibleRange();
        for (int r = std::max(first, 0); r <= last && r < oldCount; ++r) {
            const QRect rect = m_view->rowRect(r);
            if (rect.bottom() >= 0 && newRowOf(r) >= 0) {
                anchorRow = newRowOf(r);
                anchorY = rect.top();
                break;
            }
        }
    }
    applyDiff(std::move(items), oldStays, newStays, changeRunsOf(oldStays) + changeRunsOf(newStays) > maxDiffRuns);
    if (anchorRow >= 0) {
        const QRect rect = m_view ? m_view->rowRect(anchorRow) : QRect();
        if (rect.isValid() && rect.top() != anchorY)
            m_view->scrollTo(m_view->scrollOffset() + rect.top() - anchorY);
    }
}

void TaskListModel::applyDiff(QVector<TaskListItem> items, const QVector<bool>& oldStays, const QVector<bool>& newStays,
                              bool replaceAll) {
    if (replaceAll) {
        // A new sort order moves nearly everything: two steps beat thousands.
        const int oldCount = int(m_items.size());
        m_items.clear();
        m_index.clear();
        if (oldCount > 0)
            emit rowsRemoved(0, oldCount);
        m_items = std::move(items);
        reindex();
        if (!m_items.isEmpty())
            emit rowsInserted(0, int(m_items.size()));
        return;
    }

    // Removals, last run first, so earlier indexes stay valid.
    for (int i = int(m_items.size()) - 1; i >= 0;) {
        if (oldStays[i]) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !oldStays[first - 1])
            --first;
        m_items.remove(first, i - first + 1);
        emit rowsRemoved(first, i - first + 1);
        i = first - 1;
    }
    // What is left is in the new order: insert the missing runs at their new places.
    for (int j = 0; j < items.size();) {
        if (newStays[j]) {
            ++j;
            continue;
        }
        int end = j;
        while (end < items.size() && !newStays[end])
            ++end;
        for (int k = j; k < end; ++k)
            m_items.insert(k, items[k]);
        emit rowsInserted(j, end - j);
        j = end;
    }
    // Kept rows take their new data; the ones that show something else are bound again.
    int firstChanged = -1;
    int lastChanged = -1;
    for (int j = 0; j < items.size(); ++j) {
        if (!newStays[j])
            continue;
        if (!m_items[j].sameContent(items[j])) {
            if (firstChanged < 0)
                firstChanged = j;
            lastChanged = j;
        }
        m_items[j] = std::move(items[j]);
    }
    reindex();
    if (firstChanged >= 0)
        emit rowsChanged(firstChanged, lastChanged - firstChanged + 1);
}

int TaskListModel::rowKind(int row) const {
    return kindOf(m_items[row]);
}

QWidget* TaskListModel::createRow(int kind, QWidget* parent) {
    if (kind >= kFirstGroupKind && kind < kFirstSlotKind) {
        const int slot = (kind - kFirstGroupKind) / ListRowGroup::kindCount;
        ListRowGroup* group = slot < m_groups.size() ? m_groups[slot].data() : nullptr;
        QWidget* w = group ? group->createRow((kind - kFirstGroupKind) % ListRowGroup::kindCount, parent) : nullptr;
        return w ? w : new QWidget(parent);
    }
    if (kind >= kFirstSlotKind) {
        // Called while a diff is being applied, before the key index is rebuilt: look the key up in the rows.
        const QString key = m_slotKeys.value(kind);
        const auto it = std::find_if(m_items.cbegin(), m_items.cend(),
                                     [&key](const TaskListItem& item) { return item.key == key; });
        QWidget* w = it != m_items.cend() && it->make ? it->make() : nullptr;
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

void TaskListModel::bindRow(QWidget* widget, int row) {
    const TaskListItem& item = m_items[row];
    if (item.kind == TaskListRowKind::slot || item.kind == TaskListRowKind::fill)
        return;
    if (item.kind == TaskListRowKind::external) {
        if (item.rowGroup && kindOf(item) != int(TaskListRowKind::spacer))
            item.rowGroup->bindRow(widget, item.key);
        return;
    }
    const auto it = m_delegates.constFind(rowKind(row));
    if (it != m_delegates.constEnd() && it->bind)
        it->bind(widget, item);
}

std::optional<int> TaskListModel::rowHeight(int row, int width) const {
    Q_UNUSED(width);
    const TaskListItem& item = m_items[row];
    switch (item.kind) {
    case TaskListRowKind::spacer:
        return item.height;
    case TaskListRowKind::fill: {
        if (!m_view)
            return std::nullopt;
        // The rest of the viewport below the other rows, but never less than the widget's own height.
        long long others = 0;
        for (int i = 0; i < m_items.size(); ++i)
            if (i != row)
                others += m_view->rowRect(i).height();
        QWidget* w = m_view->widgetForRow(row);
        const int natural = w ? w->sizeHint().height() : item.height;
        return std::max<int>({item.height, natural, int(m_view->viewport()->height() - others)});
    }
    default:
        return std::nullopt;
    }
}

} // namespace korvella
