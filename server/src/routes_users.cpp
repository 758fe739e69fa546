/*
 * Serves the signed-in user's own account: profile, deletion, verification mail, preferences and
 * privacy switches. Handlers that write the user row or the preferences parse the body first, then
 * read, change and store the data inside one Transaction and answer with the result. The apply and
 * merge helpers work on copies and throw an HttpError on bad input, so a refused request never
 * reaches the commit. Profile and privacy routes change the same user row, while preferences are a
 * JSON text in a table of their own.
 */
#include "account_mail.h"
#include "account_removal.h"
#include "account_rules.h"
#include "body_reader.h"
#include "crypto.h"
#include "router.h"
#include "routes.h"
#include "server_context.h"

#include <algorithm>
#include <iterator>

namespace korvella::server {
namespace {

// The user can be gone although the request passed authentication, hence the 401 here. The row is
// returned as a copy: changing it has no effect on the database until it is handed to
// ctx.users.update.
UserRow currentUser(ServerContext& ctx, const AuthContext& auth) {
    auto user = ctx.users.findById(auth.userId);
    if (!user)
        throw HttpError(401, "The session has ended");
    return *user;
}

// Accepts only JSON true and false; 0, 1, "true" and null are refused with a message naming the
// member.
bool requireBool(const Json& value, const std::string& member) {
    if (!value.is_boolean())
        throw HttpError(400, "Member must be a boolean: " + member);
    return value.get<bool>();
}

// Changes the row member by member, so a bad member can throw after earlier ones were applied.
// That is harmless only because the caller's row is a local copy that is not stored after a throw;
// keep it that way when calling this from elsewhere.
void applyProfile(UserRow& user, const Json& patch) {
    for (const auto& [key, value] : patch.items()) {
        if (key == "display_name") {
            // Text made up of blanks alone contains no other character, so the search finds
            // nothing and it is refused together with empty text.
            if (!value.is_string() || value.get<std::string>().find_first_not_of(" \t\r\n") == std::string::npos)
                throw HttpError(400, "display_name must be non-empty text");
            // The same bound as at registration, which an update could otherwise pass.
            if (value.get<std::string>().size() > 200)
                throw HttpError(400, "display_name must be at most 200 characters");
            // Stored as sent; blanks around the name are kept.
            user.displayName = value.get<std::string>();
        } else if (key == "avatar_url") {
            // Null and empty text both clear the address. The later branches separate text that is
            // not an https address from values that are not text at all, so each gets its own
            // message.
            if (value.is_null())
                user.avatarUrl.reset();
            else if (value.is_string() && value.get<std::string>().empty())
                user.avatarUrl.reset(); // the client's way of removing the photo
            else if (value.is_string() && isHttpsUrl(value.get<std::string>()))
                user.avatarUrl = value.get<std::string>();
            else if (value.is_string())
                throw HttpError(400, "avatar_url must be an https address");
            else
                throw HttpError(400, "avatar_url must be text or null");
        } else if (key == "timezone") {
            // For a value that is not text the message shows its JSON form, since get<std::string>
            // would throw on it. The extra member object lets a client tell which field was
            // refused.
            if (!value.is_string() || !isKnownTimezone(value.get<std::string>()))
                throw HttpError(400,
                                "Unknown time zone: " + (value.is_string() ? value.get<std::string>() : value.dump()),
                                Json{{"member", "timezone"}});
            user.timezone = value.get<std::string>();
        } else if (key == "ai_include_tasks")
            user.aiIncludeTasks = requireBool(value, key);
        else if (key == "ai_include_notes")
            user.aiIncludeNotes = requireBool(value, key);
        else if (key == "ai_include_knowledge")
            user.aiIncludeKnowledge = requireBool(value, key);
        else if (key == "ai_include_people")
            user.aiIncludePeople = requireBool(value, key);
        else if (key == "ai_include_calendar")
            user.aiIncludeCalendar = requireBool(value, key);
        else
            throw HttpError(400, "Unknown or read-only member: " + key);
    }
}

// The assistant's data-access switches: the wire key and the stored member it stands for.
struct PrivacySwitch {
    const char* key;
    // A pointer to a member of UserRow, applied to a particular row with the .* operator.
    bool UserRow::*member;
};

// Both the reading and the writing of privacy settings walk this table, so a switch added here
// appears in both. applyProfile accepts the same fields under their ai_ names in a chain of its
// own, which has to be extended separately.
const PrivacySwitch kPrivacySwitches[] = {
    {"include_tasks", &UserRow::aiIncludeTasks},         {"include_notes", &UserRow::aiIncludeNotes},
    {"include_knowledge", &UserRow::aiIncludeKnowledge}, {"include_people", &UserRow::aiIncludePeople},
    {"include_calendar", &UserRow::aiIncludeCalendar},
};

Json privacySettingsJson(const UserRow& user) {
    Json out = Json::object();
    for (const auto& entry : kPrivacySwitches)
        out[entry.key] = user.*entry.member;
    return out;
}

// Checks the whole patch before changing anything, so a bad member leaves every switch as it was.
void applyPrivacySettings(UserRow& user, const Json& patch) {
    for (const auto& [key, value] : patch.items()) {
        // The key is captured through an initialiser because a lambda could not capture a
        // structured binding by name before C++20. The comparison is between a std::string and a C
        // string, so it compares the characters.
        const auto* found = std::find_if(std::begin(kPrivacySwitches), std::end(kPrivacySwitches),
                                         [&key = key](const PrivacySwitch& entry) { return key == entry.key; });
        if (found == std::end(kPrivacySwitches))
            throw HttpError(400, "Unknown privacy setting: " + printable(key));
        // Called only for its throw; the value is read again in the second pass.
        requireBool(value, key);
    }
    // Each member of the patch is known to be a boolean by now, so get<bool> cannot throw halfway.
    // Switches the patch does not name keep their value.
    for (const auto& entry : kPrivacySwitches) {
        const auto it = patch.find(entry.key);
        if (it != patch.end())
            user.*entry.member = it->get<bool>();
    }
}

// Built once on first use, which the language makes thread-safe for a local static. Callers copy
// it and so cannot alter the defaults.
const Json& defaultPreferences() {
    static const Json defaults = {{"theme_mode", "system"}, {"sidebar_config", Json::object()}};
    return defaults;
}

// Reads the stored text and falls back to the defaults; it writes nothing, so a user who never
// saved preferences has no row. The PUT handler calls it with its Transaction open, so that what
// it merges into is read in the same transaction that stores the result.
Json loadPreferences(ServerContext& ctx, const std::string& userId) {
    auto guard = ctx.db.lock();
    auto st = ctx.db.prepare("SELECT body FROM preferences WHERE user_id = ?");
    st.bind(1, userId);
    if (!st.step())
        return defaultPreferences();
    // Preferences nested past the limit (an earlier build stored them) read as the defaults.
    auto stored = readStoredJson(st.text(0));
    // A stored object is returned as it is, without filling in defaults: a body holding only
    // sidebar_config is answered without theme_mode.
    return stored ? std::move(*stored) : defaultPreferences();
}

// A partial update: members of `sidebar_config` merge into the stored object, other members replace theirs;
// a null removes a member.
Json mergePreferences(Json stored, const Json& patch) {
    // With {"a":1,"b":2} stored as sidebar_config, a patch of {"a":null,"c":3} for it leaves
    // {"b":2,"c":3}. The merge goes one level deep: an object given as the value of a sidebar
    // member replaces the old one whole.
    for (const auto& [key, value] : patch.items()) {
        // Null gets past this check on purpose and reaches the removal below. The member is then
        // missing from the stored object, not set back to "system".
        if (key == "theme_mode" && !value.is_null() &&
            (!value.is_string() || (value != "system" && value != "light" && value != "dark")))
            throw HttpError(400, "theme_mode must be \"system\", \"light\" or \"dark\"");
        if (key == "sidebar_config" && !value.is_null()) {
            if (!value.is_object())
                throw HttpError(400, "sidebar_config must be an object");
            // Indexing creates a null member when there is none, so the object test below covers
            // both a missing sidebar_config and one of another type.
            Json& target = stored[key];
            if (!target.is_object())
                target = Json::object();
            for (const auto& [member, memberValue] : value.items()) {
                if (memberValue.is_null())
                    target.erase(member);
                else
                    target[member] = memberValue;
            }
        } else if (value.is_null()) {
            // Erasing a key that is not there does nothing, so repeating a removal is harmless.
            stored.erase(key);
        } else {
            // Keys other than the two checked above are stored without any check on their value.
            stored[key] = value;
        }
    }
    return stored;
}

} // namespace

void registerUserRoutes(Router& router) {
    ServerContext& ctx = router.context();

    router.user(Method::Get, "/users/me",
                [&ctx](const httplib::Request&, httplib::Response& res, const AuthContext& auth) {
                    sendJson(res, 200, UserStore::toJson(currentUser(ctx, auth)));
                });

    router.user(Method::Patch, "/users/me",
                [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const Json patch = parseJsonObject(req);
                    // Opened before the row is read and after the body is parsed. The update
                    // writes back the row as read, so a change made between reading and writing
                    // would otherwise be lost.
                    Transaction tx(ctx.db);
                    UserRow user = currentUser(ctx, auth);
                    applyProfile(user, patch);
                    // Set on every accepted patch, an empty one included.
                    user.updatedAt = ctx.clock.nowMillis();
                    ctx.users.update(user);
                    tx.commit();
                    sendJson(res, 200, UserStore::toJson(user));
                });

    router.user(Method::Delete, "/users/me",
                [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const std::string password = requireText(parseJsonObject(req), "password");
                    // This row supplies the hash the password is checked against. A password over
                    // 1024 bytes is refused before any hashing is done and gets the same answer as
                    // a wrong one.
                    const UserRow user = currentUser(ctx, auth);
                    // Not 401: that would read as an expired session and start a token refresh.
                    if (password.size() > 1024 || !verifyPassword(user.passwordHash, password))
                        throw HttpError(400, "Incorrect password");
                    removeAccountData(ctx, user.id);
                    sendJson(res, 200, Json{{"message", "Account deleted"}});
                });

    router.user(Method::Post, "/users/me/resend-verification",
                [&ctx](const httplib::Request&, httplib::Response& res, const AuthContext& auth) {
                    const UserRow user = currentUser(ctx, auth);
                    // An already verified address is answered with 200 as well, but no mail is
                    // sent.
                    if (user.emailVerified) {
                        sendJson(res, 200, Json{{"message", "Your email address is already verified"}});
                        return;
                    }
                    sendVerificationEmail(ctx, user);
                    sendJson(res, 200, Json{{"message", "Verification email sent"}});
                });

    router.user(Method::Get, "/users/me/preferences",
                [&ctx](const httplib::Request&, httplib::Response& res, const AuthContext& auth) {
                    sendJson(res, 200, loadPreferences(ctx, auth.userId));
                });

    router.user(Method::Put, "/users/me/preferences",
                [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const Json patch = parseJsonObject(req);
                    Transaction tx(ctx.db);
                    const Json merged = mergePreferences(loadPreferences(ctx, auth.userId), patch);
                    // Inserts the row on the first save and replaces its body on later ones,
                    // relying on user_id being unique in the table.
                    ctx.db
                        .prepare("INSERT INTO preferences (user_id, body) VALUES (?, ?) "
                                 "ON CONFLICT(user_id) DO UPDATE SET body = excluded.body")
                        .bind(1, auth.userId)
                        .bind(2, merged.dump())
                        .run();
                    tx.commit();
                    sendJson(res, 200, merged);
                });

    router.user(Method::Get, "/users/me/privacy-settings",
                [&ctx](const httplib::Request&, httplib::Response& res, const AuthContext& auth) {
                    sendJson(res, 200, privacySettingsJson(currentUser(ctx, auth)));
                });

    router.user(Method::Put, "/users/me/privacy-settings",
                [&ctx](const httplib::Request& req, httplib::Response& res, const AuthContext& auth) {
                    const Json patch = parseJsonObject(req);
                    Transaction tx(ctx.db);
                    UserRow user = currentUser(ctx, auth);
                    // A throw in here skips both the update and the commit, so the stored switches
                    // stay as they were.
                    applyPrivacySettings(user, patch);
                    user.updatedAt = ctx.clock.nowMillis();
                    ctx.users.update(user);
                    tx.commit();
                    sendJson(res, 200, privacySettingsJson(user));
                });
}

} // namespace korvella::server
