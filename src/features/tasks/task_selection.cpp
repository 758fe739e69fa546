#include "features/tasks/task_selection.h"

#include <algorithm>

#include "features/tasks/task_days.h"

namespace korvella {

bool isInArchivedProject(const std::optional<QString>& projectId, const QSet<QString>& archived) {
    return projectId && archived.contains(*projectId);
}

bool bySortOrder(const Task& a, const Task& b) { return a.sortOrder() < b.sortOrder(); }

bool byCompletedAtDesc(const Task& a, const Task& b) {
    const std::int64_t ca = a.completedAt() ? a.completedAt()->microsecondsSinceEpoch() : 0;
    const std::int64_t cb = b.completedAt() ? b.completedAt()->microsecondsSinceEpoch() : 0;
    return ca > cb;
}

QList<Task> selectTasks(const QList<Task>& tasks, const TaskPredicate& keep, const TaskComparator& less,
                        TaskSelectionOptions options, const QSet<QString>& archived) {
    QList<Task> out;
    for (const Task& task : tasks) {
        if (task.completedAt())
            continue;
        if (options.topLevelOnly && task.parentId())
            continue;
        if (options.hideArchived && isInArchivedProject(task.projectId(), archived))
            continue;
        if (keep && !keep(task))
            continue;
        out.append(task);
    }
    // Stable, so rows keep their places between rebuilds when keys tie.
    if (less)
        std::stable_sort(out.begin(), out.end(), less);
    return out;
}

QList<Task> selectInbox(const QList<Task>& tasks) {
    return selectTasks(
        tasks, [](const Task& t) { return !t.areaId() && !t.projectId(); }, bySortOrder, {.topLevelOnly = true}, {});
}

QList<Task> selectToday(const QList<Task>& tasks, Date today, const QSet<QString>& archived) {
    return selectTasks(
        tasks, [today](const Task& t) { return isDueToday(t, today) || isOverdue(t, today); },
        [today](const Task& a, const Task& b) {
            const bool ao = isOverdue(a, today);
            const bool bo = isOverdue(b, today);
            if (ao != bo)
                return ao;
            return a.sortOrder() < b.sortOrder();
        },
        {.hideArchived = true}, archived);
}

QList<Task> selectTomorrow(const QList<Task>& tasks, Date today, const QSet<QString>& archived) {
    return selectTasks(
        tasks, [today](const Task& t) { return isDueTomorrow(t, today); }, bySortOrder, {.hideArchived = true}, archived);
}

QList<Task> selectOverdue(const QList<Task>& tasks, Date today, const QSet<QString>& archived) {
    return selectTasks(
        tasks, [today](const Task& t) { return isOverdue(t, today); },
        [](const Task& a, const Task& b) { return a.dueDate()->isBefore(*b.dueDate()); }, {.hideArchived = true}, archived);
}

QList<Task> selectSomeday(const QList<Task>& tasks, const QSet<QString>& archived) {
    return selectTasks(
        tasks, [](const Task& t) { return !t.dueDate(); }, bySortOrder, {.hideArchived = true, .topLevelOnly = true},
        archived);
}

QMap<Date, QList<Task>> selectNext7DaysByDate(const QList<Task>& tasks, Date today, const QSet<QString>& archived) {
    QMap<Date, QList<Task>> groups;
    for (const Task& task : tasks) {
        if (task.completedAt() || isInArchivedProject(task.projectId(), archived))
            continue;
        const auto day = taskDueDay(task);
        if (!day)
            continue;
        const std::int64_t n = today.daysTo(*day);
        if (n < 0 || n > 7)
            continue;
        groups[*day].append(task);
    }
    for (auto& group : groups)
        std::stable_sort(group.begin(), group.end(), bySortOrder);
    return groups;
}

} // namespace korvella
