/*
 * Keeps records as JSON bodies in the entities table and turns them into client records with id,
 * version and time stamps added. Client input passes through checkClientMembers for its shape and
 * resolveReferences for its links, while create, update and remove themselves only separate the
 * store's own members from the body. Each of those three writes the row and its change-log entry
 * in one transaction, so the feed and the table move together. Deleting only sets a flag; load and
 * list leave flagged rows out, while the id stays taken.
 */
#include "entity_store.h"

#include "body_reader.h"
#include "change_log.h"
#include "crypto.h"
#include "database.h"
#include "entity_kinds.h"
#include "server_clock.h"

#include <algorithm>
#include <cctype>

namespace korvella::server {
namespace {
// Members the server owns; a client copy of them in a body is ignored.
const char* const kServerMembers[] = {"id", "version", "created_at", "updated_at", "deleted_at", "user_id"};

// expected_version is tested apart from the list because stripServerMembers must not drop it
// silently: takeExpectedVersion reads it and removes it.
bool isServerMember(const std::string& name) {
    if (name == "expected_version")
        return true;
    for (const char* member : kServerMembers)
        if (name == member)
            return true;
    return false;
}
} // namespace

// Changes `body` only by dropping "_" members. It throws at the first member that fails, so a body
// may already have lost some of them by then.
void EntityStore::checkClientMembers(const EntityKind& kind, Json& body) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    for (auto it = body.begin(); it != body.end();) {
        const std::string& name = it.key();
        if (!name.empty() && name.front() == '_') {
            // erase returns the next position, so the loop must not advance again here. `name`
            // refers into the erased member and may not be used after this line.
            it = body.erase(it);
            continue;
        }
        if (isServerMember(name)) {
            ++it;
            continue;
        }
        // A member is looked up by its exact name, and the 400 carries that name so that the
        // client can tell which one was refused.
        const MemberSpec* spec = kind.member(name);
        if (!spec)
            throw HttpError(400, "Unknown member: " + name, Json{{"member", name}});
        const Json& value = it.value();
        switch (spec->type) {
        case MemberType::Text:
            if (!value.is_null() && !value.is_string())
                throw HttpError(400, name + " must be text or null");
            if (value.is_string())
                checkShortText(value.get_ref<const std::string&>(), name);
            break;
        case MemberType::LongText:
            if (!value.is_null() && !value.is_string())
                throw HttpError(400, name + " must be text or null");
            break;
        case MemberType::Reference:
            if (!value.is_null() && (!value.is_string() || !isValidId(value.get<std::string>())))
                throw HttpError(400, name + " must be an id of letters, digits, '-' or '_' (at most 64), or null");
            break;
        case MemberType::Value:
            break;
        }
        ++it;
    }
}

// Walks the kind's declared members rather than the body, so absent and null references cost no
// query. Only strings are looked up; other types are for checkClientMembers to refuse beforehand.
std::set<std::string> EntityStore::resolveReferences(const std::string& userId, const EntityKind& kind, Json& body) {
    auto guard = m_db.lock();
    std::set<std::string> cleared;
    for (const auto& spec : kind.members) {
        if (spec.type != MemberType::Reference)
            continue;
        const auto it = body.find(spec.name);
        if (it == body.end() || !it->is_string())
            continue;
        std::string target = spec.refersTo;
        if (!spec.kindMember.empty()) {
            const auto type = body.find(spec.kindMember);
            const EntityKind* named =
                type != body.end() && type->is_string() ? findEntityKindBySingular(type->get<std::string>()) : nullptr;
            // Without a known kind word there is no table entry to search, so the id is left as it
            // came.
            if (!named)
                continue;
            target = named->name;
        }
        auto st = m_db.prepare("SELECT deleted FROM entities WHERE kind = ? AND id = ? AND user_id = ?");
        st.bind(1, target).bind(2, it->get<std::string>()).bind(3, userId);
        // Another user's record answers the same as none at all, so ids of others cannot be probed.
        if (!st.step())
            throw HttpError(400, spec.name + " must name one of your " + target, Json{{"member", spec.name}});
        // The row exists but is flagged deleted. The member becomes null and its name is returned,
        // because update would otherwise skip that null for a kind whose null means unchanged.
        if (st.integer(0) != 0) {
            *it = nullptr;
            cleared.insert(spec.name);
        }
    }
    return cleared;
}

std::int64_t EntityStore::sortOrderOf(const Json& record) {
    const auto it = record.find("sort_order");
    // A fraction such as 2.0 is not stored as an integer in the JSON value and therefore counts as
    // 0, like text or null.
    return it != record.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// Only reads and decides the order; writing the new positions is left to the caller.
std::vector<std::string> EntityStore::liveIdsToReorder(const std::string& userId, const EntityKind& kind,
                                                       const Json& body, const std::string& member,
                                                       const std::string& plural) {
    const auto list = body.find(member);
    // find answers end() for a body that is not an object, so that case gets the same 400. An
    // empty list passes and gives an empty result.
    const bool ok = list != body.end() && list->is_array() &&
                    std::all_of(list->begin(), list->end(),
                                [](const Json& id) { return id.is_string() && isValidId(id.get<std::string>()); });
    if (!ok)
        throw HttpError(400, member + " must be a list of ids of letters, digits, '-' or '_'",
                        Json{{"member", member}});
    // Every id is checked before any record moves.
    std::vector<std::string> placed;
    std::set<std::string> seen;
    auto owned = m_db.prepare("SELECT deleted FROM entities WHERE kind = ? AND id = ? AND user_id = ?");
    for (const auto& entry : *list) {
        const std::string id = entry.get<std::string>();
        // The first place of a repeated id counts: a, b, a gives a, b.
        if (!seen.insert(id).second)
            continue;
        // One statement serves the whole list, so it must be reset before new values are bound.
        owned.reset().bind(1, kind.name).bind(2, id).bind(3, userId);
        if (!owned.step())
            throw HttpError(400, member + " must be ids of your " + plural, Json{{"member", member}});
        if (owned.integer(0) == 0)
            placed.push_back(id);
    }
    return placed;
}

// Accepts 1 to 64 characters.
bool EntityStore::isValidId(const std::string& id) {
    if (id.empty() || id.size() > 64)
        return false;
    // The characters are read as unsigned because std::isalnum is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    for (const unsigned char c : id)
        if (!std::isalnum(c) && c != '-' && c != '_')
            return false;
    return true;
}

// An absent or null expected_version gives no value, and update then skips its version check. The
// member is removed in either case, so it never ends up in the stored body.
std::optional<std::int64_t> EntityStore::takeExpectedVersion(Json& body) {
    const auto it = body.find("expected_version");
    if (it == body.end())
        return std::nullopt;
    std::optional<std::int64_t> version;
    if (!it->is_null()) {
        if (!it->is_number_integer())
            throw HttpError(400, "expected_version must be an integer");
        version = it->get<std::int64_t>();
    }
    body.erase(it);
    return version;
}

// Leaves expected_version in place, so callers run takeExpectedVersion as well.
void EntityStore::stripServerMembers(Json& body) {
    for (const char* member : kServerMembers)
        body.erase(member);
}

Json EntityStore::toRecord(const std::string& id, Row&& row) {
    // A list builds one record per row: its members move over instead of being copied, so a row is held once.
    Json record = Json::object();
    // The id goes in first and the version and time stamps last, so these values win over members
    // of the same name that a stored body might hold.
    record["id"] = id;
    for (auto& [key, value] : row.body.items())
        record[key] = std::move(value);
    record["version"] = row.version;
    record["created_at"] = isoTimestamp(row.createdAt);
    record["updated_at"] = isoTimestamp(row.updatedAt);
    return record;
}

// The copying form, for the 409 answers, where the row is still a named value.
Json EntityStore::toRecord(const std::string& id, const Row& row) {
    Json record = Json::object();
    record["id"] = id;
    for (const auto& [key, value] : row.body.items())
        record[key] = value;
    record["version"] = row.version;
    record["created_at"] = isoTimestamp(row.createdAt);
    record["updated_at"] = isoTimestamp(row.updatedAt);
    return record;
}

// Takes no lock itself: find holds the database lock around it, and update and remove call it
// inside their transaction. A missing, deleted or foreign record and an unreadable body all give
// the same empty result.
std::optional<EntityStore::Row> EntityStore::load(const std::string& userId, const std::string& kind,
                                                  const std::string& id) {
    auto st = m_db.prepare(
        "SELECT body, version, created_at, updated_at FROM entities WHERE kind = ? AND id = ? AND user_id = ? "
        "AND deleted = 0");
    st.bind(1, kind).bind(2, id).bind(3, userId);
    if (!st.step())
        return std::nullopt;
    // A record nested past the limit (an earlier build stored it) is not served; the start-up log names it.
    auto body = readStoredJson(st.text(0));
    if (!body)
        return std::nullopt;
    return Row{std::move(*body), st.integer(1), st.integer(2), st.integer(3)};
}

Json EntityStore::create(const std::string& userId, const EntityKind& kind, Json body) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    std::string id;
    if (const auto it = body.find("id"); it != body.end() && !it->is_null()) {
        if (!it->is_string() || !isValidId(it->get<std::string>()))
            throw HttpError(400, "id must be text of letters, digits, '-' or '_' (at most 64)");
        id = it->get<std::string>();
    } else {
        // A null id counts as absent, so both cases get a fresh id.
        id = uuidV4();
    }
    // A new record has no earlier version to compare with, so the value is dropped, though one
    // that is not an integer is still refused.
    takeExpectedVersion(body);
    stripServerMembers(body);
    const auto now = m_clock.nowMillis();
    Transaction tx(m_db);
    // The search leaves out the user and the deleted flag, so another user's id and the id of a
    // deleted record both answer 409.
    auto exists = m_db.prepare("SELECT 1 FROM entities WHERE kind = ? AND id = ?");
    exists.bind(1, kind.name).bind(2, id);
    if (exists.step())
        throw HttpError(409, "An entity with this id already exists");
    m_db.prepare(
            "INSERT INTO entities (kind, id, user_id, version, body, created_at, updated_at) VALUES (?, ?, ?, 1, ?, "
            "?, ?)")
        .bind(1, kind.name)
        .bind(2, id)
        .bind(3, userId)
        .bind(4, body.dump())
        .bind(5, now)
        .bind(6, now)
        .run();
    // The entry carries the same time as the row and is written before the commit, so both become
    // visible together.
    m_changes.append(userId, kind.name, id, ChangeLog::Op::Upsert, now);
    tx.commit();
    return toRecord(id, Row{std::move(body), 1, now, now});
}

std::optional<Json> EntityStore::find(const std::string& userId, const EntityKind& kind, const std::string& id) {
    auto guard = m_db.lock();
    auto row = load(userId, kind.name, id);
    if (!row)
        return std::nullopt;
    return toRecord(id, std::move(*row));
}

// Ordered by creation time, with the id deciding between records made in the same millisecond, so
// the order is the same on each call.
std::vector<Json> EntityStore::list(const std::string& userId, const EntityKind& kind) {
    auto guard = m_db.lock();
    auto st = m_db.prepare(
        "SELECT id, body, version, created_at, updated_at FROM entities WHERE user_id = ? AND kind = ? AND "
        "deleted = 0 ORDER BY created_at, id");
    st.bind(1, userId).bind(2, kind.name);
    std::vector<Json> records;
    while (st.step()) {
        auto body = readStoredJson(st.text(1));
        // One body that does not read is passed over instead of failing the whole list.
        if (!body)
            continue;
        records.push_back(toRecord(st.text(0), Row{std::move(*body), st.integer(2), st.integer(3), st.integer(4)}));
    }
    return records;
}

// Members absent from `patch` keep their stored value. The members named in `clears`, as
// resolveReferences returns them, are set to null whatever the kind's rule says.
Json EntityStore::update(const std::string& userId, const EntityKind& kind, const std::string& id, Json patch,
                         const std::set<std::string>& clears, Version version) {
    if (!patch.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    const auto expected = takeExpectedVersion(patch);
    stripServerMembers(patch);
    Transaction tx(m_db);
    auto row = load(userId, kind.name, id);
    if (!row)
        throw HttpError(404, "Not found");
    // The check runs inside the transaction, against the row just loaded. With stored version 5,
    // an expected 4 is refused and the answer holds the record at version 5.
    if (expected && *expected != row->version)
        throw HttpError(409, "This record has changed since it was read", Json{{"current", toRecord(id, *row)}});
    // A cleared member stays in the body as null rather than being erased. For a people record,
    // {"phone": null, "role": "Lead"} changes only the role.
    for (const auto& [key, value] : patch.items()) {
        if (!value.is_null())
            row->body[key] = value;
        else if (kind.nullClears(key) || clears.count(key))
            row->body[key] = nullptr;
    }
    // With Version::kept the time stamp still moves and the change is still logged, so other
    // clients learn of it although the version is the same.
    if (version == Version::next)
        row->version += 1;
    row->updatedAt = m_clock.nowMillis();
    m_db.prepare("UPDATE entities SET body = ?, version = ?, updated_at = ? WHERE kind = ? AND id = ? AND user_id = ?")
        .bind(1, row->body.dump())
        .bind(2, row->version)
        .bind(3, row->updatedAt)
        .bind(4, kind.name)
        .bind(5, id)
        .bind(6, userId)
        .run();
    m_changes.append(userId, kind.name, id, ChangeLog::Op::Upsert, row->updatedAt);
    tx.commit();
    return toRecord(id, std::move(*row));
}

// The body stays in the row, which is what defaultFiltersMade relies on. A second delete finds no
// live row and answers 404.
void EntityStore::remove(const std::string& userId, const EntityKind& kind, const std::string& id,
                         std::optional<std::int64_t> expectedVersion) {
    Transaction tx(m_db);
    auto row = load(userId, kind.name, id);
    if (!row)
        throw HttpError(404, "Not found");
    if (expectedVersion && *expectedVersion != row->version)
        throw HttpError(409, "This record has changed since it was read", Json{{"current", toRecord(id, *row)}});
    const auto now = m_clock.nowMillis();
    m_db.prepare(
            "UPDATE entities SET deleted = 1, deleted_at = ?, updated_at = ?, version = version + 1 WHERE kind = ? "
            "AND id = ? AND user_id = ?")
        .bind(1, now)
        .bind(2, now)
        .bind(3, kind.name)
        .bind(4, id)
        .bind(5, userId)
        .run();
    m_changes.append(userId, kind.name, id, ChangeLog::Op::Delete, now);
    tx.commit();
}

} // namespace korvella::server
