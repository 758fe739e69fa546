/*
 * Keeps knowledge records as JSON text in tables keyed by user and id, and builds new entities and
 * patches from client input. The two builders only check the input and fill in defaults; nothing
 * is stored until the result is passed to KnowledgeTable::put. Table methods take the database
 * lock themselves and hold it until they return. Reads parse the stored text again through
 * readStoredJson, which may yield nothing.
 */
#include "knowledge_store.h"

#include "body_reader.h"
#include "crypto.h"

#include <algorithm>

namespace korvella::server {
namespace {

// Null counts as absent here, so the value already in `to` survives it.
void copyKnowledgeMember(Json& to, const Json& from, const char* key) {
    if (const auto it = from.find(key); it != from.end() && !it->is_null())
        to[key] = *it;
}

} // namespace

const std::array<KnowledgeCategoryName, 8> kKnowledgeCategories{{{"personal", "Personal"},
                                                                 {"preferences", "Preferences"},
                                                                 {"work", "Work"},
                                                                 {"people", "People"},
                                                                 {"projects", "Projects"},
                                                                 {"interests", "Interests"},
                                                                 {"schedule", "Schedule"},
                                                                 {"context", "Context"}}};

// Matches the wire spelling exactly: "work" passes, while the display name "Work" does not. A
// value that is not text is simply no category, so callers may pass null.
bool isKnowledgeCategory(const Json& value) {
    if (!value.is_string())
        return false;
    const auto& text = value.get_ref<const std::string&>();
    return std::any_of(kKnowledgeCategories.begin(), kKnowledgeCategories.end(),
                       [&](const KnowledgeCategoryName& c) { return c.wire == text; });
}

// A row whose body cannot be read back is left out, so one bad record does not fail the list. An
// update through put changes its row in place, so an edited record keeps its position.
std::vector<Json> KnowledgeTable::list(const std::string& userId) const {
    const auto lock = m_db.lock();
    // A table name cannot be a bound parameter, so m_table is joined into the SQL while the values
    // are bound.
    auto st = m_db.prepare("SELECT body FROM " + m_table + " WHERE user_id = ? ORDER BY rowid");
    st.bind(1, userId);
    std::vector<Json> rows;
    while (st.step())
        if (auto body = readStoredJson(st.text(0)))
            rows.push_back(std::move(*body));
    return rows;
}

// Empty in two cases: no such row, or a row whose body cannot be read back.
std::optional<Json> KnowledgeTable::find(const std::string& userId, const std::string& id) const {
    const auto lock = m_db.lock();
    auto st = m_db.prepare("SELECT body FROM " + m_table + " WHERE user_id = ? AND id = ?");
    st.bind(1, userId).bind(2, id);
    if (!st.step())
        return std::nullopt;
    return readStoredJson(st.text(0));
}

// The body replaces the stored one whole, with no merging, so a caller changing one member must
// pass the complete record. The row's id is taken from the body's own "id", which keeps the two in
// step.
void KnowledgeTable::put(const std::string& userId, const Json& body) const {
    const auto lock = m_db.lock();
    auto st = m_db.prepare("INSERT INTO " + m_table +
                           " (user_id, id, body) VALUES (?, ?, ?) "
                           "ON CONFLICT (user_id, id) DO UPDATE SET body = excluded.body");
    st.bind(1, userId).bind(2, body.value("id", std::string())).bind(3, body.dump());
    st.run();
}

// Deleting an id that does not exist does nothing and is not reported.
void KnowledgeTable::remove(const std::string& userId, const std::string& id) const {
    const auto lock = m_db.lock();
    auto st = m_db.prepare("DELETE FROM " + m_table + " WHERE user_id = ? AND id = ?");
    st.bind(1, userId).bind(2, id);
    st.run();
}

std::int64_t KnowledgeTable::clear(const std::string& userId) const {
    const auto lock = m_db.lock();
    auto st = m_db.prepare("DELETE FROM " + m_table + " WHERE user_id = ?");
    st.bind(1, userId);
    st.run();
    // Read while the lock is still held, since the count belongs to the connection's latest write
    // and another one would replace it.
    return m_db.changes();
}

Json knowledgeEntityFrom(const Json& given, const std::string& userId, const std::string& now) {
    // A missing category reads as null and is refused here, which also guarantees the member
    // exists when it is copied below.
    if (!isKnowledgeCategory(given.value("category", Json())))
        throw HttpError(400, "category is not a knowledge category", Json{{"member", "category"}});
    Json entity = Json::object();
    entity["id"] = given.value("id", uuidV4());
    // The owner comes from the argument; a "user_id" in the given object is ignored.
    entity["user_id"] = userId;
    entity["category"] = given["category"];
    entity["entity_type"] = given.value("entity_type", std::string("fact"));
    entity["subject"] = given.value("subject", std::string());
    entity["content"] = given.value("content", std::string());
    // Attributes of another type are replaced by an empty object, not refused.
    entity["attributes"] =
        given.contains("attributes") && given["attributes"].is_object() ? given["attributes"] : Json::object();
    entity["schema_version"] = 1;
    entity["confidence"] = 0.8;
    entity["mention_count"] = 1;
    entity["is_active"] = true;
    entity["created_at"] = now;
    entity["updated_at"] = now;
    entity["last_accessed_at"] = now;
    entity["is_pinned"] = false;
    entity["pinned_at"] = nullptr;
    // Runs after the defaults so that given values win: a confidence of 0.5 replaces 0.8, while
    // null or absence leaves 0.8. An assigned member keeps its place in the ordered object.
    for (const char* key : {"schema_version", "confidence", "mention_count", "is_active", "created_at", "updated_at",
                            "last_accessed_at", "is_pinned", "pinned_at"})
        copyKnowledgeMember(entity, given, key);
    for (const char* key : {"entity_type", "subject", "content"})
        if (!entity[key].is_string())
            throw HttpError(400, std::string(key) + " must be text", Json{{"member", key}});
    return entity;
}

// Only proposed_content is required. It is kept as given, without the category check or the
// defaults that knowledgeEntityFrom applies.
Json knowledgePatchFrom(const Json& given, const std::string& userId, const std::string& now) {
    const auto proposed = given.find("proposed_content");
    if (proposed == given.end() || !proposed->is_object())
        throw HttpError(400, "proposed_content must be an object", Json{{"member", "proposed_content"}});
    Json patch = Json::object();
    patch["id"] = given.value("id", uuidV4());
    patch["user_id"] = userId;
    // With a Json default the member is taken whatever its type, and absence becomes null. The
    // members with text defaults must hold text when present, or the read throws.
    patch["entity_id"] = given.value("entity_id", Json());
    patch["operation"] = given.value("operation", std::string("create"));
    patch["proposed_content"] = *proposed;
    patch["description"] = given.value("description", std::string());
    patch["confidence"] = given.value("confidence", Json(0.8));
    patch["status"] = given.value("status", std::string("pending"));
    patch["created_at"] = given.value("created_at", now);
    patch["reviewed_at"] = given.value("reviewed_at", Json());
    return patch;
}

} // namespace korvella::server
