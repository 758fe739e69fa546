#include "features/tasks/task_selection.h"

#include "features/tasks/task_days.h"

#include <algorithm>
#include <array>
#include <vector>

namespace korvella {
namespace {

using Picks = std::vector<const Task*>;

// Stable, so rows keep their places between rebuilds when keys tie; a run already in order (the
// usual case for the manual order) is left as it is without sorting.
template <class Less> void sortPicks(Picks& picks, Less less) {
    const auto byPointer = [&less](const Task* a, const Task* b) { return less(*a, *b); };
    if (!std::is_sorted(picks.begin(), picks.end(), byPointer))
        std::stable_sort(picks.begin(), picks.end(), byPointer);
}

// Records share their fields, so each copy is one reference count.
QList<Task> copyPicks(const Picks& picks, qsizetype extra = 0) {
    QList<Task> out;
    out.reserve(static_cast<qsizetype>(picks.size()) + extra);
    for (const Task* task : picks)
        out.append(*task);
    return out;
}

// Inlined where a function pointer would not be.
constexpr auto kBySortOrder = [](const Task& a, const Task& b) { return a.sortOrder() < b.sortOrder(); };

bool skipped(const Task& task, const QSet<QString>& archived) {
    return task.completedAt() || isInArchivedProject(task.projectId(), archived);
}

template <class Keep>
Picks pickByDay(const QList<Task>& tasks, const TaskDueDays& days, const QSet<QString>& archived, Keep keep) {
    Picks picks;
    const qsizetype n = std::min(tasks.size(), static_cast<qsizetype>(days.size()));
    for (qsizetype i = 0; i < n; ++i) {
        const auto& day = days[static_cast<std::size_t>(i)];
        if (day && keep(*day) && !skipped(tasks[i], archived))
            picks.push_back(&tasks[i]);
    }
    return picks;
}

} // namespace

bool isInArchivedProject(const std::optional<QString>& projectId, const QSet<QString>& archived) {
    return projectId && !archived.isEmpty() && archived.contains(*projectId);
}

bool bySortOrder(const Task& a, const Task& b) {
    return kBySortOrder(a, b);
}

bool byCompletedAtDesc(const Task& a, const Task& b) {
    const std::int64_t ca = a.completedAt() ? a.completedAt()->microsecondsSinceEpoch() : 0;
    const std::int64_t cb = b.completedAt() ? b.completedAt()->microsecondsSinceEpoch() : 0;
    return ca > cb;
}

QList<Task> selectTasks(const QList<Task>& tasks, const TaskPredicate& keep, const TaskComparator& less,
                        TaskSelectionOptions options, const QSet<QString>& archived) {
    Picks picked;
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
    if (less)
        sortPicks(picked, less);
    return copyPicks(picked);
}

TaskDueDays openTaskDueDays(const QList<Task>& tasks, const TimezoneService& zone) {
    TaskDueDays days;
    days.reserve(static_cast<std::size_t>(tasks.size()));
    for (const Task& task : tasks)
        days.push_back(task.completedAt() ? std::nullopt : taskDueDay(task, zone));
    return days;
}

QList<Task> selectInbox(const QList<Task>& tasks) {
    Picks picks;
    for (const Task& t : tasks)
        if (!t.completedAt() && !t.parentId() && !t.areaId() && !t.projectId())
            picks.push_back(&t);
    sortPicks(picks, kBySortOrder);
    return copyPicks(picks);
}

QList<Task> selectToday(const QList<Task>& tasks, const TaskDueDays& days, Date today, const QSet<QString>& archived) {
    // Overdue first, then due today, each by sort order.
    Picks overdue = pickByDay(tasks, days, archived, [today](Date day) { return day < today; });
    Picks dueToday = pickByDay(tasks, days, archived, [today](Date day) { return day == today; });
    sortPicks(overdue, kBySortOrder);
    sortPicks(dueToday, kBySortOrder);
    QList<Task> out = copyPicks(overdue, static_cast<qsizetype>(dueToday.size()));
    for (const Task* task : dueToday)
        out.append(*task);
    return out;
}

QList<Task> selectTomorrow(const QList<Task>& tasks, const TaskDueDays& days, Date today,
                           const QSet<QString>& archived) {
    const Date tomorrow = today.addDays(1);
    Picks picks = pickByDay(tasks, days, archived, [tomorrow](Date day) { return day == tomorrow; });
    sortPicks(picks, kBySortOrder);
    return copyPicks(picks);
}

QList<Task> selectOverdue(const QList<Task>& tasks, const TaskDueDays& days, Date today,
                          const QSet<QString>& archived) {
    Picks picks = pickByDay(tasks, days, archived, [today](Date day) { return day < today; });
    sortPicks(picks, [](const Task& a, const Task& b) { return a.dueDate()->isBefore(*b.dueDate()); });
    return copyPicks(picks);
}

QMap<Date, QList<Task>> selectNext7DaysByDate(const QList<Task>& tasks, const TaskDueDays& days, Date today,
                                              const QSet<QString>& archived) {
    // Picks per day offset 0..7, then one group per day that has any.
    std::array<Picks, 8> byOffset;
    const qsizetype n = std::min(tasks.size(), static_cast<qsizetype>(days.size()));
    for (qsizetype i = 0; i < n; ++i) {
        const auto& day = days[static_cast<std::size_t>(i)];
        if (!day)
            continue;
        const std::int64_t offset = today.daysTo(*day);
        if (offset < 0 || offset > 7 || skipped(tasks[i], archived))
            continue;
        byOffset[static_cast<std::size_t>(offset)].push_back(&tasks[i]);
    }
    QMap<Date, QList<Task>> groups;
    for (std::size_t offset = 0; offset < byOffset.size(); ++offset) {
        Picks& picks = byOffset[offset];
        if (picks.empty())
            continue;
        sortPicks(picks, kBySortOrder);
        groups.insert(today.addDays(static_cast<std::int64_t>(offset)), copyPicks(picks));
    }
    return groups;
}

QList<Task> selectToday(const QList<Task>& tasks, Date today, const QSet<QString>& archived,
                        const TimezoneService& zone) {
    return selectToday(tasks, openTaskDueDays(tasks, zone), today, archived);
}

QList<Task> selectTomorrow(const QList<Task>& tasks, Date today, const QSet<QString>& archived,
                           const TimezoneService& zone) {
    return selectTomorrow(tasks, openTaskDueDays(tasks, zone), today, archived);
}

QList<Task> selectOverdue(const QList<Task>& tasks, Date today, const QSet<QString>& archived,
                          const TimezoneService& zone) {
    return selectOverdue(tasks, openTaskDueDays(tasks, zone), today, archived);
}

QMap<Date, QList<Task>> selectNext7DaysByDate(const QList<Task>& tasks, Date today, const QSet<QString>& archived,
                                              const TimezoneService& zone) {
    return selectNext7DaysByDate(tasks, openTaskDueDays(tasks, zone), today, archived);
}

QList<Task> selectSomeday(const QList<Task>& tasks, const QSet<QString>& archived) {
    return selectTasks(
        tasks, [](const Task& t) { return !t.dueDate(); }, bySortOrder, {.hideArchived = true, .topLevelOnly = true},
        archived);
}

} // namespace korvella
