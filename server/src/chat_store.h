#pragma once

#include "database.h"
#include "http_util.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvella::server {

// The actions the assistant may take that change data, each with a standing permission per user.
const std::vector<std::string>& chatActionTypes();
bool isChatActionType(std::string_view action);

// The assistant's conversations and their messages, and the users' action permissions: tables of their own,
// outside the change feed. Every read and write is scoped to one user; another user's session reads as absent.
class ChatStore {
public:
    explicit ChatStore(Database& db)
        : m_db(db) {}

    // {id, user_id, title, created_at, updated_at}; without a title the first message gives one.
    Json createSession(const std::string& userId, std::int64_t now, const std::optional<std::string>& title = {});
    // Newest first (by last activity, then creation).
    Json listSessions(const std::string& userId);
    std::optional<Json> findSession(const std::string& userId, const std::string& sessionId);
    // False when the user has no such session. Its messages go with it.
    bool deleteSession(const std::string& userId, const std::string& sessionId);

    // Stores a message and answers it as the message list does; the session's activity moves to `now`, and an
    // untitled session takes its title from its first user message. Null when the session is gone.
    std::optional<Json> addMessage(const std::string& userId, const std::string& sessionId, const std::string& role,
                                   const std::string& content, const Json& toolCalls, std::int64_t now);
    // In the order they were stored: {id, session_id, user_id, role, content, tool_calls, tool_call_id, created_at}.
    Json listMessages(const std::string& userId, const std::string& sessionId);
    // How many assistant messages the user's sessions hold.
    std::int64_t assistantMessageCount(const std::string& userId);

    // "always_allow", "always_deny", or "ask" without a stored row.
    std::string permission(const std::string& userId, const std::string& action);
    // [{action_type, permission}] of the stored rows, by action name.
    Json listPermissions(const std::string& userId);
    void setPermission(const std::string& userId, const std::string& action, const std::string& permission);
    void resetPermission(const std::string& userId, const std::string& action);

    // The title a first message gives: its first line with runs of blanks as one, at most 60 characters.
    static std::string titleFrom(std::string_view content);

private:
    Database& m_db;
};

} // namespace korvella::server
