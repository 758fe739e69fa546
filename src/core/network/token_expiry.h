#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace korvella {

// The access token's expiry, in whole seconds since the epoch (UTC): the integer
// "exp" of the payload of a three-part JSON Web Token. Nothing on any failure.
std::optional<std::int64_t> tokenExpiry(const QString& token);

// True when there is no expiry or `nowMs` lies strictly after it (valid at the very instant).
bool isTokenExpired(const QString& token, std::int64_t nowMs);

// True when a stored pair was renewed after the one held (another process refreshed): its refresh token differs and
// its access token expires no earlier. Two renewals within one second give equal expiries; the stored one is then
// the newer (this process holds the older one, whose refresh token may be spent already). An older copy left behind
// by a failed store expires earlier, or is one the session knows it moved past (SessionAccess::storedTokens).
bool isRenewedPair(const QString& storedAccess, const QString& storedRefresh, const std::optional<QString>& heldAccess,
                   const QString& heldRefresh);

} // namespace korvella
