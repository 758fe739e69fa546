/*
 * Builds achievement and XP-award JSON whose fields agree with each other; achievements can be
 * collected in an array and passed as an award's `newAchievements`.
 */
#pragma once
// Complete gamification answers as the server sends them, for tests that need a readable award.

#include "core/json/json.h"

#include <string>

namespace korvella::test {

inline Json achievementJson(const std::string& key, bool earned = true) {
    return Json{{"key", key},
                {"name", key + " name"},
                {"description", key + " description"},
                {"category", "tasks"},
                {"icon", "star"},
                {"earned", earned},
                {"earned_at", earned ? Json("2026-03-09T12:00:00.000Z") : Json(nullptr)}};
}

// The total assumes 100 XP beforehand: an award of 50 gives total_xp 150 at level 2, "Sprout".
// With `leveledUp` the level is 3, "Climber", whatever the amount.
inline Json xpAwardJson(qint64 xpEarned, bool leveledUp = false, Json newAchievements = Json::array()) {
    return Json{{"xp_earned", xpEarned},      {"total_xp", 100 + xpEarned},
                {"level", leveledUp ? 3 : 2}, {"level_name", leveledUp ? "Climber" : "Sprout"},
                {"leveled_up", leveledUp},    {"new_achievements", std::move(newAchievements)}};
}

} // namespace korvella::test
