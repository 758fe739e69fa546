/*
 * Reads the server's version answer, first cutting a fractional rollout to a whole number because
 * the record's own reader would refuse it.
 */
#include "data/models/app_version_info.h"

#include "core/json/json.h"
#include "core/json/read_error.h"
#include "data/models/record_codec.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvella {

KORVELLA_RECORD_DEFINE(AppVersionInfo, KORVELLA_APP_VERSION_INFO_FIELDS);

AppVersionInfo readAppVersionInfo(const Json& body) {
    if (!body.is_object())
        throw TypeError("expected the version answer to be an object");
    const auto rollout = body.find("rollout_percentage");
    if (rollout == body.end() || !rollout->is_number_float())
        return AppVersionInfo::fromJson(body);
    // The fraction is dropped; the reader itself takes whole numbers only.
    const double value = rollout->get<double>();
    // Works on a copy since the body is const; 49.9 becomes 49 there.
    Json whole = body;
    const double cut = std::trunc(value);
    constexpr double kLimit = 1e15;
    // Clamped before the cast, because converting a double beyond the int64 range is undefined.
    whole["rollout_percentage"] = static_cast<std::int64_t>(std::clamp(cut, -kLimit, kLimit));
    return AppVersionInfo::fromJson(whole);
}

} // namespace korvella
