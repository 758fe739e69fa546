#include "data/models/xp_award.h"

namespace korvella {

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
