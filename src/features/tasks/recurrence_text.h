#pragma once

#include "core/time/date.h"
#include "data/models/task.h"

#include <QString>

namespace korvella {

// How pressing a task's hard deadline is.
enum class DeadlineUrgency { none, normal, approaching, past };

// The one-line summary of a task's repeat rule ("Every Mon, Wed", "Monthly on the 22nd"), or "".
QString formatRecurrence(const Task& task);
QString formatWeeklyRecurrence(const Task& task);
// 1st, 2nd, 3rd, 4th, 11th, 12th, 13th, 21st ...
QString ordinalSuffix(qint64 n);
bool taskHasReminders(const Task& task);
// Past before today, approaching from today to three days ahead, else normal; none when the
// task is completed or has no deadline.
DeadlineUrgency deadlineUrgency(const Task& task, Date today);

} // namespace korvella
