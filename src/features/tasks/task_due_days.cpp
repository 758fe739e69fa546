#include "features/tasks/task_due_days.h"

#include "features/tasks/task_days.h"
#include "features/tasks/tasks_notifier.h"

namespace korvella {
namespace {

bool sameRecord(const Task& a, const Task& b) { return &a.fields() == &b.fields(); }

std::optional<Date> openDueDay(const Task& task) { return task.completedAt() ? std::nullopt : taskDueDay(task); }

} // namespace

TaskDueDays ActiveTaskDaysNotifier::daysFor(const QList<Task>& tasks, const ActiveTaskDays& previous) {
    const QList<Task>& before = previous.tasks;
    const qsizetype m = std::min(before.size(), static_cast<qsizetype>(previous.days.size()));
    TaskDueDays days;
    days.reserve(static_cast<std::size_t>(tasks.size()));
    // Walks both lists side by side; a replaced, added or removed task costs one step out of line.
    qsizetype j = 0;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const Task& task = tasks[i];
        if (j < m && sameRecord(task, before[j])) {
            days.push_back(previous.days[static_cast<std::size_t>(j++)]);
            continue;
        }
        if (j + 1 < m && sameRecord(task, before[j + 1])) { // one removed
            j += 2;
            days.push_back(previous.days[static_cast<std::size_t>(j - 1)]);
            continue;
        }
        days.push_back(openDueDay(task));
        // One replaced: the next ones line up again one step on; one added: they line up where they are.
        if (j < m && i + 1 < tasks.size() && j + 1 < m && sameRecord(tasks[i + 1], before[j + 1]))
            ++j;
    }
    return days;
}

ActiveTaskDays ActiveTaskDaysNotifier::build(Ref& ref) {
    static const QList<Task> none;
    const QList<Task>* list = ref.watch(tasksProvider).valuePtr();
    ActiveTaskDays next{list ? *list : none, {}};
    next.days = daysFor(next.tasks, m_last);
    // Holding the last list keeps its records alive, so no other record can take their addresses.
    m_last = next;
    return next;
}

} // namespace korvella
