/*
 * Turns one user's stored data into a single JSON document, and loads such a document back into an
 * account. Export reads the user's rows table by table under one database lock. Import first
 * checks the file, then opens a transaction, decides for the records of each entity kind which id
 * they are written under, and only then writes records, histories, tag sets and links. That id map
 * is the shared state of the import: it must be complete before the first record is written,
 * because a record may refer to a kind that is written later. Data that cannot be placed is
 * reported as skipped or as a warning, while a malformed file is refused with a 400.
 */
#include "data_portability.h"

#include "body_reader.h"
#include "calendar.h"
#include "crypto.h"
#include "default_filters.h"
#include "entity_kinds.h"
#include "server_context.h"

#include <map>
#include <set>
#include <vector>

namespace korvella::server::data_portability {
namespace {

// Import drops these from a record's body because the row gets its own id, owner and times, and
// starts at version 1. A name added here disappears from imported records of every kind.
const char* const kPortableServerMembers[] = {"id",         "version", "created_at",      "updated_at",
                                              "deleted_at", "user_id", "expected_version"};

// True for the listed names and for a name starting with an underscore: "_x" and "version" are
// dropped, "title" stays.
bool isPortableServerMember(const std::string& name) {
    // The empty check comes first because front() on an empty string is undefined, and an empty
    // string is a legal JSON key.
    if (!name.empty() && name.front() == '_')
        return true;
    for (const char* member : kPortableServerMembers)
        if (name == member)
            return true;
    return false;
}

// Ids the file holds per kind, and where each one lands.
struct PortableIds {
    // kind -> file id -> id written (the same id, or a fresh one when another user holds it).
    std::map<std::string, std::map<std::string, std::string>> landing;
    // kind -> ids the user already holds (their records are skipped).
    std::map<std::string, std::set<std::string>> owned;
};

// The index is zero-based, so the third task is reported as "tasks[2]".
std::string portableLabel(const std::string& kind, std::size_t index) {
    return kind + "[" + std::to_string(index) + "]";
}

// A missing or null member counts as an empty list, so a file may leave out whole sections;
// another type is refused. The result refers into `file`, or to one shared empty array, and is
// valid only while `file` lives and keeps that member.
const Json& portableList(const Json& file, const std::string& member) {
    // Static, because a reference to it is returned and must outlive the call.
    static const Json empty = Json::array();
    const auto it = file.find(member);
    if (it == file.end() || it->is_null())
        return empty;
    if (!it->is_array())
        throw HttpError(400, "Not a valid export file: " + member + " must be a list", Json{{"member", member}});
    return *it;
}

// Each element an object whose `idMember` is a usable id; a repeated id makes the file ambiguous.
void checkPortableRecords(const Json& list, const std::string& kind, const char* idMember) {
    // Uniqueness is per list: a task and a note may share an id, two tasks may not. Two records
    // with one id would share a single landing entry, and references to that id could not tell
    // them apart.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Json& record = list[i];
        const std::string where = portableLabel(kind, i);
        if (!record.is_object())
            throw HttpError(400, "Not a valid export file: " + where + " must be an object", Json{{"member", kind}});
        // Later steps read this member with operator[] on const objects, which nlohmann::json
        // leaves undefined for a missing key, so this check is what permits those reads.
        const auto id = record.find(idMember);
        // The order of the tests matters: get<std::string>() throws on a non-string, so the type
        // is settled before the id's form is checked.
        if (id == record.end() || !id->is_string() || !EntityStore::isValidId(id->get<std::string>()))
            throw HttpError(400, "Not a valid export file: " + where + " has no usable " + idMember,
                            Json{{"member", kind}});
        // insert() reports false in `second` when the id is already present, so the first record
        // passes and its repeat is refused.
        if (!seen.insert(id->get<std::string>()).second)
            throw HttpError(400, "Not a valid export file: " + where + " repeats the id " + id->get<std::string>(),
                            Json{{"member", kind}});
    }
}

// The kind a reference member names in this record, or null when it names none of the stored kinds.
const EntityKind* portableTarget(const MemberSpec& spec, const Json& record) {
    // A reference has either a fixed kind, given by the spec, or a kind chosen per record, named
    // in singular form by a sibling member.
    if (!spec.refersTo.empty())
        return findEntityKind(spec.refersTo);
    // When called from portableFollow the record has already lost its server members, so a kind
    // member must not be one of the names that isPortableServerMember drops.
    const auto type = record.find(spec.kindMember);
    if (type == record.end() || !type->is_string())
        return nullptr;
    return findEntityKindBySingular(type->get<std::string>());
}

// Checks only the type of a reference. Whether the id leads anywhere is not an error here:
// portableResolve decides that later, and a dead reference is cleared rather than failing the
// import.
void checkPortableReferences(const Json& list, const EntityKind& kind) {
    for (std::size_t i = 0; i < list.size(); ++i)
        for (const auto& spec : kind.members) {
            if (spec.type != MemberType::Reference)
                continue;
            const auto it = list[i].find(spec.name);
            if (it != list[i].end() && !it->is_null() && !it->is_string())
                throw HttpError(400,
                                "Not a valid export file: " + portableLabel(kind.name, i) + "." + spec.name +
                                    " must be an id or null",
                                Json{{"member", kind.name}});
        }
}

// Deleted rows are left out on purpose of the query, so a record the user deleted is not skipped
// on import. Its id is still found in use later, and the record then lands under a fresh one.
std::set<std::string> portableOwnedIds(ServerContext& ctx, const std::string& userId, const std::string& kind) {
    std::set<std::string> ids;
    auto st = ctx.db.prepare("SELECT id FROM entities WHERE user_id = ? AND kind = ? AND deleted = 0");
    st.bind(1, userId).bind(2, kind);
    while (st.step())
        ids.insert(st.text(0));
    return ids;
}

// A reference that leads nowhere once the file lands: null, with a warning.
std::optional<std::string> portableResolve(const PortableIds& ids, const EntityKind& target, const std::string& id) {
    // The file's own records are looked up first and may give a changed id. If the file's task "a"
    // had to land as "b", a reference to "a" resolves to "b".
    if (const auto kind = ids.landing.find(target.name); kind != ids.landing.end())
        if (const auto it = kind->second.find(id); it != kind->second.end())
            return it->second;
    // This set holds the user's live records whether or not the file mentions them, so a reference
    // to something already in the account survives unchanged.
    if (const auto kind = ids.owned.find(target.name); kind != ids.owned.end() && kind->second.count(id))
        return id;
    return std::nullopt;
}

// Points each reference of `body` at where its record lands; one that leads nowhere becomes null, with a
// warning when `warnings` is given.
void portableFollow(const PortableIds& ids, const EntityKind& kind, const std::string& recordId, Json& body,
                    Json* warnings) {
    // Needs `landing` and `owned` filled for every kind, not just the one being written; otherwise
    // a reference to a kind not mapped yet would be cleared as missing.
    for (const auto& spec : kind.members) {
        if (spec.type != MemberType::Reference)
            continue;
        // A missing or null reference is left as it is and causes no warning.
        const auto it = body.find(spec.name);
        if (it == body.end() || !it->is_string())
            continue;
        // Without a known target kind there is no map to look in, so the value stays untouched,
        // also without a warning.
        const EntityKind* target = portableTarget(spec, body);
        if (!target)
            continue;
        // A copy, because the member is overwritten with null before the warning quotes the old
        // id.
        const std::string from = *it;
        if (auto resolved = portableResolve(ids, *target, from)) {
            *it = *resolved;
            continue;
        }
        *it = nullptr;
        // The quoted id comes from the file and has no checked form at this point, so it goes
        // through printable() with a limit of 64.
        if (warnings)
            warnings->push_back(kind.name + " " + recordId + ": " + spec.name + " named a missing " + target->name +
                                " record (" + printable(from, 64) + ") and was cleared");
    }
}

} // namespace

// Builds the whole document in memory and returns it. An unknown user gives a 404 before anything
// is collected.
Json exportUser(ServerContext& ctx, const std::string& userId) {
    // The guard lives until the function returns, so the sections below are read under one hold of
    // the lock and not one hold per query.
    auto guard = ctx.db.lock();
    const auto user = ctx.users.findById(userId);
    if (!user)
        throw HttpError(404, "User not found");
    Json out = Json::object();
    // importUser compares format and version with these same constants before it looks at anything
    // else.
    out["format"] = kFormat;
    out["version"] = kVersion;
    out["exported_at"] = isoTimestamp(ctx.clock.nowMillis());
    // importUser reads neither the profile nor the preferences, so an import leaves those of the
    // receiving account as they are.
    out["profile"] = UserStore::toJson(*user);
    {
        // Bound parameters count from 1 and result columns from 0, here and in the queries below.
        // The braces end each statement's life before the next section starts.
        auto st = ctx.db.prepare("SELECT body FROM preferences WHERE user_id = ?");
        st.bind(1, userId);
        std::optional<Json> stored;
        if (st.step())
            stored = readStoredJson(st.text(0));
        // A user without a preferences row, or whose stored text could not be read as JSON, gets
        // an empty object, so the member is always present.
        out["preferences"] = stored ? std::move(*stored) : Json::object();
    }
    // The kind's name becomes the member name, and importUser looks the list up under that same
    // name.
    for (const auto& kind : entityKinds()) {
        Json list = Json::array();
        // Taken by value, so that members can be erased from the record and the rest moved into
        // the list. erase() returns the iterator after the removed member, which keeps the inner
        // loop valid.
        for (Json record : ctx.entities.list(userId, kind)) {
            // "_" bookkeeping is the server's own.
            for (auto it = record.begin(); it != record.end();)
                it = !it.key().empty() && it.key().front() == '_' ? record.erase(it) : std::next(it);
            list.push_back(std::move(record));
        }
        out[kind.name] = std::move(list);
    }
    Json versions = Json::array();
    {
        // The ordering groups a task's history together, oldest version number first.
        auto st = ctx.db.prepare("SELECT id, task_id, version, body, change_source, created_at FROM task_versions "
                                 "WHERE user_id = ? ORDER BY task_id, version");
        st.bind(1, userId);
        while (st.step()) {
            // An unreadable stored state becomes an empty object, so one bad row costs its content
            // but not the export.
            auto body = readStoredJson(st.text(3));
            versions.push_back(Json{{"id", st.text(0)},
                                    {"task_id", st.text(1)},
                                    {"version", st.integer(2)},
                                    {"body", body ? std::move(*body) : Json::object()},
                                    {"change_source", st.text(4)},
                                    {"created_at", isoTimestamp(st.integer(5))}});
        }
    }
    out["task_versions"] = std::move(versions);
    // Same shape as task_versions, with note_id as the owner.
    Json noteVersions = Json::array();
    {
        auto st = ctx.db.prepare("SELECT id, note_id, version, body, change_source, created_at FROM note_versions "
                                 "WHERE user_id = ? ORDER BY note_id, version");
        st.bind(1, userId);
        while (st.step()) {
            auto body = readStoredJson(st.text(3));
            noteVersions.push_back(Json{{"id", st.text(0)},
                                        {"note_id", st.text(1)},
                                        {"version", st.integer(2)},
                                        {"body", body ? std::move(*body) : Json::object()},
                                        {"change_source", st.text(4)},
                                        {"created_at", isoTimestamp(st.integer(5))}});
        }
    }
    out["note_versions"] = std::move(noteVersions);
    Json goalProgress = Json::array();
    {
        // rowid breaks ties, so entries recorded at the same instant have a fixed order.
        auto st = ctx.db.prepare("SELECT id, goal_id, body, recorded_at FROM goal_progress WHERE user_id = ? ORDER BY "
                                 "goal_id, recorded_at, rowid");
        st.bind(1, userId);
        while (st.step()) {
            const auto stored = readStoredJson(st.text(2));
            // value() throws on anything but an object, so a stored body of another type is
            // replaced by an empty object before the two lookups.
            const Json body = stored && stored->is_object() ? *stored : Json::object();
            const Json value = body.value("value", Json());
            const Json note = body.value("note", Json());
            // The number fallback matters for the way back: import refuses a progress entry
            // without a numeric value, so a missing one is written as 0.0. A note that is not text
            // becomes null.
            goalProgress.push_back(Json{{"id", st.text(0)},
                                        {"goal_id", st.text(1)},
                                        {"value", value.is_number() ? value : Json(0.0)},
                                        {"note", note.is_string() ? note : Json()},
                                        {"recorded_at", isoTimestamp(st.integer(3))}});
        }
    }
    out["goal_progress"] = std::move(goalProgress);
    Json tags = Json::array();
    {
        // One entry per row, with the tag ids as a JSON list. Import identifies an entry by its
        // task_id, as it has no id of its own.
        auto st = ctx.db.prepare("SELECT task_id, tag_ids FROM task_tags WHERE user_id = ? ORDER BY task_id");
        st.bind(1, userId);
        while (st.step())
            tags.push_back(Json{{"task_id", st.text(0)}, {"tag_ids", Json::parse(st.text(1))}});
    }
    out["task_tags"] = std::move(tags);
    // The links the user made; the ones the server finds are found again from the records.
    Json links = Json::array();
    {
        // relation_type may be NULL in the table and is then written as JSON null, which import
        // turns back into NULL.
        auto st = ctx.db.prepare("SELECT id, source_type, source_id, target_type, target_id, link_type, relation_type, "
                                 "created_at FROM entity_links WHERE user_id = ? ORDER BY created_at, id");
        st.bind(1, userId);
        while (st.step())
            links.push_back(Json{{"id", st.text(0)},
                                 {"source_type", st.text(1)},
                                 {"source_id", st.text(2)},
                                 {"target_type", st.text(3)},
                                 {"target_id", st.text(4)},
                                 {"link_type", st.text(5)},
                                 {"relation_type", st.isNull(6) ? Json() : Json(st.text(6))},
                                 {"created_at", isoTimestamp(st.integer(7))}});
    }
    out["links"] = std::move(links);
    // This server keeps no files beside the records; the member is there so the format stays whole.
    out["attachments"] = Json::array();
    return out;
}

// Adds the file's records to the account and never overwrites a live one: what the user already
// holds is skipped, so importing the same file again mostly yields skips. Returns counts per
// section, the skipped ids and the warnings.
Json importUser(ServerContext& ctx, const std::string& userId, Json file) {
    // 1. The whole file is checked before anything is written.
    if (!file.is_object())
        throw HttpError(400, "Not a valid export file: the file must be a JSON object");
    const auto format = file.find("format");
    if (format == file.end() || *format != kFormat)
        throw HttpError(400, "Not a Korvella export file: format must be \"" + std::string(kFormat) + "\"",
                        Json{{"member", "format"}});
    const auto version = file.find("version");
    // The value must be a JSON integer: a number written with a decimal point parses as a float
    // and is refused even when it is numerically equal.
    if (version == file.end() || !version->is_number_integer() || version->get<std::int64_t>() != kVersion)
        throw HttpError(400,
                        "Unsupported export version: " +
                            (version == file.end() ? std::string("none") : printable(version->dump(), 40)) +
                            " (this server reads version " + std::to_string(kVersion) + ")",
                        Json{{"member", "version"}});
    // Only kinds known to this server are looked at; other top-level members are ignored without a
    // warning.
    for (const auto& kind : entityKinds()) {
        const Json& list = portableList(file, kind.name);
        checkPortableRecords(list, kind.name, "id");
        checkPortableReferences(list, kind);
    }
    // This reference and the similar ones below point into `file` and are used until step 4. Step
    // 3 edits record bodies in place but adds or removes no top-level member, which keeps them
    // valid.
    const Json& versions = portableList(file, "task_versions");
    checkPortableRecords(versions, "task_versions", "id");
    for (std::size_t i = 0; i < versions.size(); ++i) {
        // Only the presence and type are required here. A version whose task does not land is a
        // warning in step 4, not a reason to refuse the file.
        const auto task = versions[i].find("task_id");
        if (task == versions[i].end() || !task->is_string())
            throw HttpError(400, "Not a valid export file: " + portableLabel("task_versions", i) + " has no task_id",
                            Json{{"member", "task_versions"}});
    }
    const Json& noteVersions = portableList(file, "note_versions");
    checkPortableRecords(noteVersions, "note_versions", "id");
    for (std::size_t i = 0; i < noteVersions.size(); ++i) {
        const auto note = noteVersions[i].find("note_id");
        if (note == noteVersions[i].end() || !note->is_string())
            throw HttpError(400, "Not a valid export file: " + portableLabel("note_versions", i) + " has no note_id",
                            Json{{"member", "note_versions"}});
    }
    const Json& goalProgress = portableList(file, "goal_progress");
    checkPortableRecords(goalProgress, "goal_progress", "id");
    for (std::size_t i = 0; i < goalProgress.size(); ++i) {
        const auto goal = goalProgress[i].find("goal_id");
        // The value is required because it is stored as given; note and recorded_at have fallbacks
        // and are not checked.
        const auto value = goalProgress[i].find("value");
        if (goal == goalProgress[i].end() || !goal->is_string() || value == goalProgress[i].end() ||
            !value->is_number())
            throw HttpError(400,
                            "Not a valid export file: " + portableLabel("goal_progress", i) +
                                " needs a goal_id and a numeric value",
                            Json{{"member", "goal_progress"}});
    }
    const Json& taskTags = portableList(file, "task_tags");
    // With task_id as the id member, the repeat check allows one tag set per task, which matches
    // the single row written per task below.
    checkPortableRecords(taskTags, "task_tags", "task_id");
    for (std::size_t i = 0; i < taskTags.size(); ++i) {
        const auto ids = taskTags[i].find("tag_ids");
        // `ok` guards the loop: when tag_ids is missing or no list, the iterator is never
        // dereferenced, and the first element that is not text ends the scan.
        bool ok = ids != taskTags[i].end() && ids->is_array();
        for (std::size_t j = 0; ok && j < ids->size(); ++j)
            ok = (*ids)[j].is_string();
        if (!ok)
            throw HttpError(
                400, "Not a valid export file: " + portableLabel("task_tags", i) + ".tag_ids must be a list of ids",
                Json{{"member", "task_tags"}});
    }
    const Json& links = portableList(file, "links");
    checkPortableRecords(links, "links", "id");
    // Only the four members that say what is linked are mandatory. link_type, relation_type and
    // created_at get defaults when they are missing or of the wrong type.
    for (std::size_t i = 0; i < links.size(); ++i)
        for (const char* member : {"source_type", "source_id", "target_type", "target_id"}) {
            const auto it = links[i].find(member);
            if (it == links[i].end() || !it->is_string())
                throw HttpError(
                    400, "Not a valid export file: " + portableLabel("links", i) + "." + member + " must be text",
                    Json{{"member", "links"}});
        }
    const Json& attachments = portableList(file, "attachments");

    Json warnings = Json::array();
    Json skipped = Json::array();
    Json counts = Json::object();
    // Opened after the checks, which touch only the file, and before the id lookups, so the ids
    // found in use and the rows then inserted belong to one transaction.
    Transaction tx(ctx.db);

    // 2. Where each id lands: the user's own are skipped, another user's get a fresh id. A default saved filter
    // the account already holds under its name (or the file holds twice) is the same filter under another id:
    // the defaults are made once per account, so it is skipped too.
    PortableIds ids;
    // Starts with the names the account holds and grows with those met in the file, which is how a
    // second copy inside the file is caught.
    std::set<std::string> defaultFilterNames = heldDefaultFilterNames(ctx, userId);
    for (const auto& kind : entityKinds()) {
        const Json& list = portableList(file, kind.name);
        // operator[] creates the entry, so every kind has one even when the file has no such list.
        // References into a std::map stay valid while further kinds are added.
        auto& owned = ids.owned[kind.name];
        owned = portableOwnedIds(ctx, userId, kind.name);
        auto& landing = ids.landing[kind.name];
        // Not limited to the user: an id counts as taken for a kind whoever holds the row and
        // whether or not it is deleted.
        auto taken = ctx.db.prepare("SELECT 1 FROM entities WHERE kind = ? AND id = ?");
        const bool filters = kind.name == "filters";
        for (const Json& record : list) {
            const std::string id = record["id"];
            const auto name = record.find("name");
            // The insert is both test and claim. Given two default filters named "Today" and an
            // account without one, the first insert succeeds and the record lands; the second
            // fails and that record is skipped. It stands last so that owned records and ordinary
            // filters claim no name.
            const bool heldDefault = filters && !owned.count(id) && isDefaultFilter(record) && name != record.end() &&
                                     name->is_string() && !defaultFilterNames.insert(name->get<std::string>()).second;
            if (owned.count(id) || heldDefault) {
                skipped.push_back(Json{{"kind", kind.name}, {"id", id}});
                continue;
            }
            // The user's live ids were skipped above, so a hit means another user's row or a
            // deleted one. If "a" is taken, landing["a"] is a new UUID; if it is free,
            // landing["a"] is "a". The statement is reused, hence the reset before binding.
            taken.reset().bind(1, kind.name).bind(2, id);
            // A deleted record of the user keeps its id too: a fresh one revives nothing.
            landing[id] = taken.step() ? uuidV4() : id;
        }
    }

    // 3. Records, their references following the ids they land on.
    const auto now = ctx.clock.nowMillis();
    // The version is fixed at 1 and both times are the moment of import: the file's record times
    // are not kept, unlike those of histories and links.
    auto insert = ctx.db.prepare("INSERT INTO entities (kind, id, user_id, version, body, created_at, updated_at) "
                                 "VALUES (?, ?, ?, 1, ?, ?, ?)");
    // One row goes in for each imported record and, further down, for each link. Versions,
    // progress entries and tag sets add none.
    auto logged = ctx.db.prepare("INSERT INTO change_log (user_id, kind, entity_id, op, at) VALUES (?, ?, ?, "
                                 "'upsert', ?)");
    std::set<std::string> changedKinds;
    for (const auto& kind : entityKinds()) {
        const auto& landing = ids.landing[kind.name];
        std::int64_t imported = 0;
        // Set before the early continue, so a kind the file lacks is still reported with a count
        // of 0.
        counts[kind.name] = 0;
        const auto list = file.find(kind.name);
        if (list == file.end() || list->is_null())
            continue;
        // The file is this call's own: each record is taken apart in place instead of copied.
        for (Json& body : *list) {
            // Must come before the pass that erases "id". Afterwards the file's id is still at
            // hand as to->first, because the map owns its own copy of the key.
            const auto to = landing.find(body["id"].get_ref<const std::string&>());
            // No landing entry means step 2 skipped the record and has already reported it.
            if (to == landing.end())
                continue;
            // One pass: the store's own members and "_" bookkeeping leave the body.
            for (auto it = body.begin(); it != body.end();)
                it = isPortableServerMember(it.key()) ? body.erase(it) : std::next(it);
            // to->first is the id from the file, so a warning names the record as the person
            // importing knows it; the row itself is written under to->second.
            portableFollow(ids, kind, to->first, body, &warnings);
            // dump() throws on invalid UTF-8 by default; the replace handler substitutes the bad
            // bytes, so one damaged text does not abort the import.
            insert.reset()
                .bind(1, kind.name)
                .bind(2, to->second)
                .bind(3, userId)
                .bind(4, body.dump(-1, ' ', false, Json::error_handler_t::replace))
                .bind(5, now)
                .bind(6, now)
                .run();
            logged.reset().bind(1, userId).bind(2, kind.name).bind(3, to->second).bind(4, now).run();
            ++imported;
        }
        counts[kind.name] = imported;
        if (imported > 0)
            changedKinds.insert(kind.name);
    }

    // 4. Task history and tag sets, for the tasks this import wrote.
    const auto& taskLanding = ids.landing["tasks"];
    // Dereferenced without a test, so the table of kinds has to contain "tasks"; the same holds
    // for "tags" further down.
    const EntityKind& tasks = *findEntityKind("tasks");
    // Two questions about one id: a version the user already has is skipped, while one held by
    // somebody else only forces a fresh id.
    auto ownedVersions = ctx.db.prepare("SELECT 1 FROM task_versions WHERE id = ? AND user_id = ?");
    auto takenVersion = ctx.db.prepare("SELECT 1 FROM task_versions WHERE id = ?");
    auto insertVersion = ctx.db.prepare("INSERT INTO task_versions (id, user_id, task_id, version, body, "
                                        "change_source, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
    std::int64_t versionCount = 0;
    for (const Json& source : versions) {
        const std::string id = source["id"];
        ownedVersions.reset().bind(1, id).bind(2, userId);
        if (ownedVersions.step()) {
            skipped.push_back(Json{{"kind", "task_versions"}, {"id", id}});
            continue;
        }
        // Only `landing` is consulted: history of a task the user already held is not added and
        // ends in the warning, whereas notes and goals below also accept owned records.
        const auto task = taskLanding.find(source["task_id"].get<std::string>());
        if (task == taskLanding.end()) {
            warnings.push_back("task_versions " + id + ": its task is not in this import and was left out");
            continue;
        }
        takenVersion.reset().bind(1, id);
        // The new id is for the version row alone; the task it belongs to comes from the landing
        // map.
        const std::string landsAs = takenVersion.step() ? uuidV4() : id;
        const auto number = source.find("version");
        // An earlier state names records as the task did: they follow it, so a restore stays in this account.
        Json earlier = source.contains("body") && source["body"].is_object() ? source["body"] : Json::object();
        // The saved state may carry the task's own id, which has to match the row it now belongs
        // to, even when the task landed under a fresh id.
        if (earlier.contains("id"))
            earlier["id"] = task->second;
        // No warnings are passed, so a dead reference in an old state is cleared silently.
        portableFollow(ids, tasks, id, earlier, nullptr);
        const auto changeSource = source.find("change_source");
        // As for notes: the history tells when the task looked like this.
        const auto created = source.find("created_at");
        const auto createdAt = created != source.end() && created->is_string()
                                   ? parseIsoInstant(created->get_ref<const std::string&>())
                                   : std::nullopt;
        // A missing or non-integer version number becomes 1, a missing change source becomes
        // "import", and a time that does not parse becomes the time of this import.
        insertVersion.reset()
            .bind(1, landsAs)
            .bind(2, userId)
            .bind(3, task->second)
            .bind(4, number != source.end() && number->is_number_integer() ? number->get<std::int64_t>() : 1)
            .bind(5, earlier.dump(-1, ' ', false, Json::error_handler_t::replace))
            .bind(6, changeSource != source.end() && changeSource->is_string() ? changeSource->get<std::string>()
                                                                               : std::string("import"))
            .bind(7, createdAt.value_or(now))
            .run();
        ++versionCount;
    }
    counts["task_versions"] = versionCount;

    // Note history, for the notes this import wrote and the user's own: a note the user already holds under
    // the same id is the one the file describes, so an earlier import without history can take it now.
    const auto& noteLanding = ids.landing["notes"];
    // Holds the user's live notes from before this import, including ones the file does not
    // mention.
    const auto& ownedNotes = ids.owned["notes"];
    auto ownedNoteVersion = ctx.db.prepare("SELECT 1 FROM note_versions WHERE id = ? AND user_id = ?");
    auto takenNoteVersion = ctx.db.prepare("SELECT 1 FROM note_versions WHERE id = ?");
    auto insertNoteVersion = ctx.db.prepare("INSERT INTO note_versions (id, user_id, note_id, version, body, "
                                            "change_source, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
    std::int64_t noteVersionCount = 0;
    for (const Json& source : noteVersions) {
        const std::string id = source["id"];
        ownedNoteVersion.reset().bind(1, id).bind(2, userId);
        if (ownedNoteVersion.step()) {
            skipped.push_back(Json{{"kind", "note_versions"}, {"id", id}});
            continue;
        }
        const std::string noteId = source["note_id"];
        // Say the account holds note "n" without history and the file has "n" with version "v".
        // The note was skipped in step 2, `landsOn` stays "n", and "v" is inserted. On a second
        // import "v" is found above as the user's own and is skipped.
        std::string landsOn;
        if (const auto note = noteLanding.find(noteId); note != noteLanding.end())
            landsOn = note->second;
        else if (ownedNotes.count(noteId))
            landsOn = noteId;
        else {
            warnings.push_back("note_versions " + id + ": its note is not in this import and was left out");
            continue;
        }
        takenNoteVersion.reset().bind(1, id);
        const std::string landsAs = takenNoteVersion.step() ? uuidV4() : id;
        const auto number = source.find("version");
        // A note's earlier state is its title and content: it names no other record.
        const auto body = source.find("body");
        const auto changeSource = source.find("change_source");
        // The history tells when the note looked like this, so the file's time stands when it reads as one.
        const auto created = source.find("created_at");
        const auto createdAt = created != source.end() && created->is_string()
                                   ? parseIsoInstant(created->get_ref<const std::string&>())
                                   : std::nullopt;
        // The body goes in without following references, and anything but an object is stored as
        // "{}".
        insertNoteVersion.reset()
            .bind(1, landsAs)
            .bind(2, userId)
            .bind(3, landsOn)
            .bind(4, number != source.end() && number->is_number_integer() ? number->get<std::int64_t>() : 1)
            .bind(5, body != source.end() && body->is_object()
                         ? body->dump(-1, ' ', false, Json::error_handler_t::replace)
                         : std::string("{}"))
            .bind(6, changeSource != source.end() && changeSource->is_string() ? changeSource->get<std::string>()
                                                                               : std::string("import"))
            .bind(7, createdAt.value_or(now))
            .run();
        ++noteVersionCount;
    }
    counts["note_versions"] = noteVersionCount;

    // Progress entries, for the goals this import wrote and the user's own, as note history is.
    const auto& goalLanding = ids.landing["goals"];
    const auto& ownedGoals = ids.owned["goals"];
    auto ownedEntry = ctx.db.prepare("SELECT 1 FROM goal_progress WHERE id = ? AND user_id = ?");
    auto takenEntry = ctx.db.prepare("SELECT 1 FROM goal_progress WHERE id = ?");
    auto insertEntry =
        ctx.db.prepare("INSERT INTO goal_progress (id, user_id, goal_id, body, recorded_at) VALUES (?, ?, ?, ?, ?)");
    std::int64_t entryCount = 0;
    // Takes the same path as note history: skip what the user has, find the goal among landed and
    // then owned ones, and replace the entry's id if it is in use.
    for (const Json& source : goalProgress) {
        const std::string id = source["id"];
        ownedEntry.reset().bind(1, id).bind(2, userId);
        if (ownedEntry.step()) {
            skipped.push_back(Json{{"kind", "goal_progress"}, {"id", id}});
            continue;
        }
        const std::string goalId = source["goal_id"];
        std::string landsOn;
        if (const auto goal = goalLanding.find(goalId); goal != goalLanding.end())
            landsOn = goal->second;
        else if (ownedGoals.count(goalId))
            landsOn = goalId;
        else {
            warnings.push_back("goal_progress " + id + ": its goal is not in this import and was left out");
            continue;
        }
        takenEntry.reset().bind(1, id);
        const std::string landsAs = takenEntry.step() ? uuidV4() : id;
        const auto note = source.find("note");
        const auto recorded = source.find("recorded_at");
        const auto recordedAt = recorded != source.end() && recorded->is_string()
                                    ? parseIsoInstant(recorded->get_ref<const std::string&>())
                                    : std::nullopt;
        // The body column holds just these two members, the same ones exportUser reads back; the
        // goal and the time have columns of their own. The value was checked to be numeric before
        // the transaction began.
        const Json body{{"value", source["value"]},
                        {"note", note != source.end() && note->is_string() ? *note : Json()}};
        insertEntry.reset()
            .bind(1, landsAs)
            .bind(2, userId)
            .bind(3, landsOn)
            .bind(4, body.dump(-1, ' ', false, Json::error_handler_t::replace))
            .bind(5, recordedAt.value_or(now))
            .run();
        ++entryCount;
    }
    counts["goal_progress"] = entryCount;

    const EntityKind& tagKind = *findEntityKind("tags");
    auto insertTags = ctx.db.prepare("INSERT INTO task_tags (user_id, task_id, tag_ids) VALUES (?, ?, ?)");
    std::int64_t tagSetCount = 0;
    // Writes sets only for tasks inserted by this import, so the tags of a task the user already
    // had are never changed.
    for (const Json& source : taskTags) {
        const std::string taskId = source["task_id"];
        const auto task = taskLanding.find(taskId);
        if (task == taskLanding.end()) {
            // The user's own task keeps its tags; a task the file lacks has none to hold.
            if (!ids.owned["tasks"].count(taskId))
                warnings.push_back("task_tags " + taskId + ": its task is not in this import and was left out");
            continue;
        }
        Json kept = Json::array();
        // Tags resolve like other references, in the file's order. With ["t1", "t2"], where "t1"
        // landed as "x" and "t2" is unknown, the stored list is ["x"] and one warning is added. If
        // none resolve, an empty list is still written.
        for (const auto& tag : source["tag_ids"]) {
            if (auto resolved = portableResolve(ids, tagKind, tag.get<std::string>()))
                kept.push_back(*resolved);
            else
                warnings.push_back("task_tags " + taskId + ": a missing tag (" + printable(tag.get<std::string>(), 64) +
                                   ") was left out");
        }
        insertTags.reset().bind(1, userId).bind(2, task->second).bind(3, kept.dump()).run();
        ++tagSetCount;
    }
    counts["task_tags"] = tagSetCount;

    // Links the user made, between the records they land on.
    auto ownedLink = ctx.db.prepare("SELECT user_id = ? FROM entity_links WHERE id = ?");
    auto insertLink =
        ctx.db.prepare("INSERT INTO entity_links (id, user_id, source_type, source_id, target_type, "
                       "target_id, link_type, relation_type, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    std::int64_t linkCount = 0;
    for (const Json& source : links) {
        const std::string id = source["id"];
        // One query answers three cases: no row means the id is free, a row with 1 means the link
        // is the user's own, and a row with 0 means somebody else's. The first parameter is the
        // user in the selected expression, the second the link id.
        ownedLink.reset().bind(1, userId).bind(2, id);
        const bool taken = ownedLink.step();
        if (taken && ownedLink.integer(0) != 0) {
            skipped.push_back(Json{{"kind", "links"}, {"id", id}});
            continue;
        }
        // An end stays empty when its type names no known kind or its id is neither landed nor
        // owned. Both ends are needed, so one empty end drops the link.
        std::optional<std::string> ends[2];
        const char* const idMembers[2] = {"source_id", "target_id"};
        const char* const typeMembers[2] = {"source_type", "target_type"};
        for (int end = 0; end < 2; ++end)
            if (const EntityKind* kind = findEntityKindBySingular(source[typeMembers[end]].get<std::string>()))
                ends[end] = portableResolve(ids, *kind, source[idMembers[end]].get<std::string>());
        if (!ends[0] || !ends[1]) {
            warnings.push_back("links " + id + ": an end is not in this import or this account and was left out");
            continue;
        }
        const auto linkType = source.find("link_type");
        const auto relation = source.find("relation_type");
        const auto created = source.find("created_at");
        const auto createdAt = created != source.end() && created->is_string()
                                   ? parseIsoInstant(created->get_ref<const std::string&>())
                                   : std::nullopt;
        // `taken` can only mean another user's link here, since the user's own were skipped above.
        const std::string landsAs = taken ? uuidV4() : id;
        insertLink.reset()
            .bind(1, landsAs)
            .bind(2, userId)
            .bind(3, source["source_type"].get<std::string>())
            .bind(4, *ends[0])
            .bind(5, source["target_type"].get<std::string>())
            .bind(6, *ends[1])
            .bind(7, linkType != source.end() && linkType->is_string() ? linkType->get<std::string>()
                                                                       : std::string("related"))
            .bind(8, relation != source.end() && relation->is_string() ? std::optional(relation->get<std::string>())
                                                                       : std::nullopt)
            .bind(9, createdAt.value_or(now))
            .run();
        // Links are written outside the loop over the kinds, so they need their own log row and
        // their own entry in `changedKinds`.
        logged.reset().bind(1, userId).bind(2, "links").bind(3, landsAs).bind(4, now).run();
        changedKinds.insert("links");
        ++linkCount;
    }
    counts["links"] = linkCount;

    // The entries are only counted: the list may hold anything without failing the import.
    if (!attachments.empty())
        warnings.push_back("attachments: " + std::to_string(attachments.size()) +
                           " files were not imported (this server stores no attachments)");
    // Registered before the commit but run after it, so listeners are not told of rows that are
    // not yet committed. The user id and the set are captured by value because the callback must
    // not depend on this function's locals.
    if (!changedKinds.empty())
        ctx.db.afterCommit([&hub = ctx.hub, userId, changedKinds] { hub.invalidate(userId, changedKinds); });
    // Must stay after the last write: an exception thrown earlier leaves the function without
    // reaching it.
    tx.commit();
    return Json{
        {"imported_counts", std::move(counts)}, {"skipped", std::move(skipped)}, {"warnings", std::move(warnings)}};
}

} // namespace korvella::server::data_portability
