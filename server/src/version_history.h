#pragma once

#include "http_util.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvella::server {

class Database;

// Earlier states of one kind of record, kept in a table of its own whose columns are (id, user_id, <record
// column>, version, body, change_source, created_at): at most kKept a record, listed newest first. The table and
// column names are the program's own, never text from a request. Callers hold the database lock (a write
// inside their transaction).
class VersionHistory {
public:
    static constexpr std::size_t kKept = 100;

    struct Entry {
        std::string id;
        std::int64_t version = 0;
        Json body;
        std::string changeSource;
        std::int64_t createdAtMillis = 0;
    };

    VersionHistory(Database& db, const char* table, const char* recordColumn);

    // Keeps `body` as the state of the record at `version`, then drops the oldest past kKept.
    void record(const std::string& userId, const std::string& recordId, std::int64_t version, const Json& body,
                std::int64_t createdAtMillis);
    // Newest first: by version, then by time.
    std::vector<Entry> list(const std::string& userId, const std::string& recordId);
    // One of the record's entries; none for another record's or another user's id.
    std::optional<Entry> find(const std::string& userId, const std::string& recordId, const std::string& versionId);

private:
    Database& m_db;
    std::string m_table;
    std::string m_recordColumn;
};

} // namespace korvella::server
