/*
 * Defines the award record and a tolerant reader for it: a value that is not an object, or fails
 * to read, gives nullopt.
 */
#include "data/models/xp_award.h"

#include "data/models/record_codec.h"

namespace korvella {

KORVELLA_RECORD_DEFINE(XpAwardResult, KORVELLA_XP_AWARD_RESULT_FIELDS);

std::optional<XpAwardResult> xpAwardFromJsonOrNull(const Json& value) {
    if (!value.is_object())
        return std::nullopt;
    try {
        return XpAwardResult::fromJson(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace korvella
