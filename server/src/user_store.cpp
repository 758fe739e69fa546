/*
 * Maps rows of the users table to UserRow and back, and a UserRow to the JSON sent out. Insert and
 * select share one column list, so its order fixes the bind positions, counted from 1, and the
 * read positions, counted from 0. Each method that touches the database holds its lock throughout.
 * Since insert looks up the e-mail while holding it, the same thread must be able to take that
 * lock twice.
 */
#include "user_store.h"

#include "database.h"

#include <algorithm>
#include <cctype>

namespace korvella::server {
namespace {
// A column added here also needs a placeholder and a bind in insert and a read in findWhere;
// update numbers its own parameters.
constexpr const char* kColumns =
    "id, email, password_hash, display_name, avatar_url, timezone, email_verified, ai_include_tasks, "
    "ai_include_notes, ai_include_knowledge, ai_include_people, ai_include_calendar, created_at, updated_at, "
    "last_login_at";
}

// Only the ends are trimmed, inner blanks stay: " Ab C\n" becomes "ab c".
std::string UserStore::normaliseEmail(std::string email) {
    const auto first = email.find_first_not_of(" \t\r\n");
    const auto last = email.find_last_not_of(" \t\r\n");
    // Text of blanks alone has no first character to keep and becomes empty; substr from npos
    // would throw.
    email = first == std::string::npos ? std::string() : email.substr(first, last - first + 1);
    // The unsigned char parameter matters because tolower is undefined for negative values, which
    // bytes above 127 can be.
    std::transform(email.begin(), email.end(), email.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return email;
}

void UserStore::insert(const UserRow& u) {
    auto guard = m_db.lock();
    // The check and the insert run under one lock, so no other holder of it can add the same
    // e-mail in between. The lookup normalises but the row is stored as given, so u.email has to
    // arrive normalised to be found again.
    if (findByEmail(u.email))
        throw HttpError(409, "An account with this email already exists");
    auto st = m_db.prepare(std::string("INSERT INTO users (") + kColumns +
                           ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    st.bind(1, u.id).bind(2, u.email).bind(3, u.passwordHash).bind(4, u.displayName).bind(5, u.avatarUrl);
    st.bind(6, u.timezone).bind(7, int(u.emailVerified)).bind(8, int(u.aiIncludeTasks)).bind(9, int(u.aiIncludeNotes));
    st.bind(10, int(u.aiIncludeKnowledge)).bind(11, int(u.aiIncludePeople)).bind(12, int(u.aiIncludeCalendar));
    st.bind(13, u.createdAt).bind(14, u.updatedAt);
    if (u.lastLoginAt)
        st.bind(15, *u.lastLoginAt);
    else
        st.bind(15, std::nullopt);
    st.run();
}

// `column` becomes part of the SQL text and must be a constant of the program; `value` is bound as
// a parameter.
std::optional<UserRow> UserStore::findWhere(const char* column, const std::string& value) {
    auto guard = m_db.lock();
    auto st = m_db.prepare(std::string("SELECT ") + kColumns + " FROM users WHERE " + column + " = ?");
    st.bind(1, value);
    if (!st.step())
        return std::nullopt;
    UserRow u;
    u.id = st.text(0);
    u.email = st.text(1);
    u.passwordHash = st.text(2);
    u.displayName = st.text(3);
    u.avatarUrl = st.optionalText(4);
    u.timezone = st.text(5);
    u.emailVerified = st.integer(6) != 0;
    u.aiIncludeTasks = st.integer(7) != 0;
    u.aiIncludeNotes = st.integer(8) != 0;
    u.aiIncludeKnowledge = st.integer(9) != 0;
    u.aiIncludePeople = st.integer(10) != 0;
    u.aiIncludeCalendar = st.integer(11) != 0;
    u.createdAt = st.integer(12);
    u.updatedAt = st.integer(13);
    // Keeps an account without a login apart from one whose login time is 0.
    if (!st.isNull(14))
        u.lastLoginAt = st.integer(14);
    return u;
}

std::optional<UserRow> UserStore::findById(const std::string& id) {
    return findWhere("id", id);
}

std::optional<UserRow> UserStore::findByEmail(const std::string& email) {
    return findWhere("email", normaliseEmail(email));
}

// Overwrites all the listed columns, so pass a row that was read first and then changed: a member
// left at its default replaces the stored value. created_at is not written, updated_at comes from
// the row and not from a clock, and an unknown id changes nothing without an error.
void UserStore::update(const UserRow& u) {
    auto guard = m_db.lock();
    auto st = m_db.prepare(
        "UPDATE users SET password_hash = ?, display_name = ?, avatar_url = ?, timezone = ?, email_verified = ?, "
        "ai_include_tasks = ?, ai_include_notes = ?, ai_include_knowledge = ?, ai_include_people = ?, "
        "ai_include_calendar = ?, updated_at = ?, last_login_at = ? WHERE id = ?");
    st.bind(1, u.passwordHash).bind(2, u.displayName).bind(3, u.avatarUrl).bind(4, u.timezone);
    st.bind(5, int(u.emailVerified)).bind(6, int(u.aiIncludeTasks)).bind(7, int(u.aiIncludeNotes));
    st.bind(8, int(u.aiIncludeKnowledge)).bind(9, int(u.aiIncludePeople)).bind(10, int(u.aiIncludeCalendar));
    st.bind(11, u.updatedAt);
    if (u.lastLoginAt)
        st.bind(12, *u.lastLoginAt);
    else
        st.bind(12, std::nullopt);
    st.bind(13, u.id);
    st.run();
}

// Stores the e-mail as given, so it must come normalised for findByEmail to match it. updated_at
// is left alone.
void UserStore::changeEmail(const std::string& id, const std::string& email) {
    auto guard = m_db.lock();
    m_db.prepare("UPDATE users SET email = ? WHERE id = ?").bind(1, email).bind(2, id).run();
}

void UserStore::remove(const std::string& id) {
    auto guard = m_db.lock();
    m_db.prepare("DELETE FROM users WHERE id = ?").bind(1, id).run();
}

// The password hash is deliberately absent from the result, and times are written as ISO text.
Json UserStore::toJson(const UserRow& u) {
    Json j = Json::object();
    j["id"] = u.id;
    j["email"] = u.email;
    j["display_name"] = u.displayName;
    j["avatar_url"] = u.avatarUrl ? Json(*u.avatarUrl) : Json(nullptr);
    j["timezone"] = u.timezone;
    j["email_verified"] = u.emailVerified;
    j["ai_include_tasks"] = u.aiIncludeTasks;
    j["ai_include_notes"] = u.aiIncludeNotes;
    j["ai_include_knowledge"] = u.aiIncludeKnowledge;
    j["ai_include_people"] = u.aiIncludePeople;
    j["ai_include_calendar"] = u.aiIncludeCalendar;
    j["created_at"] = isoTimestamp(u.createdAt);
    j["updated_at"] = isoTimestamp(u.updatedAt);
    j["last_login_at"] = u.lastLoginAt ? Json(isoTimestamp(*u.lastLoginAt)) : Json(nullptr);
    return j;
}

} // namespace korvella::server
