/*
 * Defines the gamification records and reads the XP award of a completion, with
 * xpAwardOfCompletion wrapping the strict xpAwardFromJsonOrNull so that a throw becomes a log line
 * and an empty result.
 */
#include "data/models/gamification.h"

#include "core/log/log.h"
#include "data/models/record_codec.h"

#include <exception>

namespace korvella {

KORVELLA_RECORD_DEFINE(Achievement, KORVELLA_ACHIEVEMENT_FIELDS);
KORVELLA_RECORD_DEFINE(GamificationStats, KORVELLA_GAMIFICATION_STATS_FIELDS);
KORVELLA_RECORD_DEFINE(GamificationProgress, KORVELLA_GAMIFICATION_PROGRESS_FIELDS);
KORVELLA_RECORD_DEFINE(XpAwardResult, KORVELLA_XP_AWARD_RESULT_FIELDS);

std::optional<XpAwardResult> xpAwardFromJsonOrNull(const Json& value) {
    if (!value.is_object())
        return std::nullopt;
    return XpAwardResult::fromJson(value);
}

std::optional<XpAwardResult> xpAwardOfCompletion(const Json& value, const char* context) {
    try {
        return xpAwardFromJsonOrNull(value);
    } catch (const std::exception& error) {
        // The caller gets the same empty result as for a null answer; only this log line tells
        // them apart.
        logLine(QString::fromLatin1(context) + QStringLiteral(": ignoring an award that does not read: ") +
                QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

} // namespace korvella
