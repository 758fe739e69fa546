/*
 * Keeps chat sessions, their messages and each user's action permissions in SQL tables, and
 * answers rows as JSON. Reads hold the database lock until their last row is taken; changes of
 * several statements run in one transaction, so a message and its session's activity move
 * together. The row helpers read columns by position, which ties them to the order of the SELECT
 * lists. Adding a message starts with the user-scoped session lookup, so nothing is written to a
 * session the user does not own.
 */
#include "chat_store.h"

#include "body_reader.h"
#include "crypto.h"

#include <algorithm>

namespace korvella::server {
namespace {

// Counted in code points, not bytes: a title may take up to 240 bytes of UTF-8.
constexpr std::size_t kChatTitleChars = 60;

// The positions follow kSessionColumns; change both together. A NULL title stays null, which is
// how addMessage knows an untitled session.
Json chatSessionRow(Statement& st) {
    Json session = Json::object();
    session["id"] = st.text(0);
    session["user_id"] = st.text(1);
    session["title"] = st.isNull(2) ? Json() : Json(st.text(2));
    session["created_at"] = isoTimestamp(st.integer(3));
    session["updated_at"] = isoTimestamp(st.integer(4));
    return session;
}

// Both SELECTs on chat_messages, in addMessage and listMessages, must name their columns in this
// order.
Json chatMessageRow(Statement& st) {
    Json message = Json::object();
    message["id"] = st.text(0);
    message["session_id"] = st.text(1);
    message["user_id"] = st.text(2);
    message["role"] = st.text(3);
    message["content"] = st.text(4);
    // Stays null unless the stored text reads as a JSON object, so callers meet either an object
    // or null.
    Json toolCalls = nullptr;
    if (!st.isNull(5))
        if (auto stored = readStoredJson(st.text(5)); stored && stored->is_object())
            toolCalls = std::move(*stored);
    message["tool_calls"] = std::move(toolCalls);
    message["tool_call_id"] = st.isNull(6) ? Json() : Json(st.text(6));
    message["created_at"] = isoTimestamp(st.integer(7));
    return message;
}

// Ends in a blank because the callers append their WHERE clause directly.
constexpr const char* kSessionColumns = "SELECT id, user_id, title, created_at, updated_at FROM chat_sessions ";

} // namespace

// The list is built on the first call and lives as long as the program, so the reference stays
// valid.
const std::vector<std::string>& chatActionTypes() {
    static const std::vector<std::string> actions = {
        "create_task",           "update_task",           "complete_task",        "delete_task",
        "create_note",           "update_note",           "delete_note",          "create_project",
        "update_project",        "create_goal",           "update_goal_progress", "create_calendar_event",
        "update_calendar_event", "delete_calendar_event", "save_to_memory",       "update_memory",
        "delete_memory"};
    return actions;
}

bool isChatActionType(std::string_view action) {
    const auto& actions = chatActionTypes();
    return std::find(actions.begin(), actions.end(), action) != actions.end();
}

// Trace: "\n  Buy \t milk \nsoon" gives "Buy milk". Line breaks before the first word are skipped,
// and the first one after it ends the title.
std::string ChatStore::titleFrom(std::string_view content) {
    std::string title;
    bool blank = false;
    for (const char c : content) {
        if (c == '\n' || c == '\r') {
            if (!title.empty())
                break;
            continue;
        }
        if (c == ' ' || c == '\t') {
            // A blank is only remembered here and written once another character follows, so
            // leading and trailing ones never reach the title.
            blank = !title.empty();
            continue;
        }
        if (blank)
            title += ' ';
        blank = false;
        title += c;
    }
    // Cut at a code point boundary.
    std::size_t chars = 0;
    // Continuation bytes (10xxxxxx) are not counted, and the cut falls on the first byte of the
    // 61st code point. Sixty two-byte letters followed by "x" are cut at byte 120, keeping all
    // sixty whole.
    for (std::size_t i = 0; i < title.size(); ++i) {
        if ((static_cast<unsigned char>(title[i]) & 0xC0) == 0x80)
            continue;
        if (chars == kChatTitleChars) {
            title.resize(i);
            break;
        }
        ++chars;
    }
    return title;
}

// The lock spans the insert and the read back, and findSession takes it again, so it has to be
// re-entrant within a thread.
Json ChatStore::createSession(const std::string& userId, std::int64_t now, const std::optional<std::string>& title) {
    const std::string id = uuidV4();
    const auto lock = m_db.lock();
    m_db.prepare("INSERT INTO chat_sessions (id, user_id, title, created_at, updated_at) VALUES (?, ?, ?, ?, ?)")
        .bind(1, id)
        .bind(2, userId)
        .bind(3, title)
        .bind(4, now)
        .bind(5, now)
        .run();
    return *findSession(userId, id);
}

Json ChatStore::listSessions(const std::string& userId) {
    const auto lock = m_db.lock();
    // The rowid settles equal timestamps: the session inserted later comes first.
    auto st = m_db.prepare(std::string(kSessionColumns) +
                           "WHERE user_id = ? ORDER BY updated_at DESC, created_at DESC, rowid DESC");
    st.bind(1, userId);
    Json list = Json::array();
    while (st.step())
        list.push_back(chatSessionRow(st));
    return list;
}

std::optional<Json> ChatStore::findSession(const std::string& userId, const std::string& sessionId) {
    const auto lock = m_db.lock();
    auto st = m_db.prepare(std::string(kSessionColumns) + "WHERE user_id = ? AND id = ?");
    st.bind(1, userId).bind(2, sessionId);
    if (!st.step())
        return std::nullopt;
    return chatSessionRow(st);
}

bool ChatStore::deleteSession(const std::string& userId, const std::string& sessionId) {
    Transaction tx(m_db);
    // Messages and session go in one transaction, so neither is left without the other.
    m_db.prepare("DELETE FROM chat_messages WHERE user_id = ? AND session_id = ?")
        .bind(1, userId)
        .bind(2, sessionId)
        .run();
    m_db.prepare("DELETE FROM chat_sessions WHERE user_id = ? AND id = ?").bind(1, userId).bind(2, sessionId).run();
    // Counts the rows of the latest statement only, so it must directly follow the session's
    // DELETE. A session without messages still answers true.
    const bool deleted = m_db.changes() > 0;
    tx.commit();
    return deleted;
}

std::optional<Json> ChatStore::addMessage(const std::string& userId, const std::string& sessionId,
                                          const std::string& role, const std::string& content, const Json& toolCalls,
                                          std::int64_t now) {
    Transaction tx(m_db);
    // Looked up inside the transaction, so the title check below and the insert rest on the same
    // state.
    const auto session = findSession(userId, sessionId);
    if (!session)
        return std::nullopt;
    const std::string id = uuidV4();
    auto insert = m_db.prepare("INSERT INTO chat_messages (id, session_id, user_id, role, content, tool_calls, "
                               "tool_call_id, created_at) VALUES (?, ?, ?, ?, ?, ?, NULL, ?)");
    insert.bind(1, id).bind(2, sessionId).bind(3, userId).bind(4, role).bind(5, content);
    // An empty object is stored as NULL too, and so reads back as null rather than {}.
    if (toolCalls.is_object() && !toolCalls.empty())
        insert.bind(6, toolCalls.dump());
    else
        insert.bind(6, std::nullopt);
    insert.bind(7, now).run();
    const std::string title = titleFrom(content);
    // A first user message of blanks only gives no title; the session stays untitled and the next
    // user message gets its turn. Assistant messages never name a session.
    if ((*session)["title"].is_null() && role == "user" && !title.empty())
        m_db.prepare("UPDATE chat_sessions SET title = ?, updated_at = ? WHERE id = ?")
            .bind(1, title)
            .bind(2, now)
            .bind(3, sessionId)
            .run();
    else
        m_db.prepare("UPDATE chat_sessions SET updated_at = ? WHERE id = ?").bind(1, now).bind(2, sessionId).run();
    // Read back through chatMessageRow, so the answer has the same shape as an entry of
    // listMessages.
    auto st = m_db.prepare("SELECT id, session_id, user_id, role, content, tool_calls, tool_call_id, created_at "
                           "FROM chat_messages WHERE id = ?");
    st.bind(1, id);
    st.step();
    Json message = chatMessageRow(st);
    tx.commit();
    return message;
}

Json ChatStore::listMessages(const std::string& userId, const std::string& sessionId) {
    const auto lock = m_db.lock();
    // Ordered by rowid, not created_at, so messages stored with the same time keep their order.
    auto st = m_db.prepare("SELECT id, session_id, user_id, role, content, tool_calls, tool_call_id, created_at "
                           "FROM chat_messages WHERE user_id = ? AND session_id = ? ORDER BY rowid");
    st.bind(1, userId).bind(2, sessionId);
    Json list = Json::array();
    while (st.step())
        list.push_back(chatMessageRow(st));
    return list;
}

std::int64_t ChatStore::assistantMessageCount(const std::string& userId) {
    const auto lock = m_db.lock();
    auto st = m_db.prepare("SELECT COUNT(*) FROM chat_messages WHERE user_id = ? AND role = 'assistant'");
    st.bind(1, userId);
    return st.step() ? st.integer(0) : 0;
}

// The default lives here and not in the table: a missing row means "ask".
std::string ChatStore::permission(const std::string& userId, const std::string& action) {
    const auto lock = m_db.lock();
    auto st = m_db.prepare("SELECT permission FROM action_permissions WHERE user_id = ? AND action_type = ?");
    st.bind(1, userId).bind(2, action);
    return st.step() ? st.text(0) : std::string("ask");
}

Json ChatStore::listPermissions(const std::string& userId) {
    const auto lock = m_db.lock();
    auto st = m_db.prepare("SELECT action_type, permission FROM action_permissions WHERE user_id = ? "
                           "ORDER BY action_type");
    st.bind(1, userId);
    Json list = Json::array();
    while (st.step())
        list.push_back(Json{{"action_type", st.text(0)}, {"permission", st.text(1)}});
    return list;
}

void ChatStore::setPermission(const std::string& userId, const std::string& action, const std::string& permission) {
    const auto lock = m_db.lock();
    // Replaces the row on a repeated call; the conflict clause needs a unique key over user and
    // action.
    m_db.prepare("INSERT INTO action_permissions (user_id, action_type, permission) VALUES (?, ?, ?) "
                 "ON CONFLICT (user_id, action_type) DO UPDATE SET permission = excluded.permission")
        .bind(1, userId)
        .bind(2, action)
        .bind(3, permission)
        .run();
}

// Deleting the row brings back "ask"; without a row nothing changes.
void ChatStore::resetPermission(const std::string& userId, const std::string& action) {
    const auto lock = m_db.lock();
    m_db.prepare("DELETE FROM action_permissions WHERE user_id = ? AND action_type = ?")
        .bind(1, userId)
        .bind(2, action)
        .run();
}

} // namespace korvella::server
