#pragma once

#include <QList>
#include <QMap>
#include <QSet>

#include <functional>

#include "core/time/date.h"
#include "data/models/task.h"

namespace korvella {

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
QList<Task> selectToday(const QList<Task>& tasks, Date today, const QSet<QString>& archived);
QList<Task> selectTomorrow(const QList<Task>& tasks, Date today, const QSet<QString>& archived);
QList<Task> selectOverdue(const QList<Task>& tasks, Date today, const QSet<QString>& archived);
QList<Task> selectSomeday(const QList<Task>& tasks, const QSet<QString>& archived);
QMap<Date, QList<Task>> selectNext7DaysByDate(const QList<Task>& tasks, Date today, const QSet<QString>& archived);

} // namespace korvella
