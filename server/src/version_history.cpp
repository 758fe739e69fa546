/*
 * Stores past bodies of a record and reads them back, for whichever table and record column the
 * constructor was given. Those two names are joined into the SQL text, while all values are bound.
 * Each record call inserts a row and then trims the record's history; list and find select the
 * same five columns, which one helper turns into an entry.
 */
#include "version_history.h"

#include "body_reader.h"
#include "crypto.h"
#include "database.h"

namespace korvella::server {
namespace {

// Reads by position, so both SELECTs must keep the order id, version, body, change_source,
// created_at, and step() must have returned a row.
VersionHistory::Entry historyEntryAt(const Statement& st) {
    VersionHistory::Entry entry;
    entry.id = st.text(0);
    entry.version = st.integer(1);
    // A row too deep to read back (an earlier build's) is an entry without content.
    entry.body = readStoredJson(st.text(2)).value_or(Json::object());
    // Stored JSON that is an array or a plain value also becomes an empty object, so readers of an
    // entry can rely on an object.
    if (!entry.body.is_object())
        entry.body = Json::object();
    entry.changeSource = st.text(3);
    entry.createdAtMillis = st.integer(4);
    return entry;
}

} // namespace

VersionHistory::VersionHistory(Database& db, const char* table, const char* recordColumn)
    : m_db(db)
    , m_table(table)
    , m_recordColumn(recordColumn) {}

void VersionHistory::record(const std::string& userId, const std::string& recordId, std::int64_t version,
                            const Json& body, std::int64_t createdAtMillis) {
    m_db.prepare("INSERT INTO " + m_table + " (id, user_id, " + m_recordColumn +
                 ", version, body, change_source, created_at) VALUES (?, ?, ?, ?, ?, 'user', ?)")
        .bind(1, uuidV4())
        .bind(2, userId)
        .bind(3, recordId)
        .bind(4, version)
        .bind(5, body.dump())
        .bind(6, createdAtMillis)
        .run();
    // Runs after the insert so that the new row counts toward the limit: with versions 1 to 100
    // kept, adding 101 removes 1. The order is by version and not by time, so a row numbered below
    // 100 kept ones is dropped at once. The user and record are bound twice, once for the DELETE
    // and once for the inner SELECT.
    m_db.prepare("DELETE FROM " + m_table + " WHERE user_id = ? AND " + m_recordColumn +
                 " = ? AND id NOT IN (SELECT id FROM " + m_table + " WHERE user_id = ? AND " + m_recordColumn +
                 " = ? ORDER BY version DESC LIMIT ?)")
        .bind(1, userId)
        .bind(2, recordId)
        .bind(3, userId)
        .bind(4, recordId)
        .bind(5, static_cast<std::int64_t>(kKept))
        .run();
}

std::vector<VersionHistory::Entry> VersionHistory::list(const std::string& userId, const std::string& recordId) {
    auto st = m_db.prepare("SELECT id, version, body, change_source, created_at FROM " + m_table +
                           " WHERE user_id = ? AND " + m_recordColumn + " = ? ORDER BY version DESC, created_at DESC");
    st.bind(1, userId).bind(2, recordId);
    std::vector<Entry> entries;
    while (st.step())
        entries.push_back(historyEntryAt(st));
    return entries;
}

std::optional<VersionHistory::Entry> VersionHistory::find(const std::string& userId, const std::string& recordId,
                                                          const std::string& versionId) {
    auto st = m_db.prepare("SELECT id, version, body, change_source, created_at FROM " + m_table +
                           " WHERE user_id = ? AND " + m_recordColumn + " = ? AND id = ?");
    st.bind(1, userId).bind(2, recordId).bind(3, versionId);
    if (!st.step())
        return std::nullopt;
    return historyEntryAt(st);
}

} // namespace korvella::server
