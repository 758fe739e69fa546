/*
 * Generates the record code of the task and its requests from the field lists in the header, and
 * supplies the codec those lists need for ReminderOffsets. The codec handles only the not-given
 * case itself and hands a given list to the QList codec, so null and an empty list stay apart. The
 * specialization has to stand before the record definitions that use it. recurrenceOf gathers the
 * flat recurrence fields of a Task into one rule.
 */
#include "data/models/task.h"

#include "data/models/record_codec.h"

namespace korvella {

// Null or missing reads as none (the defaults), a list as given, an empty one included; written back the same.
template <> struct FieldCodec<ReminderOffsets> {
    using List = FieldCodec<QList<qint64>>;
    static TypeError missing() { return List::missing(); }
    static ReminderOffsets read(JsonValue v) { return ReminderOffsets::exactly(List::read(v)); }
    static void write(JsonWriter& w, const ReminderOffsets& o) {
        if (o.isGiven())
            List::write(w, o.list());
        else
            w.null();
    }
    static Json toJson(const ReminderOffsets& o) { return o.isGiven() ? List::toJson(o.list()) : Json(nullptr); }
    static void appendText(std::string& out, const ReminderOffsets& o) {
        if (o.isGiven())
            List::appendText(out, o.list());
        else
            out += "null";
    }
    static bool equals(const ReminderOffsets& a, const ReminderOffsets& b) { return a == b; }
    // Not-given offsets share one fixed hash; list() is read only when a list is there.
    static std::size_t hash(const ReminderOffsets& o) { return o.isGiven() ? List::hash(o.list()) : 0x6e756c6c; }
};

KORVELLA_RECORD_DEFINE(SetRecurrenceRequest, KORVELLA_SET_RECURRENCE_REQUEST_FIELDS);
KORVELLA_RECORD_DEFINE(Task, KORVELLA_TASK_FIELDS);
KORVELLA_RECORD_DEFINE(CreateTaskRequest, KORVELLA_CREATE_TASK_REQUEST_FIELDS);
KORVELLA_RECORD_DEFINE(UpdateTaskRequest, KORVELLA_UPDATE_TASK_REQUEST_FIELDS);

std::optional<SetRecurrenceRequest> recurrenceOf(const Task& task) {
    // The frequency alone decides: isRecurring is not consulted, so a task with that flag set but
    // no frequency gives nullopt.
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
