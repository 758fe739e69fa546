#include "data/models/task.h"

#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(SetRecurrenceRequest, KORVELLA_SET_RECURRENCE_REQUEST_FIELDS);
KORVELLA_RECORD_DEFINE(Task, KORVELLA_TASK_FIELDS);
KORVELLA_RECORD_DEFINE(CreateTaskRequest, KORVELLA_CREATE_TASK_REQUEST_FIELDS);
KORVELLA_RECORD_DEFINE(UpdateTaskRequest, KORVELLA_UPDATE_TASK_REQUEST_FIELDS);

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
