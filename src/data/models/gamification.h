#pragma once

#include "core/json/json.h"
#include "core/time/date_time.h"
#include "data/models/record.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

#define KORVELLA_ACHIEVEMENT_FIELDS(F)                                                                                 \
    F(QString, key, "key", Required, )                                                                                 \
    F(QString, name, "name", Required, )                                                                               \
    F(QString, description, "description", Required, )                                                                 \
    F(QString, category, "category", Required, )                                                                       \
    F(QString, icon, "icon", Required, )                                                                               \
    F(bool, earned, "earned", Required, = false)                                                                       \
    F(std::optional<DateTime>, earnedAt, "earned_at", Nullable, )

// One achievement, earned or not; `icon` is an icon name the achievements grid maps to a glyph.
KORVELLA_RECORD(Achievement, KORVELLA_ACHIEVEMENT_FIELDS);

#define KORVELLA_GAMIFICATION_STATS_FIELDS(F)                                                                          \
    F(qint64, currentStreak, "current_streak", Required, = 0)                                                          \
    F(qint64, tasksCompleted, "tasks_completed", Required, = 0)                                                        \
    F(double, onTimeRate, "on_time_rate", Required, = 0.0)                                                             \
    F(qint64, achievementsEarned, "achievements_earned", Required, = 0)                                                \
    F(qint64, achievementsTotal, "achievements_total", Required, = 0)

KORVELLA_RECORD(GamificationStats, KORVELLA_GAMIFICATION_STATS_FIELDS);

#define KORVELLA_GAMIFICATION_PROGRESS_FIELDS(F)                                                                       \
    F(qint64, totalXp, "total_xp", Required, = 0)                                                                      \
    F(qint64, level, "level", Required, = 0)                                                                           \
    F(QString, levelName, "level_name", Required, )                                                                    \
    F(qint64, xpForCurrentLevel, "xp_for_current_level", Required, = 0)                                                \
    F(std::optional<qint64>, xpForNextLevel, "xp_for_next_level", Nullable, )                                          \
    F(qint64, xpProgressInLevel, "xp_progress_in_level", Required, = 0)                                                \
    F(QList<Achievement>, achievements, "achievements", Required, )                                                    \
    F(GamificationStats, stats, "stats", Required, )

// The user's standing in Orvane: total XP, level, progress in the level (`xpForNextLevel` is null at the top
// level), every achievement and a few figures.
KORVELLA_RECORD(GamificationProgress, KORVELLA_GAMIFICATION_PROGRESS_FIELDS);

#define KORVELLA_XP_AWARD_RESULT_FIELDS(F)                                                                             \
    F(qint64, xpEarned, "xp_earned", Required, = 0)                                                                    \
    F(qint64, totalXp, "total_xp", Required, = 0)                                                                      \
    F(qint64, level, "level", Required, = 0)                                                                           \
    F(QString, levelName, "level_name", Required, )                                                                    \
    F(bool, leveledUp, "leveled_up", Required, = false)                                                                \
    F(QList<Achievement>, newAchievements, "new_achievements", Required, )

// The experience points one completion earned and what they unlocked.
KORVELLA_RECORD(XpAwardResult, KORVELLA_XP_AWARD_RESULT_FIELDS);

// XpAwardResult.fromJsonOrNull: a JSON object is read strictly (and throws as XpAwardResult::fromJson does, so
// {} fails); anything else (null, a number, a string, an array) is no award.
std::optional<XpAwardResult> xpAwardFromJsonOrNull(const Json& value);

// What the completion paths use on an answer the server already applied: an award that does not read is logged
// with `context` and taken as no award, so a completion never fails over its reward.
std::optional<XpAwardResult> xpAwardOfCompletion(const Json& value, const char* context);

} // namespace korvella
