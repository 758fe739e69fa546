#pragma once

#include "database.h"
#include "http_util.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvella::server {

struct KnowledgeCategoryName {
    std::string_view wire;
    std::string_view label;
};

// The categories an entry or a proposed change may name, in the order the summary lists them.
extern const std::array<KnowledgeCategoryName, 8> kKnowledgeCategories;

bool isKnowledgeCategory(const Json& value);

// One user's rows of a knowledge table ("knowledge_entities", "knowledge_patches"), in the order they arrived.
class KnowledgeTable {
public:
    KnowledgeTable(Database& db, std::string table)
        : m_db(db)
        , m_table(std::move(table)) {}

    std::vector<Json> list(const std::string& userId) const;
    std::optional<Json> find(const std::string& userId, const std::string& id) const;
    // Inserts a new row or rewrites the body of the one there, which keeps its place.
    void put(const std::string& userId, const Json& body) const;
    void remove(const std::string& userId, const std::string& id) const;
    std::int64_t clear(const std::string& userId) const;

private:
    Database& m_db;
    std::string m_table;
};

// An entry with every key the client reads, in the client's order; what `given` holds wins.
Json knowledgeEntityFrom(const Json& given, const std::string& userId, const std::string& now);
// A proposed change with every key the client reads; 400 without an object `proposed_content`.
Json knowledgePatchFrom(const Json& given, const std::string& userId, const std::string& now);

} // namespace korvella::server
