#include "database.h"

#include "body_reader.h"
#include "server_log.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace korvella::server {
namespace {

// Appended to, never edited: each entry runs once, in order, recorded in user_version.
const std::vector<const char*> kMigrations = {
    R"sql(
    CREATE TABLE users (
        id TEXT PRIMARY KEY,
        email TEXT NOT NULL UNIQUE,
        password_hash TEXT NOT NULL,
        display_name TEXT NOT NULL,
        avatar_url TEXT,
        timezone TEXT NOT NULL,
        email_verified INTEGER NOT NULL DEFAULT 0,
        ai_include_tasks INTEGER NOT NULL DEFAULT 1,
        ai_include_notes INTEGER NOT NULL DEFAULT 1,
        ai_include_knowledge INTEGER NOT NULL DEFAULT 1,
        ai_include_people INTEGER NOT NULL DEFAULT 0,
        ai_include_calendar INTEGER NOT NULL DEFAULT 1,
        created_at INTEGER NOT NULL,
        updated_at INTEGER NOT NULL,
        last_login_at INTEGER
    );
    CREATE TABLE sessions (
        id TEXT PRIMARY KEY,
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        user_agent TEXT,
        ip_address TEXT,
        created_at INTEGER NOT NULL,
        last_used_at INTEGER,
        expires_at INTEGER NOT NULL,
        revoked_at INTEGER
    );
    CREATE INDEX sessions_user ON sessions(user_id);
    CREATE TABLE refresh_tokens (
        token_hash TEXT PRIMARY KEY,
        session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
        created_at INTEGER NOT NULL,
        rotated_at INTEGER
    );
    CREATE INDEX refresh_tokens_session ON refresh_tokens(session_id);
    CREATE TABLE entities (
        kind TEXT NOT NULL,
        id TEXT NOT NULL,
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        version INTEGER NOT NULL,
        body TEXT NOT NULL,
        created_at INTEGER NOT NULL,
        updated_at INTEGER NOT NULL,
        deleted_at INTEGER,
        deleted INTEGER NOT NULL DEFAULT 0,
        PRIMARY KEY (kind, id)
    );
    CREATE INDEX entities_user_kind ON entities(user_id, kind, deleted);
    CREATE TABLE change_log (
        cursor INTEGER PRIMARY KEY AUTOINCREMENT,
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        kind TEXT NOT NULL,
        entity_id TEXT NOT NULL,
        op TEXT NOT NULL CHECK (op IN ('upsert', 'delete')),
        at INTEGER NOT NULL
    );
    CREATE INDEX change_log_user ON change_log(user_id, cursor);
    CREATE TABLE idempotency (
        user_id TEXT NOT NULL,
        key TEXT NOT NULL,
        method TEXT NOT NULL,
        target TEXT NOT NULL,
        body_hash TEXT NOT NULL,
        status INTEGER NOT NULL,
        content_type TEXT NOT NULL,
        response TEXT NOT NULL,
        created_at INTEGER NOT NULL,
        PRIMARY KEY (user_id, key)
    );
    CREATE INDEX idempotency_created ON idempotency(created_at);
    CREATE TABLE preferences (
        user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
        body TEXT NOT NULL
    );
    CREATE TABLE email_tokens (
        token_hash TEXT PRIMARY KEY,
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        purpose TEXT NOT NULL,
        expires_at INTEGER NOT NULL,
        used_at INTEGER
    );
    CREATE TABLE meta (
        key TEXT PRIMARY KEY,
        value TEXT NOT NULL
    );
    )sql",
    // Cursor 0 means "from the beginning", so the log's head must never be 0 once a client holds it.
    R"sql(
    INSERT INTO sqlite_sequence (name, seq)
        SELECT 'change_log', 1 WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'change_log');
    )sql",
    // Earlier states of tasks, and the tag set of each task (kept beside the task so a tag change does not
    // move the task's version under an editor holding it).
    R"sql(
    CREATE TABLE task_versions (
        id TEXT PRIMARY KEY,
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        task_id TEXT NOT NULL,
        version INTEGER NOT NULL,
        body TEXT NOT NULL,
        change_source TEXT NOT NULL,
        created_at INTEGER NOT NULL
    );
    CREATE INDEX task_versions_task ON task_versions(user_id, task_id, version);
    CREATE TABLE task_tags (
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        task_id TEXT NOT NULL,
        tag_ids TEXT NOT NULL,
        PRIMARY KEY (user_id, task_id)
    );
    )sql",
    // Files kept for tasks and notes (or for nothing: a picture pasted into the scratch pad); the bytes live in
    // DATA/attachments/<user>/<id>.
    R"sql(
    CREATE TABLE attachments (
        id TEXT PRIMARY KEY,
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        entity_type TEXT,
        entity_id TEXT,
        filename TEXT NOT NULL,
        original_filename TEXT NOT NULL,
        mime_type TEXT NOT NULL,
        size_bytes INTEGER NOT NULL,
        width INTEGER,
        height INTEGER,
        created_at INTEGER NOT NULL
    );
    CREATE INDEX attachments_entity ON attachments(user_id, entity_type, entity_id, created_at);
    )sql",
    // Earlier states of notes (their title and content), beside the tasks' own.
    R"sql(
    CREATE TABLE note_versions (
        id TEXT PRIMARY KEY,
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        note_id TEXT NOT NULL,
        version INTEGER NOT NULL,
        body TEXT NOT NULL,
        change_source TEXT NOT NULL,
        created_at INTEGER NOT NULL
    );
    CREATE INDEX note_versions_note ON note_versions(user_id, note_id, version);
    )sql",
    // The values recorded against each goal, beside the goal's own current value.
    R"sql(
    CREATE TABLE goal_progress (
        id TEXT PRIMARY KEY,
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        goal_id TEXT NOT NULL,
        body TEXT NOT NULL,
        recorded_at INTEGER NOT NULL
    );
    CREATE INDEX goal_progress_goal ON goal_progress(user_id, goal_id, recorded_at);
    )sql",
    // The stand-in's calendar provider: connected accounts, their calendars and events, the display choices
    // per calendar ("" as account allowed) and the single-use states of the consent page.
    R"sql(
    CREATE TABLE google_accounts (
        id TEXT PRIMARY KEY,
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        email TEXT NOT NULL,
        connected_at INTEGER NOT NULL,
        read_only INTEGER NOT NULL DEFAULT 0,
        needs_reauth INTEGER NOT NULL DEFAULT 0,
        UNIQUE (user_id, email)
    );
    CREATE TABLE google_calendars (
        account_id TEXT NOT NULL REFERENCES google_accounts(id) ON DELETE CASCADE,
        id TEXT NOT NULL,
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        body TEXT NOT NULL,
        PRIMARY KEY (account_id, id)
    );
    CREATE TABLE google_events (
        account_id TEXT NOT NULL,
        calendar_id TEXT NOT NULL,
        id TEXT NOT NULL,
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        start_ms INTEGER NOT NULL,
        end_ms INTEGER NOT NULL,
        recurring INTEGER NOT NULL,
        body TEXT NOT NULL,
        PRIMARY KEY (account_id, calendar_id, id),
        FOREIGN KEY (account_id, calendar_id) REFERENCES google_calendars(account_id, id) ON DELETE CASCADE
    );
    CREATE INDEX google_events_start ON google_events(account_id, calendar_id, start_ms);
    CREATE TABLE calendar_preferences (
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        account_id TEXT NOT NULL,
        calendar_id TEXT NOT NULL,
        visible INTEGER NOT NULL,
        color TEXT,
        PRIMARY KEY (user_id, account_id, calendar_id)
    );
    CREATE TABLE google_consent_states (
        state_hash TEXT PRIMARY KEY,
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        read_only INTEGER NOT NULL,
        force_reauth INTEGER NOT NULL,
        expires_at INTEGER NOT NULL,
        used_at INTEGER
    );
    )sql",
    // A note's tags, as a task's: the whole set in the order it was given.
    R"sql(
    CREATE TABLE note_tags (
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        note_id TEXT NOT NULL,
        tag_ids TEXT NOT NULL,
        PRIMARY KEY (user_id, note_id)
    );
    )sql",
    // Links between items: the ones users make, their judgements of the ones the server finds, and the
    // other names people and organizations go by.
    R"sql(
    CREATE TABLE entity_links (
        id TEXT PRIMARY KEY,
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        source_type TEXT NOT NULL,
        source_id TEXT NOT NULL,
        target_type TEXT NOT NULL,
        target_id TEXT NOT NULL,
        link_type TEXT NOT NULL,
        relation_type TEXT,
        created_at INTEGER NOT NULL
    );
    CREATE INDEX entity_links_source ON entity_links(user_id, source_type, source_id);
    CREATE INDEX entity_links_target ON entity_links(user_id, target_type, target_id);
    CREATE TABLE relationship_feedback (
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        relationship_id TEXT NOT NULL,
        verdict TEXT NOT NULL CHECK (verdict IN ('confirmed', 'rejected')),
        updated_at INTEGER NOT NULL,
        PRIMARY KEY (user_id, relationship_id)
    );
    CREATE TABLE entity_aliases (
        id TEXT PRIMARY KEY,
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        entity_type TEXT NOT NULL,
        entity_id TEXT NOT NULL,
        alias TEXT NOT NULL,
        created_at INTEGER NOT NULL
    );
    CREATE INDEX entity_aliases_entity ON entity_aliases(user_id, entity_type, entity_id);
    )sql",
    // Looking Back: the memory made for each local day, the items the user dismissed and the days of the
    // year the user hid.
    R"sql(
    CREATE TABLE memories (
        id TEXT PRIMARY KEY,
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        local_date TEXT NOT NULL,
        body TEXT NOT NULL,
        seen INTEGER NOT NULL DEFAULT 0,
        deleted INTEGER NOT NULL DEFAULT 0,
        created_at INTEGER NOT NULL,
        UNIQUE (user_id, local_date)
    );
    CREATE TABLE memory_suppressions (
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        entity_type TEXT NOT NULL,
        entity_id TEXT NOT NULL,
        title TEXT,
        created_at INTEGER NOT NULL,
        PRIMARY KEY (user_id, entity_type, entity_id)
    );
    CREATE TABLE memory_hidden_dates (
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        month INTEGER NOT NULL,
        day INTEGER NOT NULL,
        PRIMARY KEY (user_id, month, day)
    );
    )sql",
    // What the assistant learned about each user, and the changes it proposes for review; rows keep their
    // order of arrival (rowid).
    R"sql(
    CREATE TABLE knowledge_entities (
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        id TEXT NOT NULL,
        body TEXT NOT NULL,
        PRIMARY KEY (user_id, id)
    );
    CREATE TABLE knowledge_patches (
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        id TEXT NOT NULL,
        body TEXT NOT NULL,
        PRIMARY KEY (user_id, id)
    );
    )sql",
    // The assistant's conversations, their messages in order of arrival (rowid), and the user's standing answer
    // per action the assistant may take (no row: ask each time).
    R"sql(
    CREATE TABLE chat_sessions (
        id TEXT PRIMARY KEY,
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        title TEXT,
        created_at INTEGER NOT NULL,
        updated_at INTEGER NOT NULL
    );
    CREATE INDEX chat_sessions_user ON chat_sessions(user_id, updated_at);
    CREATE TABLE chat_messages (
        id TEXT PRIMARY KEY,
        session_id TEXT NOT NULL REFERENCES chat_sessions(id) ON DELETE CASCADE,
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        role TEXT NOT NULL,
        content TEXT NOT NULL,
        tool_calls TEXT,
        tool_call_id TEXT,
        created_at INTEGER NOT NULL
    );
    CREATE INDEX chat_messages_session ON chat_messages(session_id);
    CREATE TABLE action_permissions (
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        action_type TEXT NOT NULL,
        permission TEXT NOT NULL,
        PRIMARY KEY (user_id, action_type)
    );
    )sql",
    // Orvane: one row per rewarded action (its key names the task occurrence or the goal, so doing it again
    // earns nothing), and the achievements each user has earned.
    R"sql(
    CREATE TABLE xp_ledger (
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        award_key TEXT NOT NULL,
        source TEXT NOT NULL,
        xp INTEGER NOT NULL,
        earned_at INTEGER NOT NULL,
        PRIMARY KEY (user_id, award_key)
    );
    CREATE TABLE achievements_earned (
        user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        achievement_key TEXT NOT NULL,
        earned_at INTEGER NOT NULL,
        PRIMARY KEY (user_id, achievement_key)
    );
    )sql",
    // A task's subtasks, found by a delete (they move up) and a completion (open ones are reported) without reading
    // every task of the user. A body SQLite cannot read (nested past its depth, from an earlier build) is indexed
    // as having no parent, as the store's readers pass over it.
    R"sql(
    CREATE INDEX entities_task_parent ON entities(user_id, (CASE WHEN json_valid(body) THEN
        json_extract(body, '$.parent_id') END)) WHERE kind = 'tasks' AND deleted = 0;
    )sql",
};

void check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

} // namespace

Statement::Statement(sqlite3* db, std::string_view sql)
    : m_db(db) {
    check(db, sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr), "prepare");
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

Statement& Statement::bind(int index, std::string_view value) {
    check(m_db, sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT),
          "bind");
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    check(m_db, sqlite3_bind_int64(m_stmt, index, value), "bind");
    return *this;
}

Statement& Statement::bind(int index, std::nullopt_t) {
    check(m_db, sqlite3_bind_null(m_stmt, index), "bind");
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
    return value ? bind(index, std::string_view(*value)) : bind(index, std::nullopt);
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    check(m_db, rc, "step");
    return rc == SQLITE_ROW;
}

Statement& Statement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    return *this;
}

std::string Statement::text(int column) const {
    const auto* data = sqlite3_column_text(m_stmt, column);
    return data ? std::string(reinterpret_cast<const char*>(data), sqlite3_column_bytes(m_stmt, column))
                : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const {
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

namespace {

// The records are the users' own: the file is its owner's only, also when an earlier build or another program
// left it readable by others. `create` makes a missing file with that mode (SQLite would make it 0644).
void keepDatabaseFilePrivate(const std::string& path, bool create) {
    const int fd = ::open(path.c_str(), (create ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // absent, or not ours to open: SQLite reports what it cannot use
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) {
        logLine("warning: " + path + " was open to others; restricting it to its owner");
        if (fchmod(fd, 0600) != 0)
            logLine("warning: cannot restrict " + path + " to its owner");
    }
    ::close(fd);
}

void servableJson(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        const auto size = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
        if (nestedTooDeep(std::string_view(text, size))) {
            sqlite3_result_null(context);
            return;
        }
    }
    sqlite3_result_value(context, argv[0]);
}

} // namespace

Database::Database(const std::string& path) {
    // SQLite gives a journal it makes the database's own mode; ones left from an earlier run keep theirs.
    if (!path.empty() && path.front() != ':' && path.rfind("file:", 0) != 0) {
        keepDatabaseFilePrivate(path, true);
        for (const char* journal : {"-wal", "-shm", "-journal"})
            keepDatabaseFilePrivate(path + journal, false);
    }
    const int rc = sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open database " + path + ": " + message);
    }
    try {
        if (sqlite3_create_function_v2(m_db, "servable_json", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                       nullptr, servableJson, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot add servable_json: ") + sqlite3_errmsg(m_db));
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA foreign_keys=ON");
        exec("PRAGMA busy_timeout=5000");
        // A damaged page would otherwise show only as failures of later reads.
        auto check = prepare("PRAGMA quick_check");
        std::string verdict;
        while (check.step())
            verdict += (verdict.empty() ? "" : "; ") + check.text(0);
        if (verdict != "ok")
            throw std::runtime_error("quick_check found damage: " + verdict);
        migrate();
    } catch (const std::exception& e) {
        sqlite3_close(m_db);
        m_db = nullptr;
        const std::string what = e.what();
        const bool newer = what.find("newer korvella-server") != std::string::npos;
        throw std::runtime_error(
            "cannot use the database " + path + ": " + what +
            (newer ? "" : "; it is damaged: restore it from a backup, or move it away to start afresh"));
    }
}

Database::~Database() {
    sqlite3_close(m_db);
}

void Database::exec(std::string_view sql) {
    char* error = nullptr;
    const std::string text(sql);
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("sql: " + message);
    }
}

std::int64_t Database::changes() const {
    return sqlite3_changes64(m_db);
}

void Database::afterCommit(std::function<void()> fn) {
    if (m_depth == 0) {
        fn();
        return;
    }
    m_afterCommit.push_back(std::move(fn));
}

void Database::afterCommitOnce(const std::string& key, std::function<void()> fn) {
    if (m_depth == 0) {
        fn();
        return;
    }
    if (m_afterCommitKeys.insert(key).second)
        m_afterCommit.push_back(std::move(fn));
}

void Database::migrate() {
    auto guard = lock();
    auto version = prepare("PRAGMA user_version");
    version.step();
    const auto applied = static_cast<std::size_t>(version.integer(0));
    if (applied > kMigrations.size())
        throw std::runtime_error("database was written by a newer korvella-server");
    for (std::size_t i = applied; i < kMigrations.size(); ++i) {
        Transaction tx(*this);
        exec(kMigrations[i]);
        exec("PRAGMA user_version=" + std::to_string(i + 1));
        tx.commit();
    }
}

Transaction::Transaction(Database& db)
    : m_db(db)
    , m_lock(db.m_mutex) {
    if (m_db.m_depth++ == 0) {
        m_db.m_failed = false;
        m_db.exec("BEGIN IMMEDIATE");
    }
}

void Transaction::commit() {
    if (m_done)
        return;
    m_done = true;
    if (--m_db.m_depth > 0)
        return;
    if (m_db.m_failed) {
        m_db.exec("ROLLBACK");
        m_db.m_afterCommit.clear();
        m_db.m_afterCommitKeys.clear();
        throw std::runtime_error("transaction rolled back by an inner failure");
    }
    try {
        m_db.exec("COMMIT");
    } catch (...) {
        m_db.exec("ROLLBACK");
        m_db.m_afterCommit.clear();
        m_db.m_afterCommitKeys.clear();
        throw;
    }
    auto pending = std::move(m_db.m_afterCommit);
    m_db.m_afterCommit.clear();
    m_db.m_afterCommitKeys.clear();
    m_lock.unlock();
    for (auto& fn : pending)
        fn();
}

Transaction::~Transaction() {
    if (m_done)
        return;
    if (--m_db.m_depth > 0) {
        m_db.m_failed = true;
        return;
    }
    try {
        m_db.exec("ROLLBACK");
    } catch (...) {
        // The connection already rolled back on its own.
    }
    m_db.m_afterCommit.clear();
    m_db.m_afterCommitKeys.clear();
}

} // namespace korvella::server
