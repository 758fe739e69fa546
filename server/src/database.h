#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace korvella::server {

// One prepared statement; values are always bound, never spliced into the SQL text.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::string_view value);
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, std::nullopt_t);
    Statement& bind(int index, const std::optional<std::string>& value);
    Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }

    // True while a row is available.
    bool step();
    // Makes the statement ready to run again with new values (a write repeated over many rows).
    Statement& reset();
    void run() {
        while (step()) {
        }
    }

    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::int64_t integer(int column) const;
    bool isNull(int column) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// The SQLite file of the server: WAL, foreign keys on, the migration list applied at open. One connection,
// used by one thread at a time under a recursive lock.
//
// SQL reads a stored JSON text through the function servable_json(text): the text itself, or NULL for one nested
// past the depth limit (a row from an earlier build), which SQLite's JSON functions would fail the whole
// statement on. `json_extract(servable_json(body), '$.title')` is then NULL for such a row, and
// `servable_json(body) IS NOT NULL` leaves it out, as every answer does.
class Database {
public:
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(m_mutex); }
    Statement prepare(std::string_view sql) { return Statement(m_db, sql); }
    void exec(std::string_view sql);
    std::int64_t changes() const;
    // True while the calling thread (which holds the lock) is inside a transaction that may still roll back.
    bool inTransaction() const { return m_depth > 0; }

    // Work to run once the outermost transaction has committed (a rollback drops it).
    void afterCommit(std::function<void()> fn);
    // The same, run once per `key` however often one transaction asks (one notice for a cascade of rows).
    void afterCommitOnce(const std::string& key, std::function<void()> fn);

private:
    friend class Transaction;
    void migrate();

    sqlite3* m_db = nullptr;
    std::recursive_mutex m_mutex;
    int m_depth = 0;
    bool m_failed = false;
    std::vector<std::function<void()>> m_afterCommit;
    std::set<std::string> m_afterCommitKeys;
};

// A write transaction; nested ones join the outermost, and any inner failure rolls the whole back.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& m_db;
    std::unique_lock<std::recursive_mutex> m_lock;
    bool m_done = false;
};

} // namespace korvella::server
