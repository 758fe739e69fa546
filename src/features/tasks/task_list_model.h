#pragma once

#include "data/models/task.h"
#include "shared/components/find/in_screen_find.h"
#include "shared/components/list/list_row_group.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

namespace korvella {

// What one row of a task list screen shows. Rows of one kind share recycled widgets; every slot has a kind of
// its own, so its one widget comes back to it.
enum class TaskListRowKind {
    task,
    sectionHeader,
    dayHeader,
    zone,
    spacer,
    message, // the "No matching tasks" text with "Clear filters"
    loadMore,
    text,
    fill,     // a persistent widget stretched to the rest of the viewport (empty states)
    slot,     // a persistent widget (hooks, filter bar)
    external, // a row of another feature's ListRowGroup, made and bound by the group
    // Not an item kind: the widget kind of a task row whose item is draggable, so plain and draggable rows are
    // recycled apart.
    draggableTask,
};

// One row of a task list. `key` names it across rebuilds ("task:<id>", "header:today", "zone:today:3"), so a
// new list is applied as a diff and rows keep their place, widgets and scroll position.
struct TaskListItem {
    TaskListRowKind kind = TaskListRowKind::spacer;
    QString key;

    // task rows
    std::optional<Task> task;
    QString group; // the group the row or zone belongs to (for drops)
    int position = 0;
    int entranceIndex = 0;
    bool completedStyle = false;
    bool draggable = false;
    bool selectionMode = false;
    bool selected = false;
    bool showLocation = true;
    // Text the row highlights in its title, and how find marks the row (in-screen find).
    QString highlightQuery;
    FindMark findMark = FindMark::none;

    // headers, messages, load more, text
    QString title;
    QString subtitle; // a day header's date
    std::optional<int> count;
    bool collapsible = false;
    bool collapsed = false;
    bool danger = false;
    bool busy = false;

    // zones and spacers
    int zoneIndex = 0;
    int height = 0;

    // slots and fills: made once, on first show
    std::function<QWidget*()> make;

    // external rows: the group, the row's kind among the group's and what it shows
    QPointer<ListRowGroup> rowGroup;
    int groupKind = 0;
    quint64 revision = 0;

    // Whether the row shows something else (the factory is not compared: a key keeps its widget).
    bool sameContent(const TaskListItem& other) const;
};

// The kind of widget that shows `item`: its kind, or draggableTask for a draggable task row.
TaskListRowKind widgetKindOf(const TaskListItem& item);

// Appends the rows `group` gives now, as external items (nothing without a group).
void appendRowGroup(QVector<TaskListItem>& items, ListRowGroup* group);

// The row items of one task screen as a VirtualListModel. `setItems` diffs the new items against the shown ones
// by key and signals removals, insertions and changes, never a reset, so a completion or a sync moves no other
// row and keeps the scroll. Widgets of the common kinds are made and bound by delegates the screen installs.
class TaskListModel : public VirtualListModel {
    Q_OBJECT
public:
    struct Delegate {
        std::function<QWidget*(QWidget* parent)> create;
        std::function<void(QWidget* widget, const TaskListItem& item)> bind;
    };

    explicit TaskListModel(QObject* parent = nullptr);

    void setDelegate(TaskListRowKind kind, Delegate delegate);
    // The view whose viewport height fill rows stretch to.
    void setView(VirtualListView* view) { m_view = view; }

    // Beyond this many separate runs of changes the diff replaces every row in two steps instead.
    static constexpr int maxDiffRuns = 48;
    void setItems(QVector<TaskListItem> items);
    const QVector<TaskListItem>& items() const { return m_items; }
    int indexOfKey(const QString& key) const;
    const TaskListItem* itemAt(int row) const;

    int rowCount() const override { return int(m_items.size()); }
    int rowKind(int row) const override;
    QWidget* createRow(int kind, QWidget* parent) override;
    void bindRow(QWidget* widget, int row) override;
    std::optional<int> rowHeight(int row, int width) const override;
    int estimatedRowHeight() const override { return 48; }

private:
    void applyDiff(QVector<TaskListItem> items, const QVector<bool>& oldStays, const QVector<bool>& newStays,
                   bool replaceAll);
    // Marks the index of keys for making again when it is next asked: a change to the rows does not pay for it.
    void reindex();
    int slotKind(const QString& key);
    // Gives a group its range of row kinds before any of its rows shows.
    void registerGroup(ListRowGroup* group);
    // The row kind of an item: its own widget kind, a slot's own kind, or its group's kind.
    int kindOf(const TaskListItem& item) const;

    QVector<TaskListItem> m_items;
    mutable QHash<QString, int> m_index;
    mutable bool m_indexCurrent = true;
    QHash<int, Delegate> m_delegates;
    QHash<QString, int> m_slotKinds; // slot key -> its own row kind
    QHash<int, QString> m_slotKeys;
    QVector<QPointer<ListRowGroup>> m_groups; // external groups, by the order they first showed
    QPointer<VirtualListView> m_view;
};

} // namespace korvella
