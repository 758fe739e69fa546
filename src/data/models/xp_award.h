#pragma once

#include "core/json/json.h"
#include "data/models/record.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvella {

#define KORVELLA_XP_AWARD_RESULT_FIELDS(F)                                                                             \
    F(qint64, xpEarned, "xp_earned", Defaulted, = 0)                                                                   \
    F(qint64, totalXp, "total_xp", Defaulted, = 0)                                                                     \
    F(qint64, level, "level", Defaulted, = 0)                                                                          \
    F(QString, levelName, "level_name", Defaulted, )                                                                   \
    F(bool, leveledUp, "leveled_up", Defaulted, = false)                                                               \
    F(QList<Json>, newAchievements, "new_achievements", Defaulted, )

// The experience points a completion earned and what they unlocked.
KORVELLA_RECORD(XpAwardResult, KORVELLA_XP_AWARD_RESULT_FIELDS);

// The award when `value` is a JSON object that reads as one, otherwise none.
std::optional<XpAwardResult> xpAwardFromJsonOrNull(const Json& value);

} // namespace korvella
