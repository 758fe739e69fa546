#pragma once

#include "core/time/date_time.h"
#include "data/models/task.h"

#include <QList>
#include <QtGlobal>

#include <optional>

namespace korvella {

// What the schedule dialog reports: cleared, or a date (none for "No date") with its time flag,
// duration, reminders and repeat rule.
struct ScheduleResult {
    bool cleared = false;
    std::optional<DateTime> date;
    bool hasTime = false;
    std::optional<qint64> durationMinutes;
    QList<qint64> reminderOffsets;
    std::optional<SetRecurrenceRequest> rule;
};

} // namespace korvella
