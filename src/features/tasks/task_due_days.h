#pragma once

#include <QList>

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "data/models/task.h"
#include "features/tasks/task_selection.h"

namespace korvella {

// The active list beside each open task's due day, for every date list to share. Equal only to
// itself: a new list is always a change, whatever it holds.
struct ActiveTaskDays {
    QList<Task> tasks; // shares the active list's data
    TaskDueDays days;
    friend bool operator==(const ActiveTaskDays& a, const ActiveTaskDays& b) {
        return a.tasks.size() == b.tasks.size() && a.tasks.constData() == b.tasks.constData();
    }
};

// Works the due days out again only for tasks that changed since the last list: a task whose record
// is the same one as before (records are immutable) keeps the day found for it then.
class ActiveTaskDaysNotifier : public Notifier<ActiveTaskDays> {
public:
    ActiveTaskDays build(Ref& ref) override;

    // The days of `tasks`, reusing those of `previous` for records it already held.
    static TaskDueDays daysFor(const QList<Task>& tasks, const ActiveTaskDays& previous);

private:
    ActiveTaskDays m_last;
};

inline const auto activeTaskDaysProvider =
    NotifierProvider<ActiveTaskDaysNotifier>(ProviderOptions{.autoDispose = true, .name = "activeTaskDaysProvider"});

} // namespace korvella
