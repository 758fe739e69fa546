#pragma once

#include "core/time/date.h"
#include "data/models/task.h"

#include <QList>
#include <QMap>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

namespace korvella {

class TimezoneService;

using TaskPredicate = std::function<bool(const Task&)>;
using TaskComparator = std::function<bool(const Task&, const Task&)>;

// Options of the common selection of the active lists.
struct TaskSelectionOptions {
    bool hideArchived = false;
    bool topLevelOnly = false;
};

// The open tasks of `tasks` that pass `keep` (and the options), sorted by `less`.
QList<Task> selectTasks(const QList<Task>& tasks, const TaskPredicate& keep, const TaskComparator& less,
                        TaskSelectionOptions options, const QSet<QString>& archived);

bool bySortOrder(const Task& a, const Task& b);
// Newest completion first; a task without a completion time counts as completed at the epoch.
bool byCompletedAtDesc(const Task& a, const Task& b);
bool isInArchivedProject(const std::optional<QString>& projectId, const QSet<QString>& archived);

// The pure forms of the fixed lists, over a given today.
QList<Task> selectInbox(const QList<Task>& tasks);
QList<Task> selectToday(const QList<Task>& tasks, Date today, const QSet<QString>& archived,
                        const TimezoneService& zone);
QList<Task> selectTomorrow(const QList<Task>& tasks, Date today, const QSet<QString>& archived,
                           const TimezoneService& zone);
QList<Task> selectOverdue(const QList<Task>& tasks, Date today, const QSet<QString>& archived,
                          const TimezoneService& zone);
QList<Task> selectSomeday(const QList<Task>& tasks, const QSet<QString>& archived);
QMap<Date, QList<Task>> selectNext7DaysByDate(const QList<Task>& tasks, Date today, const QSet<QString>& archived,
                                              const TimezoneService& zone);

// Each task's due day, in list order; none for an undated or completed task.
using TaskDueDays = std::vector<std::optional<Date>>;
TaskDueDays openTaskDueDays(const QList<Task>& tasks, const TimezoneService& zone);

// The date lists over due days computed once (`days` from openTaskDueDays of the same list), so the
// lists that share one change do not each work the days out again; the same results as above.
QList<Task> selectToday(const QList<Task>& tasks, const TaskDueDays& days, Date today, const QSet<QString>& archived);
QList<Task> selectTomorrow(const QList<Task>& tasks, const TaskDueDays& days, Date today,
                           const QSet<QString>& archived);
QList<Task> selectOverdue(const QList<Task>& tasks, const TaskDueDays& days, Date today, const QSet<QString>& archived);
QMap<Date, QList<Task>> selectNext7DaysByDate(const QList<Task>& tasks, const TaskDueDays& days, Date today,
                                              const QSet<QString>& archived);

} // namespace korvella
