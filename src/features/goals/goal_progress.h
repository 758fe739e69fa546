#pragma once

#include "core/time/clock.h"
#include "core/time/date.h"
#include "core/time/date_time.h"
#include "core/time/timezone_service.h"
#include "data/models/goal.h"

#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace korvella {

class GoalCelebration;

// The progress colours: reached, past half, and below.
inline constexpr QRgb kGoalProgressDone = 0xFF7A8560;
inline constexpr QRgb kGoalProgressAhead = 0xFF3E5766;
inline constexpr QRgb kGoalProgressBehind = 0xFFE2725B;
// Overdue deadlines, and deadlines due within three days.
inline constexpr QRgb kGoalDeadlineOverdue = 0xFFB0432A;
inline constexpr QRgb kGoalDeadlineSoon = 0xFFD99C3B;

// `value` written with exactly `decimals` decimals (0 to 6), rounding the stored double half away from zero:
// 12.125 gives "12.13" (exact in binary), 2.675 gives "2.67" (stored just below the half).
QString formatFixedHalfAway(double value, int decimals);
// `value` rounded to a whole number, halves away from zero.
std::int64_t roundHalfAway(double value);

// A short amount: 2.5M, 2k, 2.5k, 12, 12.50.
QString formatCompactAmount(double x);
// Reached (1 or more), past half, or below half.
QColor goalProgressColor(double fraction);

// A goal's target date is a calendar date: the day of its midnight, in the zone the value holds (UTC on the wire,
// local once read).
std::optional<Date> goalTargetDay(const Goal& goal);
// The instant a calendar day starts in the user's zone.
DateTime localDayStart(Date day, const TimezoneService& zone);
// The calendar day of an instant in the user's zone.
Date goalLocalDay(const DateTime& instant, const TimezoneService& zone);
// Today in the user's zone.
Date goalToday(const Clock& clock, const TimezoneService& zone);
// Calendar days from today to the goal's target day (negative once it passed); none without a target date.
std::optional<std::int64_t> goalDaysToTarget(const Goal& goal, const Clock& clock, const TimezoneService& zone);

// The goal's progress from 0 to 1, from the record alone (deadline goals also from now).
double progressFraction(const Goal& goal, const Clock& clock, const TimezoneService& zone);
// The short progress text of every goal view ("$1.5k / $10k", "3 / 10 books", "2d remaining").
QString progressLabel(const Goal& goal, const Clock& clock, const TimezoneService& zone);
// "<fraction × 100, cut off>% complete".
QString progressPercentText(double fraction);
// A recorded value as the progress dialog offers it for editing: the shortest text that reads back to the same
// number, with at least one decimal (1500.0, 12.5); empty without a value.
QString progressValueFieldText(std::optional<double> value);

// The headline of the progress card: a big figure and a second text after it, by kind.
struct GoalProgressHeadline {
    // The big figure; for kinds without one, the single plain text.
    QString figure;
    QColor figureColor;
    // Directly after the figure ("%" of percentage goals), in the figure's colour at 70 %.
    QString figureSuffix;
    QString secondary;
    // The second text's colour when it is not the secondary text colour (an overdue deadline).
    std::optional<QColor> secondaryColor;
    // One 16 px text instead of a figure ("No deadline set", other kinds).
    bool plain = false;

    bool operator==(const GoalProgressHeadline&) const = default;
};
GoalProgressHeadline goalProgressHeadline(const Goal& goal, const Clock& clock, const TimezoneService& zone);

// The deadline text of a list card and its colour; none means the tertiary text colour.
struct GoalDeadlineChip {
    QString text;
    std::optional<QColor> color;

    bool operator==(const GoalDeadlineChip&) const = default;
};
// None without a target date.
std::optional<GoalDeadlineChip> goalDeadlineChip(const Goal& goal, const Clock& clock, const TimezoneService& zone);
// "Jan" … "Dec" for 1 … 12.
QString goalMonthAbbreviation(int month);

// Whether the list card shows its meta row (deadline text, status).
bool showsGoalMetaRow(const Goal& goal);

// The kind's icon and its badge text; a kind outside the known five gets the folder icon and its own name.
char32_t goalKindIcon(const QString& goalType);
QString goalKindShortLabel(const QString& goalType);
// The status as the list card writes it, and its dot colour; none means the muted colour.
QString goalStatusLabel(const QString& status);
std::optional<QColor> goalStatusDotColor(const QString& status);

// A goal colour text "#RRGGBB" or "#AARRGGBB" (the "#" optional); none for anything else.
std::optional<QColor> parseGoalColor(const std::optional<QString>& text);

// Whole calendar days from the start to the completion, never below 0.
std::int64_t daysInTheMaking(const GoalCelebration& celebration, const TimezoneService& zone);
// Calendar days from the completion to the target day; none without a target date.
std::optional<std::int64_t> daysEarly(const GoalCelebration& celebration, const TimezoneService& zone);

// The figures of the achievement card.
double achievementTargetValue(const GoalCelebration& celebration);
QString achievementTargetWord(const GoalCelebration& celebration);
// 1,234,567 (rounded half away from zero; for values of zero or more).
QString groupThousands(double value);
QString formatAchievementValue(const GoalCelebration& celebration, double value);
// Whether the card shows the target figure.
bool showsAchievementTarget(const GoalCelebration& celebration);

// What the card knows of the goal besides its record: its linked tasks and its sub-goals.
struct AchievementContext {
    std::optional<GoalTaskProgress> tasks;
    qint64 subGoals = 0;
    qint64 completedSubGoals = 0;
};
// The sentences read out once the details are revealed, ending in ".".
QString achievementSummary(const GoalCelebration& celebration, const AchievementContext& context,
                           const TimezoneService& zone);

// The card's accessible label: "Goal achieved. <title>." and, once the details are revealed, the summary after it.
QString achievementAccessibleLabel(const GoalCelebration& celebration, const AchievementContext& context,
                                   bool detailsRevealed, const TimezoneService& zone);
// "Mar 5": the day of an instant in the user's zone, without the year.
QString formatMonthDay(const DateTime& instant, const TimezoneService& zone);

// The three figures under the completed goals.
struct CompletedGoalsStatsValues {
    qint64 thisMonth = 0;
    std::int64_t averageDays = 0;
    std::int64_t fastestDays = 0;
    QString averageLabel;
    QString fastestLabel;

    bool operator==(const CompletedGoalsStatsValues&) const = default;
};
// None for an empty list.
std::optional<CompletedGoalsStatsValues> completedGoalsStats(const QList<Goal>& completed, const Clock& clock,
                                                             const TimezoneService& zone);

} // namespace korvella
