#pragma once

#include "http_util.h"

#include <cstdint>
#include <optional>
#include <string>

namespace korvella::server {

class Database;

// One account as stored.
struct UserRow {
    std::string id;
    std::string email;
    std::string passwordHash;
    std::string displayName;
    std::optional<std::string> avatarUrl;
    std::string timezone;
    bool emailVerified = false;
    bool aiIncludeTasks = true;
    bool aiIncludeNotes = true;
    bool aiIncludeKnowledge = true;
    bool aiIncludePeople = false;
    bool aiIncludeCalendar = true;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::optional<std::int64_t> lastLoginAt;
};

// The users table: accounts keyed by id, e-mail unique (stored lower-cased).
class UserStore {
public:
    explicit UserStore(Database& db)
        : m_db(db) {}

    // Throws HttpError 409 when the e-mail is taken.
    void insert(const UserRow& user);
    std::optional<UserRow> findById(const std::string& id);
    std::optional<UserRow> findByEmail(const std::string& email);
    // Every member but the e-mail, which changes only through changeEmail.
    void update(const UserRow& user);
    void changeEmail(const std::string& id, const std::string& email);
    void remove(const std::string& id);

    // The client's `User` record, every member present, nulls written.
    static Json toJson(const UserRow& user);
    static std::string normaliseEmail(std::string email);

private:
    std::optional<UserRow> findWhere(const char* column, const std::string& value);
    Database& m_db;
};

} // namespace korvella::server
