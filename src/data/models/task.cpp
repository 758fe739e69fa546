#include "data/models/task.h"

namespace korvella {

std::optional<SetRecurrenceRequest> recurrenceOf(const Task& task) {
    if (!task.recurrenceFrequency())
        return std::nullopt;
    return SetRecurrenceRequest({
        .frequency = *task.recurrenceFrequency(),
        .interval = task.recurrenceInterval().value_or(1),
        .scheduleType = task.recurrenceScheduleType().value_or(RecurrenceScheduleType::fixed),
        .weekdays = task.recurrenceWeekdays(),
        .monthDay = task.recurrenceMonthDay(),
        .endDate = task.recurrenceEndDate(),
        .endCount = task.recurrenceEndCount(),
    });
}

} // namespace korvella
