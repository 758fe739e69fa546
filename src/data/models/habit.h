#pragma once

#include "core/time/date_time.h"
#include "data/models/record.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

// The members a habit request may set after its title: shared by the create and update requests.
#define KORVELLA_HABIT_REQUEST_DETAIL_FIELDS(F)                                                                        \
    F(std::optional<QString>, description, "description", Nullable, )                                                  \
    F(std::optional<QString>, habitKind, "habit_kind", Nullable, )                                                     \
    F(std::optional<QString>, scheduleType, "schedule_type", Nullable, )                                               \
    F(std::optional<qint64>, scheduleInterval, "schedule_interval", Nullable, )                                        \
    F(std::optional<QList<qint64>>, scheduledWeekdays, "scheduled_weekdays", Nullable, )                               \
    F(std::optional<QString>, period, "period", Nullable, )                                                            \
    F(double, periodTarget, "period_target", Required, )                                                               \
    F(std::optional<QString>, goalDirection, "goal_direction", Nullable, )                                             \
    F(std::optional<bool>, allowMultiplePerDay, "allow_multiple_per_day", Nullable, )                                  \
    F(std::optional<QString>, unit, "unit", Nullable, )                                                                \
    F(std::optional<QString>, weekStart, "week_start", Nullable, )                                                     \
    F(std::optional<QString>, color, "color", Nullable, )                                                              \
    F(std::optional<QString>, icon, "icon", Nullable, )

// remindAt is a time of day in the form the habits feature creates; it is not interpreted here.
#define KORVELLA_HABIT_REMINDER_FIELDS(F)                                                                              \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, habitId, "habit_id", Required, )                                                                        \
    F(QString, remindAt, "remind_at", Required, )

// A reminder time of a habit.
KORVELLA_RECORD(HabitReminder, KORVELLA_HABIT_REMINDER_FIELDS);

// The first twenty-one members describe the habit; the last nine are the server's figures for
// today, the period and the streaks, null when the server leaves them out. The two lists stay
// null when absent. Kind, schedule, period and direction are plain texts.
#define KORVELLA_HABIT_FIELDS(F)                                                                                       \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, userId, "user_id", Required, )                                                                          \
    F(QString, title, "title", Required, )                                                                             \
    F(std::optional<QString>, description, "description", Nullable, )                                                  \
    F(QString, habitKind, "habit_kind", Defaulted, = QStringLiteral("boolean"))                                        \
    F(QString, scheduleType, "schedule_type", Defaulted, = QStringLiteral("daily"))                                    \
    F(std::optional<qint64>, scheduleInterval, "schedule_interval", Nullable, )                                        \
    F(std::optional<QList<qint64>>, scheduledWeekdays, "scheduled_weekdays", Nullable, )                               \
    F(QString, period, "period", Defaulted, = QStringLiteral("day"))                                                   \
    F(double, periodTarget, "period_target", Defaulted, = 1.0)                                                         \
    F(QString, goalDirection, "goal_direction", Defaulted, = QStringLiteral("at_least"))                               \
    F(bool, allowMultiplePerDay, "allow_multiple_per_day", Defaulted, = false)                                         \
    F(std::optional<QString>, unit, "unit", Nullable, )                                                                \
    F(QString, weekStart, "week_start", Defaulted, = QStringLiteral("monday"))                                         \
    F(std::optional<QString>, color, "color", Nullable, )                                                              \
    F(std::optional<QString>, icon, "icon", Nullable, )                                                                \
    F(qint64, sortOrder, "sort_order", Defaulted, = 0)                                                                 \
    F(std::optional<DateTime>, archivedAt, "archived_at", Nullable, )                                                  \
    F(qint64, version, "version", Defaulted, = 1)                                                                      \
    F(DateTime, createdAt, "created_at", Required, )                                                                   \
    F(DateTime, updatedAt, "updated_at", Required, )                                                                   \
    F(std::optional<double>, todayValue, "today_value", Nullable, )                                                    \
    F(std::optional<bool>, todaySkipped, "today_skipped", Nullable, )                                                  \
    F(std::optional<double>, periodValue, "period_value", Nullable, )                                                  \
    F(std::optional<bool>, periodComplete, "period_complete", Nullable, )                                              \
    F(std::optional<bool>, isExpectedToday, "is_expected_today", Nullable, )                                           \
    F(std::optional<DateTime>, lastCheckinAt, "last_checkin_at", Nullable, )                                           \
    F(std::optional<qint64>, currentStreak, "current_streak", Nullable, )                                              \
    F(std::optional<qint64>, longestStreak, "longest_streak", Nullable, )                                              \
    F(std::optional<QList<HabitReminder>>, reminders, "reminders", Nullable, )

// A habit with its schedule, its target per period and the server's figures for it.
KORVELLA_RECORD(Habit, KORVELLA_HABIT_FIELDS);

// value is never null: a check-in without one counts 1. localDate is the calendar day, written
// back as a full date-time whatever form it was read from.
#define KORVELLA_HABIT_CHECKIN_FIELDS(F)                                                                               \
    F(QString, id, "id", Required, )                                                                                   \
    F(QString, habitId, "habit_id", Required, )                                                                        \
    F(double, value, "value", Defaulted, = 1.0)                                                                        \
    F(std::optional<QString>, note, "note", Nullable, )                                                                \
    F(bool, skipped, "skipped", Defaulted, = false)                                                                    \
    F(DateTime, localDate, "local_date", Required, )                                                                   \
    F(DateTime, checkedAt, "checked_at", Required, )

// One check-in or skip of a habit on one day.
KORVELLA_RECORD(HabitCheckin, KORVELLA_HABIT_CHECKIN_FIELDS);

#define KORVELLA_HABIT_DAY_SUMMARY_FIELDS(F)                                                                           \
    F(DateTime, day, "day", Required, )                                                                                \
    F(double, total, "total", Defaulted, = 0.0)                                                                        \
    F(bool, complete, "complete", Defaulted, = false)

// One day of a habit's history.
KORVELLA_RECORD(HabitDaySummary, KORVELLA_HABIT_DAY_SUMMARY_FIELDS);

#define KORVELLA_HABIT_CHECKIN_RECORDS_RESPONSE_FIELDS(F) F(QList<HabitCheckin>, checkins, "checkins", Defaulted, )

// The check-ins of a habit over a span of dates.
KORVELLA_RECORD(HabitCheckinRecordsResponse, KORVELLA_HABIT_CHECKIN_RECORDS_RESPONSE_FIELDS);

#define KORVELLA_HABIT_HISTORY_RESPONSE_FIELDS(F) F(QList<HabitDaySummary>, days, "days", Defaulted, )

// A habit's history, day by day.
KORVELLA_RECORD(HabitHistoryResponse, KORVELLA_HABIT_HISTORY_RESPONSE_FIELDS);

#define KORVELLA_CHECKIN_RESPONSE_FIELDS(F)                                                                            \
    F(HabitCheckin, checkin, "checkin", Required, )                                                                    \
    F(Habit, habit, "habit", Required, )

// The server's answer to a check-in: the check-in and the habit as it now stands.
KORVELLA_RECORD(CheckinResponse, KORVELLA_CHECKIN_RESPONSE_FIELDS);

// description and weekStart are set by no caller and always go out as null.
#define KORVELLA_CREATE_HABIT_REQUEST_FIELDS(F)                                                                        \
    F(std::optional<QString>, id, "id", Nullable, )                                                                    \
    F(std::optional<QString>, title, "title", Nullable, )                                                              \
    KORVELLA_HABIT_REQUEST_DETAIL_FIELDS(F)

// The body that creates a habit; the create operation fills in the id before sending.
KORVELLA_RECORD(CreateHabitRequest, KORVELLA_CREATE_HABIT_REQUEST_FIELDS);

// description, weekStart and sortOrder are set by no caller and always go out as null.
#define KORVELLA_UPDATE_HABIT_REQUEST_FIELDS(F)                                                                        \
    F(std::optional<QString>, title, "title", Nullable, )                                                              \
    KORVELLA_HABIT_REQUEST_DETAIL_FIELDS(F)                                                                            \
    F(std::optional<qint64>, sortOrder, "sort_order", Nullable, )                                                      \
    F(qint64, expectedVersion, "expected_version", Required, )

// The body that changes a habit; members left null are written as null.
KORVELLA_RECORD(UpdateHabitRequest, KORVELLA_UPDATE_HABIT_REQUEST_FIELDS);

// note is set by no caller and always goes out as null; the check-in request adds its "date" key.
#define KORVELLA_CHECKIN_REQUEST_FIELDS(F)                                                                             \
    F(std::optional<double>, value, "value", Nullable, )                                                               \
    F(std::optional<QString>, note, "note", Nullable, )

// The body of a habit check-in.
KORVELLA_RECORD(CheckinRequest, KORVELLA_CHECKIN_REQUEST_FIELDS);

} // namespace korvella
