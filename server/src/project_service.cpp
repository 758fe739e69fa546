/*
 * Serves a user's areas, projects and sections from the entity store: listing, reading, creating,
 * updating, removing and reordering them, and keeping tasks and notes consistent when the place
 * they point to goes away. An update loads the record, checks the expected version, turns the
 * request body into a patch of real changes with patchFrom, and passes it to write. Each create,
 * update, remove and reorder method opens one Transaction and commits it last, so the helpers rely
 * on their caller for it. Records leave through the wire functions, which fill in defaults, while
 * the logic in between works on stored records.
 */
#include "project_service.h"

#include "entity_kinds.h"
#include "server_context.h"

#include <algorithm>
#include <map>

namespace korvella::server {
namespace {

// A member of the wrong type counts the same as a missing one, so callers need only test for null
// and never meet a number or object here.
Json placesTextOrNull(const Json& record, const char* member) {
    const auto it = record.find(member);
    return it != record.end() && it->is_string() ? *it : Json();
}

std::string placesTextOr(const Json& record, const char* member, const std::string& fallback) {
    const auto it = record.find(member);
    return it != record.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Whatever is not exactly the second choice reads as the first: with "list" and "board", a stored
// "grid", a number or a missing member all come out as "list".
std::string placesChoice(const Json& record, const char* member, const char* first, const char* second) {
    const std::string value = placesTextOr(record, member, first);
    return value == second ? second : first;
}

bool placesFlag(const Json& record, const char* member) {
    const auto it = record.find(member);
    return it != record.end() && it->is_boolean() && it->get<bool>();
}

// Archiving has no flag of its own in the stored record. A text in archived_at is what marks it,
// so clearing that member brings the record back.
bool placesArchived(const Json& record) {
    return placesTextOrNull(record, "archived_at").is_string();
}

// The whole records as the client reads them, every member present in one order whatever an earlier build
// stored.
Json areaWire(const Json& stored) {
    // id, version, created_at and updated_at are read with no fallback, here and in the other two
    // wire functions, so the record must come from the store. A patch or a half-built record would
    // not do.
    return Json{{"id", stored["id"]},
                {"name", placesTextOr(stored, "name", "")},
                {"color", placesTextOrNull(stored, "color")},
                {"icon", placesTextOrNull(stored, "icon")},
                {"sort_order", EntityStore::sortOrderOf(stored)},
                {"default_tab", placesChoice(stored, "default_tab", "tasks", "notes")},
                {"archived_at", placesTextOrNull(stored, "archived_at")},
                {"version", stored["version"]},
                {"created_at", stored["created_at"]},
                {"updated_at", stored["updated_at"]}};
}

// patchFrom compares incoming values with this form, so a default chosen here also decides what
// counts as a change. Altering one affects which updates are written, not only what clients read.
Json projectWire(const Json& stored) {
    return Json{{"id", stored["id"]},
                {"name", placesTextOr(stored, "name", "")},
                {"color", placesTextOrNull(stored, "color")},
                {"icon", placesTextOrNull(stored, "icon")},
                {"area_id", placesTextOrNull(stored, "area_id")},
                {"parent_project_id", placesTextOrNull(stored, "parent_project_id")},
                {"view_mode", placesChoice(stored, "view_mode", "list", "board")},
                {"sort_order", EntityStore::sortOrderOf(stored)},
                {"default_tab", placesChoice(stored, "default_tab", "tasks", "notes")},
                {"archived_at", placesTextOrNull(stored, "archived_at")},
                {"version", stored["version"]},
                {"created_at", stored["created_at"]},
                {"updated_at", stored["updated_at"]}};
}

Json sectionWire(const Json& stored) {
    return Json{{"id", stored["id"]},
                {"project_id", placesTextOrNull(stored, "project_id")},
                {"name", placesTextOr(stored, "name", "")},
                {"sort_order", EntityStore::sortOrderOf(stored)},
                {"is_collapsed", placesFlag(stored, "is_collapsed")},
                {"archived_at", placesTextOrNull(stored, "archived_at")},
                {"version", stored["version"]},
                {"created_at", stored["created_at"]},
                {"updated_at", stored["updated_at"]}};
}

// Picks the form by kind for code shared by the three kinds. Anything other than areas or projects
// is treated as a section, so tasks and notes must not be passed in.
Json placesWire(const EntityKind& kind, const Json& stored) {
    if (kind.name == "areas")
        return areaWire(stored);
    if (kind.name == "projects")
        return projectWire(stored);
    return sectionWire(stored);
}

// The store lists by creation; lists here go by position, creation breaking ties.
void placesSort(std::vector<Json>& records) {
    // The sort has to be stable: equal positions then keep the creation order the store listed
    // them in. Positions 2, 0, 2 come out as 0 followed by the two 2s, older first.
    std::stable_sort(records.begin(), records.end(), [](const Json& a, const Json& b) {
        return EntityStore::sortOrderOf(a) < EntityStore::sortOrderOf(b);
    });
}

// Reads the id list of a reorder and refuses the whole request with a 400 if one entry is bad.
// Repeated and unknown ids pass, as renumber deals with those, and an empty list is valid too.
std::vector<std::string> placesIdList(const Json& body, const char* member) {
    constexpr std::size_t most = 10000;
    const auto it = body.find(member);
    // The tests run from left to right, so the type is known before the size is asked for, and an
    // overlong list is refused before its ids are looked at.
    const bool ok = it != body.end() && it->is_array() && it->size() <= most &&
                    std::all_of(it->begin(), it->end(), [](const Json& id) {
                        return id.is_string() && EntityStore::isValidId(id.get<std::string>());
                    });
    if (!ok)
        throw HttpError(400,
                        std::string(member) + " must be a list of at most " + std::to_string(most) +
                            " ids of letters, digits, '-' or '_'",
                        Json{{"member", member}});
    std::vector<std::string> ids;
    for (const auto& id : *it)
        ids.push_back(id.get<std::string>());
    return ids;
}

// An optional id member of a reorder: absent or null gives none.
std::optional<std::string> placesOptionalId(const Json& body, const char* member) {
    const auto it = body.find(member);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string() || !EntityStore::isValidId(it->get<std::string>()))
        throw HttpError(400, std::string(member) + " must be an id of letters, digits, '-' or '_', or null",
                        Json{{"member", member}});
    return it->get<std::string>();
}

// Members a client may send that these routes keep for themselves.
const char* const kPlacesServerMembers[] = {"id",      "version",    "created_at",       "updated_at",
                                            "user_id", "deleted_at", "expected_version", "archived_at"};

} // namespace

// Each kind is looked up once and dereferenced without a test, so these five names must exist
// among the entity kinds.
ProjectService::ProjectService(ServerContext& context)
    : m_ctx(context)
    , m_areas(*findEntityKind("areas"))
    , m_projects(*findEntityKind("projects"))
    , m_sections(*findEntityKind("sections"))
    , m_tasks(*findEntityKind("tasks"))
    , m_notes(*findEntityKind("notes")) {}

// Finds a record or answers 404, with label as the noun in the message. Malformed ids get that
// same 404 and never reach the store. Call it inside the transaction when the result decides a
// write.
Json ProjectService::load(const std::string& userId, const EntityKind& kind, const std::string& id, const char* label) {
    // Another user's record answers the same as none at all.
    if (!EntityStore::isValidId(id))
        throw HttpError(404, std::string(label) + " not found");
    auto record = m_ctx.entities.find(userId, kind, id);
    if (!record)
        throw HttpError(404, std::string(label) + " not found");
    return std::move(*record);
}

// Without an expected version there is no check and the write goes ahead. With expected 3 and a
// stored version of 4 the answer is 409, carrying the current record in wire form so the client
// can merge without reading again.
void ProjectService::checkVersion(const Json& current, std::optional<std::int64_t> expected, const EntityKind& kind) {
    if (expected && *expected != current["version"].get<std::int64_t>())
        throw HttpError(409, "This record has changed since it was read", Json{{"current", placesWire(kind, current)}});
}

// Climbs from the proposed parent towards the top and refuses if it meets the project itself. Say
// A is the parent of B and A is to go under B: the walk starts at B, steps to B's parent A, finds
// that it equals id and throws.
void ProjectService::checkNoCycle(const std::string& userId, const std::string& id, const Json& parent) {
    if (!parent.is_string())
        return;
    std::string above = parent.get<std::string>();
    // The bound makes the walk end even where stored parents already form a loop that does not
    // include id.
    for (int depth = 0; depth < 64; ++depth) {
        if (above == id)
            throw HttpError(400, "parent_project_id would make the project its own ancestor",
                            Json{{"member", "parent_project_id"}});
        // A missing ancestor ends the chain just as a project without a parent does, since nothing
        // above it can lead back to id.
        const auto record = m_ctx.entities.find(userId, m_projects, above);
        if (!record || !placesTextOrNull(*record, "parent_project_id").is_string())
            return;
        above = (*record)["parent_project_id"].get<std::string>();
    }
}

// One past the highest position, so gaps are not filled: 0, 1 and 5 give 6. No siblings give 0,
// and because the search starts at 0, siblings with only negative positions also give 0.
std::int64_t ProjectService::nextPosition(const std::vector<Json>& siblings) {
    std::int64_t next = 0;
    for (const auto& sibling : siblings)
        next = std::max(next, EntityStore::sortOrderOf(sibling) + 1);
    return next;
}

// Turns a request body into the members that really change. A null current means a record is being
// created. Members set to null are also named in clears, which the update methods hand to the
// store along with the patch. Bad values throw a 400 before anything is written.
Json ProjectService::patchFrom(const std::string& userId, const EntityKind& kind, const Json& current, Json body,
                               std::set<std::string>& clears) {
    // The check sees the body as the client sent it, before the server's own members are dropped
    // below.
    EntityStore::checkClientMembers(kind, body);
    for (const char* member : kPlacesServerMembers)
        body.erase(member);
    // The names returned are the members whose referenced record has been deleted. The loop below
    // sets those to null instead of storing an id that leads nowhere.
    const std::set<std::string> gone = m_ctx.entities.resolveReferences(userId, kind, body);
    const bool creating = current.is_null();
    // The wire form is the base for comparison because that is what the client read. Sending
    // default_tab "tasks" for a record that never stored one is therefore no change.
    const Json before = creating ? Json::object() : placesWire(kind, current);
    const auto badValue = [](const std::string& member, const char* what) {
        return HttpError(400, member + " must be " + what + " or null", Json{{"member", member}});
    };

    Json patch = Json::object();
    // Every assignment goes through here, so unchanged values are dropped in one place. If only
    // equal values were sent, the patch stays empty and write leaves the record alone.
    const auto set = [&](const std::string& member, Json value) {
        if (!creating && before.value(member, Json()) == value)
            return;
        // A new record has nothing to clear, so a null is simply left out. On an update it goes
        // into the patch and its name into clears, and the two must stay together.
        if (value.is_null()) {
            if (creating)
                return;
            clears.insert(member);
        }
        patch[member] = std::move(value);
    };
    for (const auto& [member, value] : body.items()) {
        // A reference to a record the user deleted lets go of it, so a write queued before the delete lands.
        if (gone.count(member)) {
            set(member, nullptr);
            continue;
        }
        // Null leaves the member as it is: the client sends every member of its update.
        if (value.is_null())
            continue;
        // Since a null means "leave as it is", an empty text is how a client removes a color.
        if (member == "color") {
            set(member, value.get<std::string>().empty() ? Json() : value);
        } else if (member == "view_mode") {
            if (value != "list" && value != "board")
                throw badValue(member, "\"list\" or \"board\"");
            set(member, value);
        } else if (member == "default_tab") {
            if (value != "tasks" && value != "notes")
                throw badValue(member, "\"tasks\" or \"notes\"");
            set(member, value);
        } else if (member == "sort_order") {
            // Only JSON integers pass: 2 is accepted, while 2.5, 2.0 and "2" are refused.
            if (!value.is_number_integer())
                throw badValue(member, "a whole number");
            set(member, value);
        } else if (member == "is_collapsed") {
            if (!value.is_boolean())
                throw badValue(member, "true, false");
            set(member, value);
        } else if (member == "archived") {
            // "archived" itself is never stored but is translated into archived_at. True stamps
            // the clock's time unless a time is already there, and false clears it, which is no
            // change for a record that is not archived.
            if (!value.is_boolean())
                throw badValue(member, "true, false");
            // An archived record keeps the time it was first archived.
            if (!value.get<bool>())
                set("archived_at", nullptr);
            else if (!before.value("archived_at", Json()).is_string())
                set("archived_at", isoTimestamp(m_ctx.clock.nowMillis()));
        } else {
            set(member, value);
        }
    }
    return patch;
}

// Returns the record as it stands afterwards, whether or not the store was touched, so callers can
// build their answer from the result either way. An empty patch implies empty clears, since
// patchFrom fills both together.
Json ProjectService::write(const std::string& userId, const EntityKind& kind, const Json& current, Json patch,
                           const std::set<std::string>& clears) {
    // A write that changes nothing moves neither the version nor the log.
    if (patch.empty())
        return current;
    return m_ctx.entities.update(userId, kind, current["id"], std::move(patch), clears);
}

// Gives one group of siblings the positions 0, 1, 2 and so on. The group must arrive already
// sorted, as that decides where unlisted records go. With A, B, C stored and C, X, C, A listed,
// the result is C 0, A 1, B 2. Ids are appended to applied, so several groups can share one
// answer.
void ProjectService::renumber(const std::string& userId, const EntityKind& kind, const std::vector<Json>& group,
                              const std::vector<std::string>& listed, Json& applied) {
    // The map and the order below hold pointers into group, which must stay unchanged until the
    // loop ends.
    std::map<std::string, const Json*> byId;
    for (const auto& record : group)
        byId.emplace(record["id"].get<std::string>(), &record);
    std::vector<const Json*> order;
    std::set<std::string> placed;
    // Unknown, foreign and repeated ids are passed over; records the list misses keep their order after it.
    for (const auto& id : listed)
        if (const auto it = byId.find(id); it != byId.end() && placed.insert(id).second)
            order.push_back(it->second);
    for (const auto& record : group)
        if (!placed.count(record["id"].get<std::string>()))
            order.push_back(&record);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Json& record = *order[i];
        const auto position = static_cast<std::int64_t>(i);
        const auto stored = record.find("sort_order");
        // Records already in place are not written, so repeating the same reorder updates nothing.
        // A missing or non-integer sort_order is written even at position 0, which leaves the
        // whole group with real numbers.
        if (stored == record.end() || !stored->is_number_integer() || stored->get<std::int64_t>() != position)
            m_ctx.entities.update(userId, kind, record["id"], Json{{"sort_order", position}}, {},
                                  EntityStore::Version::kept);
        applied.push_back(record["id"]);
    }
}

// Areas

Json ProjectService::areasWithProjects(const std::string& userId) {
    auto areas = m_ctx.entities.list(userId, m_areas);
    auto projects = m_ctx.entities.list(userId, m_projects);
    placesSort(areas);
    placesSort(projects);
    // Archived projects count here too. A sub-project of an archived parent is thus filed under
    // that parent, which is not shown, and so stays hidden with it instead of rising to the top
    // level of its area.
    std::set<std::string> live;
    for (const auto& project : projects)
        live.insert(project["id"].get<std::string>());
    // A project under a live parent is that parent's sub-project, whatever area it names.
    std::map<std::string, std::vector<const Json*>> children;
    // Both maps point into projects, so that vector must not be changed while the tree is built.
    std::map<std::string, std::vector<const Json*>> topLevel;
    for (const auto& project : projects) {
        if (placesArchived(project))
            continue;
        const Json parent = placesTextOrNull(project, "parent_project_id");
        if (parent.is_string() && live.count(parent.get<std::string>()))
            children[parent.get<std::string>()].push_back(&project);
        else if (const Json area = placesTextOrNull(project, "area_id"); area.is_string())
            topLevel[area.get<std::string>()].push_back(&project);
    }
    Json tree = Json::array();
    for (const auto& area : areas) {
        if (placesArchived(area))
            continue;
        const Json wire = areaWire(area);
        Json node = Json::object();
        // Areas and top-level projects carry a chosen set of members, while sub-projects further
        // down are sent whole. A new wire member has to be added to these lists to show up at the
        // upper levels.
        for (const char* member : {"id", "name", "color", "icon", "sort_order", "default_tab"})
            node[member] = wire[member];
        node["projects"] = Json::array();
        for (const Json* project : topLevel[area["id"].get<std::string>()]) {
            const Json full = projectWire(*project);
            Json entry = Json::object();
            for (const char* member :
                 {"id", "name", "color", "icon", "area_id", "parent_project_id", "sort_order", "default_tab"})
                entry[member] = full[member];
            entry["subprojects"] = Json::array();
            for (const Json* sub : children[(*project)["id"].get<std::string>()])
                entry["subprojects"].push_back(projectWire(*sub));
            node["projects"].push_back(std::move(entry));
        }
        tree.push_back(std::move(node));
    }
    return tree;
}

// Archived areas are included, unlike in the tree, so clients tell them apart by archived_at.
Json ProjectService::listAreas(const std::string& userId) {
    auto areas = m_ctx.entities.list(userId, m_areas);
    placesSort(areas);
    Json list = Json::array();
    for (const auto& area : areas)
        list.push_back(areaWire(area));
    return list;
}

Json ProjectService::getArea(const std::string& userId, const std::string& id) {
    return areaWire(load(userId, m_areas, id, "Area"));
}

Json ProjectService::createArea(const std::string& userId, Json body) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    // The id is taken before patchFrom, which erases it and consumes the body. It is put back on
    // the record afterwards.
    const Json id = body.value("id", Json());
    Transaction tx(m_ctx.db);
    std::set<std::string> clears;
    Json record = patchFrom(userId, m_areas, Json(), std::move(body), clears);
    record["id"] = id;
    record["name"] = record.value("name", Json(""));
    // A position sent by the client wins. Otherwise the area goes last, counting archived areas as
    // well, and reading the list inside the transaction ties the number to the create that uses
    // it.
    if (!record.contains("sort_order"))
        record["sort_order"] = nextPosition(m_ctx.entities.list(userId, m_areas));
    Json created = m_ctx.entities.create(userId, m_areas, std::move(record));
    tx.commit();
    return areaWire(created);
}

Json ProjectService::updateArea(const std::string& userId, const std::string& id, Json body) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    // Has to come before patchFrom, which drops expected_version from the body.
    const auto expected = EntityStore::takeExpectedVersion(body);
    Transaction tx(m_ctx.db);
    // Loading, checking and writing share the transaction, so the version that was checked is the
    // one being updated.
    const Json current = load(userId, m_areas, id, "Area");
    checkVersion(current, expected, m_areas);
    std::set<std::string> clears;
    Json patch = patchFrom(userId, m_areas, current, std::move(body), clears);
    Json updated = write(userId, m_areas, current, std::move(patch), clears);
    tx.commit();
    return areaWire(updated);
}

// Removes an area with its projects and what lies below them. A sub-project follows its parent
// whatever area it names: one naming this area under a parent elsewhere survives and only loses
// the area, and one naming another area under a parent here is removed.
void ProjectService::removeArea(const std::string& userId, const std::string& id,
                                std::optional<std::int64_t> expectedVersion) {
    Transaction tx(m_ctx.db);
    const Json current = load(userId, m_areas, id, "Area");
    checkVersion(current, expectedVersion, m_areas);
    // The area's projects are its top-level ones (a sub-project goes with its parent) and all below them.
    const auto projects = m_ctx.entities.list(userId, m_projects);
    std::set<std::string> live;
    std::map<std::string, std::vector<std::string>> children;
    for (const auto& project : projects)
        live.insert(project["id"].get<std::string>());
    std::vector<std::string> pending;
    for (const auto& project : projects) {
        const Json parent = placesTextOrNull(project, "parent_project_id");
        if (parent.is_string() && live.count(parent.get<std::string>()))
            children[parent.get<std::string>()].push_back(project["id"]);
        else if (placesTextOrNull(project, "area_id") == id)
            pending.push_back(project["id"]);
    }
    // The walk down uses a stack instead of recursion. A failed insert means the project was
    // already visited, which also ends the walk if stored parents form a loop.
    std::set<std::string> doomed;
    while (!pending.empty()) {
        const std::string next = pending.back();
        pending.pop_back();
        if (!doomed.insert(next).second)
            continue;
        for (const auto& child : children[next])
            pending.push_back(child);
    }
    // Passing the area's id makes surviving tasks, notes and projects let go of it, and this
    // happens before the area itself is removed.
    removeProjects(userId, doomed, id);
    m_ctx.entities.remove(userId, m_areas, id, std::nullopt);
    tx.commit();
}

Json ProjectService::reorderAreas(const std::string& userId, const Json& body) {
    const auto listed = placesIdList(body, "area_ids");
    Transaction tx(m_ctx.db);
    auto areas = m_ctx.entities.list(userId, m_areas);
    // Sorting first is what lets areas missing from the request keep their present order after the
    // listed ones. The answer names them as well, so it can be longer than the list sent.
    placesSort(areas);
    Json applied = Json::array();
    renumber(userId, m_areas, areas, listed, applied);
    tx.commit();
    return Json{{"area_ids", std::move(applied)}};
}

// Projects

Json ProjectService::listProjects(const std::string& userId, bool includeArchived) {
    auto projects = m_ctx.entities.list(userId, m_projects);
    placesSort(projects);
    Json list = Json::array();
    for (const auto& project : projects)
        if (includeArchived || !placesArchived(project))
            list.push_back(projectWire(project));
    return list;
}

Json ProjectService::getProject(const std::string& userId, const std::string& id) {
    return projectWire(load(userId, m_projects, id, "Project"));
}

// Works like createArea, except that the default position depends on the list the project joins.
Json ProjectService::createProject(const std::string& userId, Json body) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    const Json id = body.value("id", Json());
    Transaction tx(m_ctx.db);
    std::set<std::string> clears;
    Json record = patchFrom(userId, m_projects, Json(), std::move(body), clears);
    record["id"] = id;
    record["name"] = record.value("name", Json(""));
    if (!record.contains("sort_order")) {
        // At the end of the list it joins: its parent's sub-projects, else its area's top-level projects.
        const Json parent = record.value("parent_project_id", Json());
        const Json area = record.value("area_id", Json());
        // With a parent given, only the parent is compared and the area plays no part. With
        // neither, a null area matches projects that have none, so those form a list of their own.
        std::vector<Json> siblings;
        for (auto& project : m_ctx.entities.list(userId, m_projects)) {
            const bool same = parent.is_string() ? placesTextOrNull(project, "parent_project_id") == parent
                                                 : placesTextOrNull(project, "parent_project_id").is_null() &&
                                                       placesTextOrNull(project, "area_id") == area;
            if (same)
                siblings.push_back(std::move(project));
        }
        record["sort_order"] = nextPosition(siblings);
    }
    Json created = m_ctx.entities.create(userId, m_projects, std::move(record));
    tx.commit();
    return projectWire(created);
}

Json ProjectService::updateProject(const std::string& userId, const std::string& id, Json body) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    const auto expected = EntityStore::takeExpectedVersion(body);
    Transaction tx(m_ctx.db);
    const Json current = load(userId, m_projects, id, "Project");
    checkVersion(current, expected, m_projects);
    std::set<std::string> clears;
    Json patch = patchFrom(userId, m_projects, current, std::move(body), clears);
    // The patch holds a parent only if it changes, and otherwise the null passed here ends the
    // check at once. It must run before write, while the stored chain still shows the old parents.
    checkNoCycle(userId, id, patch.value("parent_project_id", Json()));
    Json updated = write(userId, m_projects, current, std::move(patch), clears);
    tx.commit();
    return projectWire(updated);
}

// Removes the project with its sub-projects at any depth. The whole set is gathered before the
// first removal, because removeProjects expects it complete.
void ProjectService::removeProject(const std::string& userId, const std::string& id,
                                   std::optional<std::int64_t> expectedVersion) {
    Transaction tx(m_ctx.db);
    const Json current = load(userId, m_projects, id, "Project");
    checkVersion(current, expectedVersion, m_projects);
    std::map<std::string, std::vector<std::string>> children;
    for (const auto& project : m_ctx.entities.list(userId, m_projects))
        if (const Json parent = placesTextOrNull(project, "parent_project_id"); parent.is_string())
            children[parent.get<std::string>()].push_back(project["id"]);
    std::set<std::string> doomed;
    std::vector<std::string> pending{id};
    while (!pending.empty()) {
        const std::string next = pending.back();
        pending.pop_back();
        if (!doomed.insert(next).second)
            continue;
        for (const auto& child : children[next])
            pending.push_back(child);
    }
    // No area is going away, so records outside the removed projects keep theirs.
    removeProjects(userId, doomed, std::nullopt);
    tx.commit();
}

// Reorders the projects of one parent, of one area, or, if neither is named, of each sibling list
// that a given id belongs to. The answer holds the full order of the lists touched, including
// projects the client did not mention.
Json ProjectService::reorderProjects(const std::string& userId, const Json& body) {
    const auto listed = placesIdList(body, "project_ids");
    const auto area = placesOptionalId(body, "area_id");
    const auto parent = placesOptionalId(body, "parent_project_id");
    Transaction tx(m_ctx.db);
    // The scope is checked through the same reference lookup that patchFrom uses, by dressing it
    // up as a small project body.
    Json scope = Json::object();
    if (area)
        scope["area_id"] = *area;
    if (parent)
        scope["parent_project_id"] = *parent;
    // Another user's area or project is refused; one the user deleted leaves nothing to order.
    if (!m_ctx.entities.resolveReferences(userId, m_projects, scope).empty()) {
        tx.commit();
        return Json{{"project_ids", Json::array()}};
    }
    auto projects = m_ctx.entities.list(userId, m_projects);
    placesSort(projects);
    std::set<std::string> live;
    for (const auto& project : projects)
        live.insert(project["id"].get<std::string>());
    // Siblings share a key: the parent for sub-projects, else the area (none for projects outside areas).
    const auto keyOf = [&live](const Json& project) {
        const Json above = placesTextOrNull(project, "parent_project_id");
        if (above.is_string() && live.count(above.get<std::string>()))
            return "parent:" + above.get<std::string>();
        return "area:" + placesTextOr(project, "area_id", "");
    };
    std::vector<std::string> keys;
    // When both are sent the parent decides and the area is not used to pick the group.
    if (parent) {
        keys.push_back("parent:" + *parent);
    } else if (area) {
        keys.push_back("area:" + *area);
    } else {
        // Only ids: each listed project's own sibling list.
        std::map<std::string, std::string> keyById;
        for (const auto& project : projects)
            keyById.emplace(project["id"].get<std::string>(), keyOf(project));
        // Keys are collected once each, in the order their first project is listed. If P1 and P2
        // are in area X and S1 is under P1, listing P1, S1, P2 gives "area:X" and then
        // "parent:P1". The answer has the whole of X before the sub-projects.
        for (const auto& id : listed)
            if (const auto it = keyById.find(id);
                it != keyById.end() && std::find(keys.begin(), keys.end(), it->second) == keys.end())
                keys.push_back(it->second);
    }
    Json applied = Json::array();
    // The full id list goes to renumber for each group, since it skips ids that are not in the
    // group. A project has a single key, so none is numbered twice.
    for (const auto& key : keys) {
        std::vector<Json> group;
        for (const auto& project : projects)
            if (keyOf(project) == key)
                group.push_back(project);
        renumber(userId, m_projects, group, listed, applied);
    }
    tx.commit();
    return Json{{"project_ids", std::move(applied)}};
}

// Removes the given projects with their sections and tasks, and detaches what survives. The doomed
// set must already include the sub-projects, and the caller holds the transaction, as a failure
// halfway would otherwise leave part of the work behind.
void ProjectService::removeProjects(const std::string& userId, const std::set<std::string>& doomed,
                                    const std::optional<std::string>& areaGone) {
    const auto inDoomed = [&doomed](const Json& record, const char* member) {
        const Json value = placesTextOrNull(record, member);
        return value.is_string() && doomed.count(value.get<std::string>()) > 0;
    };
    const auto inArea = [&areaGone](const Json& record) {
        return areaGone && placesTextOrNull(record, "area_id") == *areaGone;
    };

    // Collected up front because the task pass needs to know which sections are going, although
    // they are removed only after the tasks and notes are dealt with.
    std::set<std::string> doomedSections;
    for (const auto& section : m_ctx.entities.list(userId, m_sections))
        if (inDoomed(section, "project_id"))
            doomedSections.insert(section["id"].get<std::string>());

    const auto tasks = m_ctx.entities.list(userId, m_tasks);
    // This pass has to finish before the next one starts: a subtask may be listed ahead of its
    // parent, and whether the parent goes must be known by then.
    std::set<std::string> doomedTasks;
    for (const auto& task : tasks)
        if (inDoomed(task, "project_id"))
            doomedTasks.insert(task["id"].get<std::string>());
    for (const auto& task : tasks) {
        if (doomedTasks.count(task["id"].get<std::string>()))
            continue;
        // A task null clears: the Inbox for tasks filed in the area itself, the top level for subtasks of
        // removed tasks elsewhere, no section for one that pointed into a removed project.
        Json patch = Json::object();
        // Concerns tasks that stay. A task in another project whose parent is being removed
        // becomes top-level there, while its project is left as it is.
        const Json parent = placesTextOrNull(task, "parent_id");
        if (parent.is_string() && doomedTasks.count(parent.get<std::string>()))
            patch["parent_id"] = nullptr;
        const Json section = placesTextOrNull(task, "section_id");
        if (section.is_string() && doomedSections.count(section.get<std::string>()))
            patch["section_id"] = nullptr;
        if (inArea(task))
            patch["area_id"] = nullptr;
        if (!patch.empty())
            m_ctx.entities.update(userId, m_tasks, task["id"], std::move(patch));
    }
    for (const auto& id : doomedTasks)
        m_ctx.entities.remove(userId, m_tasks, id, std::nullopt);

    // Notes are kept: out of the removed projects (and area) into the Inbox.
    for (const auto& note : m_ctx.entities.list(userId, m_notes)) {
        Json patch = Json::object();
        // A note in a removed project loses its area as well, even when that area remains.
        // Clearing the project alone would leave it filed in the area instead of the Inbox.
        if (inDoomed(note, "project_id")) {
            patch["project_id"] = nullptr;
            if (placesTextOrNull(note, "area_id").is_string())
                patch["area_id"] = nullptr;
        }
        if (inArea(note))
            patch["area_id"] = nullptr;
        if (!patch.empty())
            m_ctx.entities.update(userId, m_notes, note["id"], std::move(patch));
    }

    for (const auto& id : doomedSections)
        m_ctx.entities.remove(userId, m_sections, id, std::nullopt);

    // With the sub-projects already in the doomed set, what is left to change here is a project
    // that names the removed area but sits under a parent outside it. It keeps the parent and
    // loses the area.
    for (const auto& project : m_ctx.entities.list(userId, m_projects)) {
        if (doomed.count(project["id"].get<std::string>()))
            continue;
        Json patch = Json::object();
        if (inDoomed(project, "parent_project_id"))
            patch["parent_project_id"] = nullptr;
        if (inArea(project))
            patch["area_id"] = nullptr;
        if (!patch.empty())
            m_ctx.entities.update(userId, m_projects, project["id"], std::move(patch),
                                  {"parent_project_id", "area_id"});
    }
    for (const auto& id : doomed)
        m_ctx.entities.remove(userId, m_projects, id, std::nullopt);
}

// Sections

Json ProjectService::listSections(const std::string& userId, const std::optional<std::string>& projectId) {
    auto sections = m_ctx.entities.list(userId, m_sections);
    placesSort(sections);
    Json list = Json::array();
    for (const auto& section : sections)
        if (!projectId || placesTextOrNull(section, "project_id") == *projectId)
            list.push_back(sectionWire(section));
    return list;
}

Json ProjectService::getSection(const std::string& userId, const std::string& id) {
    return sectionWire(load(userId, m_sections, id, "Section"));
}

Json ProjectService::createSection(const std::string& userId, Json body) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    const Json id = body.value("id", Json());
    Transaction tx(m_ctx.db);
    std::set<std::string> clears;
    Json record = patchFrom(userId, m_sections, Json(), std::move(body), clears);
    record["id"] = id;
    record["name"] = record.value("name", Json(""));
    if (!record.contains("sort_order")) {
        // Positions are counted per project, so the first section of a project gets 0. Sections
        // without a project count together, as null equals null here.
        const Json project = record.value("project_id", Json());
        std::vector<Json> siblings;
        for (auto& section : m_ctx.entities.list(userId, m_sections))
            if (placesTextOrNull(section, "project_id") == project)
                siblings.push_back(std::move(section));
        record["sort_order"] = nextPosition(siblings);
    }
    Json created = m_ctx.entities.create(userId, m_sections, std::move(record));
    tx.commit();
    return sectionWire(created);
}

Json ProjectService::updateSection(const std::string& userId, const std::string& id, Json body) {
    if (!body.is_object())
        throw HttpError(400, "Request body must be a JSON object");
    const auto expected = EntityStore::takeExpectedVersion(body);
    Transaction tx(m_ctx.db);
    const Json current = load(userId, m_sections, id, "Section");
    checkVersion(current, expected, m_sections);
    std::set<std::string> clears;
    Json patch = patchFrom(userId, m_sections, current, std::move(body), clears);
    // Read before the patch is moved into write. patchFrom keeps project_id only if it differs, so
    // sending the same project again does not touch the tasks. After a move from P1 to P2, a task
    // in P1 loses its section, and one already in P2 keeps it.
    const bool moved = patch.contains("project_id");
    Json updated = write(userId, m_sections, current, std::move(patch), clears);
    // A section moved to another project leaves its tasks where they are, out of it.
    if (moved)
        for (const auto& task : m_ctx.entities.list(userId, m_tasks))
            if (placesTextOrNull(task, "section_id") == id &&
                placesTextOrNull(task, "project_id") != updated.value("project_id", Json()))
                m_ctx.entities.update(userId, m_tasks, task["id"], Json{{"section_id", nullptr}});
    tx.commit();
    return sectionWire(updated);
}

// Tasks outlive their section: they are taken out of it first, keeping their project, and then the
// section goes.
void ProjectService::removeSection(const std::string& userId, const std::string& id,
                                   std::optional<std::int64_t> expectedVersion) {
    Transaction tx(m_ctx.db);
    const Json current = load(userId, m_sections, id, "Section");
    checkVersion(current, expectedVersion, m_sections);
    for (const auto& task : m_ctx.entities.list(userId, m_tasks))
        if (placesTextOrNull(task, "section_id") == id)
            m_ctx.entities.update(userId, m_tasks, task["id"], Json{{"section_id", nullptr}});
    m_ctx.entities.remove(userId, m_sections, id, std::nullopt);
    tx.commit();
}

Json ProjectService::reorderSections(const std::string& userId, const Json& body) {
    const auto listed = placesIdList(body, "section_ids");
    const auto project = placesOptionalId(body, "project_id");
    Transaction tx(m_ctx.db);
    Json scope = Json::object();
    if (project)
        scope["project_id"] = *project;
    // A project the user has deleted gives an empty answer instead of an error, so a reorder sent
    // late still succeeds.
    if (!m_ctx.entities.resolveReferences(userId, m_sections, scope).empty()) {
        tx.commit();
        return Json{{"section_ids", Json::array()}};
    }
    auto sections = m_ctx.entities.list(userId, m_sections);
    placesSort(sections);
    // Sections have only one kind of sibling list, so the plain project id serves as the key, and
    // an empty text stands for sections without a project.
    std::vector<std::string> keys;
    if (project) {
        keys.push_back(*project);
    } else {
        // Only ids: each listed section's own project.
        std::map<std::string, std::string> keyById;
        for (const auto& section : sections)
            keyById.emplace(section["id"].get<std::string>(), placesTextOr(section, "project_id", ""));
        for (const auto& id : listed)
            if (const auto it = keyById.find(id);
                it != keyById.end() && std::find(keys.begin(), keys.end(), it->second) == keys.end())
                keys.push_back(it->second);
    }
    Json applied = Json::array();
    // Each project is numbered from 0 on its own. Listing one section from each of two projects
    // renumbers both in full, and the answer gives the first listed section's project first.
    for (const auto& key : keys) {
        std::vector<Json> group;
        for (const auto& section : sections)
            if (placesTextOr(section, "project_id", "") == key)
                group.push_back(section);
        renumber(userId, m_sections, group, listed, applied);
    }
    tx.commit();
    return Json{{"section_ids", std::move(applied)}};
}

} // namespace korvella::server
