#pragma once

#include "core/time/date_time.h"
#include "data/models/record.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

// The members a goal request may set after its title: shared by the create and update requests.
#define KORVELLA_GOAL_REQUEST_DETAIL_FIELDS(F)                                                                         \
    F(std::optional<QString>, description, "description", Nullable, )                                                  \
    F(std::optional<QString>, goalType, "goal_type", Nullable, )                                                       \
    F(std::optional<QString>, status, "status", Nullable, )                                                            \
    F(std::optional<double>, currentValue, "current_value", Nullable, )                                                \
    F(std::optional<double>, targetValue, "target_value", Nullable, )                                                  \
    F(std::optional<QString>, unit, "unit", Nullable, )                                                                \
    F(std::optional<DateTime>, targetDate, "target_date", Nullable, )                                                  \
    F(std::optional<DateTime>, startDate, "start_date", Nullable, )                                                    \
    F(std::optional<QString>, parentGoalId, "parent_goal_id", Nullable, )                                              \
    F(std::optional<QString>, color, "color", Nullable, )                                                              \
    F(std::optional<QString>, icon, "icon", Nullable, )                                                                \
    F(std::optional<QString>, coverImageUrl, "cover_image_url", Nullable, )

// goalType and status are plain texts: the reader takes any text. version comes before the two
// time stamps, which close the object.
#define KORVELLA_GOAL_FIELDS(F)                                                                                        \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, userId, "user_id", Required, )                                                                          \
    F(QString, title, "title", Required, )                                                                             \
    F(std::optional<QString>, description, "description", Nullable, )                                                  \
    F(QString, goalType, "goal_type", Defaulted, = QStringLiteral("binary"))                                           \
    F(QString, status, "status", Defaulted, = QStringLiteral("not_started"))                                           \
    F(std::optional<double>, currentValue, "current_value", Nullable, )                                                \
    F(std::optional<double>, targetValue, "target_value", Nullable, )                                                  \
    F(std::optional<QString>, unit, "unit", Nullable, )                                                                \
    F(std::optional<DateTime>, targetDate, "target_date", Nullable, )                                                  \
    F(std::optional<DateTime>, startDate, "start_date", Nullable, )                                                    \
    F(std::optional<QString>, parentGoalId, "parent_goal_id", Nullable, )                                              \
    F(std::optional<QString>, color, "color", Nullable, )                                                              \
    F(std::optional<QString>, icon, "icon", Nullable, )                                                                \
    F(std::optional<QString>, coverImageUrl, "cover_image_url", Nullable, )                                            \
    F(qint64, sortOrder, "sort_order", Defaulted, = 0)                                                                 \
    F(std::optional<DateTime>, completedAt, "completed_at", Nullable, )                                                \
    F(std::optional<DateTime>, archivedAt, "archived_at", Nullable, )                                                  \
    F(qint64, version, "version", Defaulted, = 1)                                                                      \
    F(DateTime, createdAt, "created_at", Required, )                                                                   \
    F(DateTime, updatedAt, "updated_at", Required, )

// A goal of one of the goal kinds, optionally under a parent goal.
KORVELLA_RECORD(Goal, KORVELLA_GOAL_FIELDS);

// The user's id is held as usrId while its key is "user_id".
#define KORVELLA_GOAL_PROGRESS_ENTRY_FIELDS(F)                                                                         \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, goalId, "goal_id", Required, )                                                                          \
    F(QString, usrId, "user_id", Required, )                                                                           \
    F(double, value, "value", Required, )                                                                              \
    F(std::optional<QString>, note, "note", Nullable, )                                                                \
    F(DateTime, recordedAt, "recorded_at", Required, )

// One recorded progress value of a goal.
KORVELLA_RECORD(GoalProgressEntry, KORVELLA_GOAL_PROGRESS_ENTRY_FIELDS);

#define KORVELLA_GOAL_TASK_PROGRESS_FIELDS(F)                                                                          \
    F(qint64, completed, "completed", Defaulted, = 0)                                                                  \
    F(qint64, total, "total", Defaulted, = 0)

// How many of a goal's linked tasks are done.
KORVELLA_RECORD(GoalTaskProgress, KORVELLA_GOAL_TASK_PROGRESS_FIELDS);

// priority is the wire text of a task priority, held as plain text with its own default.
#define KORVELLA_GOAL_TASK_SUMMARY_FIELDS(F)                                                                           \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, title, "title", Required, )                                                                             \
    F(std::optional<DateTime>, completedAt, "completed_at", Nullable, )                                                \
    F(QString, priority, "priority", Defaulted, = QStringLiteral("medium"))                                            \
    F(std::optional<DateTime>, dueDate, "due_date", Nullable, )                                                        \
    F(qint64, sortOrder, "sort_order", Defaulted, = 0)

// A task linked to a goal, in short form.
KORVELLA_RECORD(GoalTaskSummary, KORVELLA_GOAL_TASK_SUMMARY_FIELDS);

#define KORVELLA_GOAL_TASKS_RESPONSE_FIELDS(F)                                                                         \
    F(QList<GoalTaskSummary>, tasks, "tasks", Defaulted, )                                                             \
    F(GoalTaskProgress, progress, "progress", Required, )

// The tasks linked to a goal and how many of them are done.
KORVELLA_RECORD(GoalTasksResponse, KORVELLA_GOAL_TASKS_RESPONSE_FIELDS);

// icon is set by no caller and always goes out as null.
#define KORVELLA_CREATE_GOAL_REQUEST_FIELDS(F)                                                                         \
    F(std::optional<QString>, id, "id", Nullable, )                                                                    \
    F(QString, title, "title", Required, )                                                                             \
    KORVELLA_GOAL_REQUEST_DETAIL_FIELDS(F)

// The body that creates a goal; the create operation fills in the id before sending.
KORVELLA_RECORD(CreateGoalRequest, KORVELLA_CREATE_GOAL_REQUEST_FIELDS);

// currentValue, startDate, parentGoalId, color, icon and sortOrder are set by no caller and always
// go out as null.
#define KORVELLA_UPDATE_GOAL_REQUEST_FIELDS(F)                                                                         \
    F(std::optional<QString>, title, "title", Nullable, )                                                              \
    KORVELLA_GOAL_REQUEST_DETAIL_FIELDS(F)                                                                             \
    F(std::optional<qint64>, sortOrder, "sort_order", Nullable, )                                                      \
    F(std::optional<qint64>, expectedVersion, "expected_version", Nullable, )

// The body that changes a goal; members left null are written as null.
KORVELLA_RECORD(UpdateGoalRequest, KORVELLA_UPDATE_GOAL_REQUEST_FIELDS);

#define KORVELLA_GOAL_PROGRESS_REQUEST_FIELDS(F)                                                                       \
    F(double, value, "value", Required, )                                                                              \
    F(std::optional<QString>, note, "note", Nullable, )

// The body that records a progress value of a goal.
KORVELLA_RECORD(GoalProgressRequest, KORVELLA_GOAL_PROGRESS_REQUEST_FIELDS);

} // namespace korvella
