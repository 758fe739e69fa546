#pragma once

#include "core/async/rerun_gate.h"
#include "core/state/provider.h"
#include "core/time/date_time.h"
#include "data/models/task.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace korvella {

class ProviderContainer;

// One reminder the task pass may plan: when, at which offset, for which task of the list.
struct TaskReminderCandidate {
    DateTime fireTime;
    qint64 offsetMinutes = 0;
    qsizetype taskIndex = 0;
};

// The reminders of the open timed tasks that fire strictly after `now` (a task's own offsets, else the
// defaults), the `limit` earliest, earliest first.
std::vector<TaskReminderCandidate> taskReminderCandidates(const QList<Task>& tasks, const QList<qint64>& defaultOffsets,
                                                          const DateTime& now, std::size_t limit = 60);

// Lays every task reminder out again from the current task list: all cancelled, then the 60 earliest planned with
// their long texts. Off cancels all (also while the list loads); a list still loading, or never loaded, leaves
// the reminders as they are. A run asked for while one is under way waits for it, then runs once more.
// Reads taskReminderSettingsProvider, tasksProvider, projectsProvider, notificationServiceProvider,
// taskClockProvider and timezoneServiceProvider.
class TaskReminderPass {
public:
    static constexpr std::size_t maxReminders = 60;

    explicit TaskReminderPass(ProviderContainer& container);

    // Never fails.
    QCoro::Task<> run();

private:
    QCoro::Task<> reschedule();

    ProviderContainer* m_container;
    RerunGate m_gate;
};

// The one task pass of the container; the reminder rescheduler runs it after a sync (`co_await
// container.read(taskReminderPassProvider)->run()`).
extern const Provider<std::shared_ptr<TaskReminderPass>> taskReminderPassProvider;

} // namespace korvella
