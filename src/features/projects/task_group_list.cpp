/*
 * Turns a group of tasks into flat rows for a list, with drop zones between them where manual
 * ordering is possible, and carries out a drop. Zone numbers are insertion slots, the same kind of
 * number handleTaskDrop takes. A drop within one list only reorders it; a drop from elsewhere
 * first moves the task to the section if needed, then sends the new order.
 */
#include "features/projects/task_group_list.h"

#include "core/state/provider_container.h"
#include "features/tasks/task_organization.h"

#include <algorithm>

namespace korvella {

bool TaskGroupList::reorderable() const {
    return sort == TaskSortOption::manual && !findActive && !completed && !selecting;
}

// Group "g" and index 2 give "zone:g:2". The prefix keeps zone keys apart from the "task:" keys in
// the same list.
QString taskGroupZoneKey(const QString& groupKey, int index) {
    return QStringLiteral("zone:") + groupKey + QLatin1Char(':') + QString::number(index);
}

QString taskGroupRowKey(const QString& taskId) {
    return QStringLiteral("task:") + taskId;
}

void appendTaskGroupRows(QVector<TaskListItem>& rows, const TaskGroupList& group) {
    // Decided once for the whole group. Two tasks then give task, zone 1, task, zone 2; slot 0
    // gets no row here.
    const bool withSlots = group.reorderable() && group.showDropSlots;
    for (int i = 0; i < group.tasks.size(); ++i) {
        TaskListItem row;
        row.kind = TaskListRowKind::task;
        row.key = taskGroupRowKey(group.tasks[i].id());
        row.task = group.tasks[i];
        row.group = group.groupKey;
        row.position = i;
        row.entranceIndex = group.startIndex + i;
        row.completedStyle = group.completed;
        row.selectionMode = group.selecting;
        // The sectioned card drags; while selecting, and in the completed group, the row is a plain task row.
        row.draggable = !group.selecting && !group.completed;
        rows.append(std::move(row));
        if (withSlots) {
            TaskListItem zone;
            zone.kind = TaskListRowKind::zone;
            zone.key = taskGroupZoneKey(group.groupKey, i + 1);
            zone.group = group.groupKey;
            zone.zoneIndex = i + 1;
            rows.append(std::move(zone));
        }
    }
}

std::chrono::milliseconds rowEntranceDelay(int index) {
    // Each row starts 25 ms after the one before, up to the tenth index: 3 gives 75 ms, 10 and
    // above give 250 ms, and a negative index gives none.
    return std::chrono::milliseconds(25 * std::clamp(index, 0, 10));
}

QCoro::Task<> handleTaskDrop(ProviderContainer& container, Task task, int slot, QList<Task> target,
                             std::optional<QString> sectionId, QString projectId) {
    // The container is not touched after the first wait; the notifier is kept and asked whether it still lives.
    TaskOrganizationNotifier& organization = container.read(taskOrganizationProvider.notifier());
    const auto keep = organization.shared_from_this();
    const auto at = std::find_if(target.cbegin(), target.cend(), [&](const Task& t) { return t.id() == task.id(); });
    if (at != target.cend()) {
        const qsizetype from = at - target.cbegin();
        // Slots count with the task still in place, so the ones just before and just after it
        // change nothing. For a task at index 2 these are slots 2 and 3.
        if (slot == from || slot == from + 1)
            co_return;
        auto reorder = organization.reorderTaskInList(task, slot, target);
        co_await reorder;
        co_return;
    }
    Task placed = task;
    // Two empty section ids compare equal, so a task already without a section skips the move and
    // is only ordered.
    if (task.sectionId() != sectionId) {
        auto move = organization.moveTaskToSection(task, sectionId);
        std::optional<Task> moved = co_await move;
        if (!organization.mounted())
            co_return;
        // If the move returns no task, the one passed in is used for the ordering.
        if (moved)
            placed = *moved;
    }
    // The clamp keeps the insert within the list: slot 5 in a list of three becomes 3, the end.
    target.insert(std::clamp<qsizetype>(slot, 0, target.size()), placed);
    auto reorder = organization.reorderTasks(target, projectId);
    co_await reorder;
}

} // namespace korvella
