/*
 * Checks what a user types for an account and keeps the one-time tokens behind the account
 * e-mails. The checks for passwords and e-mail addresses throw HttpError 400 at the first broken
 * rule, while those for zone names and URLs return a bool. A token is stored by its hash alone, so
 * createEmailToken's return value is the one chance to pass it on, and consumeEmailToken hashes
 * what it is given to find the row.
 */
#include "account_rules.h"

#include "crypto.h"
#include "database.h"
#include "http_util.h"
#include "time_zone.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace korvella::server {

void checkNewPassword(const std::string& password) {
    // Tested before the length, which would refuse an empty password too but with a less fitting
    // message.
    if (password.empty())
        throw HttpError(400, "Please enter a password");
    if (password.size() < 8)
        throw HttpError(400, "Password must be at least 8 characters");
    if (password.size() > 1024)
        throw HttpError(400, "Password must be at most 1024 characters");
    if (std::none_of(password.begin(), password.end(), [](unsigned char c) { return std::isalpha(c); }))
        throw HttpError(400, "Password must include at least one letter");
    if (std::none_of(password.begin(), password.end(), [](unsigned char c) { return std::isdigit(c); }))
        throw HttpError(400, "Password must include at least one number");
}

void checkEmail(const std::string& email) {
    const auto at = email.find('@');
    // Needs exactly one '@' with text on both sides: "a@b" passes, while "@b", "a@" and "a@b@c"
    // fail.
    const bool valid =
        !email.empty() && email.size() <= 254 && at != std::string::npos && at > 0 && at + 1 < email.size() &&
        email.find('@', at + 1) == std::string::npos &&
        std::none_of(email.begin(), email.end(), [](unsigned char c) { return std::isspace(c) || std::iscntrl(c); });
    if (!valid)
        throw HttpError(400, "Please enter a valid email address");
}

bool isKnownTimezone(const std::string& name) {
    return isZoneName(name);
}

std::string createEmailToken(Database& db, const std::string& userId, const std::string& purpose,
                             std::int64_t expiresAtSeconds) {
    const std::string token = randomHex(32);
    auto guard = db.lock();
    db.prepare("INSERT INTO email_tokens (token_hash, user_id, purpose, expires_at) VALUES (?, ?, ?, ?)")
        .bind(1, sha256Hex(token))
        .bind(2, userId)
        .bind(3, purpose)
        .bind(4, expiresAtSeconds)
        .run();
    return token;
}

std::optional<std::string> consumeEmailToken(Database& db, const std::string& token, const std::string& purpose,
                                             std::int64_t nowSeconds) {
    // Lookup and marking share one transaction, so a token cannot be used between the two; leaving
    // early commits nothing.
    Transaction tx(db);
    // The expiry second still counts: with expires_at 4600 the token works at 4600 and fails at
    // 4601.
    auto st =
        db.prepare("SELECT user_id FROM email_tokens WHERE token_hash = ? AND purpose = ? AND used_at IS NULL AND "
                   "expires_at >= ?");
    st.bind(1, sha256Hex(token)).bind(2, purpose).bind(3, nowSeconds);
    if (!st.step())
        return std::nullopt;
    const std::string userId = st.text(0);
    db.prepare("UPDATE email_tokens SET used_at = ? WHERE token_hash = ?")
        .bind(1, nowSeconds)
        .bind(2, sha256Hex(token))
        .run();
    tx.commit();
    return userId;
}

bool isHttpsUrl(const std::string& url) {
    constexpr std::string_view kScheme = "https://";
    if (url.size() > 2048 || url.size() <= kScheme.size() || url.compare(0, kScheme.size(), kScheme) != 0)
        return false;
    // Bytes above 127 are refused whether char is signed or not: they are either negative, so
    // below ' ', or at least 127.
    for (const char c : url)
        if (c <= ' ' || c >= 127)
            return false;
    const char hostStart = url[kScheme.size()];
    return hostStart != '/' && hostStart != '?' && hostStart != '#' && hostStart != '@' && hostStart != ':';
}

} // namespace korvella::server
