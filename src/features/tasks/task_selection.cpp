#include "features/tasks/task_selection.h"

#include <algorithm>
#include <vector>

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
    // Records are large: pick and sort pointers, then copy each chosen task once.
    std::vector<const Task*> picked;
    picked.reserve(static_cast<std::size_t>(tasks.size()));
    for (const Task& task : tasks) {
        if (task.completedAt())
            continue;
        if (options.topLevelOnly && task.parentId())
            continue;
        if (options.hideArchived && isInArchivedProject(task.projectId(), archived))
            continue;
        if (keep && !keep(task))
            continue;
        picked.push_back(&task);
    }
    // Stable, so rows keep their places between rebuilds when keys tie.
    if (less)
        std::stable_sort(picked.begin(), picked.end(), [&less](const Task* a, const Task* b) { return less(*a, *b); });
    QList<Task> out;
    out.reserve(static_cast<qsizetype>(picked.size()));
    for (const Task* task : picked)
        out.append(*task);
    return out;
}

QList<Task> selectInbox(const QList<Task>& tasks) {
    return selectTasks(
        tasks, [](const Task& t) { return !t.areaId() && !t.projectId(); }, bySortOrder, {.topLevelOnly = true}, {});
}

QList<Task> selectToday(const QList<Task>& tasks, Date today, const QSet<QString>& archived) {
    // Overdue first, then due today, each by sort order: two passes, so each day is read once per task.
    QList<Task> out = selectTasks(
        tasks, [today](const Task& t) { return isOverdue(t, today); }, bySortOrder, {.hideArchived = true}, archived);
    out.append(selectTasks(
        tasks, [today](const Task& t) { return isDueToday(t, today) && !isOverdue(t, today); }, bySortOrder,
        {.hideArchived = true}, archived));
    return out;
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
