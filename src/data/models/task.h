#pragma once

#include "core/time/date_time.h"
#include "data/models/enumerations.h"
#include "data/models/record.h"
#include "data/models/reminder_offsets.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

#define KORVELLA_SET_RECURRENCE_REQUEST_FIELDS(F)                                                                      \
    F(RecurrenceFrequency, frequency, "frequency", Required, = RecurrenceFrequency::daily)                             \
    F(qint64, interval, "interval", Required, = 1)                                                                     \
    F(RecurrenceScheduleType, scheduleType, "schedule_type", Required, = RecurrenceScheduleType::fixed)                \
    F(std::optional<QList<qint64>>, weekdays, "weekdays", Nullable, )                                                  \
    F(std::optional<qint64>, monthDay, "month_day", Nullable, )                                                        \
    F(std::optional<DateTime>, endDate, "end_date", Nullable, )                                                        \
    F(std::optional<qint64>, endCount, "end_count", Nullable, )

// A recurrence rule: weekdays run 0 = Monday to 6 = Sunday; no end date and no count never ends.
KORVELLA_RECORD(SetRecurrenceRequest, KORVELLA_SET_RECURRENCE_REQUEST_FIELDS);

// What a task says and where it sits: shared by the task and its create request, in this order.
#define KORVELLA_TASK_CONTENT_FIELDS(F)                                                                                \
    F(std::optional<QString>, description, "description", Nullable, )                                                  \
    F(std::optional<QString>, descriptionDelta, "description_delta", Nullable, )                                       \
    F(std::optional<DateTime>, dueDate, "due_date", Nullable, )                                                        \
    F(bool, hasDueTime, "has_due_time", Defaulted, = false)                                                            \
    F(std::optional<qint64>, durationMinutes, "duration_minutes", Nullable, )                                          \
    F(std::optional<DateTime>, startDate, "start_date", Nullable, )                                                    \
    F(TaskPriority, priority, "priority", Defaulted, = TaskPriority::none)                                             \
    F(std::optional<QString>, areaId, "area_id", Nullable, )                                                           \
    F(std::optional<QString>, projectId, "project_id", Nullable, )                                                     \
    F(std::optional<QString>, sectionId, "section_id", Nullable, )

// Where a task hangs: shared by the task and both of its requests.
#define KORVELLA_TASK_LINK_FIELDS(F)                                                                                   \
    F(std::optional<DateTime>, deadline, "deadline", Nullable, )                                                       \
    F(std::optional<QString>, parentId, "parent_id", Nullable, )                                                       \
    F(std::optional<QString>, goalId, "goal_id", Nullable, )

#define KORVELLA_TASK_FIELDS(F)                                                                                        \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, title, "title", Required, )                                                                             \
    KORVELLA_TASK_CONTENT_FIELDS(F)                                                                                    \
    F(qint64, sortOrder, "sort_order", Defaulted, = 0)                                                                 \
    F(DateTime, createdAt, "created_at", Required, )                                                                   \
    F(DateTime, updatedAt, "updated_at", Required, )                                                                   \
    F(std::optional<DateTime>, completedAt, "completed_at", Nullable, )                                                \
    F(ReminderOffsets, reminderOffsets, "reminder_offsets", Nullable, )                                                \
    F(bool, isRecurring, "is_recurring", Defaulted, = false)                                                           \
    F(std::optional<RecurrenceFrequency>, recurrenceFrequency, "recurrence_frequency", Nullable, )                     \
    F(std::optional<qint64>, recurrenceInterval, "recurrence_interval", Nullable, )                                    \
    F(std::optional<RecurrenceScheduleType>, recurrenceScheduleType, "recurrence_schedule_type", Nullable, )           \
    F(std::optional<QList<qint64>>, recurrenceWeekdays, "recurrence_weekdays", Nullable, )                             \
    F(std::optional<qint64>, recurrenceMonthDay, "recurrence_month_day", Nullable, )                                   \
    F(std::optional<DateTime>, recurrenceEndDate, "recurrence_end_date", Nullable, )                                   \
    F(std::optional<qint64>, recurrenceEndCount, "recurrence_end_count", Nullable, )                                   \
    F(qint64, recurrenceCompletedCount, "recurrence_completed_count", Defaulted, = 0)                                  \
    F(qint64, recurrenceSkippedCount, "recurrence_skipped_count", Defaulted, = 0)                                      \
    F(std::optional<DateTime>, originalDueDate, "original_due_date", Nullable, )                                       \
    F(std::optional<QString>, recurringParentId, "recurring_parent_id", Nullable, )                                    \
    KORVELLA_TASK_LINK_FIELDS(F)                                                                                       \
    F(qint64, version, "version", Defaulted, = 1)                                                                      \
    F(std::optional<QList<QString>>, tagIds, "tag_ids", Nullable | NotWritten, )

// One task as the server holds it; reminder offsets are minutes before the due time, null (the user's defaults) or a
// list (an empty one: no reminders). `tagIds`, the server's tag set
// of the task, is read and never sent (the tag writes have their own call); none when the answer had no list.
KORVELLA_RECORD(Task, KORVELLA_TASK_FIELDS);

// The recurrence rule a task carries, or nullopt when it has no frequency; a missing schedule type
// reads as fixed and a missing interval as 1.
std::optional<SetRecurrenceRequest> recurrenceOf(const Task& task);

#define KORVELLA_CREATE_TASK_REQUEST_FIELDS(F)                                                                         \
    F(std::optional<QString>, id, "id", Nullable, )                                                                    \
    F(QString, title, "title", Required, )                                                                             \
    KORVELLA_TASK_CONTENT_FIELDS(F)                                                                                    \
    F(ReminderOffsets, reminderOffsets, "reminder_offsets", Nullable, )                                                \
    KORVELLA_TASK_LINK_FIELDS(F)                                                                                       \
    F(std::optional<SetRecurrenceRequest>, recurrence, "recurrence", Nullable, )

// The body that creates a task; the client gives the id so the optimistic task shares it.
KORVELLA_RECORD(CreateTaskRequest, KORVELLA_CREATE_TASK_REQUEST_FIELDS);

// Null members mean "unchanged" and are left out of the JSON form. start_date, sort_order and
// parent_id are written like the rest when set, so that a change to them is never dropped
// silently. The clear flags are not written: the repository turns them into explicit nulls.
#define KORVELLA_UPDATE_TASK_REQUEST_FIELDS(F)                                                                         \
    F(std::optional<QString>, title, "title", Nullable, )                                                              \
    F(std::optional<QString>, description, "description", Nullable, )                                                  \
    F(std::optional<QString>, descriptionDelta, "description_delta", Nullable, )                                       \
    F(std::optional<DateTime>, dueDate, "due_date", Nullable, )                                                        \
    F(std::optional<bool>, hasDueTime, "has_due_time", Nullable, )                                                     \
    F(std::optional<qint64>, durationMinutes, "duration_minutes", Nullable, )                                          \
    F(std::optional<DateTime>, startDate, "start_date", Nullable, )                                                    \
    F(std::optional<TaskPriority>, priority, "priority", Nullable, )                                                   \
    F(std::optional<QString>, areaId, "area_id", Nullable, )                                                           \
    F(std::optional<QString>, projectId, "project_id", Nullable, )                                                     \
    F(std::optional<QString>, sectionId, "section_id", Nullable, )                                                     \
    F(std::optional<qint64>, sortOrder, "sort_order", Nullable, )                                                      \
    F(std::optional<QList<qint64>>, reminderOffsets, "reminder_offsets", Nullable, )                                   \
    KORVELLA_TASK_LINK_FIELDS(F)                                                                                       \
    F(bool, clearDueDate, "clear_due_date", NotWritten, = false)                                                       \
    F(bool, clearStartDate, "clear_start_date", NotWritten, = false)                                                   \
    F(bool, clearDescription, "clear_description", NotWritten, = false)                                                \
    F(bool, clearDescriptionDelta, "clear_description_delta", NotWritten, = false)                                     \
    F(bool, clearAreaId, "clear_area_id", NotWritten, = false)                                                         \
    F(bool, clearProjectId, "clear_project_id", NotWritten, = false)                                                   \
    F(bool, clearSectionId, "clear_section_id", NotWritten, = false)                                                   \
    F(bool, clearDuration, "clear_duration", NotWritten, = false)                                                      \
    F(bool, clearDeadline, "clear_deadline", NotWritten, = false)                                                      \
    F(bool, clearParentId, "clear_parent_id", NotWritten, = false)                                                     \
    F(bool, clearGoalId, "clear_goal_id", NotWritten, = false)                                                         \
    F(std::optional<qint64>, expectedVersion, "expected_version", Nullable, )

// A change to some of a task's fields; a true clear flag asks that the matching field be emptied.
KORVELLA_RECORD(UpdateTaskRequest, KORVELLA_UPDATE_TASK_REQUEST_FIELDS, .omitNulls = true);

} // namespace korvella
