#pragma once

#include "data/models/task.h"
#include "features/tasks/task_list_model.h"
#include "features/tasks/task_view_options.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVector>

#include <chrono>
#include <optional>

namespace korvella {

class ProviderContainer;

// One group of task rows of a project's or an area's list (a section's tasks, the unsectioned ones, the
// completed ones), as row items of a TaskListModel: each task row ("task:<id>") followed, when the group can be
// reordered, by the drop slot after it ("zone:<groupKey>:<i + 1>"). The slot at the top of a group is the
// host's (it stays while find is open). A row is `draggable` (the sectioned card) unless the group is selecting
// or completed, where it is a plain task row.
struct TaskGroupList {
    QList<Task> tasks; // in display order
    QString groupKey;  // names the group in row keys and drops
    int startIndex = 0;
    TaskSortOption sort = TaskSortOption::priority;
    bool showDropSlots = true;
    bool completed = false;
    bool selecting = false;  // multi-select active: no slots
    bool findActive = false; // a non-empty find query: no slots between rows

    // Rows may be reordered: manual sort, find not active, not completed, not selecting.
    bool reorderable() const;
};

// Appends the rows of `group` to `rows`.
void appendTaskGroupRows(QVector<TaskListItem>& rows, const TaskGroupList& group);
// The key of slot `index` of a group, and the key of a task's row.
QString taskGroupZoneKey(const QString& groupKey, int index);
QString taskGroupRowKey(const QString& taskId);

// The entrance delay of the row at `index` of the whole view: 25 ms a row, at most 250 ms.
std::chrono::milliseconds rowEntranceDelay(int index);

// What a drop of `task` on slot `slot` of a group showing `target` does. A task from another group moves into
// the group's section first (none: the unsectioned group) when its section differs, then the group's order is
// stored with it at the slot (clamped), in sequence, so the order is sent only once the move stood; a task of
// the group moves by the slot rule, and nothing happens on the slots next to its own row.
QCoro::Task<> handleTaskDrop(ProviderContainer& container, Task task, int slot, QList<Task> target,
                             std::optional<QString> sectionId, QString projectId);

} // namespace korvella
